// The old installation's data file: its header guard, reading it with libmdb,
// and copying its tables into a fresh collection database.

#include "startup/FileGuard.h"
#include "startup/legacy/LegacyFrames.h"
#include "startup/legacy/LegacyMigration.h"
#include "startup/legacy/LegacyReaderSource.h"
#include "startup/legacy/MdbLegacySource.h"

#include "storage/Connection.h"
#include "storage/SqlText.h"
#include "common/core/SystemIni.h"
#include "TestSupport.h"
#include "storage/DataModule.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace rudu;
using namespace rudu::startup;

namespace {

using Rows = QVector<QVariantMap>;

// Every test that needs the shared old data file asks here, so copyFixture, the guard tests and
// the crash test all start from the same bytes.
QString fixturePath()
{
    return test::legacyfixture::path();
}

using namespace test::legacyfixture;
namespace frames = legacyframes;

// A writable copy of the repository's fixture.
QString copyFixture(const QString& destination)
{
    // QFile::copy refuses to overwrite an existing destination, so any earlier file at that path
    // is removed first and the copy always reflects the fixture.
    QFile::remove(destination);
    if (!QFile::copy(fixturePath(), destination))
        qFatal("cannot copy the fixture to %s", qPrintable(destination));
    // QFile::copy carries the source's permissions over to the copy; setting owner read and write
    // lets GuardFileHeader and the migration change or move the copy.
    QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner);
    return destination;
}

using rudu::test::writeFile;
using rudu::test::readFile;

