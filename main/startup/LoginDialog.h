#pragma once

#include "startup/StartupService.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace Ui {
class TForm_denglu_WJ;
}

namespace rudu::startup {

// The login dialog: on its first activation it has the start-up service
// connect, migrate and upgrade the collection database, and shows the
// collection's titles, picture and description; then it asks for the login
// password or logs in by itself after two seconds. It ends with Accepted after a successful
// login; when the program must end it is rejected and terminated() is true.
class TForm_denglu_WJ : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_denglu_WJ(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TForm_denglu_WJ() override;

    // Another instance of the program runs: a failure to open the collection says so.
    void setAlreadyRunning(bool running) { m_alreadyRunning = running; }
    // The wrong passwords entered since the password row showed.
    int retryCount() const { return m_retryCount; }
    // The first activation (preparing the collection) has begun.
    bool activated() const { return m_activatedOnce; }

    // True when a failure or the retry limit ended the program.
    bool terminated() const { return m_terminated; }

    // Called at login when the update reminder is on; the update check window
    // is started there.
    static void setUpdateCheckStarter(std::function<void()> starter);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first activation: the collection is prepared and shown.
    void activateOnce();
    // "登录" (RzBitBtn_DengLu), also Enter in the password and the automatic login.
    void logIn();
    // "取消" (RzBitBtn1).
    void cancelLogin();
    void autoLogin();

    Ui::TForm_denglu_WJ* ui;
    void showCollection();
    void layoutPanel();
    void terminateProgram();
    void alreadyRunningOr(int icon, const QString& text);
    bool passwordEnabled();

    // The automatic login two seconds after showing (a child named Timer_ZiDongQiDong).
    QTimer m_autoLoginTimer;
    bool m_terminated = false;
    bool m_prepared = false;
    bool m_alreadyRunning = false;
    bool m_activatedOnce = false;
    int m_retryCount = 0;
    QString m_programFolder;
    QString m_updateReminderMode;
    StartupService m_service;
};

} // namespace rudu::startup
