/*
 * Starts the uninstaller with no hooks and returns its exit code.
 */
#include "uninstaller/Unit_KRUninst.h"

int main(int argc, char** argv)
{
    return rudu::uninstaller::runUninstaller(argc, argv);
}
