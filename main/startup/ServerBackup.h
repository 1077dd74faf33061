#pragma once

#include "startup/ExitBackup.h"
#include "storage/CollectionLocation.h"

#include <QString>

namespace rudu::startup {

// Backups of a collection on a server, made by the engine's backup service
// and kept on this machine in "DataBackup": the newest "QMSX.FBK", the one
// before it "QMSX_BenFen.FBK".
QString newestServerBackupPath(const QString& programFolder);
QString olderServerBackupPath(const QString& programFolder);

// Has the server's backup service write the collection into a temporary file
// in "DataBackup", checks it (restored into a temporary database with the
// embedded engine and opened) and only then rotates the backups. When
// anything fails the earlier backups stay as they were and the temporary
// file is removed. The password reaches the engine's tool through its
// environment, never its command line.
BackupResult MakeServerBackup(const QString& programFolder,
                              const storage::CollectionLocation& location);

// Puts the backup in place of the server's collection through the restore
// service. The collection as it is now is first backed up beside the backups
// ("QMSX_SunHuai_<date and time>.FBK") when the server can still read it.
// No connection may be open on the collection.
BackupResult RestoreServerBackup(const QString& programFolder,
                                 const storage::CollectionLocation& location,
                                 const QString& backup);

} // namespace rudu::startup
