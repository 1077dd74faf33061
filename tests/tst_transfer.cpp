/*
 * Tests the transfer module: safe and unique file names, internet shortcut text, importing outside
 * files into the collection database (through the import page and directly), replacing an office
 * file, and exporting groups, selections and shown lists to folders. Qt Test calls init before
 * each test slot and cleanup after it, so every test gets a fresh program folder, a database
 * holding group 2, a window host and a work folder. initTestCase has LibreOffice make one Word
 * file and one Excel file, and several tests copy them. Message boxes are answered by an AnswerBox
 * made on each test's stack, and file dialogs take queued names from FileDialogs' test hooks, so
 * no window waits for a user. The web browser, the office preview and LibreOffice conversions
 * check that stored or exported bytes read back as the text that was written.
 */
#include "common/widgets/Accessibility.h"
#include "common/widgets/FileDialogs.h"
#include "common/core/TextCodec.h"
#include "common/widgets/MessageBox.h"
#include "favorites/FavoritesStore.h"
#include "storage/DataModule.h"
#include "TestSupport.h"
#include "TestWindowHost.h"
#include "transfer/ExportDocuments.h"
#include "transfer/ImportFiles.h"
#include "transfer/InstallTransfer.h"
#include "transfer/TransferFormats.h"
#include "viewers/office/OfficeConverter.h"
#include "viewers/office/OfficeOleContainer.h"
#include "viewers/office/PreviewCache.h"
#include "formats/rtf/RtfDocument.h"
#include "viewers/web/WebBrowser.h"

#include <QAction>
#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QListWidget>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace rudu;
using namespace rudu::transfer;

namespace {
// Message texts built by the code under test separate their lines with a bare carriage return, so
// the expected strings are joined with it.
const QChar CR = QLatin1Char('\r');
// Shared content for the encoding tests; its characters lie outside Latin-1, so a wrong decoding
// changes the text and fails the comparison.
const QString kChinese = QStringLiteral("中文内容：春眠不觉晓");

// Stands in for the user at every message box. It registers itself as the global answerer on
// construction and unregisters on destruction, so a test makes one on its stack before running
// code that asks questions. It also records each call for later checks.
class AnswerBox : public MessBoxAnswerer
{
public:
    // Registration is global, so only one AnswerBox should be alive at a time.
    AnswerBox() { setMessBoxAnswerer(this); }
    ~AnswerBox() override { setMessBoxAnswerer(nullptr); }
    // Records the call, runs the onMessage hook, then returns the answer of the first rule whose
    // text occurs in the message. Rules are tried in list order, so an earlier rule wins over a
    // later one. With no match, an OK-only box gets IDQUEDING and any other box gets IDFOU. For
    // example, the rule pair of "是否替换？" and IDSHI makes the replace question return IDSHI.
    int answer(const MessBoxCall& call) override
    {
        calls.append(call);
        // The hook runs while the caller is blocked inside the box and before the answer is
        // chosen, so a test can inspect or poke the widget at that moment.
        if (onMessage)
            onMessage(call);
        for (const auto& rule : rules)
            if (call.text.contains(rule.first))
                return rule.second;
        if (call.buttons == MB_OK)
            return IDQUEDING;
        return IDFOU;
    }
    // Message texts in the order the boxes appeared.
    QStringList texts() const
    {
        QStringList list;
        for (const MessBoxCall& c : calls)
            list << c.text;
        return list;
    }
    QList<MessBoxCall> calls;
    QList<QPair<QString, int>> rules;
    std::function<void(const MessBoxCall&)> onMessage;
};

using rudu::test::writeFile;
using rudu::test::readFile;

// Encodes the text to GBK bytes for writing files in that encoding.
QByteArray gbk(const QString& text)
{
    QStringEncoder e("GBK");
    return e.encode(text);
}

// An 8 by 6 PNG of one colour, built in memory; exportGroup checks that the browser reports a
// natural width of 8 for it.
QByteArray pngBytes(QColor colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// LibreOffice converts the file; the text of the result (for checking what it read).
QString convertedText(const QString& file, const QString& format, const QString& outFolder)
{
    // convert returns the output path, or an empty one when it fails. Opening that path then
    // fails, and the function returns an empty string that no contains check can match.
    OfficeConverter converter;
    const QString out = converter.convert(file, format, outFolder, 120000);
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // LibreOffice's html and csv output is read as UTF-8.
    return QString::fromUtf8(f.readAll());
}
} // namespace

class TestTransfer : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempProgramFolder> m_folder;
    // Owns the connection that conn() returns; it is rebuilt and reconnected for each test in
    // init.
    std::unique_ptr<storage::TDataModule_SJMK> m_dm;
    std::unique_ptr<test::TestWindowHost> m_host;
    QTemporaryDir m_office;   // the DOC and XLS LibreOffice made, once
    QTemporaryDir m_previews; // the office previews of this run
    // Recreated in init for each test, so files one test writes never reach the next; work()
    // resolves relative paths inside it.
    std::unique_ptr<QTemporaryDir> m_work;

    storage::Connection& conn() { return m_dm->ADOConnection_BenDi; }
    QString work(const QString& relative) const { return m_work->filePath(relative); }
    QString docFile() const { return m_office.filePath(QStringLiteral("report.doc")); }
    QString xlsFile() const { return m_office.filePath(QStringLiteral("sheet.xls")); }

