// The old installation's data file: its header guard, reading it with libmdb,
// and copying its tables into a fresh collection database.

#include "startup/FileGuard.h"
#include "startup/legacy/LegacyMigration.h"
#include "startup/legacy/MdbLegacySource.h"

#include "storage/Connection.h"
#include "storage/SqlText.h"
#include "common/SystemIni.h"
#include "TestSupport.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace rudu;
using namespace rudu::startup;

namespace {

using Rows = QVector<QVariantMap>;

QString fixturePath()
{
    return test::sourceDir() + QStringLiteral("/tests/fixtures/legacy/DateTestDatabase.mdb");
}

// A writable copy of the repository's fixture.
QString copyFixture(const QString& destination)
{
    QFile::remove(destination);
    if (!QFile::copy(fixturePath(), destination))
        qFatal("cannot copy the fixture to %s", qPrintable(destination));
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner);
    return destination;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// 256 bytes with the given two bytes at offsets 64 and 65.
QByteArray header(unsigned char b64, unsigned char b65)
{
    QByteArray bytes(256, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    bytes[64] = char(b64);
    bytes[65] = char(b65);
    return bytes;
}

// Every row of the seven tables, in key order, as text.
QStringList snapshot(storage::Connection& db)
{
    QStringList lines;
    for (const QString& table : LegacyTableOrder()) {
        QSqlQuery q = db.run(
            QStringLiteral("select * from %1 order by 1").arg(storage::quoteIdentifier(table)));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            lines << table + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

int rowCount(storage::Connection& db, const QString& table)
{
    QSqlQuery q =
        db.run(QStringLiteral("select count(*) from %1").arg(storage::quoteIdentifier(table)));
    q.next();
    return q.value(0).toInt();
}

QVariantList rowValues(storage::Connection& db, const QString& sql, const QVariant& key)
{
    QSqlQuery q = db.run(sql, {key});
    QVariantList values;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i);
    return values;
}

QString text(const QVariant& v)
{
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

// Records the progress calls in order; "letMessagesRun" is only counted.
struct ProgressLog
{
    QStringList calls;
    int messageRuns = 0;

    LegacyCopyProgress progress()
    {
        LegacyCopyProgress p;
        p.setRowMaximum = [this](int v) { calls << QStringLiteral("rowMax %1").arg(v); };
        p.setRowValue = [this](int v) { calls << QStringLiteral("row %1").arg(v); };
        p.setTableMaximum = [this](int v) { calls << QStringLiteral("tableMax %1").arg(v); };
        p.setTableValue = [this](int v) { calls << QStringLiteral("table %1").arg(v); };
        p.setBusy = [this](bool on) {
            calls << (on ? QStringLiteral("busy") : QStringLiteral("idle"));
        };
        p.letMessagesRun = [this] { ++messageRuns; };
        return p;
    }
};

} // namespace

class TestLegacy : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempProgramFolder> m_folder;
    std::unique_ptr<storage::Connection> m_db;

private Q_SLOTS:
    void init();
    void cleanup();

    // Header guard
    void guardSwitchesBetweenTheTwoStatesOnce();
    void guardLeavesOtherFilesAlone_data();
    void guardLeavesOtherFilesAlone();
    void guardMissingFile();
    void guardFixtureIsPlain();

    // Reading the old file
    void mdbReadsJet4Fixture();
    void mdbRejectsWhatItCannotRead();

    // Copy rules
    void copiesColumnsByName();
    void missingIdTakesPosition_data();
    void missingIdTakesPosition();
    void missingIdElsewhereIsAnError();
    void oldRowsReplaceTheShippedDefaults();
    void absentTablesSkippedWithProgress();
    void failurePartWayChangesNothingAndRetryCopiesOnce();

    // The whole migration of "QMSX.myw"
    void migrateLegacyFile();
    void migrateLegacyFileFailures();
};

void TestLegacy::init()
{
    m_folder = std::make_unique<test::TempProgramFolder>();
    QVERIFY(m_folder->isValid());
    m_db = std::make_unique<storage::Connection>(QStringLiteral("tst_legacy"));
    m_db->setDatabaseName(m_folder->databasePath());
    m_db->setPassword(secrets::databasePassword());
    m_db->connect();
}

void TestLegacy::cleanup()
{
    m_db.reset();
    m_folder.reset();
}

void TestLegacy::guardSwitchesBetweenTheTwoStatesOnce()
{
    const QString path = m_folder->file(QStringLiteral("guard.bin"));
    const QByteArray plain = header(0xBC, 0x4E);
    writeFile(path, plain);

    QCOMPARE(GuardFileHeader(path, GuardDirection::Guarded), 1);
    const QByteArray guarded = readFile(path);
    QCOMPARE(guarded.size(), plain.size());
    QVERIFY(guarded.mid(64, 2) != plain.mid(64, 2));
    QCOMPARE(guarded.left(64), plain.left(64));
    QCOMPARE(guarded.mid(128), plain.mid(128));

    QCOMPARE(GuardFileHeader(path, GuardDirection::Guarded), 0);
    QCOMPARE(readFile(path), guarded);

    QCOMPARE(GuardFileHeader(path, GuardDirection::Plain), 1);
    QCOMPARE(readFile(path), plain);
    QCOMPARE(GuardFileHeader(path, GuardDirection::Plain), 0);
    QCOMPARE(readFile(path), plain);
}

void TestLegacy::guardLeavesOtherFilesAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("direction");
    const QByteArray neither = header(0xBC, 0x4F);
    const QByteArray zeros(256, '\0');
    const QByteArray shortPlain = header(0xBC, 0x4E).left(100);
    for (const int d : {int(GuardDirection::Plain), int(GuardDirection::Guarded)}) {
        const char* name = d == int(GuardDirection::Plain) ? "to plain" : "to guarded";
        QTest::addRow("neither state, %s", name) << neither << d;
        QTest::addRow("zeros, %s", name) << zeros << d;
        QTest::addRow("shorter than the block, %s", name) << shortPlain << d;
        QTest::addRow("empty file, %s", name) << QByteArray() << d;
    }
}

void TestLegacy::guardLeavesOtherFilesAlone()
{
    QFETCH(QByteArray, content);
    QFETCH(int, direction);
    const QString path = m_folder->file(QStringLiteral("other.bin"));
    writeFile(path, content);
    QCOMPARE(GuardFileHeader(path, GuardDirection(direction)), 0);
    QCOMPARE(readFile(path), content);
}

void TestLegacy::guardMissingFile()
{
    const QString path = m_folder->file(QStringLiteral("missing.myw"));
    QCOMPARE(GuardFileHeader(path, GuardDirection::Plain), -1);
    QCOMPARE(GuardFileHeader(path, GuardDirection::Guarded), -1);
    QVERIFY(!QFile::exists(path));
}

void TestLegacy::guardFixtureIsPlain()
{
    const QString path = copyFixture(m_folder->file(QStringLiteral("QMSX.myw")));
    const QByteArray original = readFile(path);
    QCOMPARE(GuardFileHeader(path, GuardDirection::Plain), 0);
    QCOMPARE(readFile(path), original);

    // A guarded file cannot be read as a data file until it is plain again.
    QCOMPARE(GuardFileHeader(path, GuardDirection::Guarded), 1);
    QCOMPARE(GuardFileHeader(path, GuardDirection::Plain), 1);
    QCOMPARE(readFile(path), original);
    MdbLegacySource source(path);
    QCOMPARE(source.rows(QStringLiteral("DateTest")).size(), 6);
}

void TestLegacy::mdbReadsJet4Fixture()
{
    QTemporaryDir dir;
    const QString path = copyFixture(dir.filePath(QStringLiteral("DateTestDatabase.mdb")));
    MdbLegacySource source(path);
    QCOMPARE(source.tableNames(), QStringList{QStringLiteral("DateTest")});

    const Rows rows = source.rows(QStringLiteral("datetest")); // names compare in any case
    QCOMPARE(rows.size(), 6);
    const QStringList columns = {QStringLiteral("DateCol"),      QStringLiteral("DateTimeCol"),
                                 QStringLiteral("IDCol"),        QStringLiteral("LongTextCol"),
                                 QStringLiteral("ShortTextCol"), QStringLiteral("TimeCol")};
    QCOMPARE(rows.at(0).keys(), columns);

    const QVariantMap& first = rows.at(0);
    QCOMPARE(first.value(QStringLiteral("IDCol")).typeId(), QMetaType::Int);
    QCOMPARE(first.value(QStringLiteral("IDCol")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("LongTextCol")).typeId(), QMetaType::QString);
    QCOMPARE(first.value(QStringLiteral("LongTextCol")).toString(), QStringLiteral("Hello"));
    QCOMPARE(first.value(QStringLiteral("ShortTextCol")).toString(), QStringLiteral("Hello"));
    QCOMPARE(first.value(QStringLiteral("DateTimeCol")).typeId(), QMetaType::QDateTime);
    QCOMPARE(first.value(QStringLiteral("DateTimeCol")).toDateTime(),
             QDateTime(QDate(2021, 12, 2), QTime(0, 0)));

    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows.at(i).value(QStringLiteral("IDCol")).toInt(), i + 1);