// 256 bytes with the given two bytes at offsets 64 and 65.
QByteArray header(unsigned char b64, unsigned char b65)
{
    // Each byte gets a value that depends on its position, i*7+3 cut to one byte, so a guard that
    // touched any byte outside 64 and 65 would show in the comparisons. For example, byte 10 holds
    // 73 and byte 64 would have held 451, that is 195, before it is overwritten.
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
    // The snapshot is compared whole, before and after, to prove that a failed copy or migration
    // left every row of the seven tables exactly as it was.
    QStringList lines;
    // Each table is read ordered by its first column, so two snapshots of the same contents always
    // list their rows in the same order.
    for (const QString& table : LegacyTableOrder()) {
        QSqlQuery q = db.run(
            QStringLiteral("select * from %1 order by 1").arg(storage::quoteIdentifier(table)));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            // Each line reads "table:value|value|...", so a change in any single value changes the
            // line.
            lines << table + QLatin1Char(':') + values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

int rowCount(storage::Connection& db, const QString& table)
{
    // count(*) always returns exactly one row, so a single next() without a check is enough before
    // reading the value.
    QSqlQuery q =
        db.run(QStringLiteral("select count(*) from %1").arg(storage::quoteIdentifier(table)));
    q.next();
    return q.value(0).toInt();
}

QVariantList rowValues(storage::Connection& db, const QString& sql, const QVariant& key)
{
    // The key is bound to the one placeholder in sql. Only the first matching row is read, and an
    // empty list means no row matched, which makes the tests' size checks fail visibly.
    QSqlQuery q = db.run(sql, {key});
    QVariantList values;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i);
    return values;
}

QString text(const QVariant& v)
{
    // A text value that arrives as a QByteArray is decoded as UTF-8; any other value goes through
    // toString, so the tests compare text the same way whichever type the driver returns.
    return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
}

// Records the progress calls in order; "letMessagesRun" is only counted.
struct ProgressLog
{
    // Each progress event becomes a short string such as "rowMax 2", so a whole sequence can be
    // checked with one QCOMPARE.
    QStringList calls;
    // letMessagesRun calls are only counted here; the tests check a lower bound on them, so they
    // stay out of the exact call sequence.
    int messageRuns = 0;

    // Every lambda captures this, so the ProgressLog must outlive each use of the returned
    // callbacks; the tests keep it on the stack across the copy or migration call.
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

// A wall-clock date and time as the old file's values carry them.
QDateTime wall(QDate date, QTime time)
{
    // Qt::UTC keeps the given date and time exactly as written, untouched by the local zone's
    // daylight-saving gaps, which is how the read values must compare.
    return QDateTime(date, time, Qt::UTC);
}

// The old file's form of a date and time: days since 1899-12-30.
double storedDate(QDate date, QTime time)
{
    // The day count is whole days plus the fraction of a day; for example 1899-12-31 12:00 gives 1
    // + 43200000 / 86400000 = 1.5, and dates before 1899-12-30 give negative counts.
    return double(QDate(1899, 12, 30).daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
}

QByteArray utf16(const QString& s)
{
    // QString holds UTF-16 code units in host byte order; these are copied raw, two bytes per
    // unit, so "ID" gives four bytes to search for in the file.
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// The reader built next to the programs, with a short time limit.
LegacyReaderOptions readerOptions()
{
    LegacyReaderOptions options;
    // The build-time program directory and the reader's file name are joined by string literal
    // concatenation.
    options.program = QStringLiteral(RUDU_PROGRAM_DIR "/rudu-legacyreader");
    options.timeLimitMs = 5000; // short, yet long enough for a loaded machine
    return options;
}

QString show(const QVariant& v)
{
    // Same NULL marker as snapshot, so a NULL column stays distinct from an empty text.
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// ID, FILENAME and BEIZHU of every FileList row, in key order.
QStringList fileListRows(storage::Connection& db)
{
    QSqlQuery q =
        db.run(QStringLiteral("select ID, FILENAME, BEIZHU from \"FileList\" order by ID"));
    QStringList rows;
    while (q.next())
        rows << show(q.value(0)) + QLatin1Char('|') + show(q.value(1)) + QLatin1Char('|') +
                    show(q.value(2));
    return rows;
}

// The same of the intact old collection file, read directly.
QStringList intactFileListRows()
{
    // source is declared after dir, so it is destroyed first and the file is closed before the
    // temporary directory is removed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("intact.myw"));
    writeFile(path, collectionFile());
    MdbLegacySource source(path);
    QStringList rows;
    // There is no sort here: the comparison with fileListRows, which orders by ID, holds only if
    // the file's rows come out in ID order.
    for (const QVariantMap& row : source.rows(QStringLiteral("FileList")))
        rows << show(row.value(QStringLiteral("ID"))) + QLatin1Char('|') +
                    show(row.value(QStringLiteral("FILENAME"))) + QLatin1Char('|') +
                    show(row.value(QStringLiteral("BEIZHU")));
    return rows;
}

// The reference of the first row's memo: inline, 7 bytes ("FF FE" "Hello").
qsizetype firstMemoReference(const QByteArray& bytes)
{
    const QByteArray reference = QByteArray::fromHex("070000800000000000000000fffe48656c6c6f");
    // The search starts at the table's data page, and a hit outside that page stops the run, so a
    // match elsewhere in the file is never patched by mistake.
    const qsizetype at = bytes.indexOf(reference, kTableDataPage * kPage);
    if (at < 0 || at >= (kTableDataPage + 1) * kPage)
        qFatal("the fixture's first memo is not where it was");
    return at;
}

// Writes the low size bytes of value at offset at, least significant first; for example value
// 0x1234 with size 2 writes 0x34 then 0x12. bytes is taken by value, so the caller's array is
// untouched and calls can be nested.
QByteArray withLittleEndian(QByteArray bytes, qsizetype at, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// The files in the program folder's DataBackup.
QStringList backups(const QString& folder)
{
    // With no DataBackup folder the list is empty, which the failure tests read as no backup
    // having been made.
    return QDir(QDir(folder).filePath(QStringLiteral("DataBackup"))).entryList(QDir::Files);
}

} // namespace

// Each test gets a fresh program folder and a connection to its database from init; cleanup drops
// both, so no test sees another's rows or files.
class TestLegacy : public QObject
{
    Q_OBJECT

private:
    // Holds the program folder whose database and old data file each test uses.
    std::unique_ptr<test::TempProgramFolder> m_folder;
    // Connection to the folder's database; the copy and migration tests write through it and read
    // it back.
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
    void textAndDatesAreNeverLost();
    void readerProcessAnswersLikeTheDirectRead();
    void readerThatOverrunsIsStopped();
    void libraryCrashIsContained();
    void damagedFilesNeverMigrate_data();
    void damagedFilesNeverMigrate();

    // Copy rules
    void copiesColumnsByName();
    void missingIdTakesPosition_data();
    void missingIdTakesPosition();
    void missingIdElsewhereIsAnError();
    void oldRowsReplaceTheShippedDefaults();
    void absentTablesSkippedWithProgress();
    void failurePartWayChangesNothingAndRetryCopiesOnce();
    void narrowColumnsAreWidenedAndTooWideTextsNamed();

    // The whole migration of "QMSX.myw"
    void migrateLegacyFile();
    void migrateLegacyFileFailures();
};

void TestLegacy::init()
{
    // A new program folder per test means each database starts with only what a new installation
    // ships with.
    m_folder = std::make_unique<test::TempProgramFolder>();
    QVERIFY(m_folder->isValid());
    m_db = std::make_unique<storage::Connection>(QStringLiteral("tst_legacy"));
    m_db->setDatabaseName(m_folder->databasePath());
    m_db->setPassword(secrets::databasePassword());
    // The connection is open before any test body runs, so snapshot and rowCount can be called at
    // once.
    m_db->connect();
}

void TestLegacy::cleanup()
{
    // The connection is dropped before the folder, so the database file is closed before its
    // folder is removed.
    m_db.reset();
    m_folder.reset();
}

void TestLegacy::guardSwitchesBetweenTheTwoStatesOnce()
{
    const QString path = m_folder->file(QStringLiteral("guard.bin"));
    const QByteArray plain = header(0xBC, 0x4E);
    writeFile(path, plain);

    // Guarding a plain header returns 1 for one change; the checks below show that only bytes 64
    // to 127 may differ and that the two marker bytes must.
    QCOMPARE(GuardFileHeader(path, GuardDirection::Guarded), 1);
    const QByteArray guarded = readFile(path);
    QCOMPARE(guarded.size(), plain.size());
    QVERIFY(guarded.mid(64, 2) != plain.mid(64, 2));
    QCOMPARE(guarded.left(64), plain.left(64));
    QCOMPARE(guarded.mid(128), plain.mid(128));

    // Guarding an already guarded file changes nothing, returns 0 and leaves every byte as it was.
    QCOMPARE(GuardFileHeader(path, GuardDirection::Guarded), 0);
    QCOMPARE(readFile(path), guarded);

    // Going back to plain restores the original bytes exactly, and doing so a second time is again
    // a no-op returning 0.
    QCOMPARE(GuardFileHeader(path, GuardDirection::Plain), 1);
    QCOMPARE(readFile(path), plain);
    QCOMPARE(GuardFileHeader(path, GuardDirection::Plain), 0);
    QCOMPARE(readFile(path), plain);
}

void TestLegacy::guardLeavesOtherFilesAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("direction");
    // This header differs from the plain one only in byte 65, so it is in neither state.
    const QByteArray neither = header(0xBC, 0x4F);
    const QByteArray zeros(256, '\0');
    // Keeps the plain marker bytes but ends after 100 bytes.
    const QByteArray shortPlain = header(0xBC, 0x4E).left(100);
    // Each kind of content is tried in both directions.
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
    // 0 reports that nothing was changed; the byte comparison after it shows the file was not
    // rewritten either.
    QCOMPARE(GuardFileHeader(path, GuardDirection(direction)), 0);
    QCOMPARE(readFile(path), content);
}

void TestLegacy::guardMissingFile()
{
    const QString path = m_folder->file(QStringLiteral("missing.myw"));
    // A missing file gives -1, distinct from the 0 of a file left alone, in both directions.
    QCOMPARE(GuardFileHeader(path, GuardDirection::Plain), -1);
    QCOMPARE(GuardFileHeader(path, GuardDirection::Guarded), -1);
    // The guard never creates the file it was asked about.
    QVERIFY(!QFile::exists(path));
}

void TestLegacy::guardFixtureIsPlain()
{
    const QString path = copyFixture(m_folder->file(QStringLiteral("QMSX.myw")));
    const QByteArray original = readFile(path);
    // The shipped fixture is already plain, so guarding it toward plain changes nothing.
    QCOMPARE(GuardFileHeader(path, GuardDirection::Plain), 0);
    QCOMPARE(readFile(path), original);

    // A guarded file cannot be read as a data file until it is plain again.
    QCOMPARE(GuardFileHeader(path, GuardDirection::Guarded), 1);
    // Guarding and then unguarding restores the original bytes, and libmdb reads the six DateTest
    // rows again.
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
    // The fixture holds exactly one table, DateTest.
    QCOMPARE(source.tableNames(), QStringList{QStringLiteral("DateTest")});

    const Rows rows = source.rows(QStringLiteral("datetest")); // names compare in any case
    QCOMPARE(rows.size(), 6);
    const QStringList columns = {QStringLiteral("DateCol"),      QStringLiteral("DateTimeCol"),
                                 QStringLiteral("IDCol"),        QStringLiteral("LongTextCol"),
                                 QStringLiteral("ShortTextCol"), QStringLiteral("TimeCol")};
    // QVariantMap keeps its keys sorted, so the expected column list is alphabetical, not the
    // table's own column order.
    QCOMPARE(rows.at(0).keys(), columns);

    const QVariantMap& first = rows.at(0);
    // The ID comes back as an int, the memo as a QString and the date-time as a QDateTime.
    QCOMPARE(first.value(QStringLiteral("IDCol")).typeId(), QMetaType::Int);
    QCOMPARE(first.value(QStringLiteral("IDCol")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("LongTextCol")).typeId(), QMetaType::QString);
    QCOMPARE(first.value(QStringLiteral("LongTextCol")).toString(), QStringLiteral("Hello"));
    QCOMPARE(first.value(QStringLiteral("ShortTextCol")).toString(), QStringLiteral("Hello"));
    QCOMPARE(first.value(QStringLiteral("DateTimeCol")).typeId(), QMetaType::QDateTime);
    QCOMPARE(first.value(QStringLiteral("DateTimeCol")).toDateTime(),
             wall(QDate(2021, 12, 2), QTime(0, 0)));

    // The six rows come back in ID order, 1 to 6.
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows.at(i).value(QStringLiteral("IDCol")).toInt(), i + 1);

    // Dates far from the present and before 1899-12-30 (stored as negative days).
    QCOMPARE(rows.at(1).value(QStringLiteral("DateTimeCol")).toDateTime(),
             wall(QDate(9999, 1, 1), QTime(0, 0)));
    QCOMPARE(rows.at(1).value(QStringLiteral("ShortTextCol")).toString(),
             QStringLiteral("Year 1999"));
    QCOMPARE(rows.at(2).value(QStringLiteral("DateTimeCol")).toDateTime(),
             wall(QDate(1898, 1, 1), QTime(0, 0)));
    QCOMPARE(rows.at(2).value(QStringLiteral("DateCol")).toDateTime(),
             wall(QDate(1899, 1, 1), QTime(0, 0)));
    QCOMPARE(rows.at(2).value(QStringLiteral("TimeCol")).toDateTime(),
             wall(QDate(1900, 1, 1), QTime(0, 0)));
    QCOMPARE(rows.at(3).value(QStringLiteral("DateTimeCol")).toDateTime(),
             wall(QDate(632, 1, 1), QTime(0, 0)));

    // Memo text keeps its line breaks; escapes in the stored text stay as typed.
    QCOMPARE(rows.at(4).value(QStringLiteral("LongTextCol")).toString(),
             QStringLiteral("Escaped new line \\r\\n in field"));
    // A line break stored in the memo comes back as real CR and LF characters.
    QCOMPARE(rows.at(5).value(QStringLiteral("LongTextCol")).toString(),
             QStringLiteral("New line\r\nin field"));
    QCOMPARE(rows.at(5).value(QStringLiteral("ShortTextCol")).toString(),
             QStringLiteral("No new line"));

    source.close();
    // After close, any further read throws rudu::Error.
    QVERIFY_THROWS_EXCEPTION(rudu::Error, source.tableNames());
}

void TestLegacy::mdbRejectsWhatItCannotRead()
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.myw"));
    // 8192 bytes of 'x' are no data file; the constructor itself throws, as it does for a path
    // that does not exist.
    writeFile(junk, QByteArray(8192, 'x'));
    QVERIFY_THROWS_EXCEPTION(rudu::Error, MdbLegacySource{junk});
    QVERIFY_THROWS_EXCEPTION(rudu::Error,
                             MdbLegacySource{dir.filePath(QStringLiteral("none.myw"))});

    MdbLegacySource source(copyFixture(dir.filePath(QStringLiteral("f.mdb"))));
    // The file opens, but asking for a table it does not hold throws instead of returning no rows.
    QVERIFY_THROWS_EXCEPTION(rudu::Error, source.rows(QStringLiteral("FileList")));
}

void TestLegacy::textAndDatesAreNeverLost()
{
    // Bytes that are no text become a visible U+FFFD, never nothing.
    const QString hello = QStringLiteral("你好");
    const QString bad(QChar::ReplacementCharacter);
    const QByteArray gbk("\xc4\xe3\xba\xc3", 4);
    QCOMPARE(DecodeGbkText(gbk), hello);
    QCOMPARE(DecodeGbkText(gbk + '\xc4'), hello + bad); // a lead byte at the very end
    // A single invalid byte in the middle yields exactly one U+FFFD, and decoding resumes with the
    // valid text after it.
    QCOMPARE(DecodeGbkText(QByteArray("a\x80", 2) + gbk), QStringLiteral("a") + bad + hello);
    QCOMPARE(DecodeGbkText(QByteArray("\xc4 ", 2)), bad + QStringLiteral(" ")); // no trail byte
    // An odd trailing byte, half a UTF-16 code unit, becomes U+FFFD.
    QCOMPARE(DecodeJetUnicodeText(utf16(hello) + 'x'), hello + bad);
    // Compressed text: "ab", then a two-byte run cut after its first byte.
    QCOMPARE(DecodeJetUnicodeText(QByteArray("\xff\xfe"
                                             "ab\0\x60",
                                             6)),
             QStringLiteral("ab") + bad);

    // The test runs under Asia/Shanghai, where 1986-05-04 02:30 is no local time.
    const QDate springForward(1986, 5, 4);
    const QTime inGap(2, 30);
    // QVERIFY2 stops the test when run in another zone, where this time would exist and the checks
    // below would prove nothing.
    QVERIFY2(!QDateTime(springForward, inGap).isValid(), "run with TZ=Asia/Shanghai");
    // LegacyDateTime turns the day count back into a valid date-time that keeps 02:30 even though
    // the local zone has no such time.
    const QDateTime read = LegacyDateTime(storedDate(springForward, inGap));
    QVERIFY(read.isValid());
    QCOMPARE(read.date(), springForward);
    QCOMPARE(read.time(), inGap);
    // A NaN day count gives an invalid date-time.
    QVERIFY(!LegacyDateTime(qQNaN()).isValid());

    // The wall-clock value reaches the database as it reads.
    InMemoryLegacySource source;
    // The value read above goes through CopyLegacyData into QMSX_xiaohua.
    source.setTable(QStringLiteral("QMSX_xiaohua"),
                    {{{QStringLiteral("ID"), 1}, {QStringLiteral("CHUANGJIANSHIJIAN"), read}}});
    CopyLegacyData(source, *m_db);
    // The stored value is cast to text and its first 19 characters compared, so the wall-clock
    // date and time are checked whatever follows the seconds.
    QCOMPARE(
        test::scalar(*m_db, QStringLiteral("select cast(CHUANGJIANSHIJIAN as varchar(30)) from "
                                           "\"QMSX_xiaohua\" where ID = 1"))
            .toString()
            .left(19),
        QStringLiteral("1986-05-04 02:30:00"));
}

void TestLegacy::readerProcessAnswersLikeTheDirectRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.myw"));
    writeFile(path, collectionFile());
    // direct reads in this process with libmdb; reader runs the separate reader program on the
    // same file, and both answers must match row for row.
    MdbLegacySource direct(path);
    LegacyReaderSource reader(path, readerOptions());
    QCOMPARE(reader.tableNames(), QStringList{QStringLiteral("FileList")});
    const Rows rows = reader.rows(QStringLiteral("FileList"));
    // The whole table arrives, kTableRowCount rows, not a prefix.
    QCOMPARE(rows.size(), kTableRowCount);
    QCOMPARE(rows, direct.rows(QStringLiteral("FileList")));
    QCOMPARE(rows.at(0).value(QStringLiteral("FILENAME")).toString(), QStringLiteral("Hello"));
    QCOMPARE(rows.at(1).value(QStringLiteral("DateTimeCol")).toDateTime(),
             wall(QDate(9999, 1, 1), QTime(0, 0)));

    // No data file at all is told apart from a damaged one.
    const QString junk = dir.filePath(QStringLiteral("junk.myw"));
    writeFile(junk, QByteArray(8192, 'x'));
    // A file that is no data file raises LegacyFileUnreadable, which libraryCrashIsContained keeps
    // apart from a crashed run.
    QVERIFY_THROWS_EXCEPTION(LegacyFileUnreadable,
                             LegacyReaderSource(junk, readerOptions()).tableNames());

    // Every answer cut short is an error, never a shorter table.
    const QByteArray answer =
        frames::frame(frames::TableStart, QStringLiteral("FileList"),
                      QStringList{QStringLiteral("ID")}, quint32(2)) +
        frames::frame(frames::Row, QVariantList{1}) + frames::frame(frames::Row, QVariantList{2}) +
        frames::frame(frames::TableEnd, quint32(2)) + frames::encodeFrame(frames::End, {});
    // Parsed whole, the answer yields both rows.
    QCOMPARE(frames::parseAnswer(answer).rows.size(), 2);
    // Every prefix, from empty up to one byte short, must throw; a parser that stopped at a frame
    // boundary and returned what it had so far would fail here.
    for (qsizetype cut = 0; cut < answer.size(); ++cut)
        QVERIFY_THROWS_EXCEPTION(rudu::Error, frames::parseAnswer(answer.left(cut)));

    // A damaged count or a value of a kind the reader never sends is refused
    // before anything is reserved for it (the stream would reserve room for
    // four thousand million names or values first).
    const auto withCount = [](frames::Kind kind, quint32 count, const QByteArray& rest) {
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        out << count;
        return frames::encodeFrame(kind, payload + rest) + frames::encodeFrame(frames::End, {});
    };
    // 0xffffffff names with only four bytes behind the count must be refused.
    QVERIFY_THROWS_EXCEPTION(rudu::Error, frames::parseAnswer(withCount(frames::TableNames, 0xffffffffu, "abcd")));
    const QByteArray start = frames::frame(frames::TableStart, QStringLiteral("T"), QStringList{QStringLiteral("A")},
                                           quint32(1));
    // A row claiming 0x7fffffff values with only twelve zero bytes behind it.
    QVERIFY_THROWS_EXCEPTION(rudu::Error,
                             frames::parseAnswer(start + withCount(frames::Row, 0x7fffffffu, QByteArray(12, '\0'))));
    // A nested list is a value the reader never sends, so the answer is refused although its
    // frames are otherwise complete.
    QVERIFY_THROWS_EXCEPTION(
        rudu::Error, frames::parseAnswer(start + frames::frame(frames::Row, QVariantList{QVariant(QVariantList{1})}) +
                                         frames::frame(frames::TableEnd, quint32(1)) +
                                         frames::encodeFrame(frames::End, {})));
    // The kinds of value the reader sends still pass.
    const QVariantList values{QVariant(), true, 7, qint64(1) << 40, 2.5, QStringLiteral("文"), QByteArray("\x01\x02"),
                              QDateTime(QDate(2012, 3, 4), QTime(5, 6, 7), Qt::UTC)};
    QStringList columns;
    for (int i = 0; i < values.size(); ++i)
        columns << QStringLiteral("C%1").arg(i);
    // Each kind of value must come back equal, from NULL through a 64-bit integer to a UTC
    // date-time, in one row of eight columns.
    const frames::Answer all = frames::parseAnswer(
        frames::frame(frames::TableStart, QStringLiteral("T"), columns, quint32(1)) +
        frames::frame(frames::Row, values) + frames::frame(frames::TableEnd, quint32(1)) +
        frames::encodeFrame(frames::End, {}));
    QCOMPARE(all.rows.value(0), values);
}

// Twelve damaged bytes of the shared fixture (found by fuzzing) make libmdb
// crash while it reads the catalogue; the reader process takes the crash, the
// migration's source fails with an error and the migration changes nothing.
void TestLegacy::libraryCrashIsContained()
{
    // The damage list is written over a copy of the shared fixture's bytes, one byte at each
    // offset.
    QByteArray bytes = readFile(rudu::test::legacyfixture::path());
    const QList<QPair<int, int>> damage{{1861, 0x04},  {3515, 0x5d},  {5484, 0x04},  {7214, 0xff},
                                         {7215, 0xff},  {7727, 0x5c},  {8247, 0x7d},  {13170, 0xff},
                                         {13171, 0xff}, {13172, 0xff}, {13173, 0x7f}, {242044, 0x02}};
    for (const auto& [at, value] : damage)
        bytes[at] = char(value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crash.myw"));
    writeFile(path, bytes);

    // The fault ends the reader run without an answer: by a signal, or, in a
    // build with the address sanitizer (which catches the fault and reports
    // it), with a non-zero exit code.
    QProcess direct;
    // Run directly, with its output discarded, the reader shows the fault happens in the reader
    // program itself.
    direct.setStandardOutputFile(QProcess::nullDevice());
    direct.setStandardErrorFile(QProcess::nullDevice());
    direct.start(readerOptions().program, {path});
    // The direct run gets 30 seconds, well above the reader time limit.
    QVERIFY(direct.waitForFinished(30000));
    // frames::Complete is the reader's exit code for a complete answer; a crash or any other code
    // passes.
    QVERIFY2(
        direct.exitStatus() == QProcess::CrashExit || direct.exitCode() != frames::Complete,
        qPrintable(
            QStringLiteral("the reader ended normally with exit code %1").arg(direct.exitCode())));

    // The timer shows the crash is reported at once, not after the time limit has run out.
    QElapsedTimer timer;
    timer.start();
    // Catch order matters: LegacyFileUnreadable is caught first, so a crash misreported as a file
    // of another format fails instead of passing as a plain rudu::Error.
    try {
        LegacyReaderSource(path, readerOptions()).tableNames();
        QFAIL("a crashed reader gave table names");
    } catch (const LegacyFileUnreadable&) {
        QFAIL("a crash was taken for a file of another format");
    } catch (const rudu::Error& e) {
        QVERIFY(!e.message().isEmpty());
    }
    QVERIFY(timer.elapsed() < readerOptions().timeLimitMs);

    // The whole migration of such a file reports the failure of the copy and
    // leaves the old file, the database and the backup folder as they were.
    const QString folder = m_folder->path();
    // The damaged bytes are written where the migration looks for the old file.
    writeFile(LegacyFilePath(folder), bytes);
    const QStringList before = snapshot(*m_db);
    try {
        MigrateLegacyFile(folder, *m_db, {}, readerOptions());
        QFAIL("a file the reader crashed on was migrated");
    } catch (const LegacyMigrationError& e) {
        // The failure belongs to the copy stage, not to opening the file.
        QCOMPARE(e.stage(), LegacyStage::Copy);
        QVERIFY(!e.message().isEmpty());
    }
    // No open transaction, the old file unchanged, the same rows and no backup together show the
    // failed migration left everything as it was.
    QVERIFY(!m_db->inTransaction());
    QCOMPARE(readFile(LegacyFilePath(folder)), bytes);
    QCOMPARE(snapshot(*m_db), before);
    QVERIFY(backups(folder).isEmpty());
}

void TestLegacy::readerThatOverrunsIsStopped()
{
    // Stand-ins for a reader stuck in a loop flooding its error output, one
    // that crashes and one that ends early without a complete answer.
    QTemporaryDir dir;
    // The looping script writes its own process ID here so the test can later check that the
    // process is gone.
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // Three scripts: one loops forever writing to standard error, one sends itself SIGSEGV, and
    // one prints a single N and exits.
    const QStringList scripts = {
        QStringLiteral(
            "echo $$ > '%1'; while :; do echo 'warning: page beyond the end of the file' >&2; done")
            .arg(pidFile),
        QStringLiteral("kill -SEGV $$"),
        QStringLiteral("printf 'N'"),
    };
    for (const QString& body : scripts) {
        const QString program = dir.filePath(QStringLiteral("reader.sh"));
        // The old script is removed first so each round starts from a new file.
        QFile::remove(program);
        writeFile(program, "#!/bin/sh\n" + body.toUtf8() + '\n');
        // Owner execute lets QProcess start the script through its shebang line.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        LegacyReaderOptions options;
        options.program = program;
        // A one-second limit keeps the looping case short.
        options.timeLimitMs = 1000;
        int waits = 0;
        // waits counts letMessagesRun calls made while the reader runs; the looping script must
        // cause at least one.
        options.letMessagesRun = [&waits] { ++waits; };
        QElapsedTimer timer;
        timer.start();
        // The scripts never read their argument, so this path need not exist.
        LegacyReaderSource reader(dir.filePath(QStringLiteral("old.myw")), options);
        QVERIFY_THROWS_EXCEPTION(rudu::Error, reader.tableNames());
        // Ten seconds is far past the one-second limit, so finishing within it shows each run was
        // ended promptly.
        QVERIFY2(timer.elapsed() < 10000, qPrintable(body));
        if (body.contains(QStringLiteral("while"))) {
            QVERIFY(waits > 0);
            const QByteArray pid = readFile(pidFile).trimmed();
            QVERIFY(!pid.isEmpty());
            // On Linux /proc/<pid> exists while the process or its zombie is present, so its
            // absence shows the looping reader was stopped and reaped.
            QVERIFY2(!QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)),
                     "the reader that ran over its time was not stopped");
        }
    }
    LegacyReaderOptions missing;
    missing.program = dir.filePath(QStringLiteral("no-such-reader"));
    // A reader program that does not exist is reported as a rudu::Error too.
    QVERIFY_THROWS_EXCEPTION(rudu::Error, LegacyReaderSource(fixturePath(), missing).tableNames());
}

