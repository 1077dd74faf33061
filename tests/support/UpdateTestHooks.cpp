// The updater as the tests that run it build it: its messages go to the file
// RUDU_TEST_MESSAGE_LOG names, answered from RUDU_TEST_MESSAGE_ANSWERS. Built
// into the tests' folder under the updater's file name, never installed.
#include "common/widgets/MessageBox.h"
#include "updater/UpdateMain.h"

int main(int argc, char** argv)
{
    return rudu::updater::runUpdater(argc, argv,
                                     [] { rudu::installMessBoxTestHookFromEnvironment(); });
}
