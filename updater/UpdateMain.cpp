/*
 * Runs the updater: `runUpdater` does the start checks and shows `TForm_UpdateMain`, then queues
 * `FormShow`. `FormShow` reads the local update record, fetches the manifest and narrows
 * `FilesList` to the lines worth downloading. `runUpdate` starts from the button, or from `Timer1`
 * in CXDL mode. It waits for the main program to end, backs up every target through
 * `UpdateInstaller`, then downloads each file over HTTP or FTP through the one shared
 * `net::Transfer`. Any failure goes through `failTransfer`, which rolls the installer back. On
 * success it writes the new record, saves the release notes and starts the main program; `end`
 * then emits `finishedUpdater`, which quits the event loop.
 */
#include "updater/UpdateMain.h"

#include "common/widgets/Accessibility.h"
#include "common/widgets/MyFun.h"
#include "common/net/FileVersion.h"
#include "common/net/Manifest.h"
#include "common/net/NetworkSettings.h"
#include "common/net/UpdateRecord.h"
#include "common/platform/NamedLock.h"
#include "common/platform/ProcessList.h"
#include "common/platform/StartProgram.h"
#include "common/core/ProgramFolder.h"
#include "common/core/RuduError.h"
#include "common/widgets/MessageBox.h"
#include "updater/UpdateInstaller.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

// `Q_INIT_RESOURCE` cannot be used inside a namespace, so it is wrapped in this global function
// and called from the constructor.
static void initUpdaterResources()
{
    Q_INIT_RESOURCE(updater);
}

namespace rudu::updater {

namespace {
const QString kCaption = QStringLiteral("系统提示");
const QString kFetchFailed =
    QStringLiteral("获取升级配置文件失败，请检查网络设置，正确设置代理模式，梢候重试！");
// Used as the FTP password whenever the address carries no login at all, together with the user
// name "anonymous".
const QString kAnonymousPassword = QStringLiteral("rudu-update@example.org");

// The folder part of a manifest path ("Bin\qmsx.exe" -> "Bin/"), empty for a bare name.
QString folderOfPath(const QString& path)
{
    QString p = path.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    // Keeping `slash + 1` leaves the trailing "/" on the folder, so callers can append a file name
    // directly. For example, " sub\a\b.dll " gives "sub/a/".
    return slash < 0 ? QString() : p.left(slash + 1);
}

// The name a file is stored under: the running updater cannot replace itself.
QString localNameOf(const QString& name)
{
    // The check ignores case and covers both the ".exe" name and the platform's program name built
    // by `programFileName`. Either way the new updater lands beside the running one as
    // `NewUpdate`, never over it.
    const QString lower = name.trimmed().toLower();
    if (lower == QLatin1String("update.exe"))
        return QStringLiteral("NewUpdate.exe");
    if (lower == programFileName(QStringLiteral("update")).toLower())
        return programFileName(QStringLiteral("NewUpdate"));
    return name;
}

// Program files carry a version: ".exe", ".dll" and ".so" files, and files
// without an extension (programs on this platform).
bool carriesVersion(const QString& localName)
{
    // The suffix test is exact, so "lib.so" and "a.dll" carry a version, "readme.txt" does not,
    // and neither does "A.EXE".
    if (!localName.contains(QLatin1Char('.')))
        return true;
    const QString suffix = localName.mid(localName.lastIndexOf(QLatin1Char('.')));
    return suffix == QLatin1String(".exe") || suffix == QLatin1String(".dll") ||
           suffix == QLatin1String(".so");
}

// The value is a function-local static, so `setMainProgramWaitForTesting` can change the wait for
// every later call to `waitForMainProgram`. It starts at `kMainProgramWaitMs`.
int& mainProgramWaitMs()
{
    static int ms = TForm_UpdateMain::kMainProgramWaitMs;
    return ms;
}

QString encodedUrl(QString address)
{
    address.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl(address, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
}
} // namespace

TForm_UpdateMain::TForm_UpdateMain(bool cxdl, QWidget* parent) : QWidget(parent), m_cxdl(cxdl)
{
    initUpdaterResources();
    setObjectName(QStringLiteral("TForm_UpdateMain"));
    setWindowTitle(QStringLiteral("升级程序"));
    setFixedSize(426, 227);

    auto* picture = new QWidget(this);
    picture->setObjectName(QStringLiteral("Panel_TuPian"));
    picture->setFixedWidth(96);
    picture->setAutoFillBackground(true);
    QPalette pal = picture->palette();
    pal.setColor(QPalette::Window, QColor(0x1c, 0x6c, 0xb8));
    pal.setColor(QPalette::WindowText, Qt::white);
    picture->setPalette(pal);
    auto* pictureLayout = new QVBoxLayout(picture);
    auto* image = new QLabel(picture);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(QIcon(QStringLiteral(":/updater/update.svg")).pixmap(64, 64));
    image->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("升级程序"), picture);
    title->setObjectName(QStringLiteral("Label1"));
    title->setAlignment(Qt::AlignCenter);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    title->setFont(big);
    auto* sub = new QLabel(QStringLiteral("UPDate"), picture);
    sub->setObjectName(QStringLiteral("Label2"));
    sub->setAlignment(Qt::AlignCenter);
    pictureLayout->addWidget(image);
    pictureLayout->addWidget(title);
    pictureLayout->addWidget(sub);
    pictureLayout->addStretch();

