#pragma once

#include <functional>
#include <QString>

namespace rudu::startup {

// Progress of a long file job: bytes done so far and in all.
using CopyProgress = std::function<void(qint64 done, qint64 total)>;

// Copies `source` to `destination` (created or truncated, with the source's
// permissions) at the speed of the disk and checks that the copy equals the
// source: a digest (XXH3, 128 bits) of the source's bytes is taken as they
// are copied, and a second thread starts writing each step to the disk at
// once and reads it back from the disk (its cached pages dropped first, then
// direct reads where the file system has them: never from the page cache)
// into a second digest while the next steps are written; the copy does not
// stay in the page cache. The
// destination's room is reserved first, so a full disk is found before any
// byte is written. The copy is on the disk (synced) and equal to what was
// read from the source when the call returns. Throws rudu::Error with the
// reason (also when the digests differ); a partly written destination is left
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

// Test seam: called with the destination and the range of each step after it
// is written and before it is read back (a test damages the copy there). An
// empty function switches it off.
using ReadBackHook = std::function<void(const QString& destination, qint64 offset, qint64 length)>;
void setBeforeReadBackForTesting(ReadBackHook hook);

} // namespace rudu::startup
