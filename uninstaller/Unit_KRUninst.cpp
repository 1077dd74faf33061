#include "uninstaller/Unit_KRUninst.h"

#include <QApplication>

namespace rudu::uninstaller {

int runUninstaller(int argc, char** argv)
{
    QApplication app(argc, argv);
    return 0;
}

} // namespace rudu::uninstaller
