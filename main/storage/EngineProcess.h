#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace rudu::storage {

// The embedded engine keeps its lock table, its monitoring and mapping files
// in a lock area shared by every process that opens the same database. Each
// installation has a lock area of its own, private to the user and keyed by
// the user id and the program folder, so a process stuck in the engine of one
// installation never blocks another. Every process that opens a collection -
// the programs, the backup check, the tools, the engine's own utilities
// (isql-fb, gfix, gbak with FIREBIRD_LOCK set to it) and the tests - uses the
// lock area of the collection's program folder.
//
// The folder: "$XDG_RUNTIME_DIR/rudu-fblock-<key>" when the runtime folder is
// there, else "rudu-fblock-<key>" in the temporary folder.
QString engineLockArea(const QString& programFolder);

// Makes the lock area of `programFolder` (mode 0700, refused when it exists
// and is not the user's own private folder) and hands it to this process's
// engine (FIREBIRD_LOCK). The engine reads it once, when it first starts: a
// later call for another folder changes nothing and returns the area in use.
// Throws DbError with the reason when the folder cannot be made.
QString useEngineLockArea(const QString& programFolder);

// Called before the engine is first used: the lock area of the program
// folder, unless the process chose one.
void prepareEngine();

// Bounds every later engine detach and engine shutdown of this process: one
// that has not returned after `bound` ends the process at once with
// `exitCode`. The work was committed before (a detach follows the commit),
// and the engine keeps a committed database whole when its process ends. A
// zero bound switches it off (the default).
void setEngineDetachBound(std::chrono::milliseconds bound, int exitCode);

// Runs `call` under the bound.
void runWithinDetachBound(const std::function<void()>& call);

} // namespace rudu::storage
