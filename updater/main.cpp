/*
 * Entry point that passes the command-line arguments to runUpdater and returns its result as the
 * exit status.
 */
#include "updater/UpdateMain.h"

int main(int argc, char** argv)
{
    return rudu::updater::runUpdater(argc, argv);
}
