#pragma once

#include "common/core/ZlibStream.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace rudu::host {

// The files stored in a file favorites document ("WJSCJ"), as the export
// writes them out; provided by the favorites feature.
class FavoritesFiles
{
public:
    // One reading of a document's stored files (a read-only transaction
    // while it lives).
    class Release
    {
    public:
        virtual ~Release() = default;
        // The stored names (relative, parts joined by "\"), in store order.
        virtual QStringList storedNames() const = 0;
        // Writes the file of storedNames()[index] to the path (replacing a
        // file there only when the whole content came out right). Throws
        // rudu::Error; nothing is left at the path after a failure.
        virtual void releaseFile(int index, const QString& targetPath,
                                 const StreamProgress& progress) = 0;
    };

    virtual ~FavoritesFiles() = default;
    // Throws rudu::Error when the document's files cannot be read.
    virtual std::unique_ptr<Release> openRelease(int documentId) = 0;
    // The platform path (with "/") below the release folder for a stored
    // name. Throws rudu::Error for a name that could lead outside it.
    virtual QString safeReleasePath(const QString& storedName) const = 0;
};

} // namespace rudu::host
