/*
 * Runs the unlock dialog. The constructor styles the rounded background and wires "解锁", Enter in
 * the password, cancel and the close button, and each show resets the retry count and centres the
 * dialog. unlock reads the settings row on every press. It accepts when no password is set or the
 * entry is accepted, and rejects once the retry limit is passed.
 */
#include "startup/UnlockDialog.h"

#include "storage/SettingsRow.h"

#include "common/widgets/Accessibility.h"
#include "startup/PasswordEntry.h"
#include "common/widgets/MessageBox.h"
#include "storage/DataModule.h"
#include "ui_UnlockDialog.h"

#include <QStyle>

#include <QMouseEvent>
#include <QPushButton>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWindow>

namespace rudu::startup {

namespace {
const QString kCaption = QStringLiteral("系统提示");
}

TForm_SystemJieSuo::TForm_SystemJieSuo(WinColor start, WinColor stop, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(new Ui::TForm_SystemJieSuo)
{
    ui->setupUi(this);
    // The size is fixed, so resizeEvent computes the mask for 322 by 123.
    setFixedSize(322, 123);
    ui->dxfbckgrnd1->setColours(start, stop);
    ui->dxfbckgrnd1->setBorderColour(2621440);
    ui->dxfbckgrnd1->setRadius(4);
    ui->Image_GuanBi->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    ui->Image_GuanBi->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ui->Image_GuanBi->setStyleSheet(QStringLiteral("QToolButton { border: none; font-size: 14px; }"
                                                   " QToolButton:hover { color: white; background: #d04040; }"));
    for (QPushButton* b : {ui->RzBitBtn_JieSuo, ui->RzBitBtn1})
        b->setAutoDefault(false);
    connect(ui->RzBitBtn_JieSuo, &QPushButton::clicked, this, &TForm_SystemJieSuo::unlock);
    connect(ui->RzBitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Image_GuanBi, &QToolButton::clicked, this, &QDialog::reject);
    connect(ui->RzEdit_MiMa, &QLineEdit::returnPressed, ui->RzBitBtn_JieSuo, &QPushButton::click);
    ui->RzPanel_WindowsBiaoTiLan->installEventFilter(this);
    ui->RzLabel_BiaoTi->installEventFilter(this);

    applyAccessibleNames(this);
}

TForm_SystemJieSuo::~TForm_SystemJieSuo()
{
    delete ui;
}

void TForm_SystemJieSuo::showEvent(QShowEvent* event)
{
    // Each show starts a fresh count, so the limit applies per showing.
    m_retryCount = 0;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    ui->RzEdit_MiMa->setFocus();
    QDialog::showEvent(event);
}

void TForm_SystemJieSuo::resizeEvent(QResizeEvent* event)
{
    // Rounded corners: a rounded rectangle from (-1, -1) to (width + 2, height + 2).
    QPainterPath path;
    // The rectangle reaches one pixel past every edge, so the mask trims only the corners; for a
    // width of 322 it spans -1 to 324.
    path.addRoundedRect(QRectF(-1, -1, width() + 3, height() + 3), 4.5, 4.5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    QDialog::resizeEvent(event);
}

bool TForm_SystemJieSuo::eventFilter(QObject* watched, QEvent* event)
{
    // There is no maximised check here: a left press on the title bar or the title label starts a
    // system move and is consumed.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (QWindow* w = windowHandle())
            w->startSystemMove();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_SystemJieSuo::unlock()
{
    // Read on each press, so a failed read only reports the error and leaves the dialog open.
    storage::SettingsRow row;
    try {
        storage::TDataModule_SJMK* dm = storage::TDataModule_SJMK::instance();
        if (!dm)
            throw Error(QStringLiteral("没有数据连接"));
        row = storage::SettingsRow::read(dm->ADOConnection_BenDi);
    } catch (const Error& e) {
        ShowFailure(MB_ICONERROR, QStringLiteral("系统数据初始化错误!"), e.message());
        return;
    }
    if (row.passwordEnabled) {
        // Once m_retryCount exceeds 3, the next press rejects instead of comparing; a rejected
        // entry below the limit leaves the dialog open.
        if (m_retryCount > 3) {
            ShowMessBox(MB_ICONERROR, QStringLiteral("重试超过四次！"), kCaption, MB_OK);
            reject();
            return;
        }
        if (!AcceptPasswordEntry(ui->RzEdit_MiMa, row.password, m_retryCount))
            return;
    }
    accept();
}

} // namespace rudu::startup
