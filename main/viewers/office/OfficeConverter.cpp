/*
 * Finds a LibreOffice program and runs it headless to convert documents. Each conversion uses a
 * temporary profile, a time limit and can be cancelled. A file can be rejected first from its
 * first 8192 bytes. openInOfficeProgram opens a document for the user: first in LibreOffice when
 * it has window components, then with the desktop's opener, collecting each failure reason. On
 * Unix every spawned program gets its own process group, so a conversion can be killed with all
 * its children. A watched launch that is still running after its watch is reaped later by a timer.
 * isProcessRunning tells whether a returned pid is still alive.
 */
#include "viewers/office/OfficeConverter.h"

#include "common/core/RuduError.h"
#include "common/platform/StartProgram.h"

#include <optional>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>

#include <cstring>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace rudu {

namespace {

// Once set, this decides the program alone: no PATH or known-folder search follows.
std::optional<QString>& programOverride()
{
    static std::optional<QString> program;
    return program;
}

// Stops the conversion process and everything it started (the launcher of
// LibreOffice starts the office itself as its child).
void stopProcessTree(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
#ifdef Q_OS_UNIX
    const qint64 pid = process.processId();
    // Killing the negated pid signals the whole group that setsid created, including the office
    // the launcher started; process.kill then covers platforms without groups.
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
#endif
    process.kill();
    process.waitForFinished(5000);
}

// Scans from the last line backwards and returns the last trimmed line starting with "Error", or
// an empty string when there is none.
QString lastErrorLine(const QByteArray& output)
{
    const QStringList lines = QString::fromLocal8Bit(output).split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->trimmed().startsWith(QLatin1String("Error")))
            return it->trimmed();
    return QString();
}

} // namespace

OfficeConverter::OfficeConverter(QObject* parent) : QObject(parent) {}

OfficeConverter::~OfficeConverter()
{
    cancel();
}

QString OfficeConverter::officeProgram()
{
    // An override that names a missing file yields an empty result, which convert reports as "not
    // installed".
    if (programOverride())
        return QFileInfo::exists(*programOverride()) ? *programOverride() : QString();
    // PATH is searched for "soffice" before "libreoffice"; only then are the fixed install folders
    // tried, and each must be executable.
    for (const QString& name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
#ifdef Q_OS_WIN
    const QStringList known{
        QStringLiteral("C:/Program Files/LibreOffice/program/soffice.exe"),
        QStringLiteral("C:/Program Files (x86)/LibreOffice/program/soffice.exe")};
#else
    const QStringList known{QStringLiteral("/usr/lib/libreoffice/program/soffice"),
                            QStringLiteral("/opt/libreoffice/program/soffice")};
#endif
    for (const QString& path : known)
        if (QFileInfo(path).isExecutable())
            return path;
    return QString();
}

void OfficeConverter::setOfficeProgramForTesting(const QString& path)
{
    if (path.isEmpty())
        programOverride().reset();
    else
        programOverride() = path;
}

bool OfficeConverter::canShowWindows(const QString& program)
{
#ifdef Q_OS_LINUX
    // The path is resolved through symlinks first, so a launcher found on PATH leads to the real
    // program folder.
    const QDir folder = QFileInfo(QFileInfo(program).canonicalFilePath()).absoluteDir();
    if (!folder.exists(QStringLiteral("soffice.bin")))
        return true; // not a LibreOffice installation folder: nothing to judge by
    // In a LibreOffice folder, windows are possible only when at least one libvclplug_ file is
    // installed.
    return !folder.entryList({QStringLiteral("libvclplug_*")}, QDir::Files).isEmpty();
#else
    Q_UNUSED(program);
    return true;
#endif
}

void OfficeConverter::checkDocumentContent(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取文件:") + file.errorString());
    // Only the first 8192 bytes are judged; an empty file is an error of its own.
    const QByteArray head = file.read(8192);
    if (head.isEmpty())
        throw Error(QStringLiteral("文件是空的"));

    static const QByteArray signatures[] = {
        QByteArrayLiteral("PK\x03\x04"),                       // Office Open XML, OpenDocument
        QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"), // Word 97-2003, Excel 97-2003
        QByteArrayLiteral("{\\rtf"),                           // rich text
        QByteArrayLiteral("\xDB\xA5\x2D\x00"),                 // Word 2.0
        QByteArrayLiteral("\xFF"
                          "WPC"),              // WordPerfect
        QByteArrayLiteral("\x09\x00\x04\x00"), // Excel 2.x, 3.0, 4.0
        QByteArrayLiteral("\x09\x02"),
        QByteArrayLiteral("\x09\x04"),
        QByteArrayLiteral("\xFF\xFE"), // UTF-16 text
        QByteArrayLiteral("\xFE\xFF"),
    };
    // Any known signature at the start accepts the file without the text test.
    for (const QByteArray& signature : signatures)
        if (head.startsWith(signature))
            return;

    // Text (plain, CSV, HTML, XML) in any 8-bit encoding: no NUL byte and
    // hardly any control characters.
    int controls = 0;
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            // A single NUL byte makes the count equal the sample size, which always exceeds the 2%
            // limit below.
            controls = head.size();
            break;
        }
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' &&
            byte != 0x1B)
            ++controls;
    }
    // Rejects when control bytes exceed 2% of the sample: with 8192 bytes, 163 pass (8150) and 164
    // fail (8200).
    if (controls * 50 > head.size())
        throw Error(QStringLiteral("文件已损坏或不是可以识别的文档格式"));
}