    // Dates far from the present and before 1899-12-30 (stored as negative days).
    QCOMPARE(rows.at(1).value(QStringLiteral("DateTimeCol")).toDateTime(),
             QDateTime(QDate(9999, 1, 1), QTime(0, 0)));
    QCOMPARE(rows.at(1).value(QStringLiteral("ShortTextCol")).toString(),
             QStringLiteral("Year 1999"));
    QCOMPARE(rows.at(2).value(QStringLiteral("DateTimeCol")).toDateTime(),
             QDateTime(QDate(1898, 1, 1), QTime(0, 0)));
    QCOMPARE(rows.at(2).value(QStringLiteral("DateCol")).toDateTime(),
             QDateTime(QDate(1899, 1, 1), QTime(0, 0)));
    QCOMPARE(rows.at(2).value(QStringLiteral("TimeCol")).toDateTime(),
             QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    QCOMPARE(rows.at(3).value(QStringLiteral("DateTimeCol")).toDateTime(),
             QDateTime(QDate(632, 1, 1), QTime(0, 0)));

    // Memo text keeps its line breaks; escapes in the stored text stay as typed.
    QCOMPARE(rows.at(4).value(QStringLiteral("LongTextCol")).toString(),
             QStringLiteral("Escaped new line \\r\\n in field"));
    QCOMPARE(rows.at(5).value(QStringLiteral("LongTextCol")).toString(),
             QStringLiteral("New line\r\nin field"));
    QCOMPARE(rows.at(5).value(QStringLiteral("ShortTextCol")).toString(),
             QStringLiteral("No new line"));

    source.close();
    QVERIFY_THROWS_EXCEPTION(rudu::Error, source.tableNames());
}

void TestLegacy::mdbRejectsWhatItCannotRead()
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.myw"));
    writeFile(junk, QByteArray(8192, 'x'));
    QVERIFY_THROWS_EXCEPTION(rudu::Error, MdbLegacySource{junk});
    QVERIFY_THROWS_EXCEPTION(rudu::Error,
                             MdbLegacySource{dir.filePath(QStringLiteral("none.myw"))});

