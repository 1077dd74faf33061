#pragma once

#include <QString>

namespace rudu::storage {

class Connection;

// The document change log: what derived data (the full-text index) needs to
// know of every change to the documents, whoever made it. Triggers on
// "QMSX_xiaohua" (insert, update, delete) and on the favorites' rows of
// "FileList" write the document's ID with the next value of a generator into
// "QMSX_quanwenlog"; "QMSX_quanwenid" holds the database's identity, made
// once. A failure inside a trigger is swallowed there: the log never fails
// the change it records.
inline constexpr const char* kChangeLogTable = "QMSX_quanwenlog";
inline constexpr const char* kChangeLogIdentityTable = "QMSX_quanwenid";
inline constexpr const char* kChangeLogGenerator = "QMSX_QUANWEN_GEN";

// Adds the log's objects that the database lacks (databases made before it
// existed) and the identity row. Throws DbError when a statement fails.
void EnsureChangeLog(Connection& connection);

// The database's identity (a UUID made with the log); empty when it has none.
QString changeLogIdentity(Connection& connection);

// The generator's current value; 0 when the database has no log.
qint64 changeLogGeneration(Connection& connection);

} // namespace rudu::storage