namespace {
// What each damaged file in damagedFilesNeverMigrate must do: migrate, fail, or either.
enum Expect
{
    MustMigrate,
    MustFail,
    FailOrComplete, // a cut that leaves every page the copy needs
};
}

void TestLegacy::damagedFilesNeverMigrate_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("expect");
    // The intact collection file, the base from which every damaged case is made.
    const QByteArray good = collectionFile();
    QTest::newRow("intact") << good << int(MustMigrate);

    // Cut inside a page and at every page boundary (among them the catalogue's
    // and the table's pages).
    for (const qsizetype at : {qsizetype(100), qsizetype(kPage / 2),
                               qsizetype(kCataloguePage * kPage + 2048), good.size() - 1})
        QTest::addRow("cut at byte %lld", qlonglong(at)) << good.left(at) << int(MustFail);
    // Cuts fall after each whole page; pages up to and including kTableDataPage hold what the copy
    // reads, so those cuts must fail, while later cuts may fail or migrate.
    for (qsizetype page = 1; page < good.size() / kPage; ++page) {
        const bool needed = page <= kTableDataPage;
        QTest::addRow("cut after page %lld", qlonglong(page))
            << good.left(page * kPage) << int(needed ? MustFail : FailOrComplete);
    }

    // Row counts that disagree with the rows.
    const qsizetype declared = kTablePage * kPage + kDeclaredRowsAt;
    const qsizetype onPage = kTableDataPage * kPage + kPageRowsAt;
    // Each count is patched to disagree with the real rows; all four cases must fail.
    QTest::newRow("table declares one row more")
        << withLittleEndian(good, declared, kTableRowCount + 1, 4) << int(MustFail);
    QTest::newRow("table declares one row less")
        << withLittleEndian(good, declared, kTableRowCount - 1, 4) << int(MustFail);
    QTest::newRow("page declares 200 rows")
        << withLittleEndian(good, onPage, 200, 2) << int(MustFail);
    QTest::newRow("page declares one row less")
        << withLittleEndian(good, onPage, kTableRowCount - 1, 2) << int(MustFail);

    // A text longer than its column declares: the last column (BEIZHU, 510
    // bytes) is declared 4 bytes long. Its length ends the column entries,
    // right before the first name ("ID").
    const qsizetype lastLength = good.indexOf(
        QByteArray::fromHex("fe010400") + utf16(QStringLiteral("ID")), kTablePage * kPage);
    // The match must lie on the table's definition page, or the patch below would hit the wrong
    // bytes.
    QVERIFY(lastLength > kTablePage * kPage && lastLength < (kTablePage + 1) * kPage);
    QTest::newRow("text longer than its column")
        << withLittleEndian(good, lastLength, 4, 2) << int(MustFail);

    // A memo whose declared length or pages run past what is there.
    const qsizetype memo = firstMemoReference(good);
    // A page number 100 past the file's last page, shifted left by 8 bits before it is written
    // into the reference's second four bytes.
    const quint32 pastTheEnd = quint32(good.size() / kPage + 100) << 8;
    // Each case rewrites the reference's first four bytes and, for the two page cases, the next
    // four; every case must fail.
    QTest::newRow("memo declares more than its row")
        << withLittleEndian(good, memo, 0x80000000u | 10240u, 4) << int(MustFail);
    QTest::newRow("memo on a page past the end")
        << withLittleEndian(withLittleEndian(good, memo, 0x40000000u | 10240u, 4), memo + 4,
                            pastTheEnd, 4)
        << int(MustFail);
    QTest::newRow("memo chain past the end")
        << withLittleEndian(withLittleEndian(good, memo, 10240u, 4), memo + 4, pastTheEnd, 4)
        << int(MustFail);
    QTest::newRow("memo longer than the file")
        << withLittleEndian(good, memo, 0x3fffffffu, 4) << int(MustFail);
}