    MdbLegacySource source(copyFixture(dir.filePath(QStringLiteral("f.mdb"))));
    QVERIFY_THROWS_EXCEPTION(rudu::Error, source.rows(QStringLiteral("FileList")));
}

void TestLegacy::copiesColumnsByName()
{
    const QByteArray packed("\x78\x9c\x00\x01zip", 7);
    const QByteArray office("\xd0\xcf\x11\xe0office", 10);
    const QDateTime created(QDate(2008, 5, 1), QTime(12, 30, 15));
    InMemoryLegacySource source;
    source.setTable(QStringLiteral("FileList"),
                    {{{QStringLiteral("id"), 10},
                      {QStringLiteral("FileName"), QStringLiteral("歌.mp3")},
                      {QStringLiteral("leibie"), QStringLiteral("yinyuelist")},
                      {QStringLiteral("NeiRong"), packed},
                      {QStringLiteral("BieName"), QVariant()},
                      {QStringLiteral("PAIXU"), 10},
                      {QStringLiteral("Obsolete"), QStringLiteral("dropped")}}});
    source.setTable(QStringLiteral("QMSX_xiaohua"),
                    {{{QStringLiteral("ID"), 3},
                      {QStringLiteral("timu"), QStringLiteral("旧文档")},
                      {QStringLiteral("Html"), QStringLiteral("<p>你好</p>\r\n")},
                      {QStringLiteral("ChuangJianShiJian"), created},
                      {QStringLiteral("FEILEI"), 1},
                      {QStringLiteral("BOFANGKG"), true}, // a yes/no column of the old file
                      {QStringLiteral("OLEFILENEIRONG"), office},
                      {QStringLiteral("ZhuJian"), 99}}});

    CopyLegacyData(source, *m_db);

    const QVariantList file = rowValues(
        *m_db,
        QStringLiteral(
            "select FILENAME, LEIBIE, NEIRONG, BIENAME, PAIXU from \"FileList\" where ID = ?"),
        10);
    QCOMPARE(file.size(), 5);
    QCOMPARE(text(file.at(0)), QStringLiteral("歌.mp3"));
    QCOMPARE(text(file.at(1)), QStringLiteral("yinyuelist"));
    QCOMPARE(file.at(2).toByteArray(), packed);
    QVERIFY(file.at(3).isNull());
    QCOMPARE(file.at(4).toInt(), 10);

    const QVariantList doc =
        rowValues(*m_db,
                  QStringLiteral("select TIMU, HTML, CHUANGJIANSHIJIAN, FEILEI, BOFANGKG, "
                                 "OLEFILENEIRONG from \"QMSX_xiaohua\" where ID = ?"),
                  3);
    QCOMPARE(doc.size(), 6);
    QCOMPARE(text(doc.at(0)), QStringLiteral("旧文档"));
    QCOMPARE(text(doc.at(1)), QStringLiteral("<p>你好</p>\r\n"));
    QCOMPARE(doc.at(2).toDateTime(), created);
    QCOMPARE(doc.at(3).toInt(), 1);
    QCOMPARE(doc.at(4).toInt(), 1);
    QCOMPARE(doc.at(5).toByteArray(), office);
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_xiaohua")), 1);
}