    Panel1 = new QLabel(QStringLiteral("升级程序"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    QFont bold = Panel1->font();
    bold.setBold(true);
    Panel1->setFont(bold);
    Label_fubiaotitext = new QLabel(QStringLiteral("注：主程序版本相同，也需要升级辅助程序"), this);
    Label_fubiaotitext->setObjectName(QStringLiteral("Label_fubiaotitext"));
    cxMemo_UpdateLog = new QPlainTextEdit(this);
    cxMemo_UpdateLog->setObjectName(QStringLiteral("cxMemo_UpdateLog"));
    cxMemo_UpdateLog->setReadOnly(true);
    cxMemo_UpdateLog->setAccessibleName(QStringLiteral("升级说明"));
    // The memo stays hidden until `fetchList` has loaded the release notes into it.
    cxMemo_UpdateLog->setVisible(false);
    PB_Cur = new QProgressBar(this);
    PB_Cur->setObjectName(QStringLiteral("PB_Cur"));
    PB_Cur->setAccessibleName(QStringLiteral("当前文件进度"));
    PB_Cur->setTextVisible(false);
    PB_Cur->setFixedHeight(12);
    PB_Whole = new QProgressBar(this);
    PB_Whole->setObjectName(QStringLiteral("PB_Whole"));
    PB_Whole->setAccessibleName(QStringLiteral("总进度"));
    PB_Whole->setTextVisible(false);
    PB_Whole->setFixedHeight(12);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    btn_Update = new QPushButton(QStringLiteral("升级"), this);
    btn_Update->setObjectName(QStringLiteral("btn_Update"));
    Btn_Cancel = new QPushButton(QStringLiteral("退出"), this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 4, 8, 8);
    right->addWidget(Panel1);
    right->addWidget(Label_fubiaotitext);
    right->addWidget(cxMemo_UpdateLog, 1);
    right->addStretch();
    right->addWidget(PB_Cur);
    right->addWidget(PB_Whole);
    right->addWidget(Label3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Update);
    buttons->addWidget(Btn_Cancel);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);
    layout->addLayout(right, 1);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    // `Timer1` is only started in CXDL mode, and its handler stops it first, so it fires once,
    // 2000 ms after the list was fetched.
    Timer1.setInterval(2000);
    Timer1.setParent(this);

    connect(btn_Update, &QPushButton::clicked, this, &TForm_UpdateMain::on_btn_Update_clicked);
    connect(Btn_Cancel, &QPushButton::clicked, this, &TForm_UpdateMain::on_Btn_Cancel_clicked);
    connect(&Timer1, &QTimer::timeout, this, &TForm_UpdateMain::on_Timer1_timeout);

    m_transfer.onBegin = [this](qint64 announced) {
        // A size the transfer does not announce falls back to `FtpRemoteSize`. The clamp keeps the
        // maximum within `int` and at least 1, since a 0..0 bar shows a busy indicator. With both
        // sizes -1 the maximum becomes 1.
        const qint64 size = announced > 0 ? announced : FtpRemoteSize;
        PB_Cur->setMaximum(int(qBound<qint64>(1, size, qint64(INT_MAX))));
        PB_Cur->setValue(0);
    };
    m_transfer.onProgress = [this](qint64 received, qint64) {
        // `CancelFlag` is checked on every progress report, so a cancel confirmed during a
        // transfer also stops it from inside the transfer. `qMin` keeps the value within range
        // when more bytes arrive than were announced.
        if (CancelFlag)
            m_transfer.cancel();
        PB_Cur->setValue(int(qMin<qint64>(received, PB_Cur->maximum())));
    };
    m_transfer.onEnd = [this] { PB_Cur->setValue(0); };

    // Window creation: the status line starts empty.
    Label3->clear();
    applyAccessibleNames(this);
}

TForm_UpdateMain::~TForm_UpdateMain()
{
    // The window owns the installer as a raw pointer. `runUpdate` replaces it on each run.
    delete m_installer;
}

void TForm_UpdateMain::setMainProgramWaitForTesting(int ms)
{
    // Zero or a negative value restores the default wait.
    mainProgramWaitMs() = ms > 0 ? ms : kMainProgramWaitMs;
}

void TForm_UpdateMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_placed)
        return;
    // Placement happens only at the first show, so a later show keeps wherever the user moved the
    // window. For the screen case, `frameGeometry` includes the title bar, so adding `pos()`
    // converts the frame offset into a widget position.
    m_placed = true;
    // Centred over its owner, or over the screen when it has none.
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
    else if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
}

