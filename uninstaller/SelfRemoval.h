#pragma once

#include <QString>

namespace rudu::uninstaller {

// What the self-removal removes once the uninstaller has ended: its own file
// and then its program folder, the folder only when it is empty.
struct SelfRemovalJob
{
    QString programFile;
    QString programFolder;
    qint64 processId = 0; // the uninstaller's process, waited for first
};

// The shell script that does it. It takes the program file, the program
// folder, its own folder and the process id as arguments (never spliced into
// the text) and finally removes itself and its own folder.
QString selfRemovalScript();

// Writes the script as "deleme.sh" into a new private folder (mode 0700) in
// the temporary folder (never in "/") and starts it detached. Returns the
// script's path, empty when it could not be written or started.
QString startSelfRemoval(const SelfRemovalJob& job);

} // namespace rudu::uninstaller
