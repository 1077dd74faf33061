/*
 * Tests for DataSet against a fresh database: init builds a temporary program folder and a
 * connection, and stores four documents (IDs 1 to 3 in group 1, ID 4 in group 2). cleanup releases
 * both before the next test. Each test drives a DataSet through open, navigation, locate and the
 * insert, edit, post, cancel and delete cycle. It checks both the rows in memory and the stored
 * table, read back through scalar queries. EventLog hooks the twelve event callbacks to record
 * their order and to abort from a chosen one. Further tests cover lazily read columns, catalogue
 * failures, TransactionScope, static rows and DataSetModel.
 */
#include "storage/Command.h"
#include "storage/DataSet.h"
#include "storage/DataSetModel.h"
#include "TestSupport.h"
#include "storage/DataModule.h"

#include <QSqlQuery>
#include <QtTest>

using rudu::test::scalar;
using namespace rudu::storage;

namespace {
// The parameter is written :@FL here while the tests set it as "@fl" and "@FL", so parameter names
// are matched without regard to case.
const QString kList = QStringLiteral(
    "select * from \"QMSX_xiaohua\" where FEILEI=:@FL order by PAIXU");

// Records the order in which a data set raises its events.
struct EventLog
{
    // Event names are appended in the order the hooks fire; take() hands them over and empties the
    // list.
    QStringList events;
    // Name of the event whose hook calls DataSet::Abort; until it is set to an event name, no hook
    // aborts.
    QString abortIn;

    void attach(DataSet& ds)
    {
        // Builds one callback per event name; each captures its name by value and the log by
        // pointer, so the log must stay alive while the data set can raise events.
        auto hook = [this](const QString& name) {
            return [this, name](DataSet&) {
                events << name;
                // The name is recorded before aborting, so the aborting event still shows in the
                // log.
                if (name == abortIn)
                    DataSet::Abort();
            };
        };
        // Assigning all twelve hooks replaces any callbacks the data set had before.
        ds.beforeInsert = hook("beforeInsert");
        ds.afterInsert = hook("afterInsert");
        ds.beforeEdit = hook("beforeEdit");
        ds.afterEdit = hook("afterEdit");
        ds.beforePost = hook("beforePost");
        ds.afterPost = hook("afterPost");
        ds.beforeCancel = hook("beforeCancel");
        ds.afterCancel = hook("afterCancel");
        ds.beforeDelete = hook("beforeDelete");
        ds.afterDelete = hook("afterDelete");
        ds.beforeScroll = hook("beforeScroll");
        ds.afterScroll = hook("afterScroll");
    }
    QStringList take()
    {
        // Swapping leaves events empty, so the next comparison sees only events raised after this
        // call.
        QStringList e;
        e.swap(events);
        return e;
    }
};
} // namespace

// QtTest runs init before and cleanup after every test function and every data row, so no test
// sees another's writes.
class TestDataSet : public QObject
{
    Q_OBJECT

