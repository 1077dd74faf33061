#pragma once

#include "storage/DataSet.h"
#include "common/core/WinColor.h"

#include <QDialog>

namespace Ui {
class TForm_SystemJieSuo;
}

namespace rudu::startup {

// Asks for the login password to unlock a locked program. exec() returns
// Accepted when the program may be unlocked; "取消", the close image and the
// retry limit end it without.
class TForm_SystemJieSuo : public QDialog
{
    Q_OBJECT

public:
    // The background takes the main window's current skin colours.
    TForm_SystemJieSuo(WinColor start, WinColor stop, QWidget* parent = nullptr);
    ~TForm_SystemJieSuo() override;

    // The wrong passwords entered since the dialog showed.
    int retryCount() const { return m_retryCount; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // "解锁" (RzBitBtn_JieSuo), also Enter in the password.
    void unlock();

    Ui::TForm_SystemJieSuo* ui;
    int m_retryCount = 0;
};

} // namespace rudu::startup