// The main program of this folder (and the one the manifest names) ends
// after it started the updater; no file is touched while it runs.
TForm_UpdateMain::WaitResult TForm_UpdateMain::waitForMainProgram()
{
    // Both the folder's own main program and the one `MainNane` names are checked. The second is
    // added only when it is not empty.
    QStringList programs{ProgramPath(programFileName(QStringLiteral("qmsx")))};
    if (const QString named = MainNane.trimmed(); !named.isEmpty())
        programs << ProgramPath(named);
    auto running = [&programs] {
        for (const QString& program : std::as_const(programs))
            if (!platform::processesRunningProgram(program).isEmpty())
                return true;
        return false;
    };
    // When nothing is running, the status line is left untouched and the update goes on at once.
    if (!running())
        return WaitResult::Ended;
    Label3->setText(QStringLiteral("正在等待主程序退出,请稍候..."));
    repaint();
    QElapsedTimer clock;
    clock.start();
    // The loop polls every 50 ms. `CancelFlag` is tested before the time limit, so an interruption
    // wins over a timeout. With the default 120000 ms that is about 2400 polls.
    while (running()) {
        if (CancelFlag)
            return WaitResult::Interrupted;
        if (clock.elapsed() >= mainProgramWaitMs())
            return WaitResult::StillRunning;
        // `CancelFlag` is set only by the cancel slot, so it can change inside this loop only
        // because pending events are handled here.
        processPendingMessages();
        QThread::msleep(50);
    }
    return WaitResult::Ended;
}

void TForm_UpdateMain::stepWhole()
{
    // The value is clamped, so extra steps never push the bar past its maximum.
    PB_Whole->setValue(qMin(PB_Whole->value() + 1, PB_Whole->maximum()));
}

void TForm_UpdateMain::end()
{
    // `m_finished` is set before anything else, so the guard in `runUpdate` and `closeEvent` both
    // see that the program is ending and do not re-enable the window.
    m_finished = true;
    Timer1.stop();
    hide();
    Q_EMIT finishedUpdater();
}

bool TForm_UpdateMain::FormShow()
{
    Panel1->setText(QStringLiteral("升级程序"));
    net::ensureUpdateFolder();
    const net::UpdateRecord record = net::UpdateRecord::read();
    LocalList = record.oleDownList;
    LocalVerStr = record.localVerStr;
    ListAddress = record.listAddress();
    m_transfer.setProxy(net::proxyForUpdateWindows(net::NetworkSettings::read(net::NoProxy)));

    Label3->setText(QStringLiteral("正在获取升级配置文件,请稍候..."));
    repaint();
    QString error;
    // An empty error means the user declined or there was nothing new. Only a real failure is
    // shown and logged.
    if (!fetchList(error)) {
        if (!error.isEmpty()) {
            ShowMessBox(MB_ICONWARNING, kFetchFailed + QStringLiteral("\r\r") + error, kCaption,
                        MB_OK);
            net::appendErrorLog(QStringLiteral("获取升级配置文件失败，错误信息如下:") + error);
        }
        end();
        return false;
    }
    // `runUpdate` makes 1 step after the wait, N + 1 after the backup, one per file it does not
    // exclude, then 3 more, so 2N + 5 in all. Three files give a maximum of 11. Excluded files use
    // fewer steps, and the final `setValue(maximum)` covers the gap.
    PB_Whole->setRange(0, 2 * int(FilesList.size()) + 5);
    PB_Whole->setValue(0);
    // In CXDL mode the user is not asked: the timer starts the update on its own.
    if (m_cxdl) {
        btn_Update->setEnabled(false);
        Timer1.start();
    } else {
        btn_Update->setEnabled(true);
    }
    return true;
}

