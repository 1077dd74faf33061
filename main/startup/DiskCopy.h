#pragma once

#include <functional>
#include <QString>

namespace rudu::startup {

// Progress of a long file job: bytes done so far and in all.
using CopyProgress = std::function<void(qint64 done, qint64 total)>;

// Copies `source` to `destination` (created or truncated, with the source's
// permissions) at the speed of the disk: the kernel copies without the bytes
// passing through the program where it can, else large buffers are used. The
// destination's room is reserved first, so a full disk is found before any
// byte is written. The copy is on the disk (synced) when the call returns.
// Throws rudu::Error with the reason; a partly written destination is left
// for the caller to remove.
void copyFileToDisk(const QString& source, const QString& destination,
                    const CopyProgress& progress = {});

// Flushes the file's data to the disk.
void syncFile(const QString& path);

// True when both names lead to the same file.
bool sameFile(const QString& a, const QString& b);

// Makes the folder's entries (new and renamed files) durable.
void syncFolder(const QString& folder);

// Renames `from` to `to`, replacing `to` when it exists, in one step.
// Throws rudu::Error with the reason.
void replaceFile(const QString& from, const QString& to);

// Gives the file a second name (`alias`, which must not exist). False when the
// file system cannot do this; throws rudu::Error on other failures.
bool addFileName(const QString& file, const QString& alias);

// Test seam: the copy fails as a full disk does once `afterBytes` bytes are
// written; a negative value switches the fault off.
void setCopyFaultForTesting(qint64 afterBytes);

} // namespace rudu::startup
