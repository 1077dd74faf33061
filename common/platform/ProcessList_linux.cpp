/*
 * Lists running processes by reading /proc, where each numeric folder is one process and its "exe"
 * link points to the executable file. runningExecutableNames and isProcessRunning compare bare
 * file names, while processesRunningProgram compares full resolved paths.
 */
#include "common/platform/ProcessList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rudu::platform {

QStringList runningExecutableNames()
{
    QStringList names;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        // Only folder names that parse as integers are process folders.
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        QString target = QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget();
        QString name;
        if (!target.isEmpty()) {
            // The kernel appends " (deleted)" to the link of a replaced or removed file. chop(10)
            // removes exactly those 10 characters.
            if (target.endsWith(QStringLiteral(" (deleted)")))
                target.chop(10);
            name = QFileInfo(target).fileName();
        } else {
            // Processes of other users do not show their executable link.
            QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
            // comm holds the name the kernel keeps for the process, at most 15 characters, so a
            // long name arrives cut short.
            if (comm.open(QIODevice::ReadOnly))
                name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

bool isProcessRunning(const QString& name)
{
    const QStringList names = runningExecutableNames();
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<qint64> processesRunningProgram(const QString& programPath)
{
    QList<qint64> pids;
    // Resolving links lets a path given through a symlink compare equal to the kernel's resolved
    // exe target. When the file is gone, the absolute path is used instead.
    QString wanted = QFileInfo(programPath).canonicalFilePath();
    if (wanted.isEmpty())
        wanted = QFileInfo(programPath).absoluteFilePath();
    const qint64 self = QCoreApplication::applicationPid();
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self)
            continue;
        QString target = QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget();
        if (target.endsWith(QStringLiteral(" (deleted)")))
            target.chop(10);
        // Processes of other users give an empty target and never match.
        if (!target.isEmpty() && target == wanted)
            pids << pid;
    }
    return pids;
}

} // namespace rudu::platform
