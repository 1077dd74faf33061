#pragma once

#include <QWidget>

namespace Ui {
class LoginPasswordPage;
}

namespace rudu::storage {
class DataSet;
}

class QLabel;
class QLineEdit;

namespace rudu::startup {

// The "登录密码" page: switches the login password on and off and changes it.
// It works on an open data set of the settings row (the main window's copy).
class LoginPasswordPage : public QWidget
{
    Q_OBJECT

public:
    enum class Mark { None, Wrong, Short, Right };

    explicit LoginPasswordPage(storage::DataSet* settingsRow, QWidget* parent = nullptr);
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
    bool saveSettings(const QString& column, const QVariant& value);
    void clearEdits();

    storage::DataSet* m_row;
};

} // namespace rudu::startup
