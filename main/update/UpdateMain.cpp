/*
 * A self-freeing check window that, on its first show, fetches the update manifest and compares it
 * with the local update record. The constructor only builds the controls. showEvent centres the
 * window and queues FormShow with a zero timer. FormShow calls check, which reads the record, sets
 * the proxy, fetches and parses the manifest and narrows the list. This ends in one of three
 * outcomes: nothing to update (a silent window closes), an offer (update button plus
 * updateOffered), or a failure (a message unless silent, an error log line, then close).
 * btn_UpdateClick starts the updater with "CXDL" and then ends the main program through the
 * terminator shared by all windows. A close during the fetch sets m_closing and cancels the
 * transfer, and check and FormShow then skip their messages.
 */
#include "update/UpdateMain.h"

#include "common/widgets/Accessibility.h"
#include "common/widgets/MainWindowRegistry.h"
#include "common/widgets/MyFun.h"
#include "common/net/Manifest.h"
#include "common/net/NetworkSettings.h"
#include "common/net/UpdateRecord.h"
#include "common/platform/StartProgram.h"
#include "common/core/ProgramFolder.h"
#include "common/core/RuduError.h"
#include "common/widgets/MessageBox.h"
#include "common/widgets/SmallDialogChrome.h"
#include "update/UpdateWindowColours.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace rudu::update {

namespace {
const QString kCaption = QStringLiteral("系统提示");

// One terminator for all check windows; set by installUpdate, emptied when the host is destroyed.
std::function<void()>& terminator()
{
    static std::function<void()> t;
    return t;
}
} // namespace

void TForm_UpdateMain::setApplicationTerminator(std::function<void()> t)
{
    terminator() = std::move(t);
}

TForm_UpdateMain::TForm_UpdateMain(QWidget* owner, bool silent)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_silent(silent)
{
    setObjectName(QStringLiteral("TForm_UpdateMain"));
    // Together with the guarded pointer in the commands, this lets the next check create a fresh
    // window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("检查更新..."));
    // Registers the resource file before the picture below loads its image from it.
    initUpdateResources();
    // The colours are read once here, so a skin change affects only windows made afterwards.
    m_chrome = new SmallDialogChrome(this, QStringLiteral("检查更新..."), updateWindowStartColour(),
                                     updateWindowStopColour(), 9);
    QWidget* body = m_chrome->body();
    auto* picture = new QLabel(body);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QIcon(QStringLiteral(":/update/update.svg")).pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);
    auto* heading = new QLabel(QStringLiteral("检查更新"), body);
    heading->setObjectName(QStringLiteral("Label1"));
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 2);
    heading->setFont(big);
    Panel1 = new QLabel(body);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setWordWrap(true);
    Label_fubiaotitext = new QLabel(body);
    Label_fubiaotitext->setObjectName(QStringLiteral("Label_fubiaotitext"));
    Label_fubiaotitext->setWordWrap(true);
    Label3 = new QLabel(body);
    Label3->setObjectName(QStringLiteral("Label3"));
    btn_Update = new QPushButton(QStringLiteral("确定"), body);
    btn_Update->setObjectName(QStringLiteral("btn_Update"));
    // Hidden until check offers an update or the user declines a full download.
    btn_Update->setVisible(false);
    Btn_Cancel = new QPushButton(QStringLiteral("退出"), body);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    // Without auto-default, Enter in the frameless window triggers neither button.
    for (QPushButton* b : {btn_Update, Btn_Cancel})
        b->setAutoDefault(false);

    auto* texts = new QVBoxLayout;
    texts->addWidget(heading);
    texts->addWidget(Panel1);
    texts->addWidget(Label_fubiaotitext);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(texts, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btn_Update);
    bottom->addWidget(Btn_Cancel);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(10, 6, 10, 8);
    layout->addLayout(top);
    layout->addStretch();
    layout->addWidget(Label3);
    layout->addLayout(bottom);
    setFixedSize(319, 150 + 26);

    connect(btn_Update, &QPushButton::clicked, this, &TForm_UpdateMain::btn_UpdateClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &TForm_UpdateMain::Btn_CancelClick);
    // The chrome's close button behaves like "退出": both only close the window.
    connect(m_chrome->closeButton(), &QToolButton::clicked, this,
            &TForm_UpdateMain::Btn_CancelClick);
    // Each progress event lets the window keep painting (the client does it).
    Label3->clear();
    applyAccessibleNames(this);
}

TForm_UpdateMain::~TForm_UpdateMain() = default;

void TForm_UpdateMain::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred over its owner, or over the screen when it has none on screen.
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
    else if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    if (!m_started) {
        m_started = true;
        // A zero timer runs the check after show() has returned, so the window is on screen first.
        // A std::exception that escapes check is logged and closes the window; only Error is
        // turned into a message inside check.
        QTimer::singleShot(0, this, [this] {
            try {
                FormShow();
            } catch (const std::exception& e) {
                net::appendErrorLog(QString::fromUtf8(e.what()));
                shrinkAndClose();
            }
        });
    }
}

void TForm_UpdateMain::closeEvent(QCloseEvent* event)
{
    // Closing while the list is fetched stops the transfer; nothing more is shown.
    m_closing = true;
    // Cancelling the transfer ends a fetch that is still running; check then sees m_closing and
    // shows nothing more.
    m_transfer.cancel();
    QDialog::closeEvent(event);
}

