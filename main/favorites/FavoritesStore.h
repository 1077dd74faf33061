#pragma once

// The stored files of a file-favorites document: rows of "FileList" with
// LEIBIE "WJSCJ", FILEID the document's ID as text, FILENAME the path below the
// favorites root with "\" between its parts, NEIRONG the file as a zlib stream
// and LONGTH the stream's length as text. Contents pass between disk and the
// engine in segments, never whole in memory.

#include "common/core/ZlibStream.h"
#include "storage/EngineBlob.h"

#include <memory>
#include <QString>
#include <QVector>

namespace rudu::storage {
class Connection;
}

namespace rudu::favorites {

inline const QString kFavoritesKind = QStringLiteral("WJSCJ");

// One stored file as the favorites window lists it (no content).
struct StoredFile
{
    int id = 0;
    QString fileName; // FILENAME
    QString length;   // LONGTH, as stored
};

// The stored files of a document, in the engine's order.
QVector<StoredFile> listStoredFiles(storage::Connection& connection, int documentId);

// The extension of the last part of a path with its dot ("a.tar.GZ" ->
// ".GZ"); empty when the name has none.
QString extractFileExt(const QString& path);
// The folder part of a stored name, up to and including its last "\".
QString storedFolderPart(const QString& storedName);
// The last part of a stored name.
QString storedLastPart(const QString& storedName);

// The folder a release writes into below the chosen folder: the title cut to
// 255 characters without / \ : * ? < > | and ". A title that leaves nothing
// usable (empty, "." or "..") gives "文件收藏夹".
QString releaseFolderName(const QString& title);

// The platform path (with "/") below the release folder for a stored name.
// Throws rudu::Error for a name that could lead outside it: an empty part,
// "." or "..", a leading separator or a drive letter.
QString safeReleasePath(const QString& storedName);

// "n 字节", "1.5 KB", "12.34 MB", "2 GB" as the properties box shows sizes.
QString formatStoredSize(qint64 bytes);

// One storing run: its own engine transaction on the program's attachment.
// Each file goes from disk through the compressor into a new blob and then
// into its row; a file that fails leaves nothing behind. commit() makes the
// stored files permanent.
class FavoritesWriter
{
public:
    // replaceSameName: a stored file of the same FILENAME is replaced (the
    // favorites window's "add files" asks the user before).
    FavoritesWriter(storage::Connection& connection, int documentId, bool replaceSameName);
    ~FavoritesWriter();

    // Stores the file under the name; returns LONGTH. Throws rudu::Error.
    qint64 storeFile(const QString& localPath, const QString& storedName,
                     const StreamProgress& progress = {});
    void commit();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// One release run: a read-only engine transaction.
class FavoritesReader
{
public:
    struct Row
    {
        int id = 0;
        QString fileName;
        storage::BlobId content;
    };

    FavoritesReader(storage::Connection& connection, int documentId);
    ~FavoritesReader();

    QVector<Row> allRows();
    QVector<Row> rowById(int id);
    // Rows whose FILENAME begins with the folder prefix (ending in "\"),
    // compared without regard to case.
    QVector<Row> rowsBelow(const QString& folderPrefix);

    // Writes the row's file to the path (replacing any file there only when
    // the whole content came out right). Throws rudu::Error; nothing is left
    // at the path after a failure.
    void releaseRow(const Row& row, const QString& targetPath, const StreamProgress& progress = {});

private:
    QVector<Row> query(const QString& condition, const QVariantList& values);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace rudu::favorites