// False with an empty error when the program should simply end.
bool TForm_UpdateMain::fetchList(QString& error)
{
    try {
        // The fetch goes through `m_transfer`, so the proxy set in `FormShow` applies. Any `Error`
        // thrown here or below lands in the catch at the end and returns its message.
        const QByteArray bytes =
            net::fetchToPrivateTemp(m_transfer, ListAddress + QStringLiteral("QMSXUpdate.txt"),
                                    QStringLiteral("QMSXUpdate.ini"));
        const net::Manifest manifest = net::parseManifest(bytes);
        FilesList = manifest.filesList;
        PaiChuWenJianList = manifest.paiChuWenJianList;
        ExeFileList = manifest.exeFileList;
        MainChengXu = manifest.mainChengXu;
        MainNane = manifest.mainNane;
        ManifestUrl = manifest.url;

        auto nothingNew = [this] {
            ShowMessBox(MB_ICONINFORMATION, QStringLiteral("已经是最新版本!"), kCaption, MB_OK);
            Label_fubiaotitext->setText(QStringLiteral("没有发现需要更新的程序,本次不需升级！"));
        };
        if (FilesList.isEmpty()) {
            nothingNew();
            return false;
        }
        // With no local record, CXDL mode goes on without asking and downloads every listed file;
        // otherwise the user must answer Yes.
        if (LocalList.isEmpty()) {
            if (!m_cxdl && ShowMessBox(MB_ICONQUESTION,
                                       QStringLiteral("没有发现升级记录，是否重新下载所有程序？"),
                                       kCaption, MB_YESNO) != IDSHI)
                return false;
        } else {
            // Only the lines `net::selectLines` keeps against the recorded list remain in
            // `FilesList`. When none remain, the program ends as already up to date.
            const QStringList selected =
                net::selectLines(FilesList, LocalList, net::isNewerForUpdater);
            if (selected.isEmpty()) {
                nothingNew();
                return false;
            }
            FilesList = selected;
        }
        // The release notes are fetched only once there is something to install, and they are
        // decoded as UTF-8.
        const QByteArray notes = m_transfer.get(ListAddress + QStringLiteral("UpdateLog.txt"));
        cxMemo_UpdateLog->setPlainText(QString::fromUtf8(notes));
        cxMemo_UpdateLog->setVisible(true);
        Label3->setText(QStringLiteral("此次升级文件的数量为：") +
                        QString::number(FilesList.size()));
        writeVersionText();
        return true;
    } catch (const Error& e) {
        error = e.message();
        return false;
    }
}

void TForm_UpdateMain::writeVersionText()
{
    const QString mainName = MainNane.trimmed();
    // There are three cases. With no named main program on disk, only the target version is shown.
    // With a local version containing "65535", the shorter form without the old version is shown.
    // Otherwise the text gives both the old and the new version.
    if (mainName.isEmpty() || !QFileInfo::exists(ProgramPath(mainName)))
        Panel1->setText(QStringLiteral("系统序将升级到【%1】版本").arg(MainChengXu));
    else if (!LocalVerStr.contains(QLatin1String("65535")))
        Panel1->setText(QStringLiteral("系统将从【%1】升级到【%2】").arg(LocalVerStr, MainChengXu));
    else
        Panel1->setText(QStringLiteral("系统将升级到【%1】版本").arg(MainChengXu));
}

void TForm_UpdateMain::on_btn_Update_clicked()
{
    try {
        runUpdate();
    } catch (const std::exception& e) {
        // Anything derived from `std::exception` that escapes `runUpdate` ends in a warning box,
        // not in the event loop.
        ShowMessBox(MB_ICONWARNING,
                    QStringLiteral("升级过程中出现错误：\r\r") + QString::fromUtf8(e.what()),
                    kCaption, MB_OK);
    }
}