    // Inserts a document row with ID = max(ID)+1 (1 in an empty table), PAIXU equal to that ID,
    // FEILEI 2 (the group that init creates) and the given kind and title, plus any extra columns
    // from values. Keys and values are appended in the same loop, so column names and bound
    // parameters stay aligned. On a table emptied by init, the first call returns 1 and the second
    // returns 2. Tests then use these IDs to pick rows to export.
    int insertRow(const QString& kind, const QString& title, const QVariantMap& values = {})
    {
        QSqlQuery q = conn().run(QStringLiteral("select max(ID) from \"QMSX_xiaohua\""));
        const int id = q.next() ? q.value(0).toInt() + 1 : 1;
        // Releases the select before the insert runs on the same connection.
        q.finish();
        QStringList columns{QStringLiteral("ID"), QStringLiteral("PAIXU"), QStringLiteral("FEILEI"),
                            QStringLiteral("WENJIANLEIXING"), QStringLiteral("TIMU")};
        QVariantList params{id, id, 2, kind, title};
        for (auto it = values.begin(); it != values.end(); ++it) {
            columns << it.key();
            params << it.value();
        }
        // One positional placeholder per column, so every value, including binary content, is
        // bound rather than spliced into the SQL.
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        conn().run(QStringLiteral("insert into \"QMSX_xiaohua\" (%1) values (%2)")
                       .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   params);
        return id;
    }

private Q_SLOTS:
    // Runs once per test run. It writes a rich text file and a CSV file, has LibreOffice turn them
    // into report.doc and sheet.xls in m_office, and checks that both exist. Every test that needs
    // real office files copies these two. The preview cache is pointed at m_previews so this run's
    // previews stay in a temporary folder.
    void initTestCase()
    {
        // A small Word file and a small Excel file, made by LibreOffice from rich text and CSV.
        QVERIFY2(!OfficeConverter::officeProgram().isEmpty(), "LibreOffice is needed");
        PreviewCache::setFolderForTesting(m_previews.path());
        const QString rtf = m_office.filePath(QStringLiteral("report.rtf"));
        // The document reads "Report" followed by two Unicode escapes; the tests only ever look
        // for "Report".
        writeFile(rtf, "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 SimSun;}}\\f0 Report "
                       "\\u25253?\\u21578?\\par}");
        const QString csv = m_office.filePath(QStringLiteral("sheet.csv"));
        writeFile(csv, "name,amount\nalpha,42\n");
        OfficeConverter converter;
        QVERIFY(!converter.convert(rtf, QStringLiteral("doc"), m_office.path(), 120000).isEmpty());
        QVERIFY(!converter.convert(csv, QStringLiteral("xls"), m_office.path(), 120000).isEmpty());
        // Both results must start with the same four-byte binary header, which shows that the
        // converter wrote binary office files rather than text under those names.
        QVERIFY(readFile(docFile()).startsWith("\xD0\xCF\x11\xE0"));
        QVERIFY(readFile(xlsFile()).startsWith("\xD0\xCF\x11\xE0"));
    }

    // Restores the preview cache's normal folder once all tests are done.
    void cleanupTestCase() { PreviewCache::setFolderForTesting(QString()); }

    // Each test starts from an empty collection in a new program folder. The one group inserted
    // here has BIHAO 2, the value that insertRow writes to FEILEI and that the host reports as the
    // current group. Resetting FileDialogs drops any names queued but not used by the previous
    // test.
    void init()
    {
        m_folder = std::make_unique<test::TempProgramFolder>();
        m_dm = std::make_unique<storage::TDataModule_SJMK>();
        m_dm->setCollectionConnection(m_folder->path());
        conn().connect();
        conn().run(QStringLiteral(
            "insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (2, '散文', 2)"));
        m_host = std::make_unique<test::TestWindowHost>();
        m_host->docs.group = 2;
        m_work = std::make_unique<QTemporaryDir>();
        FileDialogs::resetForTesting();
    }
    // Tears down in dependency order: the host first, then the connection, then the module that
    // owns it, and last the folder it lives in.
    void cleanup()
    {
        m_host.reset();
        conn().disconnect();
        m_dm.reset();
        m_folder.reset();
    }