void TestLegacy::missingIdTakesPosition_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("QMSX_denglu") << QStringLiteral("QMSX_denglu");
    QTest::newRow("QMSX_xitongdenglu") << QStringLiteral("QMSX_xitongdenglu");
}

void TestLegacy::missingIdTakesPosition()
{
    QFETCH(QString, table);
    InMemoryLegacySource source;
    source.setTable(
        table,
        {{{QStringLiteral("NAME"), QStringLiteral("a")}},
         {{QStringLiteral("ID"), 7}, {QStringLiteral("NAME"), QStringLiteral("b")}},
         {{QStringLiteral("ID"), QVariant()}, {QStringLiteral("NAME"), QStringLiteral("c")}}});
    CopyLegacyData(source, *m_db);

    QSqlQuery q = m_db->run(
        QStringLiteral("select ID, NAME from %1 order by ID").arg(storage::quoteIdentifier(table)));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1=%2").arg(q.value(0).toInt()).arg(q.value(1).toString());
    QCOMPARE(rows,
             (QStringList{QStringLiteral("1=a"), QStringLiteral("3=c"), QStringLiteral("7=b")}));
}

void TestLegacy::missingIdElsewhereIsAnError()
{
    // Only the three tables named above number rows without ID; elsewhere the
    // row arrives without a key, the database refuses it and nothing is kept.
    const QStringList before = snapshot(*m_db);
    InMemoryLegacySource source;
    source.setTable(QStringLiteral("QMSX_denglu"),
                    {{{QStringLiteral("NAME"), QStringLiteral("a")}}});
    source.setTable(QStringLiteral("QMSX_xiaohua"),
                    {{{QStringLiteral("TIMU"), QStringLiteral("no key")}}});
    QVERIFY_THROWS_EXCEPTION(rudu::Error, CopyLegacyData(source, *m_db));
    QCOMPARE(snapshot(*m_db), before);
}

