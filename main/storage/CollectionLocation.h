#pragma once

#include <QString>

namespace rudu::storage {

class Connection;

// Where the collection lives: the embedded file "QMSX.FDB" in the program
// folder (no address, the default), or a database on a Firebird server,
// "host[/port]:path-or-alias", with the account the program signs in with.
// Kept in the section "WenJiWeiZhi" of "update\Update.ini"; the password is
// stored encrypted like the proxy password ("PasswordMiWen").
struct CollectionLocation
{
    QString address;
    QString userName;
    QString password;

    bool isServer() const { return !address.trimmed().isEmpty(); }

    // A missing file, section or key reads as the embedded file.
    static CollectionLocation read();
    // Writes the three keys and leaves the rest of the file as it was. False
    // with the reason when the file cannot be written.
    bool save(QString* error = nullptr) const;

    // True for an empty address and for "host[/port]:path-or-alias" with a
    // host of letters, digits, ".", "-", "_" (or a bracketed IPv6 address),
    // a port of digits and a non-empty path without line breaks.
    static bool isValidAddress(const QString& address);
    // "host[/port]:service_mgr" of a server address: the engine's services
    // (backup, restore) of the same server. Empty for an invalid address.
    static QString serviceAddress(const QString& address);
    // The path or alias part of a server address.
    static QString databasePart(const QString& address);
};

// On a server database that has no collection tables yet (made empty by its
// administrator), runs the installation's schema script.
// Does nothing when the tables are there. Throws DbError on failure.
void ensureCollectionSchema(Connection& connection);

} // namespace rudu::storage

namespace rudu::storage {

// The events the engine posts when another connection changes documents,
// groups or stored files (the playlist and the favorites) and commits.
inline const char* const kDocumentsChanged = "rudu_documents";
inline const char* const kGroupsChanged = "rudu_groups";
inline const char* const kFilesChanged = "rudu_files";

// Creates (or brings up to date) the triggers that post those events on a
// server database. Throws DbError on failure.
void ensureChangeEvents(Connection& connection);

} // namespace rudu::storage
