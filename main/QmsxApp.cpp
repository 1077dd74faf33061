#include "QmsxApp.h"

#include "ProgramFolder.h"
#include "StartupChecks.h"
#include "Unit_MessBoX.h"
#include "Unit_SJMK.h"
#include "platform/NamedLock.h"

#include <QApplication>

namespace rudu {

int runQmsx(int argc, char** argv)
{
    QApplication app(argc, argv);
    installMessBoxTestHookFromEnvironment();

    // Informative only: the database file itself keeps a second copy out.
    static platform::NamedLock lock(QStringLiteral("qmsx"));
    const bool alreadyRunning = lock.alreadyExisted();

    if (!startup::runStartupChecks(ProgramFolder(), QCoreApplication::applicationFilePath()))
        return 0;

    storage::TDataModule_SJMK dataModule;
    dataModule.setCollectionConnection(ProgramFolder());
    try {
        dataModule.ADOConnection_BenDi.connect();
        storage::RunDatabaseUpgrade(dataModule.ADOConnection_BenDi);
    } catch (const storage::DbError&) {
        if (alreadyRunning)
            ShowMessBox(MB_ICONINFORMATION, QStringLiteral("系统已经运行！"), QStringLiteral("系统提示"), MB_OK);
        else
            ShowMessBox(MB_ICONERROR, QStringLiteral("系统数据初始化错误!"), QStringLiteral("系统提示"), MB_OK);
        return 0;
    }

    QCoreApplication::processEvents();
    QApplication::setApplicationDisplayName(QStringLiteral("rudu"));
    dataModule.ADOConnection_BenDi.disconnect();
    return 0;
}

} // namespace rudu