QString OfficeConverter::convert(const QString& input, const QString& format,
                                 const QString& outputFolder, int timeLimitMs)
{
    const QString program = officeProgram();
    if (program.isEmpty())
        throw Error(QStringLiteral("没有安装 LibreOffice，无法读取此文档"));
    if (!QFileInfo(input).isFile())
        throw Error(QStringLiteral("找不到文件:") + QDir::toNativeSeparators(input));

    // A profile of its own in a temporary folder, removed when `profile` goes out of scope, so the
    // conversion does not share the user's LibreOffice profile.
    QTemporaryDir profile(QDir::tempPath() + QStringLiteral("/rudu-office-XXXXXX"));
    if (!profile.isValid() || !QDir().mkpath(outputFolder))
        throw Error(QStringLiteral("无法建立临时文件夹"));
    // Output name is the input's base name before its last dot plus the format: "a.b.docx"
    // converted to "pdf" gives "a.b.pdf" in outputFolder.
    const QString result =
        QDir(outputFolder)
            .filePath(QFileInfo(input).completeBaseName() + QLatin1Char('.') + format);
    // A result left from an earlier run is removed, so only a file written by this run counts as
    // success.
    QFile::remove(result);

    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(profile.path()).toString(QUrl::FullyEncoded),
                          QStringLiteral("--headless"), QStringLiteral("--invisible"),
                          QStringLiteral("--nologo"), QStringLiteral("--norestore"),
                          QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
                          QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"),
                          outputFolder, input});
    process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_UNIX
    // Its own process group, so that a conversion that overran its time can
    // be stopped with everything it started.
    process.setChildProcessModifier([] { ::setsid(); });
#endif

    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Of all process errors only FailedToStart ends the wait; a crash still ends it through
    // finished.
    connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    connect(this, &OfficeConverter::cancelRequested, &loop, &QEventLoop::quit);

    m_cancelled = false;
    m_process = &process;
    process.start();
    limit.start(timeLimitMs);
    // A start that failed synchronously skips the loop; otherwise the loop ends on finish,
    // timeout, start failure or cancel.
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec();
    m_process = nullptr;

    // A process still running after the loop overran its time or was cancelled; the cancel check
    // comes first, so a cancel returns an empty string rather than a timeout error.
    const bool overran = process.state() != QProcess::NotRunning;
    stopProcessTree(process);
    if (m_cancelled)
        return QString();
    if (process.error() == QProcess::FailedToStart)
        throw Error(QStringLiteral("无法启动 LibreOffice:") + process.errorString());
    if (overran)
        throw Error(
            QStringLiteral("LibreOffice 在 %1 秒内没有读完此文件").arg(timeLimitMs / 1000.0));
    // A missing or empty result is a failure even when the process ended normally; the last
    // "Error" line of the merged output is added in brackets.
    if (!QFileInfo(result).isFile() || QFileInfo(result).size() == 0) {
        const QString detail = lastErrorLine(process.readAll());
        throw Error(
            QStringLiteral("LibreOffice 无法读取此文件，文件可能已损坏") +
            (detail.isEmpty() ? QString() : QStringLiteral("(") + detail + QStringLiteral(")")));
    }
    return result;
}

void OfficeConverter::cancel()
{
    // Only a conversion in progress can be cancelled, so the destructor's call is harmless
    // otherwise.
    if (!m_process)
        return;
    m_cancelled = true;
    Q_EMIT cancelRequested();
}

namespace {

struct Launch
{
    qint64 pid = 0;
    bool failed = false;
    QString error; // the last line the program wrote to its error output, or why it did not start
};

#ifdef Q_OS_UNIX
// Children that outlived their watch: reaped once they end, so that none
// stays behind as a zombie while this program runs.
void reapLater(pid_t pid)
{
    // The list and the timer are shared by all calls; the timer belongs to the application object.
    static QList<pid_t> waiting;
    static QTimer* timer = nullptr;
    waiting << pid;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, [] {
            for (auto it = waiting.begin(); it != waiting.end();) {
                int status = 0;
                const pid_t r = ::waitpid(*it, &status, WNOHANG);
                // A child still running (0) stays in the list; one that ended, or that waitpid
                // cannot wait for, is dropped.
                it = (r == 0) ? it + 1 : waiting.erase(it);
            }
            if (waiting.isEmpty())
                timer->stop();
        });
    }
    // Started again on each call, so a timer stopped once the list emptied resumes.
    timer->start();
}
#endif