void TForm_UpdateMain::shrinkAndClose()
{
    // The minimum is cleared first; then setFixedSize(0, 0) can reduce the window to nothing
    // before it closes and deletes itself.
    setMinimumSize(0, 0);
    setFixedSize(0, 0);
    close();
}

bool TForm_UpdateMain::FormShow()
{
    // Set again here because FormShow is public and can also be called directly.
    m_started = true;
    Panel1->setText(QStringLiteral("升级程序"));
    Label_fubiaotitext->clear();
    QString error;
    if (!check(error)) {
        // A user who closed the window during the fetch gets no warning and no log entry.
        if (m_closing)
            return false;
        if (!m_silent)
            ShowMessBox(
                MB_ICONWARNING,
                QStringLiteral(
                    "获取升级配置文件失败，请检查网络设置，正确设置代理模式，梢候重试！\r\r") +
                    error,
                kCaption, MB_OK);
        net::appendErrorLog(QStringLiteral("获取升级配置文件失败，错误信息如下:") + error);
        shrinkAndClose();
        return false;
    }
    // False only for a silent window that has already closed, for example after nothingToUpdate;
    // an interactive window always reports true.
    return isVisible() || !m_silent;
}

void TForm_UpdateMain::nothingToUpdate()
{
    Panel1->setText(QStringLiteral("已经是最新版本!"));
    Label_fubiaotitext->setText(QStringLiteral("没有发现需要更新的程序,本次不需升级！"));
    Label3->clear();
    if (m_silent)
        shrinkAndClose();
}

bool TForm_UpdateMain::check(QString& error)
{
    try {
        net::ensureUpdateFolder();
        // Always removed before the record is read, so this file never counts as downloaded and is
        // compared again on each check.
        net::removeOleDownKey(
            QStringLiteral("qmsx.myw")); // the legacy data file is always offered again
        const net::UpdateRecord record = net::UpdateRecord::read();
        LocalVerStr = record.localVerStr;
        // The proxy comes from the network settings, read through the desktop proxy, before any
        // transfer starts.
        m_transfer.setProxy(
            net::proxyForUpdateWindows(net::NetworkSettings::read(net::DesktopProxy)));
        Label3->setText(QStringLiteral("正在获取升级配置文件,请稍候..."));
        // Painted at once so the waiting text is visible while the manifest is fetched.
        repaint();

        // The list is fetched from the record's address plus "QMSXUpdate.txt" and kept locally as
        // "QMSXUpdate.ini" before parsing.
        const net::Manifest manifest = net::parseManifest(net::fetchToPrivateTemp(
            m_transfer, record.listAddress() + QStringLiteral("QMSXUpdate.txt"),
            QStringLiteral("QMSXUpdate.ini")));
        MainChengXu = manifest.mainChengXu;
        FilesList = manifest.filesList;
        if (FilesList.isEmpty()) {
            nothingToUpdate();
            return true;
        }
        // With a download record, only the manifest lines that isNewerForCheck picks against that
        // record remain; an empty result means nothing to update.
        if (!record.oleDownList.isEmpty()) {
            FilesList = net::selectLines(FilesList, record.oleDownList, net::isNewerForCheck);
            if (FilesList.isEmpty()) {
                nothingToUpdate();
                return true;
            }
        } else if (m_closing) {
            return true;
        } else if (ShowMessBox(MB_ICONQUESTION,
                               QStringLiteral("没有发现升级记录，是否重新下载所有程序？"), kCaption,
                               MB_YESNO) != IDSHI) {
            Label3->clear();
            btn_Update->setVisible(true);
            return true;
        }
        Label3->setText(QStringLiteral("此次升级的文件数量为：") +
                        QString::number(FilesList.size()));
        // A local version text containing "65535" shows only the target version.
        if (LocalVerStr.contains(QLatin1String("65535")))
            Panel1->setText(QStringLiteral("系统将升级到【%1】版本").arg(MainChengXu));
        else
            Panel1->setText(
                QStringLiteral("系统将从【%1】升级到【%2】").arg(LocalVerStr, MainChengXu));
        btn_Update->setVisible(true);
        Q_EMIT updateOffered();
        return true;
    } catch (const Error& e) {
        error = e.message();
        return false;
    }
}

void TForm_UpdateMain::btn_UpdateClick()
{
    const QString updater = ProgramPath(programFileName(QStringLiteral("Update")));
    // No updater: the warning is shown and the window closes without touching the main program.
    if (!QFileInfo::exists(updater)) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("没有找到升级程序:Update.exe,不能进行升级！"),
                    kCaption, MB_OK);
        close();
        return;
    }
    QString error;
    // The updater runs from the program folder with the argument "CXDL"; its error text is shown
    // on failure.
    if (!platform::startProgram(updater, {QStringLiteral("CXDL")}, ProgramFolder(), &error)) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("启动下载更新程序出现错误:\r") + error, kCaption,
                    MB_OK);
        close();
        return;
    }
    // The window closes first, then the main program ends, so the updater can replace its files.
    close();
    if (terminator())
        terminator()();
    else if (QWidget* main = rudu::mainWindow())
        main->close();
    else
        QCoreApplication::quit();
}

void TForm_UpdateMain::Btn_CancelClick()
{
    close();
}

} // namespace rudu::update
