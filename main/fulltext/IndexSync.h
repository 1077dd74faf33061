#pragma once

#include "fulltext/DocumentText.h"

#include <atomic>
#include <functional>
#include <memory>
#include <QString>

namespace rudu::storage {
class Connection;
}

namespace rudu::fulltext {

// How the index in `folder` ("QMSX.idx" in the program folder) is brought up
// to the database. Run from one thread at a time.
struct SyncOptions
{
    OfficeTextReader office;
    // Rebuild progress, 0..100.
    std::function<void(int percent)> progress;
    // Set from another thread: a rebuild or catch-up stops at the next
    // document and leaves the index as its last commit.
    const std::atomic_bool* stop = nullptr;
    // More pending changes than this rebuild the whole index.
    int rebuildAbove = 20000;
    // Also compare the number of documents (at start; a change the log
    // missed shows there).
    bool checkCount = true;
};

enum class SyncOutcome
{
    UpToDate, // nothing was pending
    CaughtUp, // the pending changes were applied
    Rebuilt,  // the index was made anew
    Stopped,  // asked to stop before it was done
};

// Brings the index up to the database: applies the change log's pending
// changes, or rebuilds when the index is missing, damaged, from another
// database, ahead of it (a restored backup), or holds another number of
// documents. A rebuild is made beside the index and takes its place when
// done. Throws Error when the database or the folder fails.
SyncOutcome syncIndex(storage::Connection& connection, const QString& folder,
                      const SyncOptions& options);

class TextIndex;

// The same for one folder again and again (the index's thread): the index
// stays open for writing between the calls, which makes the catch-up of one
// post a few milliseconds.
class IndexKeeper
{
public:
    explicit IndexKeeper(QString folder);
    ~IndexKeeper();
    IndexKeeper(const IndexKeeper&) = delete;
    IndexKeeper& operator=(const IndexKeeper&) = delete;
    SyncOutcome sync(storage::Connection& connection, const SyncOptions& options);
    // Lets go of the index (before another process or a rebuild takes it).
    void close();

private:
    QString m_folder;
    std::unique_ptr<TextIndex> m_index;
};

// The index folder beside a database file: "QMSX.idx" for "QMSX.FDB".
QString indexFolderFor(const QString& databasePath);

} // namespace rudu::fulltext
