#pragma once

#include <QWidget>
#include <functional>

namespace Ui {
class LoginPasswordPage;
}

namespace rudu::storage {
class Connection;
struct SettingsRow;
}

class QLabel;
class QLineEdit;

namespace rudu::startup {

// The "登录密码" page: switches the login password on and off and changes it.
// It works on the main window's copy of the settings row and writes it
// through the connection.
class LoginPasswordPage : public QWidget
{
    Q_OBJECT

public:
    enum class Mark { None, Wrong, Short, Right };

    LoginPasswordPage(storage::SettingsRow* settingsRow, storage::Connection* connection, QWidget* parent = nullptr);
    ~LoginPasswordPage() override;

    // Empties the edits, removes the markers and shows the stored state in the
    // check box (without counting that as a change).
    void showPage();

    Mark mark(QLineEdit* edit) const;
    QString markText(QLineEdit* edit) const;

    Ui::LoginPasswordPage* ui;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void on_cxCheckBox_QiYongDengLu_clicked(bool checked);
    void on_cxButton_SavePass_clicked();
    void on_Edit_Newpassword_textChanged(const QString&);
    void on_Edit_querenpassword_textChanged(const QString&);

private:
    QString storedPassword() const;
    void setMark(QLineEdit* edit, Mark mark, const QString& text = QString());
    QLabel* markerOf(QLineEdit* edit) const;
    QLabel* hintOf(QLineEdit* edit) const;
    void checkOldPassword();
    void rateNewPassword();
    void checkConfirmation();
    // Writes the row with the change; on a failure the row is left as it was.
    bool saveSettings(const std::function<void(storage::SettingsRow&)>& change);
    void clearEdits();

    storage::SettingsRow* m_row;
    storage::Connection* m_connection;
};

} // namespace rudu::startup