    std::unique_ptr<rudu::test::TempProgramFolder> m_folder;
    // Declared after m_folder so that, even without cleanup, the connection is destroyed before
    // the folder holding its database.
    std::unique_ptr<Connection> m_conn;

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<rudu::test::TempProgramFolder>();
        m_conn = std::make_unique<Connection>();
        m_conn->setDatabaseName(m_folder->databasePath());
        m_conn->connect();
        // IDs 1 to 3 fall in the default group used by kList with @FL set to 1, giving the three
        // rows most tests expect.
        for (int i = 1; i <= 3; ++i)
            rudu::test::addDocument(*m_conn, {.id = i, .title = QStringLiteral("文档%1").arg(i)});
        rudu::test::addDocument(*m_conn, {.id = 4, .group = 2, .title = QStringLiteral("other group")});
    }
    void cleanup()
    {
        // The connection goes first because the folder owns the database file it has open.
        m_conn.reset();
        m_folder.reset();
    }

    void navigation()
    {
        DataSet ds(m_conn.get());
        ds.setCommandText(kList);
        ds.setParam("@fl", 1);
        ds.open();
        QCOMPARE(ds.recordCount(), 3);
        // Record numbers start at 1; an open, non-empty set sits on its first row with bof set.
        QCOMPARE(ds.recNo(), 1);
        QVERIFY(ds.bof());
        QVERIFY(!ds.eof());
        // Field names are looked up without regard to case: timu, TiMu and TIMU reach the same
        // column.
        QCOMPARE(ds.field("timu").asString(), QStringLiteral("文档1"));
        QCOMPARE(ds.field("TiMu").asString(), ds.value("TIMU").toString());

        QStringList seen;
        for (ds.first(); !ds.eof(); ds.next())
            seen << ds.field("TIMU").asString();
        QCOMPARE(seen, (QStringList{"文档1", "文档2", "文档3"}));
        QCOMPARE(ds.recNo(), 3); // eof stays on the last row

        ds.prior();
        QCOMPARE(ds.recNo(), 2);
        // last() sets eof on its own, while first() on a non-empty set leaves eof false.
        ds.last();
        QVERIFY(ds.eof());
        QVERIFY(ds.setRecNo(1));
        QVERIFY(ds.locate("timu", QStringLiteral("文档3")));
        QCOMPARE(ds.recNo(), 3);
        // A failed locate returns false and leaves the current row where it was (still 3).
        QVERIFY(!ds.locate("timu", QStringLiteral("missing")));
        QCOMPARE(ds.recNo(), 3);
        // An unknown field name throws DbError rather than giving a null field.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.field("NOSUCHFIELD"));

        // requery reruns the command with the new value; group 7 has no rows.
        ds.setParam("@FL", 7);
        ds.requery();
        QVERIFY(ds.isEmpty());
        QVERIFY(ds.bof() && ds.eof());
        // On an empty set recNo is 0, bof and eof are both true, and field() returns a null value
        // instead of throwing.
        QCOMPARE(ds.recNo(), 0);
        QVERIFY(ds.field("TIMU").isNull());
    }

    void locateWithoutRegardToCase()
    {
        rudu::test::addDocument(*m_conn, {.id = 10, .title = QStringLiteral("Readme")});
        DataSet ds(m_conn.get());
        ds.setCommandText(kList);
        ds.setParam("@FL", 1);
        ds.open();
        // locate compares case-sensitively by default, so "README" does not find "Readme".
        QVERIFY(!ds.locate("TIMU", QStringLiteral("README")));
        QVERIFY(ds.locate("TIMU", QStringLiteral("README"), Qt::CaseInsensitive));
        QCOMPARE(ds.field("ID").asInteger(), 10);
        // The string "2" finds the integer key 2, so locate does not require the value to have the
        // column's type.
        QVERIFY(ds.locate("ID", QStringLiteral("2")));
        QCOMPARE(ds.field("TIMU").asString(), QStringLiteral("文档2"));
    }

    void valuesAreBoundNeverSpliced()
    {
        // Spliced into the statement text, these quotes would change the where clause; bound as a
        // value, it matches only the row whose title is this exact string.
        const QString hostile = QStringLiteral("x' or '1'='1");
        rudu::test::addDocument(*m_conn, {.id = 20, .title = hostile});
        DataSet ds(m_conn.get());
        ds.setCommandText(QStringLiteral("select ID, TIMU from \"QMSX_xiaohua\" where TIMU=:@T"));
        ds.setParam("@T", hostile);
        ds.open();
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.field("ID").asInteger(), 20);
    }

    void lifecycleEventsAndWrites()
    {
        DataSet ds(m_conn.get());
        ds.setCommandText(kList);
        ds.setParam("@FL", 1);
        ds.open();
        EventLog log;
        log.attach(ds);

        // insert → post
        QVERIFY(ds.append());
        // append raises beforeInsert, then beforeScroll, afterInsert and afterScroll, in that
        // order.
        QCOMPARE(log.take(), (QStringList{"beforeInsert", "beforeScroll", "afterInsert", "afterScroll"}));
        QCOMPARE(ds.state(), DataSetState::Insert);
        // The appended row is counted at once (3 + 1), before it is posted.
        QCOMPARE(ds.recordCount(), 4);
        ds.setValue("ID", 50);
        ds.setValue("timu", QStringLiteral("新的"));
        ds.setValue("FEILEI", 1);
        ds.setValue("PAIXU", 50);
        ds.setValue("HTML", QStringLiteral("<p>正文</p>"));
        QVERIFY(ds.post());
        QCOMPARE(log.take(), (QStringList{"beforePost", "afterPost"}));
        QCOMPARE(ds.state(), DataSetState::Browse);
        // post writes to the table straight away; no commit is needed for the scalar read to see
        // it.
        QCOMPARE(scalar(*m_conn, "select TIMU from \"QMSX_xiaohua\" where ID=50").toString(), QStringLiteral("新的"));

        // edit writes only the changed columns: a body changed elsewhere since the read survives
        QVERIFY(ds.locate("ID", 2));
        log.take();
        // Changes ZUOZHE behind the data set, whose row still holds the old value.
        Command::execute(*m_conn, "update \"QMSX_xiaohua\" set ZUOZHE='elsewhere' where ID=2");
        QVERIFY(ds.edit());
        QCOMPARE(log.take(), (QStringList{"beforeEdit", "afterEdit"}));
        ds.setValue("TIMU", QStringLiteral("改过"));
        QVERIFY(ds.post());
        QCOMPARE(scalar(*m_conn, "select TIMU from \"QMSX_xiaohua\" where ID=2").toString(), QStringLiteral("改过"));
        // ZUOZHE keeps the outside value because the update sent by post names only TIMU.
        QCOMPARE(scalar(*m_conn, "select ZUOZHE from \"QMSX_xiaohua\" where ID=2").toString(),
                 QStringLiteral("elsewhere"));

        // cancel restores the row
        log.take();
        QVERIFY(ds.edit());
        ds.setValue("TIMU", QStringLiteral("丢弃"));
        QVERIFY(ds.cancel());
        QCOMPARE(log.take(), (QStringList{"beforeEdit", "afterEdit", "beforeCancel", "afterCancel"}));
        // cancel puts back the value from the last post, not the one read at open.
        QCOMPARE(ds.field("TIMU").asString(), QStringLiteral("改过"));

        // a cancelled insert leaves no row and returns to the row that was current
        QVERIFY(ds.insert());
        QCOMPARE(ds.recordCount(), 5);
        QVERIFY(ds.cancel());
        QCOMPARE(ds.recordCount(), 4);
        QCOMPARE(ds.field("ID").asInteger(), 2);

        // delete
        log.take();
        QVERIFY(ds.deleteRecord());
        // Deleting raises beforeDelete, then beforeScroll, afterDelete and afterScroll, as the
        // current row moves.
        QCOMPARE(log.take(), (QStringList{"beforeDelete", "beforeScroll", "afterDelete", "afterScroll"}));
        QCOMPARE(ds.recordCount(), 3);
        QVERIFY(scalar(*m_conn, "select count(*) from \"QMSX_xiaohua\" where ID=2").toInt() == 0);
    }

    void abortCancelsSilently_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("operation");
        // One row per before-event, paired with the operation that raises it.
        QTest::newRow("before insert") << "beforeInsert" << "insert";
        QTest::newRow("before edit") << "beforeEdit" << "edit";
        QTest::newRow("before post") << "beforePost" << "post";
        QTest::newRow("before cancel") << "beforeCancel" << "cancel";
        QTest::newRow("before delete") << "beforeDelete" << "delete";
        QTest::newRow("before scroll") << "beforeScroll" << "next";
    }
    void abortCancelsSilently()
    {
        QFETCH(QString, event);
        QFETCH(QString, operation);
        DataSet ds(m_conn.get());
        ds.setCommandText(kList);
        ds.setParam("@FL", 1);
        ds.open();
        // post and cancel need a pending edit; it is made before the log is attached, so its own
        // events are neither recorded nor aborted.
        if (operation == "post" || operation == "cancel") {
            ds.edit();
            ds.setValue("TIMU", QStringLiteral("pending"));
        }
        EventLog log;
        log.abortIn = event;
        log.attach(ds);
        // Browse for insert, edit, delete and next; Edit for post and cancel.
        const DataSetState before = ds.state();
        bool result = true;
        if (operation == "insert")
            result = ds.insert();
        else if (operation == "edit")
            result = ds.edit();
        else if (operation == "post")
            result = ds.post();
        else if (operation == "cancel")
            result = ds.cancel();
        else if (operation == "delete")
            result = ds.deleteRecord();
        else if (operation == "next")
            result = ds.next();
        // An abort makes the operation return false instead of passing an exception to the caller.
        QVERIFY(!result);
        QCOMPARE(ds.state(), before);
        QCOMPARE(ds.recordCount(), 3);
        // Nothing moved: an aborted next leaves the set on row 1.
        QCOMPARE(ds.recNo(), 1);
        QCOMPARE(scalar(*m_conn, "select count(*) from \"QMSX_xiaohua\"").toInt(), 4);
        // The pending title of the post and cancel cases never reached the table.
        QCOMPARE(scalar(*m_conn, "select TIMU from \"QMSX_xiaohua\" where ID=1").toString(), QStringLiteral("文档1"));
    }

    // An abort in an after-event: insert and edit are undone; the work of
    // post, cancel, delete and a move is done, so only the handler ends.
    void abortInAfterEvents_data()
    {
        // rows and recNo are the data set's count and position afterwards; storedRows and
        // storedTitle come from the table.
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<QString>("storedTitle"); // of ID 1
        QTest::addColumn<int>("storedRows");
        QTest::newRow("after insert") << "afterInsert" << "insert" << false << 3 << 1 << "文档1" << 4;
        // append raises afterScroll after afterInsert; an abort there still undoes the appended
        // row.
        QTest::newRow("after insert's scroll") << "afterScroll" << "append" << false << 3 << 1 << "文档1" << 4;
        QTest::newRow("after edit") << "afterEdit" << "edit" << false << 3 << 1 << "文档1" << 4;
        // The post is done before afterPost runs, so it returns true and "pending" is stored.
        QTest::newRow("after post") << "afterPost" << "post" << true << 3 << 1 << "pending" << 4;
        QTest::newRow("after cancel") << "afterCancel" << "cancel" << true << 3 << 1 << "文档1" << 4;
        // ID 1 is gone from the table, so no title is stored for it and the count drops to 3.
        QTest::newRow("after delete") << "afterDelete" << "delete" << true << 2 << 1 << "" << 3;
        // The move to row 2 is done before afterScroll aborts.
        QTest::newRow("after scroll") << "afterScroll" << "next" << true << 3 << 2 << "文档1" << 4;
    }
    void abortInAfterEvents()
    {
        QFETCH(QString, event);
        QFETCH(QString, operation);
        DataSet ds(m_conn.get());
        ds.setCommandText(kList);
        ds.setParam("@FL", 1);
        ds.open();
        if (operation == "post" || operation == "cancel") {
            ds.edit();
            ds.setValue("TIMU", QStringLiteral("pending"));
        }
        EventLog log;
        log.abortIn = event;
        log.attach(ds);
        // Starts false so that a success in this run sets it.
        bool result = false;
        if (operation == "insert")
            result = ds.insert();
        else if (operation == "append")
            result = ds.append();
        else if (operation == "edit")
            result = ds.edit();
        else if (operation == "post")
            result = ds.post();
        else if (operation == "cancel")
            result = ds.cancel();
        else if (operation == "delete")
            result = ds.deleteRecord();
        else if (operation == "next")
            result = ds.next();
        QTEST(result, "result");
        // Whichever event aborts, the data set ends in Browse.
        QCOMPARE(ds.state(), DataSetState::Browse);
        QTEST(ds.recordCount(), "rows");
        QTEST(ds.recNo(), "recNo");
        QTEST(scalar(*m_conn, "select count(*) from \"QMSX_xiaohua\"").toInt(), "storedRows");
        QTEST(scalar(*m_conn, "select TIMU from \"QMSX_xiaohua\" where ID=1").toString(), "storedTitle");
        // The data set goes on working: an edit of the current row is stored.
        log.abortIn.clear();
        QVERIFY(ds.edit());
        ds.setValue("TIMU", QStringLiteral("afterwards"));
        QVERIFY(ds.post());
        // Exactly one row holds the new title, so the edit reached only the current row.
        QCOMPARE(scalar(*m_conn, "select count(*) from \"QMSX_xiaohua\" where TIMU='afterwards'").toInt(), 1);
    }

    void scrollingWhileEditingPostsFirst()
    {
        DataSet ds(m_conn.get());
        ds.setCommandText(kList);
        ds.setParam("@FL", 1);
        ds.open();
        ds.edit();
        ds.setValue("TIMU", QStringLiteral("posted by scrolling"));
        // Moving while editing posts the pending change first and then moves.
        QVERIFY(ds.next());
        QCOMPARE(ds.state(), DataSetState::Browse);
        QCOMPARE(scalar(*m_conn, "select TIMU from \"QMSX_xiaohua\" where ID=1").toString(),
                 QStringLiteral("posted by scrolling"));
    }

    void errorsLeaveTheEditInPlace()
    {
        DataSet ds(m_conn.get());
        ds.setCommandText(kList);
        ds.setParam("@FL", 1);
        ds.open();
        // setValue outside an edit or insert throws.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.setValue("TIMU", QStringLiteral("not editing")));

        ds.edit();
        ds.setValue("TIMU", QStringLiteral("lost row"));
        // Removes the row under the data set, so the update finds nothing to change.
        Command::execute(*m_conn, "delete from \"QMSX_xiaohua\" where ID=1");
        QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
        // After the failed post the edit and its buffered value stay for the user to retry or
        // cancel.
        QCOMPARE(ds.state(), DataSetState::Edit);
        QCOMPARE(ds.field("TIMU").asString(), QStringLiteral("lost row"));
        ds.cancel();

        ds.last();
        ds.append();
        // ID 2 already exists, so the insert fails at the engine.
        ds.setValue("ID", 2); // key taken
        QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
        // The failed insert keeps the Insert state and the appended row.
        QCOMPARE(ds.state(), DataSetState::Insert);
    }

    void blobsAreReadWhenFirstAskedFor()
    {
        // Group 3 holds only this row, so the data set opens on ID 30.
        rudu::test::addDocument(*m_conn, {.id = 30, .group = 3, .title = QStringLiteral("blob"), .html = QStringLiteral("<p>old</p>")});
        DataSet ds(m_conn.get());
        ds.setCommandText(kList);
        ds.setParam("@FL", 3);
        ds.open();
        // HTML is read lazily while TIMU comes with the rows.
        QVERIFY(ds.fieldDef(ds.fieldIndex("HTML")).lazy);
        QVERIFY(!ds.fieldDef(ds.fieldIndex("TIMU")).lazy);

        // Changed after the list was read, before the field was asked for:
        // the list never carried the body.
        Command::execute(*m_conn, "update \"QMSX_xiaohua\" set HTML=:H where ID=30", {{"H", QStringLiteral("<p>新正文</p>")}});
        // The first access reads the value now, so it sees the update made after open.
        QCOMPARE(ds.field("html").asString(), QStringLiteral("<p>新正文</p>"));
        // Read once, then kept with the row.
        Command::execute(*m_conn, "update \"QMSX_xiaohua\" set HTML='again' where ID=30");
        // The value read once stays with the row; the later update is not seen.
        QCOMPARE(ds.field("HTML").asString(), QStringLiteral("<p>新正文</p>"));

        // Bytes and long text round trip.
        QByteArray picture(70000, '\0');
        for (int i = 0; i < picture.size(); ++i)
            picture[i] = char(i * 7);
        // Three characters repeated 20000 times give 60000 characters.
        const QString longText = QString(QStringLiteral("长文本")).repeated(20000);
        ds.edit();
        ds.setValue("TUPIANE", picture);
        ds.setValue("NEIRONG", longText);
        QVERIFY(ds.post());
        // A second data set reads the stored row again, so the comparison checks what was written,
        // not the first set's buffer.
        DataSet other(m_conn.get());
        other.setCommandText(kList);
        other.setParam("@FL", 3);
        other.open();
        QCOMPARE(other.field("TUPIANE").asBytes(), picture);
        QCOMPARE(other.field("NEIRONG").asString(), longText);
        // A column never given a value reads back as null.
        QVERIFY(other.field("BYMEMO1").isNull());
    }

    void eagerFieldsLeaveTheRestForLater()
    {
        DataSet ds(m_conn.get());
        ds.setCommandText(kList);
        ds.setParam("@FL", 1);
        // Only TIMU and the key come with the rows; every other column is left for later.
        ds.setEagerFields({"TIMU"});
        ds.open();
        QVERIFY(!ds.fieldDef(ds.fieldIndex("ID")).lazy); // the key always comes with the rows
        QVERIFY(!ds.fieldDef(ds.fieldIndex("TIMU")).lazy);
        QVERIFY(ds.fieldDef(ds.fieldIndex("ZUOZHE")).lazy);
        // Both columns change after open and before either is read.
        Command::execute(*m_conn, "update \"QMSX_xiaohua\" set ZUOZHE='later', PAIXU=77 where ID=1");
        QCOMPARE(ds.field("ZUOZHE").asString(), QStringLiteral("later"));
        // The short columns of the row came together with the first one.
        Command::execute(*m_conn, "update \"QMSX_xiaohua\" set PAIXU=88 where ID=1");
        // PAIXU shows 77, not 88: it was read together with ZUOZHE in the first lazy fetch.
        QCOMPARE(ds.field("PAIXU").asInteger(), 77);
        // Editing a row whose columns were not read yet writes only what changed.
        QVERIFY(ds.setRecNo(2));
        ds.edit();
        ds.setValue("TIMU", QStringLiteral("only the title"));
        QVERIFY(ds.post());
        // FEILEI is still 1, so post did not write unread columns.
        QCOMPARE(scalar(*m_conn, "select TIMU || '/' || FEILEI from \"QMSX_xiaohua\" where ID=2").toString(),
                 QStringLiteral("only the title/1"));
    }

    void explicitListWithoutKeyReadsEagerly()
    {
        rudu::test::addDocument(*m_conn, {.id = 31, .group = 4, .title = QStringLiteral("eager"), .html = QStringLiteral("body")});
        DataSet ds(m_conn.get());
        // The list names no ID, so the data set has no key to fetch lazy columns by.
        ds.setCommandText(QStringLiteral("select TIMU, HTML from \"QMSX_xiaohua\" where FEILEI=4"));
        ds.open();
        // Without a key HTML is read with the rows rather than later.
        QVERIFY(!ds.fieldDef(ds.fieldIndex("HTML")).lazy);
        QCOMPARE(ds.field("HTML").asString(), QStringLiteral("body"));
        ds.edit();
        ds.setValue("TIMU", QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds.post()); // no key to write by
    }

    // What post may write is known only from the engine's catalogue: a data
    // set whose update table cannot be looked up there does not open (it
    // never opens read-only in silence).
    void catalogueThatCannotBeReadFailsTheOpen_data()
    {
        QTest::addColumn<QString>("updateTable");
        QTest::addColumn<QString>("message");
        // The catalogue's names are 31 characters: the engine refuses the look-up.
        QTest::newRow("name the catalogue cannot take")
            << QString(40, QLatin1Char('A')) << "string right truncation";
        // The second message is the engine's own text for a table it cannot find.
        QTest::newRow("table not in the catalogue") << "NOSUCH"
                                                    << "表 \"NOSUCH\" 不存在";
    }
    void catalogueThatCannotBeReadFailsTheOpen()
    {
        QFETCH(QString, updateTable);
        QFETCH(QString, message);
        DataSet ds(m_conn.get());
        ds.setCommandText(kList);
        ds.setParam("@FL", 1);
        ds.setUpdateTable(updateTable);
        // Counts reset signals so the test can see that a failed open clears attached views.
        QSignalSpy resets(&ds, &DataSet::reset);
        try {
            ds.open();
            QFAIL("the data set opened without its catalogue");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // A failed open leaves the set inactive with no field definitions.
        QVERIFY(!ds.isActive());
        QCOMPARE(ds.fieldCount(), 0);
        QCOMPARE(resets.size(), 1); // views let go of the rows they showed

        // With no update table set, the same data set opens normally.
        ds.setUpdateTable(QString());
        ds.open();
        QCOMPARE(ds.recordCount(), 3);
    }

    // A value post cannot write is refused, never kept in the row as if it
    // were stored: the edit stays for the user to mend or cancel.
    void postNeverKeepsWhatItDidNotWrite_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("inserting");
        const QString from =
            QStringLiteral(" from \"QMSX_xiaohua\" x where FEILEI=:@FL order by PAIXU");
        // An alias names no table column, so post has nowhere to write TITLE.
        QTest::newRow("alias, edit") << "select ID, TIMU as TITLE" + from << "TITLE" << false;
        // An expression column is computed by the engine and cannot be written back.
        QTest::newRow("expression, edit")
            << "select ID, TIMU, upper(TIMU) as LOUD" + from << "LOUD" << false;
        // The group name comes from another table through a subselect.
        const QString group =
            QStringLiteral("(select NAME from \"QMSX_leibie\" g where g.BIHAO = x.FEILEI)");
        // The insert case sets a valid ID and TIMU, so only the unwritable column can fail the
        // post.
        QTest::newRow("other table, insert")
            << "select ID, TIMU, " + group + " as GROUPNAME" + from << "GROUPNAME" << true;
    }
    void postNeverKeepsWhatItDidNotWrite()
    {
        QFETCH(QString, select);
        QFETCH(QString, field);
        QFETCH(bool, inserting);
        DataSet ds(m_conn.get());
        ds.setCommandText(select);
        ds.setParam("@FL", 1);
        ds.open();
        // Kept to check that cancel brings back exactly the value shown before the edit.
        const QVariant shown = ds.value(field);
        if (inserting) {
            ds.append();
            ds.setValue("ID", 50);
            ds.setValue("TIMU", QStringLiteral("new"));
        } else {
            ds.edit();
        }
        ds.setValue(field, QStringLiteral("never stored"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds.post());
        QCOMPARE(ds.state(), inserting ? DataSetState::Insert : DataSetState::Edit);
        // The refused value stays in the buffer rather than being dropped.
        QCOMPARE(ds.value(field).toString(), QStringLiteral("never stored"));
        // The insert case stored no row, so the failed post did not commit part of the row.
        QCOMPARE(scalar(*m_conn, "select count(*) from \"QMSX_xiaohua\" where ID=50").toInt(), 0);

        QVERIFY(ds.cancel());
        QCOMPARE(ds.recordCount(), 3);
        // cancel brings back the row as it was read, and the appended row is gone (3 rows).
        QCOMPARE(ds.value(field), shown);
        QCOMPARE(scalar(*m_conn, "select TIMU from \"QMSX_xiaohua\" where ID=1").toString(),
                 QStringLiteral("文档1"));
    }

    void emptyDataSet()
    {
        DataSet ds(m_conn.get());
        ds.setCommandText(kList);
        ds.setParam("@FL", 99);
        ds.open();
        // Deleting from an empty set throws rather than returning false.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.deleteRecord());
        QVERIFY(ds.edit()); // editing an empty data set inserts
        QCOMPARE(ds.state(), DataSetState::Insert);
    }

    void transactionScope()
    {
        {
            // Leaving the block without commit rolls back, so ID 40 is not stored.
            TransactionScope scope(*m_conn);
            rudu::test::addDocument(*m_conn, {.id = 40, .title = "rolled back"});
        }
        QCOMPARE(scalar(*m_conn, "select count(*) from \"QMSX_xiaohua\" where ID=40").toInt(), 0);
        {
            TransactionScope scope(*m_conn);
            rudu::test::addDocument(*m_conn, {.id = 41, .title = "kept"});
            {
                // The inner scope ends without commit, yet ID 42 survives: only the outer commit
                // decides.
                TransactionScope inner(*m_conn); // joins the running transaction
                rudu::test::addDocument(*m_conn, {.id = 42, .title = "kept too"});
            }
            scope.commit();
        }
        QCOMPARE(scalar(*m_conn, "select count(*) from \"QMSX_xiaohua\" where ID in (41, 42)").toInt(), 2);
    }

    void staticRows()
    {
        // A data set with no connection holds rows only in memory.
        DataSet ds;
        // Column definitions come first, then the rows, with values in column order.
        ds.openStatic({{"NAME", ColumnKind::Text}, {"N", ColumnKind::Integer}}, {{"a", 1}, {"b", 2}});
        QCOMPARE(ds.recordCount(), 2);
        ds.append();
        // Static columns are also matched without regard to case.
        ds.setValue("name", "c");
        QVERIFY(ds.post());
        QVERIFY(ds.locate("NAME", "c"));
        QVERIFY(ds.deleteRecord());
        QCOMPARE(ds.recordCount(), 2);
    }

    void modelFollowsTheDataSet()
    {
        DataSet ds(m_conn.get());
        ds.setCommandText(kList);
        ds.setParam("@FL", 1);
        // A model built before open shows no rows; it fills when the data set opens.
        DataSetModel model(&ds, {"ID", "TIMU"});
        QCOMPARE(model.rowCount(), 0);
        ds.open();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("文档2"));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        ds.setRecNo(2);
        ds.edit();
        // A value set in the edit buffer already shows in the model, with a dataChanged signal,
        // before any post.
        ds.setValue("TIMU", QStringLiteral("buffer"));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("buffer"));
        ds.cancel();
        // cancel shows the original value again.
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("文档2"));

        ds.append();
        // The appended row shows in the model at once and goes again on cancel.
        QCOMPARE(model.rowCount(), 4);
        ds.cancel();
        QCOMPARE(model.rowCount(), 3);
        ds.close();
        // close empties the model.
        QCOMPARE(model.rowCount(), 0);
    }
};

// Runs the tests under a QCoreApplication; the moc include after it is needed because TestDataSet
// declares Q_OBJECT in this file.
QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