void TForm_UpdateMain::on_Timer1_timeout()
{
    // The timer is stopped before the update runs, so the long `runUpdate` call cannot be
    // re-entered by another timeout.
    Timer1.stop();
    processPendingMessages();
    on_btn_Update_clicked();
}

bool TForm_UpdateMain::runUpdate()
{
    btn_Update->setEnabled(false);
    m_running = true;
    m_notInstalled.clear();
    // The guard's destructor runs on every return and on exceptions. It clears `m_running` and,
    // unless `end()` ran, gives the user the button back and replaces an in-progress status text.
    struct Finally
    {
        TForm_UpdateMain* w;
        ~Finally()
        {
            w->m_running = false;
            if (!w->m_finished) {
                w->btn_Update->setEnabled(true);
                w->Btn_Cancel->setText(QStringLiteral("退出"));
                // The status line never goes on telling of work that stopped.
                if (w->Label3->text().startsWith(QStringLiteral("正在")))
                    w->Label3->setText(QStringLiteral("升级没有完成"));
            }
        }
    } finally{this};

    Btn_Cancel->setText(QStringLiteral("中断"));
    // `CancelFlag` is cleared so a cancel left over from an earlier run cannot stop this one.
    CancelFlag = false;
    switch (waitForMainProgram()) {
    case WaitResult::Ended:
        break;
    case WaitResult::Interrupted:
        net::appendErrorLog(QStringLiteral("升级过程中用户进行了人为中断操作。"));
        // An interruption while waiting touches no file and ends the program.
        end();
        return true;
    case WaitResult::StillRunning:
        Label3->setText(QStringLiteral("主程序没有退出，本次没有升级"));
        ShowMessBox(
            MB_ICONWARNING,
            QStringLiteral("主程序仍在运行，不能进行升级！\r\r请退出主程序后，再点击“升级”。"),
            kCaption, MB_OK);
        net::appendErrorLog(QStringLiteral("主程序仍在运行，本次没有升级。"));
        // This returns false with nothing changed; the window stays open so the user can close the
        // main program and press the button again.
        return false;
    }
    Label3->setText(QStringLiteral("正在启动升级配置文件..."));
    writeVersionText();
    stepWhole();
    repaint();

    Label3->setText(QStringLiteral("正在备份旧版本文件,请稍候..."));
    // A fresh installer per run keeps the backed-up and created lists of an earlier, failed run
    // out of this rollback.
    delete m_installer;
    m_installer = new UpdateInstaller(ProgramFolder());
    QStringList targets;
    for (const QString& line : std::as_const(FilesList)) {
        const net::ManifestLine m = net::splitManifestLine(line);
        targets << folderOfPath(m.path) + localNameOf(m.name);
    }
    try {
        m_installer->backUp(targets);
    } catch (const Error& e) {
        Label3->setText(QStringLiteral("备份旧版本文件失败，本次没有升级"));
        ShowMessBox(MB_ICONWARNING, QStringLiteral("升级过程中出现错误：\r\r") + e.message(),
                    kCaption, MB_OK);
        net::appendErrorLog(QStringLiteral("升级过程中出现错误：") + e.message());
        return false;
    }
    for (int i = 0; i < FilesList.size(); ++i)
        stepWhole();
    stepWhole();
    repaint();

    for (const QString& line : std::as_const(FilesList)) {
        const net::ManifestLine m = net::splitManifestLine(line);
        const QString folder = folderOfPath(m.path);
        // The target folder must exist before download, since the installer writes its temporary
        // file beside the target.
        QDir().mkpath(ProgramPath(folder));
        // An exclusion entry has the form "name=name" and is compared in lower case, so
        // "Config.ini" matches "config.ini=config.ini". An excluded file is skipped only when it
        // already exists; a missing one is still downloaded.
        const QString excluded = (m.name + QLatin1Char('=') + m.name).toLower();
        bool skip = false;
        for (const QString& p : std::as_const(PaiChuWenJianList))
            if (p.trimmed().toLower() == excluded &&
                QFileInfo::exists(ProgramPath(folder + m.name)))
                skip = true;
        if (skip)
            continue;
        Label3->setText(QStringLiteral("正在下载【%1】的新版本文件,请稍候...").arg(m.name));
        repaint();
        // Everything up to the first backslash of the manifest path is dropped. For example,
        // "Bin\sub\x.dll" becomes "sub\x.dll", and "x.dll" stays as it is. The remaining
        // backslashes are turned into slashes later by `encodedUrl` or the FTP parser.
        QString remote = m.path.trimmed();
        const int backslash = remote.indexOf(QLatin1Char('\\'));
        if (backslash >= 0)
            remote = remote.mid(backslash + 1);
        const FileResult result =
            updateFile(ListAddress + remote, m.name, m.version, m.sha256, folder);
        // `failTransfer` has already rolled back every file installed in this run; the guard
        // re-enables the window.
        if (result == FileResult::Failed)
            return false;
        if (result == FileResult::Interrupted) {
            end(); // the window closes and the program ends
            return true;
        }
        stepWhole();
    }

    stepWhole();
    stepWhole();
    Label3->setText(QStringLiteral("正在更新本地程序，请稍侯..."));
    repaint();
    // Files whose download returned Skipped are left out of the record, so the next run offers
    // them again. Files skipped as up to date, declined or excluded are still recorded.
    QStringList recorded;
    for (const QString& line : std::as_const(FilesList))
        if (!m_notInstalled.contains(net::splitManifestLine(line).name))
            recorded << line;
    try {
        // A manifest without an address keeps the one that worked.
        const QString url =
            ManifestUrl.trimmed().isEmpty() ? net::UpdateRecord::read().url : ManifestUrl;
        net::writeUpdateRecord(url, MainChengXu, recorded);
    } catch (const Error& e) {
        // A failed record write also rolls back every installed file, so the program folder and
        // the record stay consistent.
        failTransfer(e.message());
        return false;
    }
    stepWhole();
    // This fills the bar even when excluded files used fewer steps.
    PB_Whole->setValue(PB_Whole->maximum());
    ShowMessBox(MB_ICONINFORMATION, QStringLiteral("成功升级到最新版本!"), kCaption, MB_OK);
    Label3->setText(QStringLiteral("成功升级到最新版本"));

    net::ensureUpdateFolder();
    // `QSaveFile` replaces the log only on a successful commit. If the file cannot be opened, the
    // log is silently not written.
    QSaveFile history(ProgramPath(QStringLiteral("update\\升级日志.TXT")));
    if (history.open(QIODevice::WriteOnly)) {
        history.write(cxMemo_UpdateLog->toPlainText().toUtf8());
        if (!history.commit())
            net::appendErrorLog(QStringLiteral("无法保存升级日志：") + history.errorString());
    }

    const QString mainName = MainNane.trimmed();
    if (!mainName.isEmpty()) {
        const QString program = ProgramPath(mainName);
        QString error;
        // A main program that fails to start is only logged; the update still counts as done.
        if (!platform::startProgram(program, {}, ProgramFolder(), &error))
            net::appendErrorLog(QStringLiteral("无法启动主程序：") + program + QLatin1Char(' ') +
                                error);
    }
    end();
    return true;
}

