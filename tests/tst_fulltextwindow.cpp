/*
 * Drives the main window through MainWindowFixture to check the full-text search choice against a
 * real index. Each test builds a new collection in init, adds pages with addPage, then starts the
 * window. searchFor types into the search box, presses Enter and returns the titles the document
 * list shows. With the toggle off, or with no service installed, a search matches titles only.
 * Once the toggle is on and the FullTextService reports ready, page text is searched too and hits
 * are ranked. The choice is kept in the options file under XiTongSheZhi/QuanWenChaZhao.
 */
#include "common/core/SystemIni.h"
#include "documents/pane/DocumentList.h"
#include "formats/rtf/RtfDocument.h"
#include "fulltext/FullTextService.h"
#include "fulltext/InstallFullText.h"
#include "host/FullTextSearch.h"
#include "MainWindowFixture.h"
#include "shell/widgets/NavBar.h"
#include "storage/ChangeLog.h"

#include <QtTest>
#include <QtWidgets>

using namespace rudu;
using rudu::window::DocumentListModel;
using rudu::window::NavBar;

// The 全文 choice of the real window with the real index.
class TestFullTextWindow : public QObject, public test::MainWindowFixture
{
    Q_OBJECT

    NavBar* nav() { return test::control<NavBar>(m_win.get(), "dxNavBar_ZongFenLei"); }
    QToolButton* toggle()
    {
        return test::control<QToolButton>(m_win.get(), "RzToolButton_QuanWen");
    }

    // Returns the list right after Enter without waiting, so callers that need the index must
    // first wait for isReady.
    QStringList searchFor(const QString& text)
    {
        test::control<QLineEdit>(m_win.get(), "cxTextEdit_ChaZhao")->setText(text);
        QTest::keyClick(test::control<QLineEdit>(m_win.get(), "cxTextEdit_ChaZhao"),
                        Qt::Key_Return);
        return listedTitles();
    }

    void addPage(int id, const QString& title, const QString& html)
    {
        addDocument(
            {.id = id, .group = 1, .title = title, .kind = "HtmlN", .html = html, .folder = "..."});
    }

private Q_SLOTS:
    void init()
    {
        setUpCollection();
        storage::EnsureChangeLog(conn());
    }
    void cleanup() { tearDownCollection(); }

    void searchesTheText()
    {
        // Page 1 has 诗歌 split by a b tag, page 2 has it only in its title, and page 3 becomes RTF
        // text holding it twice, so each way a match can arise is present.
        addPage(1, QStringLiteral("甲"), QStringLiteral("<p>山中<b>诗</b>歌一首</p>"));
        addPage(2, QStringLiteral("诗歌选"), QStringLiteral("<p>目录</p>"));
        addPage(3, QStringLiteral("丙"), QStringLiteral("<p>别的</p>"));
        QTextDocument rich;
        rich.setPlainText(QStringLiteral("一首好诗歌，又一首诗歌"));
        exec("update \"QMSX_xiaohua\" set WENJIANLEIXING='TextN', NEIRONG=:N where ID=3",
             {{"N", writeRtfText(rich)}});
        fulltext::FullTextService* service = nullptr;
        // The callback hands back the service installed on the window's host; without that call
        // nothing answers full-text queries, which titlesUntilReady relies on.
        startWindow(
            [&](window::TFormshanxian* win) { service = fulltext::installFullText(win->host()); });
        QVERIFY(service);

        // Reachable and named; off at first.
        QVERIFY(!toggle()->isChecked());
        QCOMPARE(toggle()->accessibleName(), QStringLiteral("全文查找"));
        QCOMPARE(toggle()->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(searchFor(QStringLiteral("诗歌")), QStringList{"诗歌选"}); // the titles

        toggle()->setFocus();
        // Space on the focused button, not setChecked, so the keyboard path is the one shown to
        // turn the choice on and write the option.
        QTest::keyClick(toggle(), Qt::Key_Space);
        QVERIFY(toggle()->isChecked());
        QCOMPARE(
            readIniValue(QStringLiteral("XiTongSheZhi"), QStringLiteral("QuanWenChaZhao")).toInt(),
            1);
        QTRY_VERIFY_WITH_TIMEOUT(service->isReady(), 20000);
        // The rebuild's progress has left the status bar.
        QTRY_VERIFY(
            !test::control<QProgressBar>(m_win.get(), "RzProgressBar_WebJinDu")->isVisible());

        // The title counts more; the page's word split by a tag is found.
        QCOMPARE(service->search(QStringLiteral("诗歌")).ids.value(0), 2);
        const QStringList found = searchFor(QStringLiteral("诗歌"));
        QCOMPARE(m_box->texts().join(QLatin1Char('|')), QString());
        QCOMPARE(found.value(0), QStringLiteral("诗歌选"));
        // Compared as a set because only first place, the title hit, is ranked for certain.
        QCOMPARE(QSet<QString>(found.begin(), found.end()), (QSet<QString>{"诗歌选", "甲", "丙"}));
        QCOMPARE(nav()->caption(nav()->activeIndex()), QStringLiteral("查询结果"));

        // Hostile text is words, never a message.
        QCOMPARE(searchFor(QStringLiteral("\"诗歌\" AND (")), QStringList{});
        QCOMPARE(searchFor(QStringLiteral("((( *** )))")), QStringList{});
        QCOMPARE(m_box->texts(), QStringList{});

        // Opening a rich-text result marks the words in it.
        searchFor(QStringLiteral("好诗歌"));
        QCOMPARE(listedTitles(), QStringList{"丙"});
        auto* richEdit = test::control<QTextEdit>(m_win.get(), "dbredt_ZW");
        // QTRY because the marks appear after the result opens; marking must leave the text itself
        // unmodified.
        QTRY_COMPARE(richEdit->extraSelections().size(), 1);
        QCOMPARE(richEdit->extraSelections().at(0).cursor.selectedText(), QStringLiteral("好诗歌"));
        QVERIFY(!richEdit->document()->isModified());

        // A post is found soon after.
        exec("update \"QMSX_xiaohua\" set HTML='<p>新的游记</p>' where ID=1");
        // The direct update goes past the window, so the index must pick it up on its own within
        // 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(service->search(QStringLiteral("游记")).ids == QVector<int>{1},
                                 10000);
        QCOMPARE(searchFor(QStringLiteral("游记")), QStringList{"甲"});

        // The right button lists all and clears the marks.
        QTest::mouseClick(test::control<QToolButton>(m_win.get(), "RzToolButton_ChaZhao"),
                          Qt::RightButton);
        QCOMPARE(listedTitles().size(), 3);
        QVERIFY(richEdit->extraSelections().isEmpty());
    }

    // Until the index is ready the titles answer, and the choice is remembered.
    void titlesUntilReady()
    {
        QVERIFY(writeIniValue(QStringLiteral("XiTongSheZhi"), QStringLiteral("QuanWenChaZhao"), 1));
        addPage(1, QStringLiteral("甲"), QStringLiteral("<p>诗歌</p>"));
        addPage(2, QStringLiteral("诗歌选"), QStringLiteral("<p>目录</p>"));
        startWindow(); // no full-text feature: nobody answers
        // The option saved as 1 is read at start, so the toggle comes up checked even though no
        // index can answer.
        QVERIFY(toggle()->isChecked());
        QCOMPARE(searchFor(QStringLiteral("诗歌")), QStringList{"诗歌选"});
        QCOMPARE(m_box->texts(), QStringList{});
    }
};

QTEST_MAIN(TestFullTextWindow)
#include "tst_fulltextwindow.moc"