void TestLegacy::damagedFilesNeverMigrate()
{
    QFETCH(QByteArray, file);
    QFETCH(int, expect);
    const QString folder = m_folder->path();
    const QString path = LegacyFilePath(folder);
    // The damaged bytes take the old file's place in the program folder.
    writeFile(path, file);
    const QStringList before = snapshot(*m_db);

    QElapsedTimer timer;
    timer.start();
    QString failure;
    // MigrateLegacyFile either returns Migrated or throws; the message of any LegacyMigrationError
    // is kept so the two outcomes can be told apart below.
    try {
        QCOMPARE(MigrateLegacyFile(folder, *m_db, {}, readerOptions()),
                 LegacyMigrationResult::Migrated);
    } catch (const LegacyMigrationError& e) {
        failure = e.message();
    }
    // Two reader runs at most (the names, then FileList), each under its limit.
    QVERIFY2(timer.elapsed() < 2 * readerOptions().timeLimitMs + 10000, qPrintable(failure));
    // Neither outcome may leave a transaction open.
    QVERIFY(!m_db->inTransaction());

    // On success the old file is gone, exactly one backup holds the input bytes, and FileList
    // matches the intact file, so a cut that still migrates must copy every row.
    if (failure.isEmpty()) {
        QVERIFY(expect != MustFail);
        QVERIFY(!QFile::exists(path));
        const QStringList kept = backups(folder);
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept.first().startsWith(QStringLiteral("QMSX.myw-已导入-")));
        QCOMPARE(readFile(QDir(folder).filePath(QStringLiteral("DataBackup/") + kept.first())),
                 file);
        QCOMPARE(fileListRows(*m_db), intactFileListRows());
    } else {
        // On failure the case must not be one that had to migrate, and the old file, the database
        // and the backup folder are all as they were.
        QVERIFY2(expect != MustMigrate, qPrintable(failure));
        QCOMPARE(readFile(path), file);
        QCOMPARE(snapshot(*m_db), before);
        QVERIFY(backups(folder).isEmpty());
    }
}