TForm_UpdateMain::FileResult
TForm_UpdateMain::updateFile(const QString& address, const QString& name, const QString& version,
                             const QString& sha256, const QString& relativeFolder)
{
    const QString localName = localNameOf(name);
    const QString relativeTarget = relativeFolder + localName;
    const QString target = ProgramPath(relativeTarget);
    bool fetch = true;
    // Only existing program files are compared. An equal version asks the user; an installed
    // version containing "65535" is always replaced. Otherwise the file is fetched only when
    // `hasGreaterPart` finds the new version greater. Files without a version are always fetched.
    if (carriesVersion(localName) && QFileInfo::exists(target)) {
        const QString have = net::fileVersionText(target);
        if (have == version)
            fetch = ShowMessBox(MB_ICONQUESTION,
                                localName + QStringLiteral(" 已经是最新版本，是否进行覆盖升级？"),
                                kCaption, MB_YESNO) == IDSHI;
        else if (have.contains(QLatin1String("65535")))
            fetch = true;
        else
            fetch = net::hasGreaterPart(version, have);
    }
    if (!fetch)
        return FileResult::Skipped;
    const FileResult result = download(address, relativeTarget, sha256);
    // Only a Skipped result from `download` lands here: an unrecognised address or an unreachable
    // FTP server.
    if (result == FileResult::Skipped)
        m_notInstalled << name;
    return result;
}

