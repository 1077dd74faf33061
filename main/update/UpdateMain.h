#pragma once

#include "common/net/Transfer.h"

#include <functional>
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace rudu {
class SmallDialogChrome;
}

namespace rudu::update {

// The check window "检查更新...": fetches the manifest, compares it with the
// local record and offers to start the updater. Silent after login (no
// message when the list cannot be fetched, closes by itself when there is
// nothing to update), interactive from the menu. It frees itself when closed.
class TForm_UpdateMain : public QDialog
{
    Q_OBJECT

public:
    TForm_UpdateMain(QWidget* owner, bool silent);
    ~TForm_UpdateMain() override;

    bool silent() const { return m_silent; }
    // Runs the check (called once the window shows). False when the window closed.
    bool FormShow();

    QLabel* Panel1 = nullptr;
    QLabel* Label_fubiaotitext = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* btn_Update = nullptr;
    QPushButton* Btn_Cancel = nullptr;

    // The lines offered for update after a successful check.
    QStringList FilesList;
    QString LocalVerStr;
    QString MainChengXu;

    // How the main program ends after it started the updater (installUpdate
    // makes it the window host's hand-over); without one the main window is
    // closed, else the application quits.
    static void setApplicationTerminator(std::function<void()> terminator);

Q_SIGNALS:
    // The check found files to update and offers them (the update button shows).
    void updateOffered();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void btn_UpdateClick();
    void Btn_CancelClick();

private:
    bool check(QString& error);
    void nothingToUpdate();
    void shrinkAndClose();

    SmallDialogChrome* m_chrome = nullptr;
    net::Transfer m_transfer;
    bool m_silent = false;
    bool m_started = false;
    bool m_closing = false; // closed by the user while the list is fetched
};

} // namespace rudu::update
