#pragma once

#include <functional>

namespace rudu {

namespace window {
class TFormshanxian;
}
namespace update {
class TForm_UpdateMain;
}

// What a test build of the program adds to it (tests/programs): the shipped
// program passes none and reads no test settings of its own.
struct QmsxHooks
{
    // Once the application object exists, before anything is shown.
    std::function<void()> applicationMade;
    // Once the main window was made and its features installed, before it shows.
    std::function<void(window::TFormshanxian& window)> windowMade;
    // For every update check window, before its check runs.
    std::function<void(update::TForm_UpdateMain& window)> updateWindowMade;
};

// The main program: start-up checks, data module, login, main window and the
// message loop. Returns the process exit code.
int runQmsx(int argc, char** argv, const QmsxHooks& hooks = {});

} // namespace rudu