TForm_UpdateMain::FileResult TForm_UpdateMain::download(const QString& address,
                                                        const QString& relativeTarget,
                                                        const QString& sha256)
{
    const QString lower = address.toLower();
    CancelFlag = false;
    // The size is reset per file so an HTTP transfer never reuses the previous FTP file's size in
    // `onBegin`.
    FtpRemoteSize = -1;
    // The prefix test also matches "https" addresses.
    if (lower.startsWith(QLatin1String("http"))) {
        // This keeps FTP credentials from an earlier file from being sent with an HTTP request.
        m_transfer.clearLogin();
        try {
            m_installer->install(relativeTarget, sha256, [this, &address](QIODevice& out) {
                m_transfer.download(encodedUrl(address), out);
            });
        } catch (const Error& e) {
            return failTransfer(e.message());
        }
        return FileResult::Done;
    }
    if (!lower.startsWith(QLatin1String("ftp"))) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("不可识别的地址"), kCaption, MB_OK);
        return FileResult::Skipped;
    }

    // ftp://[user[:password]@]host[:port]/folder/.../file
    QString rest = address;
    if (lower.contains(QLatin1String("ftp://")))
        rest = rest.mid(6);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString user = QStringLiteral("anonymous");
    QString password = kAnonymousPassword;
    const int at = rest.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString login = rest.left(at);
        rest = rest.mid(at + 1);
        const int colon = login.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            user = QUrl::fromPercentEncoding(login.left(colon).toUtf8());
            password = QUrl::fromPercentEncoding(login.mid(colon + 1).toUtf8());
        } else {
            user = QUrl::fromPercentEncoding(login.toUtf8());
            // When a user is named without a password, the user is asked for one; a cancelled
            // dialog gives an empty password.
            password =
                QInputDialog::getText(this, QStringLiteral("输入框"),
                                      QStringLiteral("请输入登陆ftp密码"), QLineEdit::Password);
        }
    }
    const int slash = rest.indexOf(QLatin1Char('/'));
    const QString hostPort = slash < 0 ? rest : rest.left(slash);
    const int colon = hostPort.indexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? hostPort : hostPort.left(colon);
    const QString port = colon < 0 ? QStringLiteral("21") : hostPort.mid(colon + 1);
    const int lastSlash = rest.lastIndexOf(QLatin1Char('/'));
    // The folder lies between the first and last slash after the host. With none there it is just
    // "/", and the URL gets no folder segments.
    const QString folder =
        QLatin1Char('/') +
        (slash >= 0 && lastSlash > slash ? rest.mid(slash + 1, lastSlash - slash - 1) : QString());
    const QString fileName = lastSlash >= 0 ? rest.mid(lastSlash + 1) : rest;
    QString url = QStringLiteral("ftp://") + host + QLatin1Char(':') + port;
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        url += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(part));
    url += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(fileName));

    m_transfer.setLogin(user, password);
    try {
        // The size is only needed for the progress bar, through `onBegin`, when the transfer
        // announces none.
        FtpRemoteSize = m_transfer.remoteSize(url);
    } catch (const Error&) {
        if (m_transfer.lastFailureWasConnection())
            return FileResult::Skipped; // the server cannot be reached: this file is left out
        // Otherwise the transfer below reports the server's answer.
    }
    try {
        m_installer->install(relativeTarget, sha256,
                             [this, &url](QIODevice& out) { m_transfer.download(url, out); });
    } catch (const Error& e) {
        return failTransfer(e.message());
    }
    return FileResult::Done;
}

