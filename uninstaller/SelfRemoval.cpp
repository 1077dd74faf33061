/*
 * Removes the uninstaller after it has ended. A fixed shell script is written into a fresh folder
 * under the temporary folder and started detached, with the paths passed as arguments. The script
 * waits for the process, deletes the program file, then the program folder if it is empty, then
 * itself and its own folder.
 */
#include "uninstaller/SelfRemoval.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

namespace rudu::uninstaller {

QString selfRemovalScript()
{
    // The wait loop gives up after 300 rounds of 0.2 s, about a minute, and removes the files
    // anyway.
    return QStringLiteral(
        "#!/bin/sh\n"
        "# Removes the uninstaller once it has ended, then its program folder when\n"
        "# that is empty, then this script and its own folder.\n"
        "program=\"$1\"\n"
        "folder=\"$2\"\n"
        "own=\"$3\"\n"
        "pid=\"$4\"\n"
        "n=0\n"
        "while kill -0 \"$pid\" 2>/dev/null && [ \"$n\" -lt 300 ]; do\n"
        "  sleep 0.2\n"
        "  n=$((n + 1))\n"
        "done\n"
        "rm -f -- \"$program\"\n"
        "rmdir -- \"$folder\" 2>/dev/null\n"
        "rm -f -- \"$own/deleme.sh\"\n"
        "rmdir -- \"$own\"\n");
}

QString startSelfRemoval(const SelfRemovalJob& job)
{
    // Links in the temporary folder are resolved; an empty result or "/" falls back to "/tmp".
    QString temp = QFileInfo(QDir::tempPath()).canonicalFilePath();
    if (temp.isEmpty() || temp == QLatin1String("/"))
        temp = QStringLiteral("/tmp");
    QTemporaryDir own(temp + QStringLiteral("/KRWJUninstall-XXXXXX"));
    if (!own.isValid())
        return QString();
    // The folder has to outlive this object because the detached script runs from it; it is
    // removed here only on failure.
    own.setAutoRemove(false);
    const QString script = own.filePath(QStringLiteral("deleme.sh"));
    QSaveFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(selfRemovalScript().toUtf8()) < 0 ||
        !file.commit()) {
        own.remove();
        return QString();
    }
    QString folder = job.programFolder;
    // Trailing slashes are dropped, but "/" keeps its single character.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QStringList arguments{script, job.programFile, folder, own.path(),
                                QString::number(job.processId)};
    // The shell's working folder is the script's own folder, not the program folder it may remove.
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), arguments, own.path())) {
        own.remove();
        return QString();
    }
    return script;
}

} // namespace rudu::uninstaller