    // Each row pairs a title with the safe name expected for it. Spaces at the ends are trimmed,
    // path separators and the nine reserved characters are dropped, and control characters and NUL
    // are removed. A result that is empty or only dots becomes "未命名", trailing dots and spaces go,
    // and a device name gets an underscore.
    void safeNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("  春 天 ") << QStringLiteral("春 天");
        QTest::newRow("separators")
            << QStringLiteral("../../etc/passwd") << QStringLiteral("....etcpasswd");
        QTest::newRow("nine characters")
            << QStringLiteral("a\\b:c*d?e\"f<g>h|i") << QStringLiteral("abcdefghi");
        QTest::newRow("control and NUL")
            << QStringLiteral("x") + QChar(0) + QStringLiteral("y\tz") << QStringLiteral("xyz");
        QTest::newRow("only dots") << QStringLiteral("..") << QStringLiteral("未命名");
        QTest::newRow("only removed") << QStringLiteral("/:*") << QStringLiteral("未命名");
        QTest::newRow("empty") << QString() << QStringLiteral("未命名");
        QTest::newRow("trailing dots") << QStringLiteral("end. . ") << QStringLiteral("end");
        QTest::newRow("device name") << QStringLiteral("con") << QStringLiteral("con_");
    }
    void safeNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        // The expected names carry no extension even though ".htm" is passed, so safeFileName
        // returns only the stem.
        QCOMPARE(safeFileName(title, QStringLiteral(".htm")), name);
    }

    void longAndDuplicateNames()
    {
        // 300 copies of a three-byte UTF-8 character make a 900-byte title, which must be cut
        // down.
        const QString name = safeFileName(QString(300, QChar(0x6587)), QStringLiteral(".htm"));
        // The stem plus the four bytes of ".htm" plus six more bytes must fit in 255 bytes, while
        // more than 70 characters must survive the cut.
        QVERIFY(name.toUtf8().size() + 4 + 6 <= 255);
        QVERIFY(name.size() > 70);
        // Claimed names compare without regard to case within one extension. After "a", the names
        // "A" and "a" become "A(2).htm" and "a(3).htm", while the same stem with ".rtf" is still
        // free.
        UniqueNames names;
        QCOMPARE(names.claim(QStringLiteral("a"), QStringLiteral(".htm")), QStringLiteral("a.htm"));
        QCOMPARE(names.claim(QStringLiteral("A"), QStringLiteral(".htm")),
                 QStringLiteral("A(2).htm"));
        QCOMPARE(names.claim(QStringLiteral("a"), QStringLiteral(".htm")),
                 QStringLiteral("a(3).htm"));
        QCOMPARE(names.claim(QStringLiteral("a"), QStringLiteral(".rtf")), QStringLiteral("a.rtf"));
    }

    void shortcuts()
    {
        // The address is trimmed, its trailing slash dropped and its non-ASCII path written as
        // UTF-8 percent escapes; the file uses CRLF line ends.
        QCOMPARE(internetShortcut(QStringLiteral(" http://example.com/路径/ ")),
                 QByteArray("[InternetShortcut]\r\nURL=http://example.com/%E8%B7%AF%E5%BE%84\r\n"));
        // A doubled trailing slash is cut to one.
        QCOMPARE(shortcutAddress(QStringLiteral("http://a.b//")), QStringLiteral("http://a.b/"));
        QCOMPARE(shortcutAddress(QStringLiteral("www.a.b\r\n[x]")),
                 QStringLiteral("http://www.a.b[x]"));
        // Other entries of an existing shortcut stay; only URL is set.
        QCOMPARE(internetShortcut(
                     QStringLiteral("http://new"),
                     "[Other]\r\nA=1\r\n[InternetShortcut]\r\nIconIndex=0\r\nURL=http://old\r\n"),
                 QByteArray(
                     "[Other]\r\nA=1\r\n[InternetShortcut]\r\nIconIndex=0\r\nURL=http://new\r\n"));
    }

    // Files of every kind through the page: the stored rows, the question
    // before replacing, and the files that cannot be imported.
    void importTable()
    {
        // Eight files: the same text in UTF-8, GBK and UTF-16LE with BOM; a GB2312 page with a
        // picture in its _files folder; copies of the real doc and xls; a PNG named .doc; and a
        // text file that is deleted before the import runs.
        AnswerBox box;
        QStringEncoder le(QStringConverter::Utf16LE);
        writeFile(work("a/utf8.txt"), kChinese.toUtf8());
        writeFile(work("a/gbk.txt"), gbk(kChinese));
        writeFile(work("a/utf16.txt"), "\xFF\xFE" + QByteArray(le.encode(kChinese)));
        writeFile(work("a/page_files/pic.png"), pngBytes(Qt::red));
        writeFile(work("a/page.htm"),
                  "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=gb2312\">"
                  "</head><body><p>" +
                      gbk(kChinese) + "</p><img src=\"page_files/pic.png\"></body></html>");
        QVERIFY(QFile::copy(docFile(), work("a/report.doc")));
        QVERIFY(QFile::copy(xlsFile(), work("a/sheet.xls")));
        writeFile(work("b/fake.doc"), pngBytes(Qt::blue));
        writeFile(work("b/gone.txt"), "soon gone");

        ImportPage page(*m_host);
        // The import button stays disabled while the list is empty.
        QVERIFY(!page.RzToolButton_DaoRu->isEnabled());
        // Every control on the page must have an accessible name.
        QCOMPARE(controlsWithoutAccessibleName(&page), QStringList());
        const QStringList files{work("a/utf8.txt"), work("a/gbk.txt"),    work("a/utf16.txt"),
                                work("a/page.htm"), work("a/report.doc"), work("a/sheet.xls"),
                                work("b/fake.doc"), work("b/gone.txt")};
        // The next file dialog returns these names; clicking the add button opens it.
        FileDialogs::setNextFileNames(files);
        page.RzToolButton_TianJia->click();
        // The same path again and the same name from another folder are refused.
        FileDialogs::setNextFileNames(
            {work("a/UTF8.TXT").replace(QLatin1String("/a/"), QLatin1String("/a/")),
             work("b/utf16.txt")});
        // b/utf16.txt exists only from here on, so the second add sees a real file. It is refused
        // because a/utf16.txt already holds that name.
        writeFile(work("b/utf16.txt"), "x");
        page.RzToolButton_TianJia->click();
        // Both second additions were refused, so the list is still the first eight files in their
        // order.
        QCOMPARE(page.items(), files);
        QVERIFY(
            box.texts()
                .join(QLatin1Char('|'))
                .contains(QStringLiteral("两个文件虽然路径不同，但文件名相同，不能加入列表！")));
        // Removed after being listed, so it fails at import time. The two-call count below shows
        // that, unlike fake.doc, it brings up no message of its own.
        QFile::remove(work("b/gone.txt"));

        bool finished = false;
        bool refusedClose = false;
        // The signal must come only after the page has left its importing state.
        connect(&page, &ImportPage::importFinished, [&finished, &page] {
            finished = true;
            QVERIFY(!page.isImporting());
        });
        box.calls.clear();
        // While it runs (the failure's message is "open") the page cannot be closed.
        box.onMessage = [&](const MessBoxCall& call) {
            if (call.text.contains(QStringLiteral("该文件在导入过程中出现错误!"))) {
                page.show();
                refusedClose = page.isImporting() && !page.close() && page.isVisible();
            }
        };
        page.RzToolButton_DaoRu->click();
        QVERIFY(finished);
        QVERIFY(refusedClose);
        // The summary counts all eight listed files and the six that succeeded.
        QCOMPARE(box.calls.last().text, QStringLiteral("文件导入完成！") + CR + CR +
                                            QStringLiteral("导入的总数量:8") + CR +
                                            QStringLiteral("导入成功数量:6"));
        QCOMPARE(box.calls.last().icon, int(MB_ICONINFORMATION));
        QCOMPARE(box.calls.size(), 2); // the failure of fake.doc and the summary
        // The failure message starts with the file's path, then the error line.
        QVERIFY(box.calls.first().text.startsWith(
            work("b/fake.doc") + CR + QStringLiteral("该文件在导入过程中出现错误!") + CR));

        struct Expect
        {
            QString title, kind, ext;
        };
        // The six imported files in ID order, which is their order in the list. The text files are
        // kind DOC and the page is WEBDR.
        const QList<Expect> expected{{"utf8", "DOC", ".txt"},   {"gbk", "DOC", ".txt"},
                                     {"utf16", "DOC", ".txt"},  {"page", "WEBDR", ".htm"},
                                     {"report", "DOC", ".doc"}, {"sheet", "XLS", ".xls"}};
        QSqlQuery q = conn().run(
            QStringLiteral("select ID, PAIXU, TIMU, WENJIANLEIXING, FILENAME, FEILEI, FENLEI1, "
                           "CHUANGJIANSHIJIAN, XIUGAISHIJIAN, OLEFILENEIRONG from \"QMSX_xiaohua\" "
                           "order by ID"));
        QList<QByteArray> contents;
        int row = 0;
        while (q.next()) {
            QVERIFY(row < expected.size());
            const Expect& e = expected.at(row++);
            // Each imported row gets PAIXU equal to its ID, group 2, FENLEI1 "...", and equal
            // creation and modification times.
            QCOMPARE(q.value(1).toInt(), q.value(0).toInt());
            QCOMPARE(q.value(2).toString(), e.title);
            QCOMPARE(q.value(3).toString(), e.kind);
            // FILENAME is "MyDocuments" plus a backslash and the original file name.
            QCOMPARE(q.value(4).toString(), QStringLiteral("MyDocuments\\") + e.title + e.ext);
            QCOMPARE(q.value(5).toInt(), 2);
            QCOMPARE(q.value(6).toString(), QStringLiteral("..."));
            QVERIFY(q.value(7).toDateTime().isValid());
            QCOMPARE(q.value(7), q.value(8));
            contents << q.value(9).toByteArray();
        }
        QCOMPARE(row, expected.size());
        // Every file is stored byte for byte (encodings: importExportRoundTrip).
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(contents.at(i), readFile(files.at(i)));
    }

    // Files in every encoding and kind the import takes, imported through the
    // page into one group and exported with the group: the database and the
    // exported files hold each file's bytes unchanged, and what the viewers
    // get of them (the browser a web file, the office preview a text file)
    // reads as the text that was written.
    void importExportRoundTrip()
    {
        AnswerBox box;
        QStringEncoder le(QStringConverter::Utf16LE);
        QStringEncoder gb18030("GB18030");
        // Beyond GBK: four-byte sequences of GB18030.
        const QString rare = kChinese + QStringLiteral("㐀") + QString::fromUcs4(U"\U00020000");
        // A page labelled ISO-8859-1 whose bytes 0x93 and 0x94 are expected to show as curly
        // quotes, as browsers decode that label as windows-1252.
        const QByteArray latinPage =
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=ISO-8859-1\"><title>t</title></head>\r\n<body><p id=t>caf\xE9 na\xEFve "
            "\xA9 \x93quoted\x94</p></body></html>\r\n";
        struct Sample
        {
            QString file;     // imported file name
            QByteArray bytes; // its content
            QString kind;     // WENJIANLEIXING
            QString shown;    // the text its viewer shows
        };
        // Three text encodings; web pages declared by meta tag as Latin-1, GB2312 and UTF-16 (with
        // BOM); a GB18030 page with no declaration at all; and the real doc file.
        const QList<Sample> samples{
            {QStringLiteral("gbk.txt"), gbk(kChinese + QStringLiteral("\r\n第二行")),
             QStringLiteral("DOC"), kChinese},
            {QStringLiteral("utf16le.txt"), "\xFF\xFE" + QByteArray(le.encode(kChinese)),
             QStringLiteral("DOC"), kChinese},
            {QStringLiteral("utf8.txt"), kChinese.toUtf8() + "\n", QStringLiteral("DOC"), kChinese},
            {QStringLiteral("latin.html"), latinPage, QStringLiteral("WEBDR"),
             QStringLiteral("café naïve © “quoted”")},
            {QStringLiteral("gb18030.htm"),
             "<html><body><p id=t>" + QByteArray(gb18030.encode(rare)) + "</p></body></html>",
             QStringLiteral("WEBDR"), rare},
            {QStringLiteral("gb2312.htm"),
             "<html><head><meta charset=gb2312></head><body><p id=t>" + gbk(kChinese) +
                 "</p></body></html>",
             QStringLiteral("WEBDR"), kChinese},
            {QStringLiteral("utf16.html"),
             "\xFF\xFE" +
                 QByteArray(le.encode(
                     QStringLiteral("<html><head><meta charset=utf-16></head><body><p id=t>") +
                     kChinese + QStringLiteral("</p></body></html>"))),
             QStringLiteral("WEBDR"), kChinese},
            {QStringLiteral("report.doc"), readFile(docFile()), QStringLiteral("DOC"),
             QStringLiteral("Report")},
        };
        QStringList paths;
        for (const Sample& sample : samples) {
            paths << work(QStringLiteral("in/") + sample.file);
            writeFile(paths.last(), sample.bytes);
        }

        ImportPage page(*m_host);
        // addFiles fills the list without a dialog.
        page.addFiles(paths);
        page.RzToolButton_DaoRu->click();
        // All eight succeed, and the summary is the only message.
        QCOMPARE(box.texts(), QStringList{QStringLiteral("文件导入完成！") + CR + CR +
                                          QStringLiteral("导入的总数量:8") + CR +
                                          QStringLiteral("导入成功数量:8")});

        const QString out = work("out");
        QVERIFY(QDir().mkpath(out));
        // The dialog returns the out folder as the export target.
        FileDialogs::setNextFileName(out);
        exportGroupDocuments(*m_host);
        QVERIFY(box.texts().last().contains(QStringLiteral("成功导出数量:8")));

        std::unique_ptr<WebBrowser> browser(createWebBrowser());
        for (const Sample& sample : samples) {
            const QByteArray tag = sample.file.toUtf8();
            QSqlQuery q = conn().run(QStringLiteral("select WENJIANLEIXING, OLEFILENEIRONG from "
                                                    "\"QMSX_xiaohua\" where FILENAME=?"),
                                     {QStringLiteral("MyDocuments\\") + sample.file});
            QVERIFY2(q.next(), tag);
            QCOMPARE(q.value(0).toString(), sample.kind);
            const QByteArray stored = q.value(1).toByteArray();
            q.finish();
            // The database and the exported file must both hold the original bytes unchanged.
            QVERIFY2(stored == sample.bytes, tag);
            QVERIFY2(readFile(out + QLatin1Char('/') + sample.file) == sample.bytes, tag);

            // The viewer's copy, written as the document pane writes it.
            const QString shownCopy = work(QStringLiteral("shown/MyDocuments/") + sample.file);
            // The viewer copy starts as the stored bytes; for web pages it is then replaced by the
            // readable copy.
            writeFile(shownCopy, stored);
            if (sample.kind == QLatin1String("WEBDR")) {
                // readableCopy picks its conversion by the file's lower-case extension; the
                // browser sees only this copy, so the checks here are of the shown text alone.
                writeFile(shownCopy, textcodec::readableCopy(stored, lowerExtension(sample.file)));
                browser->navigate(shownCopy);
                QVERIFY2(browser->waitForReady(30000), tag);
                QCOMPARE(
                    browser->runScript(QStringLiteral("document.getElementById('t').textContent"))
                        .toString(),
                    sample.shown);
            } else {
                // The office preview of the stored file.
                OfficeOleContainer preview;
                // The preview links to the file on disk, runs, and exposes a PDF document whose
                // first page's text is checked; destroyObject then releases it.
                preview.createLinkToFile(shownCopy);
                preview.run();
                QPdfDocument* pdf = preview.previewView()->document();
                QVERIFY2(pdf && pdf->pageCount() >= 1, tag);
                const QString text = pdf->getAllText(0).text();
                QVERIFY2(text.contains(sample.shown),
                         qPrintable(sample.file + QLatin1String(": ") + text));
                preview.destroyObject();
                // The preview left the stored copy as it was.
                QVERIFY2(readFile(shownCopy) == sample.bytes, tag);
            }
        }

        // "导出文档" of an imported text file: its bytes, under its own extension, which the
        // dialog lists; the dialog suggests the bare name (in a folder that exists).
        QSqlQuery id =
            conn().run(QStringLiteral("select ID from \"QMSX_xiaohua\" where FILENAME=?"),
                       {QStringLiteral("MyDocuments\\gbk.txt")});
        QVERIFY(id.next());
        m_host->docs.current = id.value(0).toInt();
        id.finish();
        // Clears earlier dialog calls so that last() below belongs to this export.
        FileDialogs::takeCalls();
        QVERIFY(QDir().mkpath(work("saved")));
        // The name has no extension, so the export must add the document's own ".txt".
        FileDialogs::setNextFileName(work("saved/文本"));
        exportCurrentOfficeFile(*m_host);
        QCOMPARE(readFile(work("saved/文本.txt")), samples.first().bytes);
        const FileDialogs::DialogCall call = FileDialogs::takeCalls().last();
        // The Word filter also lists *.txt, so a text document can be saved under its own
        // extension.
        QCOMPARE(call.filter, QStringLiteral("Word文件 (*.doc *.docx *.wps *.txt)"));
        // The suggested name is the bare stored file name, without the MyDocuments prefix.
        QCOMPARE(call.dir, QStringLiteral("gbk.txt"));
    }

    // A second file with the same name in the group (differing only in case and folder) asks
    // before replacing. Declining leaves the row alone. Accepting reuses the row's ID, keeps its
    // PAIXU and FENLEI1, replaces the content and renews the creation time.
    void importReplacesOnlyWhenAsked()
    {
        AnswerBox box;
        writeFile(work("x/note.txt"), "first");
        int first = -1;
        ImportTarget target{2, QStringLiteral("散文"), QStringLiteral("甲")};
        QCOMPARE(importExternalFile(conn(), work("x/note.txt"), target, &first),
                 ImportOutcome::Imported);
        // Marks the row with values an import would not write, so the checks below can tell which
        // fields the replace kept.
        conn().run(QStringLiteral("update \"QMSX_xiaohua\" set PAIXU=77, FENLEI1='乙', "
                                  "CHUANGJIANSHIJIAN='2001-01-01 00:00:00' where ID=?"),
                   {first});
        writeFile(work("y/NOTE.txt"), "second");
        box.rules = {{QStringLiteral("是否替换？"), IDFOU}};
        // The ID out-pointer is optional and is left out here.
        QCOMPARE(importExternalFile(conn(), work("y/NOTE.txt"), target), ImportOutcome::Declined);
        QCOMPARE(box.calls.last().text, QStringLiteral("文件:") + work("y/NOTE.txt") + CR +
                                            QStringLiteral("已经存在于本系统的“散文”分组中！") +
                                            CR + QStringLiteral("是否替换？"));
        box.rules = {{QStringLiteral("是否替换？"), IDSHI}};
        int second = -1;
        QCOMPARE(importExternalFile(conn(), work("y/NOTE.txt"), target, &second),
                 ImportOutcome::Imported);
        // Replacing updates the existing row instead of adding one.
        QCOMPARE(second, first);
        QSqlQuery q = conn().run(
            QStringLiteral("select count(*), max(PAIXU), max(FENLEI1), max(OLEFILENEIRONG), "
                           "max(CHUANGJIANSHIJIAN) from \"QMSX_xiaohua\""));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toInt(), 77);
        QCOMPARE(q.value(2).toString(), QStringLiteral("乙"));
        QCOMPARE(q.value(3).toByteArray(), QByteArray("second"));
        // The creation time was reset by the replace, so it is later than the marked year.
        QVERIFY(q.value(4).toDateTime().date().year() > 2001);
    }

    void replaceOfficeFileThroughButton()
    {
        AnswerBox box;
        QVERIFY(QDir().mkpath(work("r")));
        QVERIFY(QFile::copy(docFile(), work("r/old.doc")));
        QVERIFY(QFile::copy(xlsFile(), work("r/new.xls")));
        int id = -1;
        QCOMPARE(importExternalFile(conn(), work("r/old.doc"),
                                    {2, QStringLiteral("散文"), QStringLiteral("...")}, &id),
                 ImportOutcome::Imported);
        // A name the group holds already (also the document's own) is refused.
        FileDialogs::setNextFileName(work("r/old.doc"));
        // The group already holds old.doc (as this document's own file), so the replace is refused
        // with a message.
        QVERIFY(!replaceOfficeFile(*m_host, id));
        QCOMPARE(box.calls.last().text, QStringLiteral("文件:old.doc") + CR +
                                            QStringLiteral("已经存在该分组中，不能修改！"));
        bool released = false;
        FileDialogs::setNextFileName(work("r/new.xls"));
        // The callback must have run by the time replaceOfficeFile returns; the result then
        // reports the new kind, title and stored name.
        const auto result = replaceOfficeFile(*m_host, id, [&released] { released = true; });
        QVERIFY(result);
        QVERIFY(released);
        QCOMPARE(result->kind, QStringLiteral("XLS"));
        QCOMPARE(result->title, QStringLiteral("new"));
        QCOMPARE(result->fileName, QStringLiteral("MyDocuments\\new.xls"));
        // The new file is written under the program folder's MyDocuments.
        QCOMPARE(readFile(m_folder->file(QStringLiteral("MyDocuments/new.xls"))),
                 readFile(xlsFile()));
        QSqlQuery q =
            conn().run(QStringLiteral("select WENJIANLEIXING, TIMU, FILENAME, OLEFILENEIRONG from "
                                      "\"QMSX_xiaohua\" where ID=?"),
                       {id});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("XLS"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("MyDocuments\\new.xls"));
        QCOMPARE(q.value(3).toByteArray(), readFile(xlsFile()));
        q.finish();

        // "导出文档" saves the stored file; a name without extension gets the document's.
        m_host->docs.current = id;
        FileDialogs::setNextFileName(work("saved/表格"));
        QVERIFY(QDir().mkpath(work("saved")));
        // The stored name's extension ".xls" is added to the bare name chosen in the dialog.
        exportCurrentOfficeFile(*m_host);
        QCOMPARE(readFile(work("saved/表格.xls")), readFile(xlsFile()));
        QCOMPARE(box.calls.last().text,
                 QStringLiteral("文档成功导出到:") + CR + work("saved/表格.xls"));
        QCOMPARE(FileDialogs::takeCalls().last().filter,
                 QStringLiteral("Excel文件 (*.xls *.xlsx)"));
    }

    // A group with one document of each kind, hostile and equal titles; each
    // file opens in its real program.
    void exportGroup()
    {
        AnswerBox box;
        writeFile(m_folder->file(QStringLiteral("Images/pic.png")), pngBytes(Qt::green));
        // An HtmlN row whose HTML refers to a picture in the program folder's Images. Its
        // BEIJINGCOLOR of 255 is expected to come out as the page background rgb(255, 0, 0).
        const int html = insertRow(
            QStringLiteral("HtmlN"), QStringLiteral("../页面"),
            {{QStringLiteral("HTML"), QStringLiteral("<p id=t>") + kChinese +
                                          QStringLiteral("</p>\n<img src=\"Images/pic.png\">")},
             {QStringLiteral("BEIJINGCOLOR"), 255}});
        Q_UNUSED(html);
        QTextDocument rich;
        rich.setPlainText(kChinese);
        // Stored as RTF, so it exports as a .rtf file; the colon in the title is dropped.
        insertRow(QStringLiteral("TextN"), QStringLiteral("笔记:1"),
                  {{QStringLiteral("NEIRONG"), writeRtfText(rich)}});
        // A Url row keeps its address in FILENAME and exports as an internet shortcut.
        insertRow(QStringLiteral("Url"), QStringLiteral("网址"),
                  {{QStringLiteral("FILENAME"), QStringLiteral("http://example.com/路径/")}});
        insertRow(QStringLiteral("DOC"), QStringLiteral("报告"),
                  {{QStringLiteral("FILENAME"), QStringLiteral("MyDocuments\\report.doc")},
                   {QStringLiteral("OLEFILENEIRONG"), readFile(docFile())}});
        // The first and second 报告 differ in extension, so both keep the bare name; the third
        // repeats doc and gets "(2)".
        insertRow(QStringLiteral("XLS"),
                  QStringLiteral("报告"), // the same title: a name of its own
                  {{QStringLiteral("FILENAME"), QStringLiteral("MyDocuments\\sheet.xls")},
                   {QStringLiteral("OLEFILENEIRONG"), readFile(xlsFile())}});
        insertRow(QStringLiteral("DOC"), QStringLiteral("报告"),
                  {{QStringLiteral("FILENAME"), QStringLiteral("MyDocuments\\again.doc")},
                   {QStringLiteral("OLEFILENEIRONG"), readFile(docFile())}});
        insertRow(
            QStringLiteral("WEBDR"), QStringLiteral("网页"),
            {{QStringLiteral("FILENAME"), QStringLiteral("MyDocuments\\page.html")},
             {QStringLiteral("OLEFILENEIRONG"), QByteArray("<html><body>stored</body></html>")}});
        // A favorites tree, stored through the favorites library.
        const int fav = insertRow(QStringLiteral("WJSCJ"), QStringLiteral(".."));
        writeFile(work("tree/a.txt"), "alpha");
        // 100000 bytes plus a PNG, stored under a backslash path in a subfolder, which must come
        // out as sub/b.bin.
        writeFile(work("tree/sub/b.bin"), QByteArray(100000, '\x07') + pngBytes(Qt::black));
        {
            // The writer lives only in this block; commit stores both files before it goes away.
            favorites::FavoritesWriter writer(conn(), fav, false);
            writer.storeFile(work("tree/a.txt"), QStringLiteral("a.txt"));
            writer.storeFile(work("tree/sub/b.bin"), QStringLiteral("sub\\b.bin"));
            writer.commit();
        }

        const QString out = work("out/chosen");
        QVERIFY(QDir().mkpath(out));
        FileDialogs::setNextFileName(out);
        exportGroupDocuments(*m_host);
        // The counts are of files: eight rows yield nine files, because the favorites tree holds
        // two.
        QCOMPARE(box.calls.last().text, QStringLiteral("文档成功导出到:") + CR + out + CR + CR +
                                            QStringLiteral("导出文件总数量:9") + CR +
                                            QStringLiteral("成功导出数量:9") + CR + CR +
                                            QStringLiteral("是否打开该文件夹？"));
        QStringList written;
        // Walks the parent of the chosen folder, so any file written outside it would show up as a
        // path with ".." and fail the comparison.
        QDirIterator it(work("out"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            written << QDir(out).relativeFilePath(it.next());
        written.sort();
        // The title "../页面" loses only its slash, hence the leading dots.
        QStringList expected{QStringLiteral("..页面.htm"),
                             QStringLiteral("文件收藏夹/a.txt"),
                             QStringLiteral("文件收藏夹/sub/b.bin"),
                             QStringLiteral("报告.doc"),
                             QStringLiteral("报告.xls"),
                             QStringLiteral("报告(2).doc"),
                             QStringLiteral("笔记1.rtf"),
                             QStringLiteral("网址.url"),
                             QStringLiteral("网页.html")};
        expected.sort();
        QCOMPARE(written, expected);

        // The favorites tree comes out byte for byte.
        QCOMPARE(readFile(out + QStringLiteral("/文件收藏夹/a.txt")), readFile(work("tree/a.txt")));
        QCOMPARE(readFile(out + QStringLiteral("/文件收藏夹/sub/b.bin")),
                 readFile(work("tree/sub/b.bin")));
        QCOMPARE(readFile(out + QStringLiteral("/报告.doc")), readFile(docFile()));
        QCOMPARE(readFile(out + QStringLiteral("/网页.html")),
                 QByteArray("<html><body>stored</body></html>"));
        QCOMPARE(readFile(out + QStringLiteral("/网址.url")),
                 QByteArray("[InternetShortcut]\r\nURL=http://example.com/%E8%B7%AF%E5%BE%84\r\n"));

        // LibreOffice opens the rich text and the office files.
        QVERIFY(
            convertedText(out + QStringLiteral("/笔记1.rtf"), QStringLiteral("html"), work("conv"))
                .contains(kChinese));
        QVERIFY(
            convertedText(out + QStringLiteral("/报告.doc"), QStringLiteral("html"), work("conv"))
                .contains(QStringLiteral("Report")));
        QVERIFY(
            convertedText(out + QStringLiteral("/报告.xls"), QStringLiteral("csv"), work("conv"))
                .contains(QStringLiteral("alpha,42")));

        // The web engine shows the page with its text, colour and picture.
        std::unique_ptr<WebBrowser> browser(createWebBrowser());
        browser->navigate(out + QStringLiteral("/..页面.htm"));
        QVERIFY(browser->waitForReady(30000));
        QCOMPARE(browser->runScript(QStringLiteral("document.getElementById('t').textContent"))
                     .toString(),
                 kChinese);
        QCOMPARE(
            browser->runScript(QStringLiteral("getComputedStyle(document.body).backgroundColor"))
                .toString(),
            QStringLiteral("rgb(255, 0, 0)"));
        // Retried until the picture loads; a width of 8 shows the PNG from Images was found.
        QTRY_COMPARE(browser
                         ->runScript(QStringLiteral(
                             "document.images[0].complete && document.images[0].naturalWidth"))
                         .toInt(),
                     8);
    }

    // An existing file is replaced only as answered; a file that cannot be
    // written is reported and the others go on.
    void exportAnswersAndFailures()
    {
        // Four Url rows with IDs 1 to 4 in an emptied table.
        AnswerBox box;
        insertRow(QStringLiteral("Url"), QStringLiteral("一"),
                  {{QStringLiteral("FILENAME"), QStringLiteral("http://one")}});
        insertRow(QStringLiteral("Url"), QStringLiteral("二"),
                  {{QStringLiteral("FILENAME"), QStringLiteral("http://two")}});
        insertRow(QStringLiteral("Url"), QStringLiteral("三"),
                  {{QStringLiteral("FILENAME"), QStringLiteral("http://three")}});
        insertRow(QStringLiteral("Url"), QStringLiteral("四"),
                  {{QStringLiteral("FILENAME"), QStringLiteral("http://four")}});
        const QString out = work("answers");
        // A link in the chosen folder that leads outside it is never written through.
        writeFile(work("outside.txt"), "untouched");
        QVERIFY(QDir().mkpath(out));
        // 四.url is a symbolic link to a file outside the folder; outside.txt must still read
        // "untouched" after the export.
        QVERIFY(QFile::link(work("outside.txt"), out + QStringLiteral("/四.url")));
        writeFile(out + QStringLiteral("/一.url"), "[InternetShortcut]\r\nURL=http://kept\r\n");
        writeFile(out + QStringLiteral("/二.url"), "[InternetShortcut]\r\nURL=http://kept\r\n");
        QVERIFY(QDir().mkpath(
            out + QStringLiteral("/三.url"))); // a folder stands where the file should go
        // Each rule matches a file name followed by the overwrite question, so each answer reaches
        // one file only.
        box.rules = {
            {QStringLiteral("三.url") + CR + QStringLiteral("该文件已经存在，是否覆盖？"), IDSHI},
            {QStringLiteral("四.url") + CR + QStringLiteral("该文件已经存在，是否覆盖？"), IDSHI},
            {QStringLiteral("一.url") + CR + QStringLiteral("该文件已经存在，是否覆盖？"),
             IDQUXIAO}};
        // 三 (a folder) and 四 (a link) fail after "是"; "全否" for 一 holds for 二.
        const ExportSummary summary = exportDocuments(*m_host, {3, 4, 1, 2, 2}, out);
        QCOMPARE(summary.total, 5);
        QCOMPARE(summary.skipped, 1);
        QCOMPARE(summary.exported, 2);
        QCOMPARE(summary.failures.size(), 2);
        QVERIFY(summary.failures.first().contains(QStringLiteral("三.url")));
        QVERIFY(summary.failures.last().contains(QStringLiteral("四.url")));
        QCOMPARE(readFile(work("outside.txt")), QByteArray("untouched"));
        QCOMPARE(box.calls.size(), 3);
        // The overwrite question uses this caption and the four-choice button set.
        QCOMPARE(box.calls.first().caption, QStringLiteral("系统提示11"));
        QCOMPARE(box.calls.first().buttons, int(MB_YESALLNOALL));
        QCOMPARE(readFile(out + QStringLiteral("/一.url")),
                 QByteArray("[InternetShortcut]\r\nURL=http://kept\r\n"));
        QCOMPARE(readFile(out + QStringLiteral("/二.url")),
                 QByteArray("[InternetShortcut]\r\nURL=http://kept\r\n"));
    }

    // A disk that fills up: the file that does not fit is reported with the
    // reason, leaves nothing behind, and the other files are written. The
    // small disk is a tmpfs mounted in a mount namespace of this thread
    // (needs root; skipped elsewhere).
    void exportOntoFullDisk()
    {
        const QString disk = work("small-disk");
        QVERIFY(QDir().mkpath(disk));
        // Runs only as root. It makes a new mount namespace, turns every mount private so that the
        // tmpfs cannot appear outside it, and mounts a 64 KiB tmpfs on the folder. If any step
        // fails, the test is skipped.
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("a small tmpfs cannot be mounted here (needs root)");
        // Detaches the tmpfs when the test leaves this scope, including when a check fails early.
        struct Unmount
        {
            QByteArray path;
            ~Unmount() { umount2(path.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(disk)};

        AnswerBox box;
        const int first = insertRow(QStringLiteral("Url"), QStringLiteral("前"),
                                    {{QStringLiteral("FILENAME"), QStringLiteral("http://one")}});
        // 256 KiB of varying bytes, four times the size of the disk.
        QByteArray big(256 * 1024, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char((i * 7919) >> 3);
        const int large =
            insertRow(QStringLiteral("DOC"), QStringLiteral("大"),
                      {{QStringLiteral("FILENAME"), QStringLiteral("MyDocuments\\big.doc")},
                       {QStringLiteral("OLEFILENEIRONG"), big}});
        const int last = insertRow(QStringLiteral("Url"), QStringLiteral("后"),
                                   {{QStringLiteral("FILENAME"), QStringLiteral("http://two")}});
        // The large file sits between two small ones, so its failure must not stop the last file.
        m_host->docs.selected = {first, large, last};
        FileDialogs::setNextFileName(disk);
        exportSelectedDocuments(*m_host);

        const QStringList texts = box.texts();
        QCOMPARE(texts.size(), 2);
        // The failure list names the path of the file that did not fit and ends with the disk-full
        // reason.
        QVERIFY2(texts.first().startsWith(QStringLiteral("以下文件没有导出:") + CR + disk +
                                          QStringLiteral("/大.doc: 写入文件失败: ")),
                 qPrintable(texts.first()));
        QVERIFY2(texts.first().endsWith(QStringLiteral("磁盘空间不足")), qPrintable(texts.first()));
        QVERIFY(texts.last().contains(QStringLiteral("导出文件总数量:3") + CR +
                                      QStringLiteral("成功导出数量:2")));
        // Nothing half-written: no part of the large file, no temporary file.
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("前.url"), QStringLiteral("后.url")}));
        QCOMPARE(readFile(disk + QStringLiteral("/后.url")),
                 QByteArray("[InternetShortcut]\r\nURL=http://two\r\n"));
    }

    // Outside a group (all documents, search results) "该分组所有文档导出到..."
    // exports what the list shows, in its order.
    void exportShownList()
    {
        AnswerBox box;
        const int a = insertRow(QStringLiteral("Url"), QStringLiteral("甲"),
                                {{QStringLiteral("FILENAME"), QStringLiteral("http://a")}});
        const int b = insertRow(QStringLiteral("Url"), QStringLiteral("甲"),
                                {{QStringLiteral("FILENAME"), QStringLiteral("http://b")}});
        insertRow(QStringLiteral("Url"), QStringLiteral("不显示"),
                  {{QStringLiteral("FILENAME"), QStringLiteral("http://c")}});
        // A group of -1 means the list is not a group. The export then takes the shown list {b, a}
        // in its order, ignores the selection, and leaves out the row that is not shown.
        m_host->docs.group = -1;
        m_host->docs.selected = {a};
        m_host->docs.shown = {b, a};
        const QString out = work("shown");
        QVERIFY(QDir().mkpath(out));
        FileDialogs::setNextFileName(out);
        exportGroupDocuments(*m_host);
        QVERIFY(box.calls.last().text.contains(QStringLiteral("导出文件总数量:2") + CR +
                                               QStringLiteral("成功导出数量:2")));
        // The list's order decides which of the equal titles gets "(2)".
        QCOMPARE(readFile(out + QStringLiteral("/甲.url")),
                 QByteArray("[InternetShortcut]\r\nURL=http://b\r\n"));
        QCOMPARE(readFile(out + QStringLiteral("/甲(2).url")),
                 QByteArray("[InternetShortcut]\r\nURL=http://a\r\n"));
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), 2);
    }

    void menusAndEmptySelection()
    {
        AnswerBox box;
        // installTransfer adds the two list-menu commands, the office menu's first entry, the
        // office toolbar action and the host's officeFileReplacer.
        installTransfer(*m_host);
        QStringList names;
        for (QAction* a : m_host->menu(host::MenuPlace::DocumentListMenu)->actions())
            if (!a->isSeparator())
                names << a->text();
        QCOMPARE(names, QStringList({QStringLiteral("所选文档导出到..."),
                                     QStringLiteral("该分组所有文档导出到...")}));
        QCOMPARE(m_host->menu(host::MenuPlace::OfficeMenu)->actions().first()->text(),
                 QStringLiteral("导出文档"));
        // The office viewer's toolbar gets "导出"; the pane's file button gets its command.
        QAction* toolbar = m_host->menu(host::MenuPlace::OfficeToolbar)->actions().value(0);
        QVERIFY(toolbar);
        QCOMPARE(toolbar->objectName(), QStringLiteral("RzToolButton_DaoChuOLE"));
        QCOMPARE(toolbar->text(), QStringLiteral("导出"));
        QCOMPARE(toolbar->toolTip(), QStringLiteral("导出此文档"));
        QVERIFY(bool(m_host->officeFileReplacer));
        // Triggers the list menu's action at index 1 with nothing selected, which brings up the
        // no-selection warning.
        m_host->menu(host::MenuPlace::DocumentListMenu)->actions().at(1)->trigger();
        QCOMPARE(box.calls.last().text, QStringLiteral("还没有选中文档列表项目！") + CR +
                                            QStringLiteral("按住Shift可进行多选。"));
    }
};

int main(int argc, char** argv)
{
    // Runs before the application object is constructed.
    prepareWebEngine();
    QApplication app(argc, argv);
    TestTransfer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_transfer.moc"
