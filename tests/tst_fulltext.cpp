/*
 * Tests the full-text index end to end. A fixture with one row of each document kind goes into a
 * temporary database. syncIndex then brings the index folder up to date, and searchIndex queries
 * are checked against known answers, hostile query syntax and a time limit. Other tests change
 * rows and expect a catch-up, spoil the index or its link to the database and expect a rebuild,
 * kill a child mid-write and expect recovery, and drive FullTextService's polling thread. The same
 * executable serves as that child: main calls runChild when the child's environment variable is
 * set.
 */
#include "common/core/SystemIni.h"
#include "formats/rtf/RtfDocument.h"
#include "fulltext/DocumentText.h"
#include "fulltext/FullTextService.h"
#include "fulltext/IndexSync.h"
#include "fulltext/OfficeText.h"
#include "fulltext/TextIndex.h"
#include "storage/ChangeLog.h"
#include "storage/Command.h"
#include "storage/Connection.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <QTextDocument>
#include <QtTest>

#include <csignal>

using namespace rudu;
using namespace rudu::fulltext;
using rudu::test::scalar;

namespace {
// The documents of the fixture: one of every kind, with the words the table
// below looks for.
enum Fixture
{
    // Values run 1 to 10 and are used as each row's ID and PAIXU, so a search result's ids can be
    // compared with these names directly.
    kPoem = 1,   // a page: a word split by a tag, a script
    kEntities,   // a page of character references
    kRichText,   // rich text
    kAddress,    // a web address
    kFavorites,  // file favorites: names, not contents
    kOffice,     // an office file
    kFullWidth,  // full-width letters
    kPandaTitle, // the word in the title
    kPandaBody,  // the same word in the body only
    kWebFile,    // an imported web page
};

// Turns plain text into rich text through a QTextDocument. The rich-text row then holds its words
// only inside rich-text markup, and the index must read that markup to find them.
QString rtfOf(const QString& text)
{
    QTextDocument document;
    document.setPlainText(text);
    return writeRtfText(document);
}

// Inserts one row into QMSX_xiaohua. The ID is bound twice, as :ID and :ID2, so PAIXU equals ID.
// FEILEI is fixed at 1 and FENLEI1 at '...'. Empty stored bytes are bound as a null QVariant, so
// OLEFILENEIRONG stays null rather than becoming an empty value.
void insertRow(storage::Connection& c, int id, const QString& kind, const QString& title,
               const QVariant& html, const QVariant& content = {}, const QVariant& fileName = {},
               const QByteArray& stored = {})
{
    storage::Command::execute(
        c,
        QStringLiteral("insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, WENJIANLEIXING, "
                       "HTML, NEIRONG, FILENAME, FENLEI1, OLEFILENEIRONG) values (:ID, :T, 1, "
                       ":ID2, :K, :H, :N, :F, '...', :O)"),
        {{QStringLiteral("ID"), id},
         {QStringLiteral("T"), title},
         {QStringLiteral("ID2"), id},
         {QStringLiteral("K"), kind},
         {QStringLiteral("H"), html},
         {QStringLiteral("N"), content},
         {QStringLiteral("F"), fileName},
         {QStringLiteral("O"), stored.isEmpty() ? QVariant() : QVariant(stored)}});
}

// Adds a FileList row of category 'WJSCJ' whose FILEID holds the owning document's ID as text. The
// search table expects FILENAME to be indexed and the NEIRONG bytes to be left out.
void addFavoriteFile(storage::Connection& c, int id, const QString& fileId, const QString& name,
                     const QByteArray& bytes)
{
    storage::Command::execute(
        c,
        QStringLiteral("insert into \"FileList\" (ID, PAIXU, LEIBIE, FILEID, FILENAME, NEIRONG) "
                       "values (:ID, :P, 'WJSCJ', :F, :N, :B)"),
        {{QStringLiteral("ID"), id},
         {QStringLiteral("P"), id},
         {QStringLiteral("F"), fileId},
         {QStringLiteral("N"), name},
         {QStringLiteral("B"), bytes}});
}

// The poem row hides words in a script, a style block and a comment, none of which may be found.
// It also splits one word with a <b> tag, which must still be found whole.
void addFixture(storage::Connection& c)
{
    insertRow(
        c, kPoem, QStringLiteral("HtmlN"), QStringLiteral("春"),
        QStringLiteral("<p>我们的<b>文</b>集里有很多诗歌。</p><script>var s = '秘密';</script>"
                       "<style>p { font-family: 宋体 }</style><!-- 注释 -->"));
    insertRow(c, kEntities, QStringLiteral("HtmlN"), QStringLiteral("符号"),
              QStringLiteral("<div>Tom &amp; Jerry &#20013;&#x6587;&nbsp;&lt;tag&gt;</div>"));
    insertRow(c, kRichText, QStringLiteral("TextN"), QStringLiteral("讲义"), QVariant(),
              rtfOf(QStringLiteral("量子力学入门，第一章")));
    insertRow(c, kAddress, QStringLiteral("Url"), QStringLiteral("搜索引擎"), QVariant(),
              QVariant(), QStringLiteral("https://www.example.org/Xapian-guide"));
    insertRow(c, kFavorites, QStringLiteral("WJSCJ"), QStringLiteral("资料"), QVariant());
    // The file's name must be searchable, but the content bytes given here must not be.
    addFavoriteFile(c, 1, QString::number(kFavorites), QStringLiteral("C:\\资料\\年度报告.pdf"),
                    QStringLiteral("不应找到的内容").toUtf8());
    // The stored bytes begin with the "OFFICE:" marker, so fixtureOffice returns the text after it
    // as the file's text.
    insertRow(c, kOffice, QStringLiteral("DOC"), QStringLiteral("预算"), QVariant(), QVariant(),
              QStringLiteral("MyDocuments\\budget.doc"),
              QStringLiteral("OFFICE:第三季度预算表").toUtf8());
    insertRow(c, kFullWidth, QStringLiteral("HtmlN"), QStringLiteral("公司"),
              QStringLiteral("<p>ＡＢＣ公司的年会</p>"));
    insertRow(c, kPandaTitle, QStringLiteral("HtmlN"), QStringLiteral("熊猫"),
              QStringLiteral("<p>动物园</p>"));
    insertRow(c, kPandaBody, QStringLiteral("HtmlN"), QStringLiteral("动物"),
              QStringLiteral("<p>一只熊猫，还有很多别的动物和更多的文字在这里。</p>"));
    // The body bytes are GBK-encoded and the page declares gbk in a meta tag, so the word is found
    // only if the bytes are decoded with the declared charset.
    insertRow(c, kWebFile, QStringLiteral("WEBDR"), QStringLiteral("网页"), QVariant(), QVariant(),
              QStringLiteral("MyDocuments\\page.htm"),
              QByteArray("<html><head><meta charset=\"gbk\"></head><body>") +
                  QByteArray::fromHex("cdf8d2b3b5bcc8eb") /* 网页导入 in GBK */ +
                  QByteArray("</body></html>"));
}

// Office files of the fixture hold their text after "OFFICE:" (the office
// program's own reading is tested on its own below).
QString fixtureOffice(const QByteArray& bytes, const QString& extension)
{
    // Only .doc files that carry the marker give text; any other file gives an empty string, as if
    // the reader found nothing. mid(7) skips the 7 bytes of "OFFICE:", so "OFFICE:第三季度预算表" yields
    // "第三季度预算表".
    if (extension != QLatin1String(".doc") || !bytes.startsWith("OFFICE:"))
        return {};
    return QString::fromUtf8(bytes.mid(7));
}

// Used where rank order does not matter. Duplicate ids collapse, so a set comparison does not
// detect repeated ids.
QSet<int> asSet(const QVector<int>& ids)
{
    return QSet<int>(ids.begin(), ids.end());
}

// Counts the rows of the change log table. The tests expect 0 right after a sync, meaning every
// logged change was applied and cleared.
qint64 pending(storage::Connection& c)
{
    return scalar(c, QStringLiteral("select count(*) from \"QMSX_quanwenlog\"")).toLongLong();
}

// The child of the kill test: brings the index up to the database and
// prints its rebuild progress, until the test kills it.
int runChild(int argc, char** argv)
{
    // The database path and password come from the environment that killDuringUpdate sets. The
    // connection name "child" is separate from the parent's.
    QCoreApplication app(argc, argv);
    storage::Connection c(QStringLiteral("child"));
    c.setDatabaseName(qEnvironmentVariable("RUDU_FULLTEXT_CHILD_DB"));
    c.setPassword(qEnvironmentVariable("RUDU_FULLTEXT_CHILD_PASSWORD"));
    c.connect();
    SyncOptions options;
    // Each percent is printed as "P<n>" and flushed at once, so the parent reading the pipe sees
    // "P30" while the rebuild is still running; without the flush the line could stay buffered
    // until exit.
    options.progress = [](int percent) {
        std::printf("P%d\n", percent);
        std::fflush(stdout);
    };
    // options.office is left unset here, unlike in TestFullText::sync; the kill test's rows are
    // HTML only.
    syncIndex(c, indexFolderFor(c.databaseName()), options);
    // Reached only if syncIndex returns; the parent asserts that "done" never appears.
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
} // namespace

// A Qt Test fixture. init and cleanup wrap every slot, so each test starts with an empty temporary
// program folder, a new connection and the change log in place.
class TestFullText : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempProgramFolder> m_folder;
    // Held by pointer so killDuringUpdate can close it while the child uses the database, and
    // reopen it afterwards through connectDatabase.
    std::unique_ptr<storage::Connection> m_connection;

