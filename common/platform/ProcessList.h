#pragma once

#include <QString>
#include <QStringList>

namespace rudu::platform {

// Executable file names (last path component) of the running processes.
QStringList runningExecutableNames();

// True when a running process's executable is named `name`, compared without
// regard to case.
bool isProcessRunning(const QString& name);

} // namespace rudu::platform