void TestLegacy::oldRowsReplaceTheShippedDefaults()
{
    // A new database comes with the settings row (ID 1) and the default group
    // (BIHAO 1); the old installation's own take their place.
    InMemoryLegacySource source;
    source.setTable(QStringLiteral("QMSX_gongyong"),
                    {{{QStringLiteral("wjnamez"), QStringLiteral("旧文集")},
                      {QStringLiteral("PASSWORD"), QStringLiteral("123")},
                      {QStringLiteral("ShiFouDengLuPass"), 1},
                      {QStringLiteral("formcolorstar"), QVariant()}}});
    source.setTable(QStringLiteral("QMSX_leibie"),
                    {{{QStringLiteral("BIHAO"), 1},
                      {QStringLiteral("NAME"), QStringLiteral("旧默认组")},
                      {QStringLiteral("PAIXU"), 1}},
                     {{QStringLiteral("BIHAO"), 2},
                      {QStringLiteral("NAME"), QStringLiteral("第二组")},
                      {QStringLiteral("PAIXU"), 2}}});
    CopyLegacyData(source, *m_db);

    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_gongyong")), 1);
    const QVariantList settings =
        rowValues(*m_db,
                  QStringLiteral("select WJNAMEZ, PASSWORD, SHIFOUDENGLUPASS, FORMCOLORSTAR, "
                                 "WJNAMEF from \"QMSX_gongyong\" where ID = ?"),
                  1);
    QCOMPARE(settings.size(), 5);
    QCOMPARE(settings.at(0).toString(), QStringLiteral("旧文集"));
    QCOMPARE(settings.at(1).toString(), QStringLiteral("123"));
    QCOMPARE(settings.at(2).toInt(), 1);
    QVERIFY(settings.at(3).isNull()); // the old value, NULL
    QCOMPARE(settings.at(4).toString(),
             QStringLiteral("记录生活 珍藏点滴")); // not in the old row: kept

    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_leibie")), 2);
    QCOMPARE(rowValues(*m_db, QStringLiteral("select NAME from \"QMSX_leibie\" where BIHAO = ?"), 1)
                 .value(0)
                 .toString(),
             QStringLiteral("旧默认组"));
}

void TestLegacy::absentTablesSkippedWithProgress()
{
    InMemoryLegacySource source;
    source.setTable(QStringLiteral("Other"), {{{QStringLiteral("ID"), 1}}});
    source.setTable(
        QStringLiteral("qmsx_leibie"), // table names compare in any case
        {{{QStringLiteral("BIHAO"), 2}, {QStringLiteral("NAME"), QStringLiteral("b")}},
         {{QStringLiteral("BIHAO"), 3}, {QStringLiteral("NAME"), QStringLiteral("c")}}});
    source.setTable(QStringLiteral("QMSX_denglu"),
                    {{{QStringLiteral("NAME"), QStringLiteral("x")}}});
    const QStringList before = snapshot(*m_db);

    ProgressLog log;
    CopyLegacyData(source, *m_db, log.progress());

    QCOMPARE(
        log.calls,
        (QStringList{QStringLiteral("tableMax 7"), QStringLiteral("row 0"),
                     QStringLiteral("table 0"), QStringLiteral("busy"), QStringLiteral("idle"),
                     QStringLiteral("rowMax 1"), QStringLiteral("row 0"), QStringLiteral("table 3"),
                     QStringLiteral("busy"), QStringLiteral("idle"), QStringLiteral("rowMax 2"),
                     QStringLiteral("row 0"), QStringLiteral("row 1"), QStringLiteral("table 5")}));
    QVERIFY(log.messageRuns >= 3);

    const QStringList after = snapshot(*m_db);
    QCOMPARE(after.size(), before.size() + 3);
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_leibie")), 3);
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_denglu")), 1);
}

