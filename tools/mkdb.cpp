// Lays the data files of a program folder: a new collection database
// "QMSX.FDB" (only when there is none) with the account password of the
// folder's options file.
#include "storage/EngineProcess.h"
#include "storage/Schema.h"
#include "common/core/ProgramFolder.h"
#include "common/core/RuduError.h"
#include "common/core/SystemIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: rudu-mkdb <program folder>\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    rudu::setProgramFolderForTesting(folder);
    const QString database = QDir(folder).filePath(QStringLiteral("QMSX.FDB"));
    if (QFileInfo::exists(database)) {
        std::printf("rudu-mkdb: %s exists, left as it is\n", qPrintable(database));
        return 0;
    }
    try {
        // The engine of this installation, as the program will use it.
        rudu::storage::useEngineLockArea(folder);
        rudu::storage::createCollectionDatabase(database, rudu::secrets::databasePassword());
    } catch (const rudu::Error& e) {
        std::fprintf(stderr, "rudu-mkdb: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("rudu-mkdb: created %s\n", qPrintable(database));
    return 0;
}
