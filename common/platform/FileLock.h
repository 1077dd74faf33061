#pragma once

#include <QString>

namespace rudu::platform {

// False when the file does not exist. Otherwise true when it cannot be opened
// for reading and writing by this process alone: it is write-protected, or
// another open (a running database engine, another program) holds it.
bool isFileLocked(const QString& path);

} // namespace rudu::platform
