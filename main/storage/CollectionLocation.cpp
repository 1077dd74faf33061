/*
 * Reads and writes the collection location in the update ini file, splits server addresses with
 * one regular expression, and prepares a server database with the collection tables and
 * change-event triggers. All three address helpers trim first and use the same match. So any
 * address that serviceAddress or databasePart splits is one that isValidAddress accepts.
 */
#include "storage/CollectionLocation.h"

#include "storage/Connection.h"
#include "storage/Schema.h"

#include "common/core/IniDocument.h"
#include "common/core/PasswordCodec.h"
#include "common/core/RuduError.h"
#include "common/core/SystemIni.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

namespace rudu::storage {

namespace {
const QString kSection = QStringLiteral("WenJiWeiZhi");
const QString kAddressKey = QStringLiteral("FuWuQi");
const QString kUserKey = QStringLiteral("UserName");
const QString kPasswordKey = QStringLiteral("PasswordMiWen");

const QRegularExpression& addressPattern()
{
    // Group 1 is the host (a name, or a bracketed IPv6 address), group 2 an optional "/port" of
    // one to five digits, and group 3 everything after the colon. The host cannot hold a colon, so
    // the first colon outside brackets splits. Example: "db.local/3050:rudu" gives "db.local",
    // "/3050" and "rudu".
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._-]+)(/[0-9]{1,5})?:([^\r\n]+)$)"));
    return pattern;
}

} // namespace

CollectionLocation CollectionLocation::read()
{
    IniDocument ini;
    IniDocument::load(updateIniPath(), &ini); // an unreadable file reads as the embedded file
    CollectionLocation location;
    location.address = ini.value(kSection, kAddressKey).trimmed();
    location.userName = ini.value(kSection, kUserKey).trimmed();
    location.password = unprotectSecret(ini.value(kSection, kPasswordKey));
    return location;
}

bool CollectionLocation::save(QString* error) const
{
    const QString path = updateIniPath();
    // The folder is made first so that a first save can create the file; loading it first keeps
    // the other sections and keys.
    QDir().mkpath(QFileInfo(path).absolutePath());
    IniDocument ini;
    QString reason;
    bool done = IniDocument::load(path, &ini, &reason);
    if (done)
        done = ini.setValue(kSection, kAddressKey, address.trimmed()) &&
               ini.setValue(kSection, kUserKey, userName.trimmed()) &&
               ini.setValue(kSection, kPasswordKey, protectSecret(password)) &&
               ini.save(path, &reason);
    // The chain stops at the first failing step; the generic message names the path only when
    // IniDocument gave no reason.
    if (!done && error)
        *error = reason.isEmpty() ? QStringLiteral("无法写入配置文件：") + path : reason;
    return done;
}

bool CollectionLocation::isValidAddress(const QString& address)
{
    const QString a = address.trimmed();
    return a.isEmpty() || addressPattern().match(a).hasMatch();
}

QString CollectionLocation::serviceAddress(const QString& address)
{
    const QRegularExpressionMatch m = addressPattern().match(address.trimmed());
    if (!m.hasMatch())
        return QString();
    // With the example above this yields "db.local/3050:service_mgr"; an address without a port
    // gives one without a port.
    return m.captured(1) + m.captured(2) + QStringLiteral(":service_mgr");
}

QString CollectionLocation::databasePart(const QString& address)
{
    const QRegularExpressionMatch m = addressPattern().match(address.trimmed());
    return m.hasMatch() ? m.captured(3) : QString();
}

void ensureCollectionSchema(Connection& connection)
{
    // Only the documents table is checked; its presence is taken to mean the whole schema is
    // there.
    if (connection
            .run(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = ?"),
                 {QStringLiteral("QMSX_xiaohua")})
            .next())
        return;
    // Statement by statement, as the installation runs the script: the
    // engine knows a new table to insert into only after its definition
    // was committed.
    const QStringList statements = schemaStatements();
    for (const QString& statement : statements)
        connection.run(statement);
    // Column descriptions cached before the tables existed are dropped, so later lookups read the
    // new definitions.
    connection.forgetTableInfo();
}

void ensureChangeEvents(Connection& connection)
{
    static const struct
    {
        const char* trigger;
        const char* table;
        const char* event;
    } triggers[] = {
        {"RUDU_EVENT_XIAOHUA", "QMSX_xiaohua", kDocumentsChanged},
        {"RUDU_EVENT_LEIBIE", "QMSX_leibie", kGroupsChanged},
        {"RUDU_EVENT_FILELIST", "FileList", kFilesChanged},
    };
    // Because of "create or alter", each run replaces the trigger, so this can be called on every
    // start. Position 32000 places it after triggers with lower positions on the same table, such
    // as the change log's at 100.
    for (const auto& t : triggers) {
        // Names and event texts are the program's own constants.
        connection.run(
            QStringLiteral("create or alter trigger %1 for \"%2\" active after insert or update or "
                           "delete position 32000 as begin post_event '%3'; end")
                .arg(QLatin1String(t.trigger), QLatin1String(t.table), QLatin1String(t.event)));
    }
}

} // namespace rudu::storage
