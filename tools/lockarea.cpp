// Prints the embedded engine's lock area of a program folder (made when it is
// not there), for the engine's own tools on that installation's collection:
//   FIREBIRD_LOCK="$(rudu-lockarea /opt/rudu)" gfix -v -full -user SYSDBA /opt/rudu/QMSX.FDB
#include "common/core/RuduError.h"
#include "storage/EngineProcess.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: rudu-lockarea <program folder>\n");
        return 2;
    }
    try {
        const QString area =
            rudu::storage::useEngineLockArea(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
        std::printf("%s\n", QFile::encodeName(area).constData());
    } catch (const rudu::Error& e) {
        std::fprintf(stderr, "rudu-lockarea: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
