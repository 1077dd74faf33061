#pragma once

#include <QString>
#include <QStringList>

namespace rudu::platform {

// Starts a program that outlives this one, as QProcess::startDetached does,
// but hands it none of this program's open files: the database file the
// engine holds and the locks stay this program's and are free once it ends
// (a program started here would otherwise keep them, and the next start of
// the main program would find its collection in use). Standard input and
// output go to the null device; standard error stays this program's. False
// with the reason in `error` when it could not be started.
bool startProgram(const QString& program, const QStringList& arguments,
                  const QString& workingFolder, QString* error = nullptr);

// The start beneath startProgram, for a caller that watches the program
// itself: the process id (collect it with waitpid), or -1 with the reason in
// `error`. Standard error goes to `errorFd` when it is 0 or more. The program
// gets a session of its own, or with `ownGroup` only a process group of its
// own (it stays in this program's session).
struct SpawnOptions
{
    int errorFd = -1;
    bool ownGroup = false;
};
qint64 spawnProgram(const QString& program, const QStringList& arguments,
                    const QString& workingFolder, const SpawnOptions& options,
                    QString* error = nullptr);

} // namespace rudu::platform
