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

    int RetryCount = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void on_RzBitBtn_JieSuo_clicked();
    void on_RzBitBtn1_clicked();
    void on_Image_GuanBi_clicked();
    void on_RzEdit_MiMa_returnPressed();

private:
    Ui::TForm_SystemJieSuo* ui;
};

} // namespace rudu::startup
