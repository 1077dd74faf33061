#pragma once

namespace rudu {

// The main program: start-up checks, data module, login, main window and the
// message loop. Returns the process exit code.
int runQmsx(int argc, char** argv);

} // namespace rudu