    storage::Connection& conn() { return *m_connection; }
    // Derived from the database path with indexFolderFor, the same call runChild makes, so parent
    // and child use the same folder.
    QString folder() const { return indexFolderFor(m_folder->databasePath()); }
    // Uses fixtureOffice as the office reader, so the office row is read without an external
    // program.
    SyncOutcome sync()
    {
        SyncOptions options;
        options.office = fixtureOffice;
        return syncIndex(conn(), folder(), options);
    }
    void connectDatabase()
    {
        // Builds a fresh connection under the same name. It is used both by init and after the
        // child process has been killed.
        m_connection = std::make_unique<storage::Connection>(QStringLiteral("tst_fulltext"));
        m_connection->setDatabaseName(m_folder->databasePath());
        m_connection->setPassword(secrets::databasePassword());
        m_connection->connect();
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<test::TempProgramFolder>();
        connectDatabase();
        // Runs before any test writes a row, so every fixture insert comes after the log is in
        // place.
        storage::EnsureChangeLog(conn());
    }
    void cleanup()
    {
        // The connection is closed before the folder that holds the database is removed.
        m_connection.reset();
        m_folder.reset();
    }

    // Each row feeds htmlText directly. For example, "<p>甲</p><p>乙<br>丙</p>" gives five newlines,
    // one for each <p>, </p> and <br>: "\n甲\n" + "\n乙\n丙\n". An inline <b> adds nothing, so "文集"
    // stays one word.
    void htmlText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("tag inside a word") << "<b>文</b>集"
                                           << "文集";
        QTest::newRow("blocks end lines") << "<p>甲</p><p>乙<br>丙</p>"
                                          << "\n甲\n\n乙\n丙\n";
        // Decimal (&#20013;) and hex (&#x6587;) references decode, &nbsp; becomes a plain space,
        // and an unknown name or a bare & stays as written.
        QTest::newRow("references") << "a&amp;b&#20013;&#x6587;&lt;&nbsp;&bogus;&"
                                    << "a&b中文< &bogus;&";
        // Script content is skipped up to its closing tag even when it contains '<' and '</p>';
        // STYLE is matched regardless of case.
        QTest::newRow("script and style")
            << "x<script>if (a<b) s='</p>';</script><STYLE>p{}</STYLE>y"
            << "xy";
        QTest::newRow("comment") << "x<!-- <p>隐藏</p> -->y"
                                 << "xy";
        // A '>' inside a quoted attribute value does not end the tag.
        QTest::newRow("quoted >") << "<a title=\"a>b\">链接</a>"
                                  << "链接";
        QTest::newRow("a lone <") << "1 < 2"
                                  << "1 < 2";
        // An unclosed tag at the end is dropped, while the <p> before it still gives its newline.
        QTest::newRow("unclosed") << "<p>文<b"
                                  << "\n文";
    }
    void htmlText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(fulltext::htmlText(html), text);
    }

    // The table: the fixture's known answers, then hostile queries taken as text.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QVector<int>>("expected"); // in rank order where it matters
        // When true, the result ids must equal the expected list in rank order; otherwise they are
        // compared as sets.
        QTest::addColumn<bool>("ordered");
        QTest::newRow("two characters in running text") << "诗歌" << QVector<int>{kPoem} << false;
        QTest::newRow("word split by a tag") << "文集" << QVector<int>{kPoem} << false;
        QTest::newRow("script skipped") << "秘密" << QVector<int>{} << false;
        QTest::newRow("style and comment skipped") << "宋体 注释" << QVector<int>{} << false;
        QTest::newRow("entity") << "中文" << QVector<int>{kEntities} << false;
        // Latin letters match in any case.
        QTest::newRow("latin word any case") << "JERRY" << QVector<int>{kEntities} << false;
        QTest::newRow("rich text") << "力学" << QVector<int>{kRichText} << false;
        QTest::newRow("address") << "example" << QVector<int>{kAddress} << false;
        // "xapi" matches as the start of a word from the web address.
        QTest::newRow("latin prefix") << "xapi" << QVector<int>{kAddress} << false;
        QTest::newRow("favorites file name") << "年度报告" << QVector<int>{kFavorites} << false;
        QTest::newRow("favorites file contents not") << "不应找到" << QVector<int>{} << false;
        QTest::newRow("office file") << "季度预算" << QVector<int>{kOffice} << false;
        // Full-width letters in the text match half-width letters in the query, and the next row
        // checks the reverse.
        QTest::newRow("full-width in text") << "abc" << QVector<int>{kFullWidth} << false;
        QTest::newRow("full-width in query") << "ＪＥＲＲＹ" << QVector<int>{kEntities} << false;
        // Every word must occur in one document. "诗歌" is only in kPoem and "中文" only in kEntities,
        // so the next row finds nothing.
        QTest::newRow("several words: all") << "诗歌 文集" << QVector<int>{kPoem} << false;
        QTest::newRow("several words: not all") << "诗歌 中文" << QVector<int>{} << false;
        // Both rows contain the word: kPandaTitle in its title, kPandaBody only in a longer body.
        // The title hit must rank first.
        QTest::newRow("title counts more")
            << "熊猫" << QVector<int>{kPandaTitle, kPandaBody} << true;
        QTest::newRow("imported web file") << "导入" << QVector<int>{kWebFile} << false;
        QTest::newRow("word in no document") << "火星" << QVector<int>{} << false;
        QTest::newRow("single character") << "春" << QVector<int>{kPoem} << false;
        // Hostile queries: the library's syntax is text.
        QTest::newRow("only punctuation") << "!!! ... ，。“”" << QVector<int>{} << false;
        // Quotes, parentheses and stars act as punctuation and are dropped, leaving "诗歌".
        QTest::newRow("quotes") << "\"诗歌\"" << QVector<int>{kPoem} << false;
        QTest::newRow("parentheses") << "(诗歌) (" << QVector<int>{kPoem} << false;
        QTest::newRow("star") << "诗歌* *" << QVector<int>{kPoem} << false;
        // NOT, OR and AND are searched as ordinary words. They occur in no document, so the
        // all-words rule leaves no hit.
        QTest::newRow("NOT is a word") << "NOT 诗歌" << QVector<int>{} << false;
        QTest::newRow("OR is a word") << "诗歌 OR 中文" << QVector<int>{} << false;
        QTest::newRow("AND, prefixes, ranges")
            << "AND title:x 1..2 +诗歌 -中文 NEAR/3" << QVector<int>{} << false;
        // 3500 copies of "诗歌 " make 10500 characters, and the query must still find kPoem within
        // the time limit.
        QTest::newRow("10 KB") << QStringLiteral("诗歌 ").repeated(3500) << QVector<int>{kPoem}
                               << false;
        // 10 × 1024 = 10240 copies of one character form a single word, which matches nothing.
        QTest::newRow("10 KB in one word")
            << QString(10 * 1024, QChar(u'诗')) << QVector<int>{} << false;
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QVector<int>, expected);
        QFETCH(bool, ordered);
        // init gives each row an empty database, so the first sync must rebuild.
        addFixture(conn());
        QCOMPARE(sync(), SyncOutcome::Rebuilt);
        QElapsedTimer timer;
        timer.start();
        const SearchResult result = searchIndex(folder(), query);
        // Only the search is timed, not the sync before it.
        QVERIFY2(timer.elapsed() < 1000, "a query is answered at once");
        if (ordered)
            QCOMPARE(result.ids, expected);
        else
            QCOMPARE(asSet(result.ids), asSet(expected));
    }

    // Whoever changes the database, the log tells the index.
    void changesAreCaughtUp()
    {
        addFixture(conn());
        QCOMPARE(sync(), SyncOutcome::Rebuilt);
        // After a rebuild the log is empty, so the second sync has nothing to apply.
        QCOMPARE(pending(conn()), 0);
        QCOMPARE(sync(), SyncOutcome::UpToDate);

        // Five kinds of change follow: new content, a delete, a changed ID (3 must go and 100
        // appear), a new favorites file and a new row.
        conn().run(
            QStringLiteral("update \"QMSX_xiaohua\" set HTML='<p>秋天的落叶</p>' where ID=?"),
            {kPoem});
        conn().run(QStringLiteral("delete from \"QMSX_xiaohua\" where ID=?"), {kEntities});
        conn().run(QStringLiteral("update \"QMSX_xiaohua\" set ID=? where ID=?"), {100, kRichText});
        addFavoriteFile(conn(), 2, QString::number(kFavorites), QStringLiteral("旅行照片.jpg"), {});
        insertRow(conn(), 50, QStringLiteral("HtmlN"), QStringLiteral("新文档"),
                  QStringLiteral("<p>刚刚保存</p>"));
        QVERIFY(pending(conn()) > 0);
        QCOMPARE(sync(), SyncOutcome::CaughtUp);
        QCOMPARE(pending(conn()), 0);

        // The poem's old words must be gone, not just its new ones added.
        QCOMPARE(searchIndex(folder(), QStringLiteral("诗歌")).ids, QVector<int>{});
        QCOMPARE(searchIndex(folder(), QStringLiteral("落叶")).ids, QVector<int>{kPoem});
        QCOMPARE(searchIndex(folder(), QStringLiteral("中文")).ids, QVector<int>{});
        QCOMPARE(searchIndex(folder(), QStringLiteral("力学")).ids, QVector<int>{100});
        QCOMPARE(searchIndex(folder(), QStringLiteral("旅行")).ids, QVector<int>{kFavorites});
        QCOMPARE(searchIndex(folder(), QStringLiteral("保存")).ids, QVector<int>{50});
        // After catching up, the index records the same generation as the change log.
        QCOMPARE(readIndexState(folder()).generation, storage::changeLogGeneration(conn()));

        // 清空文集 and the like: everything goes.
        conn().run(QStringLiteral("delete from \"FileList\""));
        conn().run(QStringLiteral("delete from \"QMSX_xiaohua\""));
        // Removing every row is still handled as a catch-up, not a rebuild.
        QCOMPARE(sync(), SyncOutcome::CaughtUp);
        QCOMPARE(searchIndex(folder(), QStringLiteral("熊猫")).ids, QVector<int>{});
    }

    // The log never fails the change it records.
    void logNeverFailsAChange()
    {
        // FILEID here is not a number, yet the insert must go through.
        addFavoriteFile(conn(), 7, QStringLiteral("不是编号"), QStringLiteral("a.txt"), {});
        QCOMPARE(
            scalar(conn(), QStringLiteral("select count(*) from \"FileList\" where ID=7")).toInt(),
            1);
        // A database made before the log gets it once, and keeps its identity.
        const QString identity = storage::changeLogIdentity(conn());
        QVERIFY(!identity.isEmpty());
        // A second EnsureChangeLog must keep the identity already recorded.
        storage::EnsureChangeLog(conn());
        QCOMPARE(storage::changeLogIdentity(conn()), identity);
    }

    void rebuildWhenNotOfThisDatabase_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << "missing";
        QTest::newRow("damaged") << "damaged";
        QTest::newRow("another database") << "another";
        QTest::newRow("ahead (a restored backup)") << "ahead";
        QTest::newRow("a change the log missed") << "bypassed";
        QTest::newRow("a rebuild left unfinished") << "unfinished";
    }
    // Each cause leaves an index that does not match this database, and the next sync must rebuild
    // rather than catch up.
    void rebuildWhenNotOfThisDatabase()
    {
        QFETCH(QString, cause);
        addFixture(conn());
        QCOMPARE(sync(), SyncOutcome::Rebuilt);
        if (cause == QLatin1String("missing")) {
            QVERIFY(QDir(folder()).removeRecursively());
        } else if (cause == QLatin1String("damaged")) {
            const QStringList files = QDir(folder()).entryList(QDir::Files);
            QVERIFY(!files.isEmpty());
            // Every index file is overwritten with 64 'x' bytes.
            for (const QString& name : files)
                test::writeFile(QDir(folder()).filePath(name), QByteArray(64, 'x'));
        } else if (cause == QLatin1String("another")) {
            // Changes the database's stored identity, so it no longer matches the identity the
            // index was built for.
            conn().run(QStringLiteral("update \"QMSX_quanwenid\" set DBID='another'"));
        } else if (cause == QLatin1String("ahead")) {
            // Restarting the sequence puts the database's generation behind the index's, as after
            // restoring a backup.
            conn().run(QStringLiteral("alter sequence QMSX_QUANWEN_GEN restart with 1"));
        } else if (cause == QLatin1String("bypassed")) {
            // With the trigger inactive, row 60 is inserted without any log entry; only a rebuild
            // brings it into the index.
            conn().run(QStringLiteral("alter trigger QMSX_QUANWEN_XIAOHUA inactive"));
            insertRow(conn(), 60, QStringLiteral("HtmlN"), QStringLiteral("绕过"),
                      QStringLiteral("<p>悄悄加入</p>"));
            conn().run(QStringLiteral("alter trigger QMSX_QUANWEN_XIAOHUA active"));
        } else {
            // The index is removed and a half-written ".new" folder is left beside it. The rebuild
            // must not take that folder as an index, and must remove it (checked below).
            QVERIFY(QDir(folder()).removeRecursively());
            QVERIFY(QDir().mkpath(folder() + QStringLiteral(".new")));
            test::writeFile(folder() + QStringLiteral(".new/iamglass"), "half");
        }
        // The answers are those of the database after the rebuild.
        conn().run(QStringLiteral("update \"QMSX_xiaohua\" set TIMU='蝴蝶' where ID=?"), {kPoem});
        QCOMPARE(sync(), SyncOutcome::Rebuilt);
        QCOMPARE(searchIndex(folder(), QStringLiteral("蝴蝶")).ids, QVector<int>{kPoem});
        QCOMPARE(searchIndex(folder(), QStringLiteral("文集")).ids, QVector<int>{kPoem});
        if (cause == QLatin1String("bypassed"))
            QCOMPARE(searchIndex(folder(), QStringLiteral("悄悄")).ids, QVector<int>{60});
        QVERIFY(!QFileInfo::exists(folder() + QStringLiteral(".new")));
        // Once rebuilt, the index matches the database and a second sync has nothing to do.
        QCOMPARE(sync(), SyncOutcome::UpToDate);
    }

    // A process killed while it writes the index (rebuilding it, or catching
    // up a long log): the next start finds it behind, brings it up, and the
    // answers are right.
    void killDuringUpdate_data()
    {
        QTest::addColumn<bool>("rebuilding");
        QTest::newRow("rebuild") << true;
        QTest::newRow("catch-up") << false;
    }
    void killDuringUpdate()
    {
        QFETCH(bool, rebuilding);
        // 4000 rows, each with 10 × 300 = 3000 filler characters, make the write long enough to be
        // caught midway.
        constexpr int kDocuments = 4000;
        const QString filler = QString(QStringLiteral("一二三四五六七八九十")).repeated(300);
        {
            storage::TransactionScope transaction(conn());
            for (int id = 1; id <= kDocuments; ++id)
                insertRow(conn(), id, QStringLiteral("HtmlN"), QStringLiteral("标题%1").arg(id),
                          QStringLiteral("<p>旧的内容 %1</p>").arg(filler));
            transaction.commit();
        }
        // In catch-up mode the index is built first; then one update touches every row, leaving
        // exactly one log entry per row.
        if (!rebuilding) {
            QCOMPARE(sync(), SyncOutcome::Rebuilt);
            conn().run(
                QStringLiteral("update \"QMSX_xiaohua\" set HTML=replace(HTML, '旧的', '新的')"));
            QCOMPARE(pending(conn()), kDocuments);
        }
        // In catch-up mode, a generation that rises past this value shows the child has begun
        // writing.
        const qint64 before = readIndexState(folder()).generation;
        m_connection.reset(); // the child has the database alone

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RUDU_FULLTEXT_CHILD_DB"), m_folder->databasePath());
        env.insert(QStringLiteral("RUDU_FULLTEXT_CHILD_PASSWORD"), secrets::databasePassword());
        child.setProcessEnvironment(env);
        // Starts this same executable; main sees the environment variable and runs runChild
        // instead of the tests.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        bool killed = false;
        QElapsedTimer waited;
        waited.start();
        QByteArray output;
        // Polls for up to 60 s, reading output every 2 ms until the midway sign appears or the
        // child exits.
        while (!killed && waited.elapsed() < 60000 && child.state() == QProcess::Running) {
            child.waitForReadyRead(2);
            output += child.readAllStandardOutput();
            const bool midway = rebuilding ? output.contains("P30\n")
                                           : readIndexState(folder()).generation > before;
            if (midway) {
                ::kill(pid_t(child.processId()), SIGKILL);
                killed = true;
            }
        }
        child.waitForFinished();
        QVERIFY2(killed, output.constData());
        // The missing "done" confirms the child died before syncIndex returned.
        QVERIFY(!output.contains("done"));

        connectDatabase();
        if (!rebuilding)
            QVERIFY2(pending(conn()) > 0, "killed before the catch-up ended");
        const SyncOutcome outcome = sync();
        // A cut rebuild must be rebuilt again, while a cut catch-up must be resumed from where it
        // stopped.
        QCOMPARE(outcome, rebuilding ? SyncOutcome::Rebuilt : SyncOutcome::CaughtUp);
        QCOMPARE(pending(conn()), 0);
        const QString word = rebuilding ? QStringLiteral("旧的") : QStringLiteral("新的");
        // The limit of 8000 lets all 4000 ids come back, and every row must match exactly once.
        QCOMPARE(searchIndex(folder(), word, kDocuments * 2).ids.size(), kDocuments);
        if (!rebuilding)
            QCOMPARE(searchIndex(folder(), QStringLiteral("旧的"), kDocuments * 2).ids.size(), 0);
        // Titles run only from 标题1 to 标题4000, so only row 1234 has a title starting with 标题1234.
        QCOMPARE(searchIndex(folder(), QStringLiteral("标题1234")).ids, QVector<int>{1234});
    }

    // The service's thread: ready after its first catch-up, then it follows
    // every post; the title search serves until then.
    void serviceFollowsPosts()
    {
        addFixture(conn());
        FullTextService::Settings settings;
        settings.databasePath = m_folder->databasePath();
        settings.password = secrets::databasePassword();
        // The service's reader also receives an atomic flag, which is ignored here.
        settings.office = [](const QByteArray& bytes, const QString& extension,
                             const std::atomic_bool&) { return fixtureOffice(bytes, extension); };
        settings.pollMs = 50;
        FullTextService service(settings);
        // Before start, the service is not ready and a search returns no ids.
        QVERIFY(!service.isReady());
        QVERIFY(service.search(QStringLiteral("诗歌")).ids.isEmpty());
        QSignalSpy progress(&service, &FullTextService::rebuildProgress);
        service.start();
        QTRY_VERIFY(service.isReady());
        QVERIFY(!progress.isEmpty());
        // The last rebuildProgress value is -1.
        QCOMPARE(progress.last().at(0).toInt(), -1);
        QCOMPARE(service.search(QStringLiteral("诗歌")).ids, QVector<int>{kPoem});
        QCOMPARE(service.search(QStringLiteral("诗歌")).words, QStringList{QStringLiteral("诗歌")});

        insertRow(conn(), 70, QStringLiteral("HtmlN"), QStringLiteral("后来"),
                  QStringLiteral("<p>新写的游记</p>"));
        // The new row is never synced by the test; it is picked up by the service's polling.
        QTRY_COMPARE(service.search(QStringLiteral("游记")).ids, QVector<int>{70});

        // An index gone under it: the search finds nothing (no error), the
        // thread looks again and rebuilds it.
        QVERIFY(QDir(service.indexFolder()).removeRecursively());
        QCOMPARE(service.search(QStringLiteral("游记")).ids, QVector<int>{});
        QVERIFY(!service.isReady());
        QTRY_COMPARE(service.search(QStringLiteral("游记")).ids, QVector<int>{70});
        service.stop();
        // After stop, the service reports not ready again.
        QVERIFY(!service.isReady());
    }

    // The office program's own reading of an office file.
    void officeFileText()
    {
        // Converts an HTML page to .doc with the headless office program, using a private profile
        // inside the temporary directory, then reads the result with officeFileText. The test is
        // skipped if the program cannot start.
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("page.html"));
        test::writeFile(page,
                        QStringLiteral("<html><body><p>年终总结报告</p></body></html>").toUtf8());
        QProcess convert;
        convert.start(QStringLiteral("soffice"),
                      {QStringLiteral("-env:UserInstallation=file://") +
                           dir.filePath(QStringLiteral("profile")),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                       QStringLiteral("doc:MS Word 97"), QStringLiteral("--outdir"), dir.path(),
                       page});
        if (!convert.waitForStarted())
            QSKIP("no office program");
        QVERIFY(convert.waitForFinished(120000));
        const QByteArray doc = test::readFile(dir.filePath(QStringLiteral("page.doc")));
        QVERIFY(!doc.isEmpty());
        QVERIFY(fulltext::officeFileText(doc, QStringLiteral(".doc"))
                    .contains(QStringLiteral("年终总结报告")));
    }
};

int main(int argc, char** argv)
{
    // Checked before any application object is made, so the child runs only runChild.
    if (qEnvironmentVariableIsSet("RUDU_FULLTEXT_CHILD_DB"))
        return runChild(argc, argv);
    QApplication app(argc, argv);
    TestFullText test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fulltext.moc"