void TestLegacy::copiesColumnsByName()
{
    // Two binary values with bytes outside ASCII, one holding a zero byte, check that blobs are
    // copied byte for byte.
    const QByteArray packed("\x78\x9c\x00\x01zip", 7);
    const QByteArray office("\xd0\xcf\x11\xe0office", 10);
    const QDateTime created(QDate(2008, 5, 1), QTime(12, 30, 15));
    InMemoryLegacySource source;
    // Source column names in any case match the database columns; Obsolete has no database column
    // and the copy still succeeds.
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
    // Five values back show the row with ID 10 was found.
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
    // The old yes/no value true is stored as 1.
    QCOMPARE(doc.at(4).toInt(), 1);
    QCOMPARE(doc.at(5).toByteArray(), office);
    // One row only: the copy added nothing beyond the source row.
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
    // A row without ID, or with a NULL ID, takes its 1-based position in the source: "a" comes
    // first and gets 1, "c" third and gets 3, while "b" keeps its own 7.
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
    // Ordered by ID the result is 1=a, 3=c, 7=b.
    QCOMPARE(rows,
             (QStringList{QStringLiteral("1=a"), QStringLiteral("3=c"), QStringLiteral("7=b")}));
}

void TestLegacy::missingIdElsewhereIsAnError()
{
    // Only the three tables named above number rows without ID; elsewhere the
    // row arrives without a key, the database refuses it and nothing is kept.
    const QStringList before = snapshot(*m_db);
    InMemoryLegacySource source;
    // The QMSX_denglu row alone would copy; the keyless QMSX_xiaohua row makes the whole copy
    // throw, and the snapshot shows the QMSX_denglu row was not kept either.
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
    // The old settings row has no ID; it replaces the shipped row with ID 1, and its NULL
    // formcolorstar overwrites the shipped value with NULL.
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

    // Still one settings row: the old one replaced the shipped one instead of being added.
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
    // WJNAMEF is absent from the old row, so the shipped value stays.
    QCOMPARE(settings.at(4).toString(),
             QStringLiteral("记录生活 珍藏点滴")); // not in the old row: kept

    // Two groups: the old BIHAO 1 replaced the shipped default and BIHAO 2 was added.
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_leibie")), 2);
    QCOMPARE(rowValues(*m_db, QStringLiteral("select NAME from \"QMSX_leibie\" where BIHAO = ?"), 1)
                 .value(0)
                 .toString(),
             QStringLiteral("旧默认组"));
}

