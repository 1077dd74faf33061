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

} // namespace rudu::platform
