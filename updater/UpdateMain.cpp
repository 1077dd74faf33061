#include "updater/UpdateMain.h"

#include "common/Unit_MessBoX.h"

#include <QApplication>

namespace rudu::updater {

int runUpdater(int argc, char** argv)
{
    QApplication app(argc, argv);
    installMessBoxTestHookFromEnvironment();
    return 0;
}

} // namespace rudu::updater