void TestLegacy::absentTablesSkippedWithProgress()
{
    InMemoryLegacySource source;
    // Other is none of the seven tables and is never read.
    source.setTable(QStringLiteral("Other"), {{{QStringLiteral("ID"), 1}}});
    source.setTable(
        QStringLiteral("qmsx_leibie"), // table names compare in any case
        {{{QStringLiteral("BIHAO"), 2}, {QStringLiteral("NAME"), QStringLiteral("b")}},
         {{QStringLiteral("BIHAO"), 3}, {QStringLiteral("NAME"), QStringLiteral("c")}}});
    source.setTable(QStringLiteral("QMSX_denglu"),
                    {{{QStringLiteral("NAME"), QStringLiteral("x")}}});
    const QStringList before = snapshot(*m_db);

    ProgressLog log;
    // Progress callbacks are passed in; the default-constructed progress used elsewhere has none.
    CopyLegacyData(source, *m_db, log.progress());

    // tableMax 7 comes once, then a reset to row 0 and table 0; each present table adds a busy and
    // idle pair, its row maximum, one row value per row from 0, and the table count reached, so
    // table jumps 0, 3, 5 past the absent tables.
    QCOMPARE(
        log.calls,
        (QStringList{QStringLiteral("tableMax 7"), QStringLiteral("row 0"),
                     QStringLiteral("table 0"), QStringLiteral("busy"), QStringLiteral("idle"),
                     QStringLiteral("rowMax 1"), QStringLiteral("row 0"), QStringLiteral("table 3"),
                     QStringLiteral("busy"), QStringLiteral("idle"), QStringLiteral("rowMax 2"),
                     QStringLiteral("row 0"), QStringLiteral("row 1"), QStringLiteral("table 5")}));
    // letMessagesRun runs at least three times over this copy.
    QVERIFY(log.messageRuns >= 3);

    const QStringList after = snapshot(*m_db);
    // Three new rows in all: two groups and one login.
    QCOMPARE(after.size(), before.size() + 3);
    // Three groups: the shipped default BIHAO 1 plus the old 2 and 3.
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_leibie")), 3);
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_denglu")), 1);
}

