#pragma once

#include <QString>
#include <QList>
#include <QStringList>

namespace rudu::platform {

// Executable file names (last path component) of the running processes.
QStringList runningExecutableNames();

// True when a running process's executable is named `name`, compared without
// regard to case.
bool isProcessRunning(const QString& name);

// Ids of the running processes, other than this one, whose executable is the
// file `programPath` (a process whose file was replaced or deleted since it
// started counts too). Only this user's processes show their executable.
QList<qint64> processesRunningProgram(const QString& programPath);

} // namespace rudu::platform