// Starts `program` in `folder` as a program of the user's (it keeps running
// when this one ends) and watches it for `watchMs`: ending with a status other
// than 0 within that time is a failure. Window messages other than the user's
// input keep running meanwhile.
Launch launchWatched(const QString& program, const QStringList& arguments, const QString& folder,
                     int watchMs)
{
    Launch launch;
#ifdef Q_OS_UNIX
    QTemporaryFile errors(QDir::tempPath() + QStringLiteral("/rudu-open-XXXXXX"));
    if (!errors.open()) {
        launch.failed = true;
        launch.error = errors.errorString();
        return launch;
    }
    QString spawnError;
    const qint64 spawned = platform::spawnProgram(program, arguments, folder,
                                                  {errors.handle(), /*ownGroup*/ true}, &spawnError);
    if (spawned < 0) {
        launch.failed = true;
        launch.error = spawnError;
        return launch;
    }
    const pid_t pid = pid_t(spawned);
    launch.pid = pid;

    QElapsedTimer clock;
    clock.start();
    // Polls about every 20 ms; an exit status of 0 within the watch is success, as is still
    // running when the watch ends.
    while (clock.elapsed() < watchMs) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || r < 0) {
            if (r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return launch;
            launch.failed = true;
            errors.seek(0);
            const QStringList lines = QString::fromLocal8Bit(errors.readAll())
                                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // Prefers the last non-empty line of the program's error output, else the exit status,
            // else "ended abnormally" for a signal or a failed wait.
            launch.error = lines.isEmpty() ? QString() : lines.last().trimmed();
            if (launch.error.isEmpty())
                launch.error = r == pid && WIFEXITED(status)
                                   ? QStringLiteral("exit status %1").arg(WEXITSTATUS(status))
                                   : QStringLiteral("ended abnormally");
            return launch;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(20);
    }
    // Still running after the watch: reported as started, and collected later once it ends.
    reapLater(pid);
#else
    // Outside Unix the program is started detached with no watch; only a failed start counts.
    launch.failed = !QProcess::startDetached(program, arguments, folder, &launch.pid);
    if (launch.failed)
        launch.error = QStringLiteral("无法启动 ") + program;
    Q_UNUSED(watchMs);
#endif
    return launch;
}

} // namespace

qint64 openInOfficeProgram(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QStringList reasons;
    const QString office = OfficeConverter::officeProgram();
    const bool officeShowsWindows = !office.isEmpty() && OfficeConverter::canShowWindows(office);
    // LibreOffice is tried only when it can show windows; its pid is returned so the caller can
    // follow the process.
    if (officeShowsWindows) {
        const Launch launch = launchWatched(office, {path}, folder, kOpenWatchMs);
        if (!launch.failed)
            return launch.pid;
        reasons << QStringLiteral("LibreOffice 无法打开此文档：") + launch.error;
    }
    // The desktop's program for the file's type.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // xdg-open hands the file on and exits, so a success returns 0 rather than a pid; without
    // xdg-open, QDesktopServices is asked instead.
    if (!opener.isEmpty()) {
        const Launch launch = launchWatched(opener, {path}, folder, kOpenWatchMs);
        if (!launch.failed)
            return 0;
        reasons << QStringLiteral("桌面没有可以打开此类文件的程序：") + launch.error;
    } else if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        return 0;
    } else {
        reasons << QStringLiteral("桌面没有可以打开此类文件的程序");
    }
    // When nothing opened the file, the reasons say why LibreOffice was not used, and all reasons
    // are joined with "；" into one error.
    if (office.isEmpty())
        reasons << QStringLiteral("没有安装 LibreOffice");
    else if (!officeShowsWindows)
        reasons << QStringLiteral("已安装的 LibreOffice 没有窗口界面组件，只能生成预览");
    throw Error(QStringLiteral("没有可以打开此文档的程序(") + reasons.join(QStringLiteral("；")) +
                QStringLiteral(")"));
}

bool isProcessRunning(qint64 pid)
{
    // Zero, returned for opens through the desktop, and negative values never count as running.
    if (pid <= 0)
        return false;
#ifdef Q_OS_LINUX
    // A finished process whose parent has not collected it yet is a zombie.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter follows ") " after the command name; the last ')' is used because the name
    // itself may contain ')'. For "12 (a) b) S", the character two places after the last ')' is
    // 'S'.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
#elif defined(Q_OS_UNIX)
    // Signal 0 only tests whether the process exists, so here a zombie still counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
#else
    return false;
#endif
}

} // namespace rudu