void TestLegacy::failurePartWayChangesNothingAndRetryCopiesOnce()
{
    // Builds six of the seven tables with fixed rows; only QMSX_leibie's rows vary, so the failure
    // falls in one known table.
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
    // The duplicate BIHAO makes the copy throw after earlier tables were written, yet the snapshot
    // shows none of their rows remain.
    QVERIFY_THROWS_EXCEPTION(rudu::Error, CopyLegacyData(*broken, *m_db));
    QCOMPARE(snapshot(*m_db), before);
    QVERIFY(!m_db->inTransaction());

    // The retry after the failure copies every table once: the counts show no rows left over from
    // the failed attempt.
    auto fixed = sourceWithGroups({group2, group3});
    CopyLegacyData(*fixed, *m_db);
    QCOMPARE(rowCount(*m_db, QStringLiteral("FileList")), 2);
    QCOMPARE(rowCount(*m_db, QStringLiteral("MyVistion")), 1);
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_denglu")), 2);
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_gongyong")), 1);
    // Three groups: the shipped default plus g2 and g3.
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_leibie")), 3);
    QCOMPARE(rowCount(*m_db, QStringLiteral("QMSX_xiaohua")), 1);
}

void TestLegacy::migrateLegacyFile()
{
    const QString folder = m_folder->path();
    // With no old file in the folder nothing happens and NoLegacyFile is returned.
    QCOMPARE(MigrateLegacyFile(folder, *m_db, {}, readerOptions()),
             LegacyMigrationResult::NoLegacyFile);

    // A guarded old file holding none of the seven tables: a copy of it is
    // made plain and read, nothing is copied, and the file itself, as it was,
    // is kept in DataBackup.
    const QString path = copyFixture(LegacyFilePath(folder));
    // The fixture is guarded before the migration, so the migration must handle a guarded file.
    QCOMPARE(GuardFileHeader(path, GuardDirection::Guarded), 1);
    const QByteArray guarded = readFile(path);
    const QStringList before = snapshot(*m_db);
    ProgressLog log;
    QCOMPARE(MigrateLegacyFile(folder, *m_db, log.progress(), readerOptions()),
             LegacyMigrationResult::Migrated);
    QVERIFY(!QFile::exists(path));
    // The fixture holds none of the seven tables, so the database is unchanged and the progress
    // log stops after the initial reset.
    QCOMPARE(snapshot(*m_db), before);
    QCOMPARE(log.calls, (QStringList{QStringLiteral("tableMax 7"), QStringLiteral("row 0"),
                                     QStringLiteral("table 0")}));
    const QStringList kept = backups(folder);
    QCOMPARE(kept.size(), 1);
    // The backup holds the guarded bytes, not the plain copy that was read.
    QCOMPARE(readFile(QDir(folder).filePath(QStringLiteral("DataBackup/") + kept.first())),
             guarded);

    // A second old file never takes the first one's place.
    copyFixture(path);
    const QDateTime now = QDateTime::currentDateTime();
    // Backup paths for times one second apart differ.
    QVERIFY(LegacyBackupPath(folder, now) != LegacyBackupPath(folder, now.addSecs(1)));
    QCOMPARE(MigrateLegacyFile(folder, *m_db, {}, readerOptions()),
             LegacyMigrationResult::Migrated);
    // Both migrated files are kept side by side in DataBackup.
    QCOMPARE(backups(folder).size(), 2);
}

