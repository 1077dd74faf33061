#pragma once

namespace rudu::uninstaller {

// The uninstaller program. Its removal steps are not built yet; the program
// starts and ends without doing anything.
int runUninstaller(int argc, char** argv);

} // namespace rudu::uninstaller
