#include "common/platform/ProcessList.h"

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
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        QString target = QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget();
        QString name;
        if (!target.isEmpty()) {
            if (target.endsWith(QStringLiteral(" (deleted)")))
                target.chop(10);
            name = QFileInfo(target).fileName();
        } else {
            // Processes of other users do not show their executable link.
            QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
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

} // namespace rudu::platform