void TestLegacy::migrateLegacyFileFailures()
{
    const QString folder = m_folder->path();
    const QString path = LegacyFilePath(folder);
    // 4096 bytes of 'x' are no data file.
    writeFile(path, QByteArray(4096, 'x'));
    const QStringList before = snapshot(*m_db);
    try {
        MigrateLegacyFile(folder, *m_db, {}, readerOptions());
        QFAIL("a file that is no data file was migrated");
    } catch (const LegacyMigrationError& e) {
        // The failure belongs to the open stage, before any copy starts.
        QCOMPARE(e.stage(), LegacyStage::Open);
    }
    // The file, the database and the backup folder are all left as they were.
    QCOMPARE(readFile(path), QByteArray(4096, 'x'));
    QCOMPARE(snapshot(*m_db), before);
    QVERIFY(backups(folder).isEmpty());
}

void TestLegacy::narrowColumnsAreWidenedAndTooWideTextsNamed()
{
    // Tables as a database made before the columns were widened has them.
    m_db->run(QStringLiteral("drop table \"QMSX_leibie\""));
    m_db->run(QStringLiteral("drop table \"MyVistion\""));
    m_db->run(QStringLiteral("create table \"QMSX_leibie\" (BIHAO integer not null primary key, "
                             "NAME varchar(100), PAIXU integer)"));
    m_db->run(QStringLiteral("create table \"MyVistion\" (CODE integer not null primary key, "
                             "WENJIANNAME varchar(50), VISTION varchar(50))"));
    m_db->forgetTableInfo();
    // The upgrade widens NAME and VISTION to kLegacyTextLength.
    storage::RunDatabaseUpgrade(*m_db);
    const auto length = [this](const QString& table, const QString& column) {
        const storage::TableInfo& info = m_db->tableInfo(table);
        return info.columns.at(info.columnIndex(column)).length;
    };
    QCOMPARE(length(QStringLiteral("QMSX_leibie"), QStringLiteral("NAME")),
             storage::kLegacyTextLength);
    QCOMPARE(length(QStringLiteral("MyVistion"), QStringLiteral("VISTION")),
             storage::kLegacyTextLength);
    // The recreated table was empty, so this row comes from the upgrade.
    QCOMPARE(test::scalar(*m_db, QStringLiteral("select VISTION from \"MyVistion\"")).toString(),
             QStringLiteral("6"));

    // The longest text of an old text column fits.
    const QString longest(storage::kLegacyTextLength, QChar(u'文'));
    InMemoryLegacySource fits;
    fits.setTable(QStringLiteral("QMSX_leibie"),
                  {{{QStringLiteral("BIHAO"), 2}, {QStringLiteral("NAME"), longest}}});
    // WENJIANLEIXING in QMSX_xiaohua must also take a text of full length.
    fits.setTable(QStringLiteral("QMSX_xiaohua"),
                  {{{QStringLiteral("ID"), 1}, {QStringLiteral("WENJIANLEIXING"), longest}}});
    CopyLegacyData(fits, *m_db);
    QCOMPARE(test::scalar(*m_db, QStringLiteral("select NAME from \"QMSX_leibie\" where BIHAO = 2"))
                 .toString(),
             longest);

    // A longer one (an old memo) is named with its table, row and column, and
    // nothing is copied.
    const QStringList before = snapshot(*m_db);
    InMemoryLegacySource tooWide;
    tooWide.setTable(
        QStringLiteral("QMSX_leibie"),
        {{{QStringLiteral("BIHAO"), 3}, {QStringLiteral("NAME"), QStringLiteral("x")}},
         {{QStringLiteral("BIHAO"), 4}, {QStringLiteral("name"), longest + QLatin1Char('x')}}});
    try {
        // The first row, BIHAO 3, is valid, but the throw for the second keeps it out as well.
        CopyLegacyData(tooWide, *m_db);
        QFAIL("a text longer than its column was copied");
    } catch (const LegacyValueTooWide& e) {
        QCOMPARE(e.table, QStringLiteral("QMSX_leibie"));
        // row is the 1-based position in the source table, and column is the database's name NAME
        // although the source wrote "name".
        QCOMPARE(e.row, 2);
        QCOMPARE(e.column, QStringLiteral("NAME"));
        // The length is the text's character count, one over the maximum.
        QCOMPARE(e.length, storage::kLegacyTextLength + 1);
        QCOMPARE(e.maximum, storage::kLegacyTextLength);
        QVERIFY(e.message().contains(QStringLiteral("QMSX_leibie 第 2 行的字段 NAME")));
    }
    // Nothing was copied: the snapshot taken before the attempt still matches.
    QCOMPARE(snapshot(*m_db), before);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; no GUI is needed.
QTEST_GUILESS_MAIN(TestLegacy)
#include "tst_legacy.moc"
