#pragma once

#include <QString>

namespace rudu::startup {

// File names of the database engine's files on this platform.
QString gbakFileName();
QString fbclientFileName();

// The program file must be named "qmsx" (".exe" on Windows), in any letter case.
bool programFileNameAccepted(const QString& programFilePath);

// The backup tool: in the program folder, else on the search path. Empty when missing.
QString findGbak(const QString& programFolder);

// The engine's client library: in the program folder, else loadable from the system.
bool fbclientAvailable(const QString& programFolder);

// The checks before any window: the database file held open elsewhere, the
// program file's name, the engine files and the database file. Shows the
// message of the first failure and returns false when the program must end.
bool runStartupChecks(const QString& programFolder, const QString& programFilePath);

} // namespace rudu::startup
