#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QFile;
class QIODevice;

namespace rudu::updater {

// The file side of an update: the backup of every file an update may
// replace, the download of a file into place and the rollback.
//
// A file is written to a temporary file beside its target and moved over the
// target only once it arrived whole (and, when the manifest gives one, its
// SHA-256 digest matched), so a target is never left half-written. The
// rollback restores every file that existed before, byte for byte, removes
// every file the update created and leaves no temporary file.
class UpdateInstaller
{
public:
    // `programFolder` with a trailing separator.
    explicit UpdateInstaller(const QString& programFolder);

    // Empties and recreates the folder "Backup", then copies each target
    // that exists (relative paths with "/") into it under the same path.
    // Throws rudu::Error when a copy fails.
    void backUp(const QStringList& relativeTargets);

    // Writes a file: `receive` fills the device; then the digest (when not
    // empty) is checked and the file moved into place, keeping the
    // permissions of the file it replaces (a new program file is made
    // executable). Throws rudu::Error; the target is then unchanged.
    template <class Receive>
    void install(const QString& relativeTarget, const QString& sha256, Receive&& receive);

    // Puts every backed-up file back and removes the files the update
    // created. Throws rudu::Error listing the files it could not restore.
    void rollBack();

    QString backupFolder() const { return m_folder + QStringLiteral("Backup/"); }

private:
    QString beginFile(const QString& relativeTarget, QIODevice*& device);
    void finishFile(const QString& relativeTarget, const QString& temporary, const QString& sha256);
    void discard(const QString& temporary);

    QString m_folder;
    QStringList m_backedUp; // relative targets with a copy in Backup
    QStringList m_created;  // relative targets that did not exist before
    QFile* m_current = nullptr;
};

template <class Receive>
void UpdateInstaller::install(const QString& relativeTarget, const QString& sha256,
                              Receive&& receive)
{
    QIODevice* device = nullptr;
    const QString temporary = beginFile(relativeTarget, device);
    try {
        receive(*device);
        finishFile(relativeTarget, temporary, sha256);
    } catch (...) {
        discard(temporary);
        throw;
    }
}

} // namespace rudu::updater
