#include "QmsxApp.h"

#include "common/ProgramFolder.h"
#include "startup/StartupChecks.h"
#include "startup/Unit_denglu_wj.h"
#include "window/Unitshanxian.h"
#include "documents/NewDocumentCommands.h"
#include "window/web/WebBrowser.h"
#include "common/Unit_MessBoX.h"
#include "storage/Unit_SJMK.h"
#include "common/platform/NamedLock.h"

#include <QApplication>
#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace rudu {

int runQmsx(int argc, char** argv)
{
    prepareWebEngine();
    QApplication app(argc, argv);
    installMessBoxTestHookFromEnvironment();

    // Qt's own dialogs and menus speak the program's language.
    QTranslator qtTranslations;
    if (qtTranslations.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslations);

    // Informative only: the database file itself keeps a second copy out.
    static platform::NamedLock lock(QStringLiteral("qmsx"));
    const bool alreadyRunning = lock.alreadyExisted();

    if (!startup::runStartupChecks(ProgramFolder(), QCoreApplication::applicationFilePath()))
        return 0;

    storage::TDataModule_SJMK dataModule;

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    int loginResult = QDialog::Rejected;
    {
        startup::TForm_denglu_WJ login(arguments);
        login.AlreadyRunning = alreadyRunning;
        loginResult = login.exec();
    }

    QCoreApplication::processEvents();
    QApplication::setApplicationDisplayName(QStringLiteral("rudu"));
    if (loginResult != QDialog::Accepted)
        return 0;
    window::TFormshanxian mainWindow;
    if (!mainWindow.FormCreate())
        return 0;
    documents::installNewDocumentCommands(mainWindow.host());
    mainWindow.show();
    const int code = app.exec();
    dataModule.ADOConnection_BenDi.disconnect();
    return code;
}

} // namespace rudu
