/*
 * Creates the document change log's catalogue objects where they are missing and reads the log's
 * identity and generation. Each existence check counts the rows of one system table that match the
 * name, passed as a bound parameter. EnsureChangeLog builds in dependency order: the sequence and
 * log table before the triggers that write to them, and the identity table before its row.
 * changeLogIdentity and changeLogGeneration first check that their object exists and return empty
 * or 0 otherwise, so they can run on a database EnsureChangeLog never touched.
 */
#include "storage/ChangeLog.h"

#include "storage/Connection.h"

#include <QSqlQuery>

namespace rudu::storage {

namespace {
bool exists(Connection& connection, const QString& catalogueSql, const QString& name)
{
    QSqlQuery q = connection.run(catalogueSql, {name});
    // count(*) yields one row even when nothing matches; the next() guard turns an empty result
    // into false.
    return q.next() && q.value(0).toInt() > 0;
}

bool relationExists(Connection& connection, const QString& name)
{
    return exists(connection,
                  QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = ?"),
                  name);
}

bool triggerExists(Connection& connection, const QString& name)
{
    return exists(connection,
                  QStringLiteral("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME = ?"),
                  name);
}

bool generatorExists(Connection& connection, const QString& name)
{
    return exists(
        connection,
        QStringLiteral("select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME = ?"), name);
}
} // namespace

// The document trigger logs new.ID on insert and update, and old.ID on delete or when an update
// changes the ID. An update from ID 5 to 7 therefore writes 7, then 5, while an update that keeps
// the ID writes it once. The FileList trigger reads the new and old row in separate blocks, and
// each block swallows its own error. A FILEID that does not cast (after trim, " 42 " becomes 42)
// skips only that side. An update writes both sides, even when both are the same ID.
void EnsureChangeLog(Connection& connection)
{
    const QString generator = QString::fromLatin1(kChangeLogGenerator);
    // Each object is created only when absent, so the function can run at every start.
    if (!generatorExists(connection, generator))
        connection.run(QStringLiteral("create sequence QMSX_QUANWEN_GEN"));
    if (!relationExists(connection, QString::fromLatin1(kChangeLogTable)))
        connection.run(QStringLiteral("create table \"QMSX_quanwenlog\" (GEN bigint not null "
                                      "primary key, DOCID integer not null)"));
    if (!relationExists(connection, QString::fromLatin1(kChangeLogIdentityTable)))
        connection.run(
            QStringLiteral("create table \"QMSX_quanwenid\" (DBID varchar(36) not null)"));

    // Every change of a document row, also a change of its ID (both IDs).
    if (!triggerExists(connection, QStringLiteral("QMSX_QUANWEN_XIAOHUA")))
        connection.run(
            QStringLiteral("create trigger QMSX_QUANWEN_XIAOHUA for \"QMSX_xiaohua\" active after "
                           "insert or update or delete "
                           "position 100 as\n"
                           "begin\n"
                           "  begin\n"
                           "    if (new.ID is not null) then\n"
                           "      insert into \"QMSX_quanwenlog\" (GEN, DOCID) values "
                           "(gen_id(QMSX_QUANWEN_GEN, 1), new.ID);\n"
                           "    if (old.ID is not null and old.ID is distinct from new.ID) then\n"
                           "      insert into \"QMSX_quanwenlog\" (GEN, DOCID) values "
                           "(gen_id(QMSX_QUANWEN_GEN, 1), old.ID);\n"
                           "    when any do begin end\n"
                           "  end\n"
                           "end"));
    // The favorites' file rows name their document in FILEID (its ID as text).
    if (!triggerExists(connection, QStringLiteral("QMSX_QUANWEN_FILELIST")))
        connection.run(QStringLiteral("create trigger QMSX_QUANWEN_FILELIST for \"FileList\" "
                                      "active after insert or update or delete "
                                      "position 100 as\n"
                                      "begin\n"
                                      "  begin\n"
                                      "    if (new.LEIBIE = 'WJSCJ') then\n"
                                      "      insert into \"QMSX_quanwenlog\" (GEN, DOCID) values "
                                      "(gen_id(QMSX_QUANWEN_GEN, 1), "
                                      "cast(trim(new.FILEID) as integer));\n"
                                      "    when any do begin end\n"
                                      "  end\n"
                                      "  begin\n"
                                      "    if (old.LEIBIE = 'WJSCJ') then\n"
                                      "      insert into \"QMSX_quanwenlog\" (GEN, DOCID) values "
                                      "(gen_id(QMSX_QUANWEN_GEN, 1), "
                                      "cast(trim(old.FILEID) as integer));\n"
                                      "    when any do begin end\n"
                                      "  end\n"
                                      "end"));
    // This runs last, once the identity table surely exists. A missing row, or one whose trimmed
    // DBID is empty, gets a fresh UUID as text, so a second call adds nothing.
    if (changeLogIdentity(connection).isEmpty())
        connection.run(QStringLiteral(
            "insert into \"QMSX_quanwenid\" (DBID) values (uuid_to_char(gen_uuid()))"));
}

QString changeLogIdentity(Connection& connection)
{
    // Without the table there is no identity; checking first keeps the select from failing on
    // older databases.
    if (!relationExists(connection, QString::fromLatin1(kChangeLogIdentityTable)))
        return {};
    QSqlQuery q = connection.run(QStringLiteral("select first 1 DBID from \"QMSX_quanwenid\""));
    // "first 1" reads a single row even if several exist; the value is trimmed so padding never
    // counts as an identity.
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

qint64 changeLogGeneration(Connection& connection)
{
    if (!generatorExists(connection, QString::fromLatin1(kChangeLogGenerator)))
        return 0;
    // gen_id with step 0 reads the current value without advancing it, so reading never uses up a
    // log number.
    QSqlQuery q =
        connection.run(QStringLiteral("select gen_id(QMSX_QUANWEN_GEN, 0) from RDB$DATABASE"));
    return q.next() ? q.value(0).toLongLong() : 0;
}

} // namespace rudu::storage
