#pragma once

#include <functional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace rudu::net {

// One line of FilesList: name "=" path "[" version "]" rest.
struct ManifestLine
{
    QString name;
    QString path;
    QString version;
    QString rest;
    QString line;  // the whole line
    QString value; // the text after the first "="
    // The SHA-256 digest the rest carries ("sha256=" or "sha256:" and 64
    // hexadecimal digits, or the 64 digits alone), lower case; empty when none.
    QString sha256;
};

// Splits a FilesList line. Throws rudu::Error when "=", "[" or "]" is missing
// or out of order, when the name is not a plain file name, or when the path
// could leave the program folder ("..", an absolute path, a drive letter).
ManifestLine splitManifestLine(const QString& line);

// True when the relative path stays inside the folder it is relative to.
bool isSafeRelativePath(const QString& path);

// The manifest "QMSXUpdate.txt".
struct Manifest
{
    QStringList filesList; // lines "name=value"
    QStringList paiChuWenJianList;
    QStringList exeFileList;
    QString mainChengXu;
    QString mainNane;
    int sqlCount = 15;
    QString url;
    double mainNumber = 0; // the first three characters of MainChengXu as a number
};

// Reads a manifest (UTF-8, an optional byte-order mark). Throws rudu::Error
// when it is unreadable: MainChengXu whose first three characters are no
// number, a FilesList line that does not split, an unsafe path, or a version
// part that is not a whole number.
Manifest parseManifest(const QByteArray& bytes);

// The version parts after splitting at "." (empty parts dropped). Throws
// rudu::Error when a part is not a whole number.
QList<qint64> versionParts(const QString& version);

// Main program's rule: same number of parts; walking the differences N - R
// from the first, up to the first negative one, their sum is positive.
bool isNewerForCheck(const QString& manifestVersion, const QString& localVersion);
// Updater's rule: same number of parts, every difference >= 0, sum > 0.
bool isNewerForUpdater(const QString& manifestVersion, const QString& localVersion);
// The per-file rule of the updater: same number of parts and some part of V
// greater than the same part of W. Parts that are not numbers compare as 0.
bool hasGreaterPart(const QString& manifestVersion, const QString& fileVersion);

// The manifest lines to update, given the local record (lines "name=value"):
// a line is selected when no local line has its name, or when a local line
// with its name has a version `newer` accepts. Throws rudu::Error from the
// version rules.
QStringList selectLines(const QStringList& filesList, const QStringList& localList,
                        const std::function<bool(const QString&, const QString&)>& newer);

} // namespace rudu::net