void TestLegacy::failurePartWayChangesNothingAndRetryCopiesOnce()
{
    const auto sourceWithGroups = [](const Rows& groups) {
        auto source = std::make_unique<InMemoryLegacySource>();
        source->setTable(
            QStringLiteral("FileList"),
            {{{QStringLiteral("ID"), 1}, {QStringLiteral("FILENAME"), QStringLiteral("a.mp3")}},
             {{QStringLiteral("ID"), 2}, {QStringLiteral("FILENAME"), QStringLiteral("b.mp3")}}});
        source->setTable(QStringLiteral("MyVistion"),
                         {{{QStringLiteral("CODE"), 1},
                           {QStringLiteral("WENJIANNAME"), QStringLiteral("DateBaseVis")},
                           {QStringLiteral("VISTION"), QStringLiteral("3")}}});
        source->setTable(QStringLiteral("QMSX_denglu"),
                         {{{QStringLiteral("NAME"), QStringLiteral("u1")}},
                          {{QStringLiteral("NAME"), QStringLiteral("u2")}}});
        source->setTable(QStringLiteral("QMSX_gongyong"),
                         {{{QStringLiteral("WJNAMEZ"), QStringLiteral("旧")}}});
        source->setTable(QStringLiteral("QMSX_leibie"), groups);
        source->setTable(
            QStringLiteral("QMSX_xiaohua"),
            {{{QStringLiteral("ID"), 5}, {QStringLiteral("TIMU"), QStringLiteral("t")}}});
        return source;
    };
    const QVariantMap group2 = {{QStringLiteral("BIHAO"), 2},
                                {QStringLiteral("NAME"), QStringLiteral("g2")}};
    const QVariantMap group3 = {{QStringLiteral("BIHAO"), 3},
                                {QStringLiteral("NAME"), QStringLiteral("g3")}};

    const QStringList before = snapshot(*m_db);
    auto broken = sourceWithGroups({group2, group2}); // a duplicate key in the fifth table
    QVERIFY_THROWS_EXCEPTION(rudu::Error, CopyLegacyData(*broken, *m_db));
    QCOMPARE(snapshot(*m_db), before);
    QVERIFY(!m_db->inTransaction());

    auto fixed = sourceWithGroups({group2, group3});
    CopyLegacyData(*fixed, *m_db);
    QCOMPARE(rowCount(*m_db, QStringLiteral("FileList")), 2);
    QCOMPARE(rowCount(*m_db, QStringLiteral("MyVistion")), 1);
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_denglu")), 2);
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_gongyong")), 1);
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_leibie")), 3);
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_xiaohua")), 1);
}

void TestLegacy::migrateLegacyFile()
{
    const QString folder = m_folder->path();
    QCOMPARE(MigrateLegacyFile(folder, *m_db), LegacyMigrationResult::NoLegacyFile);

    // A guarded old file holding none of the seven tables: it is made plain,
    // read, nothing is copied, and it is deleted.
    const QString path = copyFixture(LegacyFilePath(folder));
    QCOMPARE(GuardFileHeader(path, GuardDirection::Guarded), 1);
    const QStringList before = snapshot(*m_db);
    ProgressLog log;
    QCOMPARE(MigrateLegacyFile(folder, *m_db, log.progress()), LegacyMigrationResult::Migrated);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(snapshot(*m_db), before);
    QCOMPARE(log.calls, (QStringList{QStringLiteral("tableMax 7"), QStringLiteral("row 0"),
                                     QStringLiteral("table 0")}));
}

void TestLegacy::migrateLegacyFileFailures()
{
    const QString folder = m_folder->path();
    const QString path = LegacyFilePath(folder);
    writeFile(path, QByteArray(4096, 'x'));
    const QStringList before = snapshot(*m_db);
    try {
        MigrateLegacyFile(folder, *m_db);
        QFAIL("a file that is no data file was migrated");
    } catch (const LegacyMigrationError& e) {
        QCOMPARE(e.stage(), LegacyStage::Open);
    }
    QVERIFY(QFile::exists(path));
    QCOMPARE(snapshot(*m_db), before);
}

QTEST_GUILESS_MAIN(TestLegacy)
#include "tst_legacy.moc"
