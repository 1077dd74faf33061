/*
 * Keeps a start-up entry for the program in the session's start-up folder in line with an on/off
 * switch. The three-argument action finds the entry path from the title, then either removes that
 * one file or, when no entry already starts the program, writes a shortcut to the program's
 * absolute path. Before writing, anotherEntryStarts reads every file with the shortcut extension
 * in the folder and compares the program named by its Exec key, taken by entryProgram, with the
 * absolute program path. Failures are thrown as exceptions, caught in one place, shown to the user
 * and returned as Failed.
 */
#include "startup/Autostart.h"

#include "common/widgets/MyFun.h"
#include "common/platform/ShellFolders.h"
#include "common/platform/Shortcut.h"
#include "common/core/RuduError.h"
#include "common/widgets/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

namespace rudu::startup {

namespace {

// The program an entry starts: the first word of its Exec key, unquoted.
QString entryProgram(const QString& entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // True only while reading keys of the [Desktop Entry] group; Exec keys in any other group are
    // skipped, and each new group header sets it afresh.
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inEntry || !line.startsWith(QStringLiteral("Exec=")))
            continue;
        // Undo the string escapes first, then the quoting of the Exec key.
        QString value = line.mid(5);
        // Doubled backslashes become single ones before the quoting below is undone.
        value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        QString word;
        bool quoted = false;
        // Example: value "/opt/my app/rudu" --min gives the word /opt/my app/rudu, since the space
        // inside quotes is kept and the first unquoted space ends the scan.
        for (int i = 0; i < value.size(); ++i) {
            const QChar c = value.at(i);
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
            } else if (quoted && c == QLatin1Char('\\') && i + 1 < value.size()) {
                word += value.at(++i);
            } else if (!quoted && c.isSpace()) {
                break;
            } else {
                word += c;
            }
        }
        // Only the first Exec key of the group counts.
        return word;
    }
    // An unreadable file or one with no Exec key gives an empty result, which never matches the
    // absolute program path.
    return QString();
}

bool anotherEntryStarts(const QString& folder, const QString& ownEntry, const QString& programFile)
{
    const QString program = QFileInfo(programFile).absoluteFilePath();
    const QStringList entries =
        QDir(folder).entryList({QStringLiteral("*") + platform::shortcutExtension()}, QDir::Files);
    for (const QString& name : entries) {
        const QString path = QDir(folder).filePath(name);
        // The match is exact string equality, so an entry naming the program by a relative path or
        // another spelling is not counted.
        if (path != ownEntry && entryProgram(path) == program)
            return true;
    }
    return false;
}

} // namespace

QString autostartEntryPath(const QString& applicationTitle)
{
    const QString folder = GetSpecialFolder(platform::CSIDL_STARTUP);
    // No start-up folder means nothing can be done, and the action reports None.
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(applicationTitle + platform::shortcutExtension());
}

AutostartChange Action_KaiJiZiDongQiDong(bool kaiJiQiDong, const QString& programFile,
                                         const QString& applicationTitle)
{
    const QString entry = autostartEntryPath(applicationTitle);
    if (entry.isEmpty())
        return AutostartChange::None;
    const QString folder = QFileInfo(entry).absolutePath();
    try {
        if (!kaiJiQiDong) {
            // Switching off with no entry is not an error; entries under other names stay.
            if (!QFileInfo::exists(entry))
                return AutostartChange::None;
            if (!QFile::remove(entry))
                throw Error(QStringLiteral("无法删除 %1").arg(QDir::toNativeSeparators(entry)));
            return AutostartChange::Removed;
        }
        // An existing entry under the title is left as it is, whatever it starts.
        if (QFileInfo::exists(entry) || anotherEntryStarts(folder, entry, programFile))
            return AutostartChange::None;
        // Succeeds also when the folder already exists.
        if (!QDir().mkpath(folder))
            throw Error(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder)));
        CreateShortcut(QFileInfo(programFile).absoluteFilePath(), QString(), entry,
                       applicationTitle);
        return AutostartChange::Written;
    } catch (const std::exception& e) {
        ShowMessBox(MB_ICONWARNING,
                    QStringLiteral("开机自动启动设置失败：") + QString::fromUtf8(e.what()),
                    QStringLiteral("系统提示"), MB_OK);
        return AutostartChange::Failed;
    }
}

AutostartChange Action_KaiJiZiDongQiDong(bool kaiJiQiDong)
{
    // The entry keeps the program's own title, "rudu": the window's caption
    // follows the collection's title, which the user may change, and an entry
    // named after it would be left behind (and not known to the uninstaller).
    return Action_KaiJiZiDongQiDong(kaiJiQiDong, QCoreApplication::applicationFilePath(),
                                    QStringLiteral("rudu"));
}

} // namespace rudu::startup