TForm_UpdateMain::FileResult TForm_UpdateMain::failTransfer(const QString& error)
{
    // The flag is read first because it decides both the message and the result. A user cancel is
    // only logged, while any other error is shown and logged.
    const bool interrupted = CancelFlag;
    if (interrupted) {
        net::appendErrorLog(QStringLiteral("升级过程中用户进行了人为中断操作。"));
    } else {
        Label3->setText(QStringLiteral("升级失败，原有的程序文件已恢复"));
        ShowMessBox(MB_ICONWARNING, QStringLiteral("升级过程中出现错误：\r\r") + error, kCaption,
                    MB_OK);
        net::appendErrorLog(QStringLiteral("升级过程中出现错误：") + error);
    }
    try {
        // Rollback restores every file replaced so far in this run and removes every file created.
        // If rollback itself fails, the error is shown, but the result stays Failed or
        // Interrupted.
        if (m_installer)
            m_installer->rollBack();
    } catch (const Error& e) {
        net::appendErrorLog(e.message());
        ShowMessBox(MB_ICONERROR, e.message(), kCaption, MB_OK);
    }
    return interrupted ? FileResult::Interrupted : FileResult::Failed;
}

void TForm_UpdateMain::on_Btn_Cancel_clicked()
{
    // Outside a running update, a confirmed exit ends the program at once.
    if (!m_running) {
        if (ShowMessBox(MB_ICONQUESTION, QStringLiteral("确认要退出升级程序吗？"), kCaption,
                        MB_YESNO) == IDSHI)
            end();
        return;
    }
    if (ShowMessBox(MB_ICONQUESTION, QStringLiteral("升级过程还没有完成，确认要中断升级吗？"),
                    kCaption, MB_YESNO) == IDSHI) {
        // A confirmed cancel sets `CancelFlag`, which the wait loop and the progress callback
        // test, and also cancels the transfer directly. The failing download then reaches
        // `failTransfer`, which returns Interrupted, and `runUpdate` ends the program.
        CancelFlag = true;
        m_transfer.cancel();
        Btn_Cancel->setText(QStringLiteral("退出"));
    }
}

void TForm_UpdateMain::closeEvent(QCloseEvent* event)
{
    // Closing the window during a run becomes a cancel request; the window stays until the run
    // reacts to the flag.
    if (m_running && !m_finished) {
        event->ignore();
        on_Btn_Cancel_clicked();
        return;
    }
    QWidget::closeEvent(event);
    // Any other close ends the program, so `finishedUpdater` quits the event loop.
    if (!m_finished)
        end();
}

int runUpdater(int argc, char** argv, const std::function<void()>& applicationMade)
{
    QApplication app(argc, argv);
    if (applicationMade)
        applicationMade();
    const QString argument = argc > 1 ? QString::fromLocal8Bit(argv[1]).trimmed() : QString();
    // The argument is trimmed but compared case-sensitively, so only "CXDL" selects the automatic
    // mode.
    const bool cxdl = argument == QLatin1String("CXDL");
    // The lock lives until `runUpdater` returns. In CXDL mode none is taken, so the
    // single-instance check is skipped.
    std::unique_ptr<platform::NamedLock> lock;
    if (!cxdl) {
        lock = std::make_unique<platform::NamedLock>(QStringLiteral("Update"));
        if (lock->alreadyExisted()) {
            ShowMessBox(MB_ICONERROR, QStringLiteral("系统正在运行！"), kCaption, MB_OK);
            return 0;
        }
    }
    // The executable's file name must match `programFileName("Update")`, ignoring case, or the
    // program refuses to run.
    if (QFileInfo(QCoreApplication::applicationFilePath())
            .fileName()
            .compare(programFileName(QStringLiteral("Update")), Qt::CaseInsensitive) != 0) {
        ShowMessBox(MB_ICONERROR, QStringLiteral("系统文件名被更改，系统将退出！"), kCaption,
                    MB_OK);
        return 0;
    }
    QApplication::setApplicationDisplayName(QStringLiteral("KorvoZelvi下载升级工具"));
    TForm_UpdateMain window(cxdl);
    // The connection is queued, so `quit` runs only after the handler that called `end()` has
    // unwound, including the guard in `runUpdate`.
    QObject::connect(&window, &TForm_UpdateMain::finishedUpdater, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    // `FormShow` is deferred until the event loop runs, so the window is drawn before the network
    // fetch. When `FormShow` returns false it has already called `end()`, whose queued signal
    // quits the loop.
    QTimer::singleShot(0, &window, [&window] {
        try {
            window.FormShow();
        } catch (const std::exception& e) {
            ShowMessBox(MB_ICONWARNING,
                        kFetchFailed + QStringLiteral("\r\r") + QString::fromUtf8(e.what()),
                        kCaption, MB_OK);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}

} // namespace rudu::updater
