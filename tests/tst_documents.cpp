/*
 * Drives the document window end to end through MainWindowFixture. Each test seeds the
 * QMSX_xiaohua and QMSX_leibie tables, opens the window, and then acts through named controls or
 * the DocumentsController. It then checks both what the widgets show and what the database holds.
 * Message boxes are recorded on m_box and answered from its queue, while FileDialogs and
 * ColorDialogs hand out their next answer to the code that opens them. init builds a fresh
 * collection before each test and cleanup tears it down, so rows and files never carry over from
 * one test to the next. reorderTable calls reorderDocuments directly, with no window involved.
 */
#include "storage/Command.h"
#include "documents/pane/DocumentList.h"
#include "documents/pane/DocumentOrder.h"
#include "favorites/InstallFavorites.h"
#include "common/widgets/ColorDialogs.h"
#include "common/widgets/FileDialogs.h"
#include "common/widgets/SlotGuard.h"
#include "MainWindowFixture.h"
#include "common/widgets/MessageBox.h"
#include "storage/DataModule.h"
#include "shell/MainWindow.h"
#include "viewers/office/OleContainer.h"
#include "editing/toolbars/HtmlToolbar.h"
#include "viewers/web/WebBrowser.h"
#include "shell/widgets/NavBar.h"

#include <QImage>
#include <QMenu>
#include <QSqlQuery>
#include <QtTest>
#include <QtWidgets>

using rudu::test::scalar;
using namespace rudu;
using namespace rudu::window;

// QtTest runs each private slot as one test, and the _data slots feed rows to the slot of the same
// name. The helpers above the slots look up controls by object name on the window held in m_win.
class TestDocuments : public QObject, protected test::MainWindowFixture
{
    Q_OBJECT

    NavBar* nav() { return test::control<rudu::window::NavBar>(m_win.get(), "dxNavBar_ZongFenLei"); }
    // The window's documents data set. Its current record is the document the pane shows, so
    // locate, edit, post and cancel on it drive the window just as the list and navigator buttons
    // do.
    storage::DataSet& docs() { return m_win->documentsForTesting(); }

    void openWindow() { startWindow(); }
    // QVERIFY inside a void helper returns only from the helper. A failed locate is recorded as a
    // failure, but the calling test keeps running.
    void showDocument(int id)
    {
        QVERIFY(docs().locate("ID", id));
    }
    QString body() { return m_win->pane()->browser()->bodyInnerHtml(); }
    QStringList texts() { return m_box->texts(); }
    QString storedText(const QString& column, int id)
    {
        // Reads straight from the database rather than from the data set, so a check sees only
        // what was really posted. The column name and id are pasted into the SQL text unquoted.
        return scalar(conn(), QStringLiteral("select %1 from \"QMSX_xiaohua\" where ID=%2").arg(column).arg(id)).toString();
    }
    // Types into the title editor of the document being edited, as the user does.
    void typeTitle(const QString& title)
    {
        // Selecting all first makes the typed keys replace the whole title instead of appending to
        // it.
        test::control<QLineEdit>(m_win.get(), "dbedttimu")->selectAll();
        QTest::keyClicks(test::control<QLineEdit>(m_win.get(), "dbedttimu"), title);
    }
    void clickRow(int dataSetRow)
    {
        // Sets the list view's current index, which the window treats like a user's click,
        // including handling of a pending edit. The data-set row is mapped to a list index through
        // indexOfRow.
        m_win->pane()->documentList()->setCurrentIndex(m_win->pane()->listModel()->indexOfRow(dataSetRow));
    }
    int rowOf(int id)
    {
        // Linear scan of the current data set. It returns -1 when the id is not loaded, for
        // example after a search has filtered the document out.
        for (int r = 0; r < docs().recordCount(); ++r)
            if (docs().valueAt(r, docs().fieldIndex("ID")).toInt() == id)
                return r;
        return -1;
    }

private Q_SLOTS:
    void init()
    {
        setUpCollection();
        // Clears any file name queued by an earlier test, so loadDocumentPicture only sees names
        // queued by this one.
        FileDialogs::resetForTesting();
    }
    void cleanup() { tearDownCollection(); }

    void eachKindShowsInItsViewer()
    {
        addDocument({.id = 1, .title = "page", .kind = "HtmlN", .folder = "..."});
        // The background picture names a file that is not in the folder, and BEIJINGCOLOR 255 is
        // checked below as a page attribute.
        exec("update \"QMSX_xiaohua\" set HTML='<p>正文</p>', BEIJINGCOLOR=255, BEIJINGTUPIAN='Images/gone.jpg' where ID=1");
        addDocument({.id = 2, .title = "note", .kind = "TextN", .folder = "..."});
        exec("update \"QMSX_xiaohua\" set NEIRONG=:R where ID=2",
             {{"R", QStringLiteral("{\\rtf1\\ansi {\\b \\u31895?\\u20307?} text\\par}")}});
        // The Url document points at a real local file, so the browser has something to load and
        // its URL can be compared afterwards.
        QFile other(m_folder->file("other.htm"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("<html><body>an address</body></html>");
        other.close();
        addDocument({.id = 3, .title = "address", .kind = "Url", .folder = "..."});
        exec("update \"QMSX_xiaohua\" set FILENAME=:F where ID=3", {{"F", QUrl::fromLocalFile(other.fileName()).toString()}});
        addDocument({.id = 4, .title = "imported", .kind = "WEBDR", .folder = "..."});
        // In the C++ literal the doubled backslash becomes a single backslash in the SQL, so
        // FILENAME holds MyDocuments\web.htm. The copy written from OLEFILENEIRONG is expected at
        // MyDocuments/web.htm inside m_folder.
        exec("update \"QMSX_xiaohua\" set FILENAME='MyDocuments\\web.htm', OLEFILENEIRONG=:B where ID=4",
             {{"B", QByteArray("<html><body>导入网页</body></html>")}});
        addDocument({.id = 5, .title = "favorites", .kind = "WJSCJ", .folder = "..."});
        openWindow();
        // Opening the window with all five kinds of document must not raise any message box.
        QVERIFY(m_box->calls().isEmpty());

        // HTML: the body poured into the page with its background colour; a
        // missing background picture is left out without a word.
        showDocument(1);
        QVERIFY(m_win->pane()->browser()->isVisible());
        QVERIFY(!test::control<QTextEdit>(m_win.get(), "dbredt_ZW")->isVisible());
        QCOMPARE(body(), QStringLiteral("<p>正文</p>"));
        // The stored integer 255 comes back as #ff0000, that is, with red in the low byte.
        QCOMPARE(m_win->pane()->browser()->runScript("document.body.getAttribute('bgcolor')").toString(), QStringLiteral("#ff0000"));
        // A missing picture file means no background attribute at all, rather than a broken link,
        // and no message either.
        QVERIFY(m_win->pane()->browser()->runScript("document.body.getAttribute('background')").isNull());

        showDocument(2);
        QVERIFY(test::control<QTextEdit>(m_win.get(), "dbredt_ZW")->isVisible());
        QVERIFY(!test::control<QWidget>(m_win.get(), "rzpnlWEN")->isVisible());
        QCOMPARE(test::control<QTextEdit>(m_win.get(), "dbredt_ZW")->toPlainText(), QStringLiteral("粗体 text"));
        QTextCursor c(test::control<QTextEdit>(m_win.get(), "dbredt_ZW")->document());
        // charFormat reports the format of the character before the cursor. Position 1 therefore
        // tests the first character, which lies inside the \b group.
        c.setPosition(1);
        QVERIFY(c.charFormat().fontWeight() >= QFont::Bold);

        showDocument(3);
        QVERIFY(m_win->pane()->browser()->isVisible());
        // Loading a URL is asynchronous, so the test waits up to ten seconds before reading the
        // URL back.
        QVERIFY(m_win->pane()->browser()->waitForReady(10000));
        QCOMPARE(m_win->pane()->browser()->url().toLocalFile(), other.fileName());

        // Back to HTML: the display page comes back with the body.
        showDocument(1);
        QVERIFY(m_win->pane()->browser()->waitForReady(10000));
        // After a Url document the HTML body is no longer poured into a loaded page. Instead, the
        // index.htm page in m_folder is loaded again and the body is written into it.
        QCOMPARE(m_win->pane()->browser()->url().toLocalFile(), m_folder->file("index.htm"));
        QCOMPARE(body(), QStringLiteral("<p>正文</p>"));

        // An imported web file is written out and shown; leaving it removes the copy.
        showDocument(4);
        QVERIFY(QFileInfo::exists(m_folder->file("MyDocuments/web.htm")));
        QVERIFY(m_win->pane()->browser()->waitForReady(10000));
        QCOMPARE(m_win->pane()->browser()->bodyInnerText().trimmed(), QStringLiteral("导入网页"));
        // Document 5 is a WJSCJ document. Moving onto it both leaves the imported page, which must
        // delete its copy, and switches the pane to the rzpnlWEN panel.
        showDocument(5);
        QVERIFY(!QFileInfo::exists(m_folder->file("MyDocuments/web.htm")));
        QVERIFY(test::control<QWidget>(m_win.get(), "rzpnlWEN")->isVisible());
        QVERIFY(!m_win->pane()->browser()->isVisible());
        QVERIFY(m_box->calls().isEmpty());
    }

    void editPostAndCancel()
    {
        addDocument({.id = 1, .title = "page", .kind = "HtmlN", .folder = "..."});
        exec("update \"QMSX_xiaohua\" set HTML='<p>old</p>' where ID=1");
        openWindow();
        showDocument(1);

        // Putting the data set into edit state is enough: the window follows with design mode, a
        // visible and writable title editor, and the RzPanel_erjifenlei frame.
        QVERIFY(docs().edit());
        QVERIFY(m_win->editingDocument());
        QVERIFY(m_win->pane()->browser()->designMode());
        QVERIFY(test::control<QLineEdit>(m_win.get(), "dbedttimu")->isVisible());
        QVERIFY(!test::control<QLineEdit>(m_win.get(), "dbedttimu")->isReadOnly());
        QVERIFY(test::control<QFrame>(m_win.get(), "RzPanel_erjifenlei")->isVisible());
        m_win->pane()->browser()->setBodyInnerHtml("<p>new</p>");
        test::control<QLineEdit>(m_win.get(), "dbedttimu")->setText("renamed");
        // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand to make
        // the window see a user's change.
        emit test::control<QLineEdit>(m_win.get(), "dbedttimu")->textEdited("renamed");
        // The navigator's post button. Afterwards the data set is back in Browse and the read-only
        // title label shows the new title.
        test::control<QToolButton>(m_win.get(), "RzDBNavigator1_Post")->click();
        QCOMPARE(docs().state(), storage::DataSetState::Browse);
        QVERIFY(!m_win->editingDocument());
        QVERIFY(!m_win->pane()->browser()->designMode());
        QVERIFY(!test::control<QLineEdit>(m_win.get(), "dbedttimu")->isVisible());
        QCOMPARE(test::control<QLabel>(m_win.get(), "RzDBLabel_TiMu")->text(), QStringLiteral("renamed"));
        QCOMPARE(scalar(conn(), "select HTML from \"QMSX_xiaohua\" where ID=1").toString(), QStringLiteral("<p>new</p>"));
        QCOMPARE(scalar(conn(), "select TIMU from \"QMSX_xiaohua\" where ID=1").toString(), QStringLiteral("renamed"));
        // XIUGAISHIJIAN is stamped on post. Allowing 60 seconds of drift keeps the check stable on
        // a slow machine.
        QVERIFY(scalar(conn(), "select XIUGAISHIJIAN from \"QMSX_xiaohua\" where ID=1").toDateTime().secsTo(
                    QDateTime::currentDateTime()) < 60);
        // NEIRONG receives the text of the posted HTML, so "<p>new</p>" is stored as "new", give
        // or take surrounding whitespace.
        QCOMPARE(scalar(conn(), "select NEIRONG from \"QMSX_xiaohua\" where ID=1").toString().trimmed(), QStringLiteral("new"));

        // Cancel puts the stored body back.
        QVERIFY(docs().edit());
        m_win->pane()->browser()->setBodyInnerHtml("<p>dropped</p>");
        // Cancel rewrites the page from the stored HTML, dropping what was set in the browser. The
        // database row is left untouched.
        test::control<QToolButton>(m_win.get(), "RzDBNavigator1_Cancel")->click();
        QCOMPARE(body(), QStringLiteral("<p>new</p>"));
        QCOMPARE(scalar(conn(), "select HTML from \"QMSX_xiaohua\" where ID=1").toString(), QStringLiteral("<p>new</p>"));
        QVERIFY(!m_win->editingDocument());
    }

    void toolbarWorksOnTheDocumentBeingEdited()
    {
        addDocument({.id = 1, .title = "page", .kind = "HtmlN", .folder = "..."});
        exec("update \"QMSX_xiaohua\" set HTML='<p>abc</p>' where ID=1");
        openWindow();
        showDocument(1);
        // The RzPanelweb toolbar frame is shown only while the document is in edit state. It is
        // checked here before editing, during editing, and after the post.
        QVERIFY(!test::control<QFrame>(m_win.get(), "RzPanelweb")->isVisible());
        QVERIFY(docs().edit());
        QVERIFY(test::control<QFrame>(m_win.get(), "RzPanelweb")->isVisible());
        // The script selects the contents of the body's first child, the <p>, so the bold button
        // has a selection to act on. Returning 1 gives runScript a plain value.
        m_win->pane()->browser()->runScript("(function(){var r=document.createRange();"
                                   "r.selectNodeContents(document.body.firstChild);"
                                   "var s=getSelection();s.removeAllRanges();s.addRange(r);return 1;})()");
        test::control<QToolButton>(m_win->pane()->htmlToolbar(), "SpeedButton2")->click(); // bold
        // Queues 255 as the answer of the next colour dialog, which the page-colour button opens.
        // The posted BEIJINGCOLOR must equal it.
        ColorDialogs::setNextColor(255);
        test::control<QToolButton>(m_win->pane()->htmlToolbar(), "SpeedButton_BriJInhColor")->click(); // page colour
        QVERIFY(docs().post());
        // Bold wraps only the selected text, so the <b> ends up inside the existing <p>.
        QCOMPARE(scalar(conn(), "select HTML from \"QMSX_xiaohua\" where ID=1").toString(), QStringLiteral("<p><b>abc</b></p>"));
        QCOMPARE(scalar(conn(), "select BEIJINGCOLOR from \"QMSX_xiaohua\" where ID=1").toInt(), 255);
        QVERIFY(!test::control<QFrame>(m_win.get(), "RzPanelweb")->isVisible());
    }

    void newDocumentUnderAllDocuments()
    {
        addDocument({.id = 7, .group = 1, .title = "seven", .kind = "HtmlN", .folder = "..."});
        exec("insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (2, 'B', 2)");
        openWindow();
        // Selects the navigation entry tagged 99999 before appending. The new document still lands
        // in group 1, as the checks below show.
        nav()->setActiveIndex(nav()->indexOfTag(99999));
        QVERIFY(docs().append());
        // ID and PAIXU both come out as 8, one more than document 7, the only existing row. The
        // title and kind take the window's defaults for a new document.
        QCOMPARE(docs().field("ID").asInteger(), 8);
        QCOMPARE(docs().field("PAIXU").asInteger(), 8);
        QCOMPARE(docs().field("FEILEI").asInteger(), 1);
        QCOMPARE(docs().field("TIMU").asString(), QStringLiteral("新建文档"));
        QCOMPARE(docs().field("WENJIANLEIXING").asString(), QStringLiteral("HtmlN"));
        QVERIFY(test::control<QFrame>(m_win.get(), "RzPanelweb")->isVisible());
        QVERIFY(docs().post());
        // FEILEI, FENLEI1 and PAIXU are joined with '/' so a single query checks all three. The
        // new document took FENLEI1 "..." along with group 1.
        QCOMPARE(scalar(conn(), "select FEILEI || '/' || FENLEI1 || '/' || PAIXU from \"QMSX_xiaohua\" where ID=8").toString(),
                 QStringLiteral("1/.../8"));
        QVERIFY(!scalar(conn(), "select CHUANGJIANSHIJIAN from \"QMSX_xiaohua\" where ID=8").isNull());
    }

    void officeDocuments()
    {
        addDocument({.id = 1, .title = "old", .kind = "DOC", .folder = "..."});
        // 3000 bytes of 0x01 are not a usable office file, so creating the embedded viewer fails
        // when the document is shown.
        exec("update \"QMSX_xiaohua\" set FILENAME='MyDocuments\\old.doc', OLEFILENEIRONG=:B where ID=1",
             {{"B", QByteArray(3000, '\x01')}});
        addDocument({.id = 2, .title = "next", .kind = "HtmlN", .folder = "..."});
        exec("update \"QMSX_xiaohua\" set HTML='<p>next</p>' where ID=2");
        openWindow();
        m_box->clear();
        showDocument(1);
        QCOMPARE(texts().size(), 1);
        // Messages use \r between the heading and the detail. Only the heading is compared because
        // the detail comes from the failure itself.
        QVERIFY(texts().first().startsWith(QStringLiteral("创建OLE失败！错误信息:\r")));
        QCOMPARE(m_box->calls().first().icon, 48);
        // Even after the failure the office box stays visible for the document.
        QVERIFY(m_win->pane()->officeBox()->isVisible());

        // The title names the stored file when the document is posted.
        m_box->clear();
        QVERIFY(docs().edit());
        // In edit state an office document shows the RzPanel_UrlToolS frame, with "文件" as its
        // label, where a Url document shows "网址".
        QVERIFY(test::control<QFrame>(m_win.get(), "RzPanel_UrlToolS")->isVisible());
        QCOMPARE(test::control<QLabel>(m_win.get(), "Label_UrlToolS")->text(), QStringLiteral("文件"));
        // setValue writes the field directly, bypassing the title editor.
        docs().setValue("TIMU", QStringLiteral("报告"));
        QVERIFY(docs().post());
        // Posting renames the stored file after the title while keeping the folder and the
        // extension: old.doc with title 报告 becomes MyDocuments\报告.doc.
        QCOMPARE(scalar(conn(), "select FILENAME from \"QMSX_xiaohua\" where ID=1").toString(),
                 QStringLiteral("MyDocuments\\报告.doc"));

        // The next document still displays.
        showDocument(2);
        QCOMPARE(body(), QStringLiteral("<p>next</p>"));
        // Leaving the office document hides the office box again, and the HTML body of document 2
        // is shown normally.
        QVERIFY(!m_win->pane()->officeBox()->isVisible());
    }

    void dragReorder_data()
    {
        QTest::addColumn<QList<int>>("dragged"); // PAIXU of the dragged rows
        QTest::addColumn<int>("target");         // PAIXU of the row they are dropped on
        QTest::addColumn<QList<int>>("orderAfter"); // PAIXU of the documents 1..8 afterwards
        // Example: documents 7 and 8 dropped on 3 take places 3 and 4, while documents 3 to 6 each
        // move down two places to 5 to 8.
        QTest::newRow("up") << QList<int>{7, 8} << 3 << QList<int>{1, 2, 5, 6, 7, 8, 3, 4};
        // Moving down, the dragged rows end up after the target: 3 and 4 dropped on 8 take places
        // 7 and 8, and documents 5 to 8 move up to 3 to 6.
        QTest::newRow("down") << QList<int>{3, 4} << 8 << QList<int>{1, 2, 7, 8, 3, 4, 5, 6};
    }
    void dragReorder()
    {
        QFETCH(QList<int>, dragged);
        QFETCH(int, target);
        QFETCH(QList<int>, orderAfter);
        for (int i = 1; i <= 8; ++i)
            addDocument({.id = i, .title = QString::number(i), .kind = "HtmlN", .folder = "..."});
        // Document 3 sits in its own second-level group, so the upward drop onto it also checks
        // that the group is carried over to the dragged rows.
        exec("update \"QMSX_xiaohua\" set FENLEI1='other' where ID=3");
        openWindow();
        QVector<int> rows;
        for (int p : dragged)
            rows << p - 1; // PAIXU n is data-set row n - 1
        emit m_win->pane()->documentList()->dragStarted(rows);
        // Events stay suppressed from the start of the drag until the drop, and the drop must lift
        // that suppression again.
        QVERIFY(m_win->eventsSuppressed());
        m_win->pane()->dropDocuments(target - 1);
        QVERIFY(!m_win->eventsSuppressed());
        QStringList order;
        for (int id = 1; id <= 8; ++id)
            order << scalar(conn(), QStringLiteral("select PAIXU from \"QMSX_xiaohua\" where ID=%1").arg(id)).toString();
        QStringList expected;
        for (int p : orderAfter)
            expected << QString::number(p);
        QCOMPARE(order, expected);
        // The dropped rows join the target's second-level group.
        const QString targetGroup = target == 3 ? QStringLiteral("other") : QStringLiteral("...");
        for (int p : dragged)
            QCOMPARE(scalar(conn(), QStringLiteral("select FENLEI1 from \"QMSX_xiaohua\" where ID=%1").arg(p)).toString(),
                     targetGroup);
    }

    // Every path that leaves a document being edited resolves the edit first:
    // the typed title and page body are stored (or, where the user answers
    // No, the stored values stay) and the window goes on working.
    void anEditedDocumentMeets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("kept"); // the edited values are stored
        // Rows with an empty answer list expect the path to store the edit without asking.
        // Otherwise the queued answers are taken in order by the questions the path asks.
        QTest::newRow("row switch") << "row switch" << QList<int>{} << true;
        QTest::newRow("group switch, yes") << "group switch" << QList<int>{IDSHI} << true;
        QTest::newRow("group switch, no") << "group switch" << QList<int>{IDFOU} << false;
        QTest::newRow("search") << "search" << QList<int>{IDSHI} << true;
        QTest::newRow("all documents") << "all documents" << QList<int>{IDSHI} << true;
        QTest::newRow("delete") << "delete" << QList<int>{IDSHI} << true;
        QTest::newRow("move") << "move" << QList<int>{} << true;
        QTest::newRow("drag") << "drag" << QList<int>{} << true;
        QTest::newRow("new document") << "new document" << QList<int>{} << true;
        QTest::newRow("lock") << "lock" << QList<int>{} << true;
        // Closing takes two answers. The first decides whether the edit is stored, and the second
        // is IDSHI in both rows.
        QTest::newRow("close, yes") << "close" << QList<int>{IDSHI, IDSHI} << true;
        QTest::newRow("close, no") << "close" << QList<int>{IDFOU, IDSHI} << false;
    }
    void anEditedDocumentMeets()
    {
        QFETCH(QString, path);
        QFETCH(QList<int>, answers);
        QFETCH(bool, kept);
        // Group 2 exists and holds only document 3, so the group switch and the move have a real
        // target.
        exec("insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (2, 'Two', 2)");
        addDocument({.id = 1, .title = "one", .kind = "HtmlN", .folder = "..."});
        addDocument({.id = 2, .title = "two", .kind = "HtmlN", .folder = "..."});
        addDocument({.id = 3, .group = 2, .title = "three", .kind = "HtmlN", .folder = "..."});
        // Without a WHERE clause this sets the same body on all three documents, so "<p>old</p>"
        // is the stored value that must survive a No.
        exec("update \"QMSX_xiaohua\" set HTML='<p>old</p>'");
        // Only the lock path makes a tray available.
        TFormshanxian::setTrayAvailableForTesting(path == "lock");
        openWindow();
        showDocument(1);
        // Goes through the controller rather than the data set, as the feature libraries do,
        // before the title and body are changed the way a user would change them.
        QVERIFY(m_win->documentsController().editCurrentDocument());
        typeTitle(QStringLiteral("edited"));
        m_win->pane()->browser()->setBodyInnerHtml("<p>typed</p>");
        // Clearing the box here means that only messages raised by the path itself are checked
        // below.
        m_box->clear();
        for (int a : answers)
            m_box->queue(a);

        if (path == "row switch") {
            clickRow(rowOf(2));
            QCOMPARE(docs().field("ID").asInteger(), 2);
        } else if (path == "group switch") {
            nav()->setActiveIndex(nav()->indexOfTag(2));
            QCOMPARE(texts(), QStringList{QStringLiteral("文集处于编辑状态,要保存吗？")});
            // After the switch the data set holds group 2, whose only document is 3.
            QCOMPARE(docs().field("ID").asInteger(), 3);
        } else if (path == "search") {
            test::control<QLineEdit>(m_win.get(), "cxTextEdit_ChaZhao")->setText("two");
            emit test::control<QLineEdit>(m_win.get(), "cxTextEdit_ChaZhao")->returnPressed();
            // The search for "two" leaves one record. Document 1 drops out of the data set, but
            // its edit must already be stored.
            QCOMPARE(docs().recordCount(), 1);
        } else if (path == "all documents") {
            m_win->listAllDocuments();
            QCOMPARE(docs().recordCount(), 3);
        } else if (path == "delete") {
            // Deletes document 2 while document 1 is still being edited.
            m_win->pane()->deleteSelectedDocuments({rowOf(2)});
            QCOMPARE(scalar(conn(), "select count(*) from \"QMSX_xiaohua\" where ID=2").toInt(), 0);
        } else if (path == "move") {
            // Moves the selected documents, here the current document 1, to group 2. The pending
            // edit is stored along the way.
            m_win->pane()->MoveSelectedToGroup(2);
            QCOMPARE(storedText("FEILEI", 1), QStringLiteral("2"));
        } else if (path == "drag") {
            emit m_win->pane()->documentList()->dragStarted({rowOf(2)});
            // Dropping document 2 onto document 1 gives it PAIXU 1.
            m_win->pane()->dropDocuments(rowOf(1));
            QCOMPARE(storedText("PAIXU", 2), QStringLiteral("1"));
        } else if (path == "new document") {
            QVERIFY(m_win->documentsController().beginNewDocument());
            QCOMPARE(docs().state(), storage::DataSetState::Insert);
            // The new record is cancelled so that the checks at the end start from Browse again.
            QVERIFY(docs().cancel());
        } else if (path == "lock") {
            m_win->lockSystem();
            QVERIFY(m_win->systemLocked());
            // Clears the locked flag directly, so the window can be checked as working again.
            m_win->setSystemLockedForTesting(false);
        } else if (path == "close") {
            QVERIFY(m_win->close());
            QVERIFY(m_win->hasClosed());
            QVERIFY(!conn().isConnected());
            // Closing disconnected the database, so it is reconnected before storedText can read
            // the stored values.
            conn().connect(); // the database opens again
        }

        // kept chooses between the edited and the stored values, for both the title and the HTML.
        QCOMPARE(storedText("TIMU", 1), kept ? QStringLiteral("edited") : QStringLiteral("one"));
        QCOMPARE(storedText("HTML", 1), kept ? QStringLiteral("<p>typed</p>") : QStringLiteral("<p>old</p>"));
        // Any question the path asked was a save question. No message shown on the way may contain
        // 错误, which the failing posts below use.
        for (const QString& t : texts())
            QVERIFY2(!t.contains(QStringLiteral("错误")), qPrintable(t));
        if (path == "close")
            return;
        // The window goes on: nothing is left half in edit state.
        QVERIFY(!docs().isEditing());
        QVERIFY(!m_win->editingDocument());
        QVERIFY(!m_win->eventsSuppressed());
        QVERIFY(!m_win->pane()->browser()->designMode());
        // Proves the window still works: a fresh edit starts and posts without trouble.
        QVERIFY(m_win->documentsController().editCurrentDocument());
        QVERIFY(m_win->pane()->postDocument());
    }

    // The editors hold no more than their columns; a post that fails anyway
    // shows the error and leaves the document in edit state with what the user
    // typed; the program goes on.
    void tooLongValuesAndFailingPosts()
    {
        addDocument({.id = 1, .title = "one", .kind = "HtmlN", .folder = "..."});
        addDocument({.id = 2, .title = "two", .kind = "HtmlN", .folder = "..."});
        openWindow();
        showDocument(1);
        // Each of these four editors stops at 255 characters.
        QCOMPARE(test::control<QLineEdit>(m_win.get(), "dbedttimu")->maxLength(), 255);
        QCOMPARE(test::control<QLineEdit>(m_win.get(), "DBEdit1")->maxLength(), 255);
        QCOMPARE(test::control<QLineEdit>(m_win.get(), "cxDBTextEdit_Url")->maxLength(), 255);
        QCOMPARE(test::control<QComboBox>(m_win.get(), "cxDBLookupComboBox1")->lineEdit()->maxLength(), 255);
        QVERIFY(m_win->documentsController().editCurrentDocument());
        test::control<QLineEdit>(m_win.get(), "DBEdit1")->setFocus();
        QTest::keyClicks(test::control<QLineEdit>(m_win.get(), "DBEdit1"), QString(300, QLatin1Char('a')));
        // Leaving the row posts the edit, and only the first 255 of the 300 typed characters reach
        // the column.
        clickRow(rowOf(2));
        QCOMPARE(storedText("ZUOZHE", 1), QString(255, QLatin1Char('a')));

        // A value the engine refuses (set past the editor) and a row gone behind
        // the program's back: the message, and the edit stays.
        showDocument(1);
        QVERIFY(m_win->documentsController().editCurrentDocument());
        typeTitle(QStringLiteral("kept"));
        // Writing 300 characters through the data set skips the editor's limit, so the post on the
        // next row switch fails.
        docs().setValue("ZUOZHE", QString(300, QLatin1Char('b')));
        m_box->clear();
        clickRow(rowOf(2));
        // QTRY_COMPARE retries until document 1 is current again or the timeout passes. The failed
        // post keeps the user on the edited row.
        QTRY_COMPARE(docs().field("ID").asInteger(), 1);
        QCOMPARE(texts().size(), 1);
        QVERIFY(texts().first().startsWith(QStringLiteral("数据保存出现错误！\r")));
        QVERIFY(docs().isEditing());
        QCOMPARE(docs().field("TIMU").asString(), QStringLiteral("kept"));
        QVERIFY(m_win->pane()->browser()->designMode());
        docs().setValue("ZUOZHE", QStringLiteral("short"));
        // Removes the row from under the data set while the edit is pending, so the next post
        // finds nothing to update.
        exec("delete from \"QMSX_xiaohua\" where ID=1");
        m_box->clear();
        test::control<QToolButton>(m_win.get(), "RzDBNavigator1_Post")->click();
        QCOMPARE(texts(), QStringList{QStringLiteral("数据保存出现错误！\r要保存的记录已不存在")});
        QVERIFY(docs().isEditing());
        // Cancel is still possible after the failed posts, and it leaves both the data set and the
        // window out of edit state.
        test::control<QToolButton>(m_win.get(), "RzDBNavigator1_Cancel")->click();
        QVERIFY(!docs().isEditing());
        QVERIFY(!m_win->editingDocument());
    }

    // An exception that a slot lets out is reported once and ends there.
    void unexpectedErrorsAreReported()
    {
        QObject sender;
        bool after = false;
        // guardedSlot wraps the callable. Calling the wrapper reports the thrown Error in an
        // error-icon box instead of letting it out, which is why the line after it runs.
        auto slot = guardedSlot([] { throw Error(QStringLiteral("boom")); });
        slot();
        after = true;
        QVERIFY(after);
        QCOMPARE(texts(), QStringList{QStringLiteral("程序出现意外错误:\rboom")});
        QCOMPARE(m_box->calls().first().icon, int(MB_ICONERROR));
        // runGuarded catches a std::exception as well, and here reports a false result.
        QVERIFY(!runGuarded([] { throw std::runtime_error("x"); }, false));
    }

    // An edited office copy is stored on every leaving path; a copy the office
    // program still holds open, or one that cannot be stored, is kept and
    // stored later.
    void anEditedOfficeCopyMeets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("row switch") << "row switch";
        QTest::newRow("group switch") << "group switch";
        QTest::newRow("search") << "search";
        QTest::newRow("rename") << "rename";
        QTest::newRow("lock") << "lock";
        QTest::newRow("close") << "close";
        QTest::newRow("held open") << "held open";
    }
    void anEditedOfficeCopyMeets()
    {
        QFETCH(QString, path);
        exec("insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (2, 'Two', 2)");
        addDocument({.id = 1, .title = "old", .kind = "DOC", .folder = "..."});
        exec("update \"QMSX_xiaohua\" set FILENAME='MyDocuments\\old.doc', OLEFILENEIRONG=:B where ID=1",
             {{"B", QByteArray("stored bytes")}});
        addDocument({.id = 2, .title = "next", .kind = "HtmlN", .folder = "..."});
        addDocument({.id = 3, .group = 2, .title = "other", .kind = "HtmlN", .folder = "..."});
        // The tray is on for every path here, including the lock path.
        TFormshanxian::setTrayAvailableForTesting(true);
        openWindow();
        showDocument(1);
        const QString copy = m_folder->file("MyDocuments/old.doc");
        QVERIFY(QFileInfo::exists(copy));
        {
            // The inner block closes the file before the window acts on the copy.
            QFile f(copy); // the office program saves the user's edits
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("edited in the office program");
        }
        // The presence of this lock file beside the copy is what makes it count as still open in
        // the office program. The file is only created in the "held open" row.
        const QString lockFile = m_folder->file("MyDocuments/.~lock.old.doc#");
        if (path == "held open") {
            QFile f(lockFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        m_box->clear();
        // Two IDSHI answers are queued whatever the path, for whichever save questions it asks.
        m_box->queue(IDSHI);
        m_box->queue(IDSHI);
        if (path == "row switch" || path == "held open") {
            clickRow(rowOf(2));
        } else if (path == "group switch") {
            nav()->setActiveIndex(nav()->indexOfTag(2));
        } else if (path == "search") {
            test::control<QLineEdit>(m_win.get(), "cxTextEdit_ChaZhao")->setText("next");
            emit test::control<QLineEdit>(m_win.get(), "cxTextEdit_ChaZhao")->returnPressed();
        } else if (path == "rename") {
            QVERIFY(docs().edit());
            docs().setValue("TIMU", QStringLiteral("报告"));
            QVERIFY(m_win->pane()->postDocument());
            QCOMPARE(storedText("FILENAME", 1), QStringLiteral("MyDocuments\\报告.doc"));
        } else if (path == "lock") {
            m_win->lockSystem();
            m_win->setSystemLockedForTesting(false);
        } else if (path == "close") {
            QVERIFY(m_win->close());
            conn().connect();
        }
        auto storedBytes = [this] {
            return scalar(conn(), "select OLEFILENEIRONG from \"QMSX_xiaohua\" where ID=1").toByteArray();
        };
        if (path == "held open") {
            // Kept and the user told; stored once the office program lets go.
            QCOMPARE(storedBytes(), QByteArray("stored bytes"));
            QVERIFY(QFileInfo::exists(copy));
            QVERIFY(texts().last().contains(QStringLiteral("还在办公程序中打开")));
            QVERIFY(QFile::remove(lockFile));
            clickRow(rowOf(1));
            // Returning to document 1 and leaving it again gives the window a new chance to store
            // the copy once the lock is gone.
            clickRow(rowOf(2));
        }
        QCOMPARE(storedBytes(), QByteArray("edited in the office program"));
        // After a rename, document 1 stays current, so its copy is still in use and remains on
        // disk.
        if (path != "rename")
            QVERIFY(!QFileInfo::exists(copy));
    }

    void officeCopyThatCannotBeStoredIsKept()
    {
        addDocument({.id = 1, .title = "old", .kind = "DOC", .folder = "..."});
        exec("update \"QMSX_xiaohua\" set FILENAME='MyDocuments\\old.doc', OLEFILENEIRONG=:B where ID=1",
             {{"B", QByteArray("stored bytes")}});
        addDocument({.id = 2, .title = "next", .kind = "HtmlN", .folder = "..."});
        openWindow();
        showDocument(1);
        const QString copy = m_folder->file("MyDocuments/old.doc");
        {
            QFile f(copy);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("edited");
        }
        // With the row gone, storing the edited copy must fail, which the test uses to exercise
        // the branch that keeps the copy.
        exec("delete from \"QMSX_xiaohua\" where ID=1"); // storing it must fail
        m_box->clear();
        clickRow(rowOf(2));
        QCOMPARE(texts().size(), 1);
        QVERIFY(texts().first().startsWith(QStringLiteral("办公文档的修改没能存入文集，它的副本保留在:")));
        QVERIFY(QFileInfo::exists(copy));
        m_box->queue(IDSHI);
        // The queued IDSHI answers the question asked on close. The copy must still be on disk
        // afterwards.
        QVERIFY(m_win->close()); // at exit the kept copy stays in MyDocuments
        QVERIFY(QFileInfo::exists(copy));
    }

    void reorderTable_data()
    {
        QTest::addColumn<QList<int>>("orders"); // PAIXU of documents 1..n
        QTest::addColumn<QList<int>>("dragged"); // IDs, top to bottom
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("after"); // PAIXU of documents 1..n afterwards
        const QList<int> eight{1, 2, 3, 4, 5, 6, 7, 8};
        // Same arithmetic as dragReorder, computed on the table alone: the dragged IDs 7 and 8
        // take places 3 and 4.
        QTest::newRow("up") << eight << QList<int>{7, 8} << 3 << QList<int>{1, 2, 5, 6, 7, 8, 3, 4};
        QTest::newRow("down") << eight << QList<int>{3, 4} << 8 << QList<int>{1, 2, 7, 8, 3, 4, 5, 6};
        // Dropping a block onto one of its own members changes nothing, and changes may then be
        // empty.
        QTest::newRow("block onto itself") << eight << QList<int>{2, 3, 4} << 2 << eight;
        // Documents 2 and 5 dropped on 7: the others keep their relative order (1, 3, 4, 6, 7, 8),
        // and the dragged ones go right after 7, so 2 gets 6 and 5 gets 7.
        QTest::newRow("gaps, down") << eight << QList<int>{2, 5} << 7 << QList<int>{1, 6, 2, 3, 7, 4, 5, 8};
        // Moving up, 4 and 7 land before document 2: 4 gets 2 and 7 gets 3, while 2, 3, 5 and 6
        // move down to 4, 5, 6 and 7.
        QTest::newRow("gaps, up") << eight << QList<int>{4, 7} << 2 << QList<int>{1, 4, 5, 2, 6, 7, 3, 8};
        QTest::newRow("to top") << eight << QList<int>{8} << 1 << QList<int>{2, 3, 4, 5, 6, 7, 8, 1};
        QTest::newRow("to bottom") << eight << QList<int>{1, 2} << 8 << QList<int>{7, 8, 1, 2, 3, 4, 5, 6};
        // The existing places are reused rather than renumbered: 4 takes 10, and 1, 2 and 3 take
        // 20, 30 and 40.
        QTest::newRow("places with holes") << QList<int>{10, 20, 30, 40} << QList<int>{4} << 1
                                           << QList<int>{20, 30, 40, 10};
        // Duplicate places come out distinct: 4 dropped on 2 takes place 2, 2 moves to 3, and 3
        // moves to 4.
        QTest::newRow("equal places made distinct") << QList<int>{1, 2, 2, 3} << QList<int>{4} << 2
                                                    << QList<int>{1, 3, 4, 2};
    }
    void reorderTable()
    {
        QFETCH(QList<int>, orders);
        QFETCH(QList<int>, dragged);
        QFETCH(int, target);
        QFETCH(QList<int>, after);
        QVector<OrderRow> rows;
        // Document i gets ID i+1 and the given place, and IDs 1 to 3 sit in second-level group
        // "a". This is why target <= 3 picks "a" below.
        for (int i = 0; i < orders.size(); ++i) // documents 1..3 in group "a", the rest in "b"
            rows << OrderRow{i + 1, orders.at(i), i < 3 ? QStringLiteral("a") : QStringLiteral("b")};
        const QVector<OrderChange> changes = reorderDocuments(rows, QVector<int>(dragged.cbegin(), dragged.cend()), target);
        QList<int> result = orders;
        QHash<int, QString> groups;
        for (const OrderChange& c : changes) {
            // Only the changed documents are written back over the original places. An unchanged
            // document keeps its input value.
            result[c.id - 1] = int(c.order);
            groups[c.id] = c.group;
        }
        QCOMPARE(result, after);
        // No two documents may share a place afterwards.
        QCOMPARE(QSet<int>(result.cbegin(), result.cend()).size(), result.size());
        // The dropped documents join the target's second-level group (across groups too).
        const QString targetGroup = target <= 3 ? QStringLiteral("a") : QStringLiteral("b");
        for (int id : dragged)
            if (id != target && !changes.isEmpty())
                QCOMPARE(groups.value(id, rows.at(id - 1).group), targetGroup);
    }

    // A new web-address document: an empty page in edit mode with the address
    // field; after saving, the address stays readable.
    void newWebAddressDocument()
    {
        addDocument({.id = 1, .title = "page", .kind = "HtmlN", .folder = "..."});
        exec("update \"QMSX_xiaohua\" set HTML='<p>previous</p>' where ID=1");
        openWindow();
        showDocument(1);
        host::NewDocument document;
        document.kind = QStringLiteral("Url");
        document.title = QStringLiteral("新建Url文档");
        // insertDocument returns the new ID, here 2, one more than the only existing document.
        const int id = m_win->documentsController().insertDocument(document);
        QCOMPARE(id, 2);
        QVERIFY(m_win->documentsController().editCurrentDocument());
        QVERIFY(test::control<QFrame>(m_win.get(), "RzPanel_UrlToolS")->isVisible());
        QCOMPARE(test::control<QLabel>(m_win.get(), "Label_UrlToolS")->text(), QStringLiteral("网址"));
        QVERIFY(!test::control<QLineEdit>(m_win.get(), "cxDBTextEdit_Url")->isReadOnly());
        // The new document starts with an empty page, and nothing of the previous document's body
        // is carried over.
        QVERIFY(!body().contains(QStringLiteral("previous")));
        test::control<QLineEdit>(m_win.get(), "cxDBTextEdit_Url")->setFocus();
        QTest::keyClicks(test::control<QLineEdit>(m_win.get(), "cxDBTextEdit_Url"), "https://example.org/");
        QVERIFY(m_win->pane()->postDocument());
        QCOMPARE(storedText("FILENAME", 2), QStringLiteral("https://example.org/"));
        QVERIFY(test::control<QFrame>(m_win.get(), "RzPanel_UrlToolS")->isVisible());
        // After posting, the address field stays visible but becomes read-only.
        QVERIFY(test::control<QLineEdit>(m_win.get(), "cxDBTextEdit_Url")->isReadOnly());
        QCOMPARE(test::control<QLineEdit>(m_win.get(), "cxDBTextEdit_Url")->text(), QStringLiteral("https://example.org/"));
    }

    // What the feature libraries see of the documents.
    void documentsController()
    {
        exec("insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (2, 'Two', 2)");
        addDocument({.id = 1, .title = "one", .kind = "HtmlN", .folder = "..."});
        addDocument({.id = 2, .title = "two", .kind = "TextN", .folder = "..."});
        addDocument({.id = 3, .group = 2, .title = "three", .kind = "HtmlN", .folder = "..."});
        openWindow();
        host::DocumentsController& documents = m_win->documentsController();
        // Group 1 is active after opening.
        QCOMPARE(documents.activeGroup(), 1);
        showDocument(2);
        QCOMPARE(documents.currentDocument(), 2);
        QCOMPARE(documents.currentKind(), QStringLiteral("TextN"));
        // selectedDocuments reports IDs, not rows.
        QCOMPARE(documents.selectedDocuments(), QVector<int>{2});
        QVERIFY(!documents.isEditing());

        // Moving to a document of another group loads that group.
        QVERIFY(documents.moveTo(3));
        QCOMPARE(documents.activeGroup(), 2);
        QCOMPARE(documents.currentDocument(), 3);
        QCOMPARE(test::control<QLabel>(m_win.get(), "RzDBLabel_TiMu")->text(), QStringLiteral("three"));

        // A pending edit: resolved with a question (No cancels), or posted without one.
        QVERIFY(documents.editCurrentDocument());
        QVERIFY(documents.isEditing());
        typeTitle("changed");
        m_box->queue(IDFOU);
        // With a question, the queued IDFOU cancels the edit and the stored title stays "three".
        QVERIFY(documents.resolvePendingEdit(QStringLiteral("要保存吗？")));
        QCOMPARE(storedText("TIMU", 3), QStringLiteral("three"));
        QVERIFY(documents.editCurrentDocument());
        typeTitle("changed");
        // Without a question the pending edit is posted directly.
        QVERIFY(documents.resolvePendingEdit());
        QCOMPARE(storedText("TIMU", 3), QStringLiteral("changed"));

        // A document added behind the list shows after a refresh; the current one stays.
        addDocument({.id = 4, .group = 2, .title = "four", .kind = "HtmlN", .folder = "..."});
        documents.refresh();
        // After the refresh, group 2 holds documents 3 and 4, and the current record stays on 3.
        QCOMPARE(docs().recordCount(), 2);
        QCOMPARE(documents.currentDocument(), 3);
        // Inserted documents take the columns' lengths.
        host::NewDocument document;
        document.kind = QStringLiteral("TextN");
        document.title = QString(300, QLatin1Char('t'));
        const int id = documents.insertDocument(document);
        QCOMPARE(id, 5);
        // A 300-character title is cut to the column's 255 characters. The document goes into the
        // active group 2 and becomes current.
        QCOMPARE(storedText("TIMU", 5).size(), 255);
        QCOMPARE(storedText("FEILEI", 5), QStringLiteral("2"));
        QCOMPARE(documents.currentDocument(), 5);

        // The documents the list shows, in its order: by second-level group, then by order.
        exec("update \"QMSX_xiaohua\" set FENLEI1='a' where ID=5");
        exec("update \"QMSX_xiaohua\" set PAIXU=10 where ID=3");
        documents.refresh();
        // Within FENLEI1 "...", document 3 comes after 4 once its PAIXU is 10. Document 5 comes
        // last because "a" sorts after "...".
        QCOMPARE(documents.shownDocuments(), (QVector<int>{4, 3, 5}));
        m_win->listAllDocuments();
        // Listing all documents leaves no active group, which is reported as -1.
        QCOMPARE(documents.activeGroup(), -1);
        QCOMPARE(documents.shownDocuments(), (QVector<int>{1, 2, 4, 3, 5}));
    }

    // The file button of an office document being edited: hidden without a
    // command; with one it replaces the stored file, the record takes the
    // stored values and the viewer is linked to the new copy (a file it cannot
    // show is reported). Posting keeps them; cancelling reads the stored row.
    // Edits of the old file still held by the office program are stored before
    // the file is replaced, never after it.
    void officeFileButton_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<bool>("heldOpen");
        QTest::newRow("post") << true << false;
        QTest::newRow("cancel") << false << false;
        QTest::newRow("held open") << true << true;
    }
    void officeFileButton()
    {
        QFETCH(bool, post);
        QFETCH(bool, heldOpen);
        addDocument({.id = 1, .title = "old", .kind = "DOC", .folder = "..."});
        exec("update \"QMSX_xiaohua\" set FILENAME='MyDocuments\\old.doc', OLEFILENEIRONG=:B where ID=1",
             {{"B", QByteArray(3000, '\x01')}});
        openWindow();
        auto* button = test::control<QToolButton>(m_win.get(), "RzToolButton_GoAndOpen");
        // Before a replacer is set, the file button stays hidden even in edit state.
        QVERIFY(docs().edit());
        QVERIFY(!button->isVisible());
        QVERIFY(docs().post());

        int asked = -1;
        bool released = false;
        // The callback receives the document ID and a function that releases the viewer. It writes
        // the new file and the new row values itself, then returns the values the record should
        // take.
        m_win->host().setOfficeFileReplacer([&](int id, const std::function<void()>& releaseViewer) {
            asked = id;
            // The viewer is released before the file is written, which lets the old copy be
            // deleted, as checked below.
            releaseViewer();
            released = true;
            QFile copy(m_folder->file(QStringLiteral("MyDocuments/new.xls")));
            if (copy.open(QIODevice::WriteOnly))
                copy.write(QByteArray(2000, '\x02'));
            const QDateTime now = QDateTime::currentDateTime();
            exec("update \"QMSX_xiaohua\" set WENJIANLEIXING='XLS', TIMU='new', FILENAME='MyDocuments\\new.xls', "
                 "XIUGAISHIJIAN=:T where ID=:I",
                 {{"T", now}, {"I", id}});
            return std::optional<host::ReplacedOfficeFile>(
                host::ReplacedOfficeFile{QStringLiteral("XLS"), QStringLiteral("new"),
                                         QStringLiteral("MyDocuments\\new.xls"), now});
        });
        const QString lockFile = m_folder->file("MyDocuments/.~lock.old.doc#");
        if (heldOpen) {
            QFile copy(m_folder->file("MyDocuments/old.doc"));
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write("edited in the office program");
            QFile lock(lockFile);
            QVERIFY(lock.open(QIODevice::WriteOnly));
        }
        QVERIFY(m_win->documentsController().editCurrentDocument());
        QVERIFY(button->isVisible());
        QCOMPARE(button->toolTip(), QStringLiteral("浏览文件"));
        if (heldOpen) {
            m_box->clear();
            button->click();
            // While the old copy is held open, the click is refused before the replacer is called,
            // so asked stays -1.
            QCOMPARE(asked, -1);
            QVERIFY(texts().last().endsWith(QStringLiteral("保存并关闭它以后才能更换文件。")));
            QVERIFY(QFile::remove(lockFile));
        }
        m_box->clear();
        button->click();
        QCOMPARE(asked, 1);
        QVERIFY(released);
        // The replacement removed the old copy from MyDocuments.
        QVERIFY(!QFileInfo::exists(m_folder->file(QStringLiteral("MyDocuments/old.doc"))));
        QVERIFY(docs().isEditing());
        QCOMPARE(docs().field("TIMU").asString(), QStringLiteral("new"));
        QCOMPARE(docs().field("WENJIANLEIXING").asString(), QStringLiteral("XLS"));
        QCOMPARE(test::control<QLineEdit>(m_win.get(), "dbedttimu")->text(), QStringLiteral("new"));
        QCOMPARE(test::control<QLineEdit>(m_win.get(), "cxDBTextEdit_Url")->text(),
                 QStringLiteral("MyDocuments\\new.xls"));
        QCOMPARE(texts().size(), 1);
        // The 2000 bytes of 0x02 are not a file the viewer can show, so the single message is the
        // viewer's creation failure.
        QVERIFY(texts().first().startsWith(QStringLiteral("创建失败！错误信息:\r")));

        if (post) {
            QVERIFY(m_win->pane()->postDocument());
        } else {
            docs().cancel();
            // Cancel rereads the stored row, which the replacer already updated, so the record
            // keeps "new". QTRY_COMPARE waits in case the reread is not immediate.
            QTRY_COMPARE(docs().field("TIMU").asString(), QStringLiteral("new"));
        }
        QVERIFY(!docs().isEditing());
        QCOMPARE(docs().field("FILENAME").asString(), QStringLiteral("MyDocuments\\new.xls"));
        QCOMPARE(storedText("TIMU", 1), QStringLiteral("new"));
        QCOMPARE(storedText("FILENAME", 1), QStringLiteral("MyDocuments\\new.xls"));
        QCOMPARE(storedText("WENJIANLEIXING", 1), QStringLiteral("XLS"));
        // The stand-in replacer stores no content: what is stored came before it.
        QCOMPARE(scalar(conn(), "select OLEFILENEIRONG from \"QMSX_xiaohua\" where ID=1").toByteArray(),
                 heldOpen ? QByteArray("edited in the office program") : QByteArray(3000, '\x01'));
    }

    // The smaller faults of the same paths.
    void positionsEmptyListsAndPictures()
    {
        // Document 1 has the lower order but FENLEI1 "b", so the second-level group decides the
        // list position before PAIXU does.
        addDocument({.id = 1, .group = 1, .title = "b-first", .kind = "HtmlN", .order = 1, .folder = "..."});
        addDocument({.id = 2, .group = 1, .title = "a-second", .kind = "HtmlN", .order = 2, .folder = "..."});
        exec("update \"QMSX_xiaohua\" set FENLEI1='b' where ID=1");
        exec("update \"QMSX_xiaohua\" set FENLEI1='a', HTML='<p>shown</p>' where ID=2");
        openWindow();
        // The list shows group "a" first: document 2 is the first row.
        showDocument(2);
        // The status pane shows the position and the count as position/count.
        QCOMPARE(test::control<QLabel>(m_win.get(), "RzStatusPane_JiLuShuLiang")->text(), QStringLiteral("1/2"));
        showDocument(1);
        QCOMPARE(test::control<QLabel>(m_win.get(), "RzStatusPane_JiLuShuLiang")->text(), QStringLiteral("2/2"));

        // A search that finds nothing shows no document.
        showDocument(2);
        QCOMPARE(body(), QStringLiteral("<p>shown</p>"));
        test::control<QLineEdit>(m_win.get(), "cxTextEdit_ChaZhao")->setText("nothing like this");
        emit test::control<QLineEdit>(m_win.get(), "cxTextEdit_ChaZhao")->returnPressed();
        // A search with no hits shows 0/0, an empty body and no office box.
        QCOMPARE(test::control<QLabel>(m_win.get(), "RzStatusPane_JiLuShuLiang")->text(), QStringLiteral("0/0"));
        QCOMPARE(body(), QString());
        QVERIFY(!m_win->pane()->officeBox()->isVisible());

        // Metafiles cannot be drawn here: refused with a message.
        m_win->listAllDocuments();
        showDocument(2);
        QVERIFY(m_win->documentsController().editCurrentDocument());
        QTemporaryDir dir;
        QFile emf(dir.filePath("a.emf"));
        QVERIFY(emf.open(QIODevice::WriteOnly));
        // The 200 bytes of 0x01 under an .emf name make a file the pane refuses.
        emf.write(QByteArray(200, '\x01'));
        emf.close();
        m_box->clear();
        FileDialogs::setNextFileName(emf.fileName());
        m_win->pane()->loadDocumentPicture();
        QCOMPARE(texts().size(), 1);
        QVERIFY(texts().first().startsWith(QStringLiteral("无法显示这个图片文件")));
        QVERIFY(m_win->pane()->postDocument());
        // The refused picture leaves TUPIANTYPE empty after the post.
        QVERIFY(storedText("TUPIANTYPE", 2).isEmpty());
    }

    void deletingAFavoritesFolderDeletesItsFiles()
    {
        addDocument({.id = 5, .title = "fav", .kind = "WJSCJ", .folder = "..."});
        addDocument({.id = 6, .title = "keep", .kind = "HtmlN", .folder = "..."});
        // Rows 1 and 2 belong to document 5 as WJSCJ files. Row 3 belongs to document 6, and row 4
        // belongs to document 5 under another LEIBIE.
        exec("insert into \"FileList\" (ID, FILEID, LEIBIE, FILENAME) values (1, '5', 'WJSCJ', 'a.txt')");
        exec("insert into \"FileList\" (ID, FILEID, LEIBIE, FILENAME) values (2, '5', 'WJSCJ', 'b/c.txt')");
        exec("insert into \"FileList\" (ID, FILEID, LEIBIE, FILENAME) values (3, '6', 'WJSCJ', 'other.txt')");
        exec("insert into \"FileList\" (ID, FILEID, LEIBIE, FILENAME) values (4, '5', 'yinyuelist', 'song.mp3')");
        openWindow();
        // The favorites viewer takes the folder's files with it; the pane knows nothing of them.
        favorites::installFavorites(m_win->host());
        showDocument(5);
        // Answering IDFOU to the confirmation keeps everything, so all four FileList rows are
        // still there.
        m_box->queue(IDFOU);
        test::control<QToolButton>(m_win.get(), "RzDBNavigator1_Delete")->click();
        QCOMPARE(texts(), QStringList{QStringLiteral("您确认要删除吗？")});
        QCOMPARE(scalar(conn(), "select count(*) from \"FileList\"").toInt(), 4);
        test::control<QToolButton>(m_win.get(), "RzDBNavigator1_Delete")->click();
        QCOMPARE(scalar(conn(), "select count(*) from \"QMSX_xiaohua\" where ID=5").toInt(), 0);
        // Only the rows matching both document 5 and LEIBIE WJSCJ are deleted. list() joins the
        // remaining IDs with commas.
        QCOMPARE(scalar(conn(), "select list(ID) from \"FileList\"").toString(), QStringLiteral("3,4"));
        QVERIFY(!m_win->eventsSuppressed());
        // With document 6 left as the only one in the list, the status pane shows 1/1.
        QCOMPARE(test::control<QLabel>(m_win.get(), "RzStatusPane_JiLuShuLiang")->text(), QStringLiteral("1/1"));
    }

    void listCommands()
    {
        exec("insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (2, 'Two', 2)");
        exec("insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (3, 'Three', 3)");
        addDocument({.id = 1, .group = 2, .title = "a", .kind = "HtmlN", .folder = "..."});
        addDocument({.id = 2, .group = 2, .title = "b", .kind = "HtmlN", .folder = "..."});
        addDocument({.id = 3, .group = 2, .title = "c", .kind = "HtmlN", .folder = "..."});
        openWindow();
        nav()->setActiveIndex(nav()->indexOfTag(2));

        // The move menus offer every group but the active one.
        m_win->pane()->buildMoveMenus();
        QStringList captions;
        for (QAction* a : test::control<QMenu>(m_win.get(), "N_wenDangListYidong")->actions())
            captions << a->text();
        // With group 2 active, the move menu offers group 1 and group 3 in order.
        QCOMPARE(captions, (QStringList{QStringLiteral("默认分组"), "Three"}));

        // Nothing selected.
        m_win->pane()->documentList()->clearSelection();
        m_box->clear();
        test::control<QAction>(m_win.get(), "N15")->trigger();
        test::control<QAction>(m_win.get(), "N16")->trigger();
        // N15 and N16 each show their own message when nothing is selected.
        QCOMPARE(texts(), (QStringList{QStringLiteral("还没有选中文档列表项目！"),
                                       QStringLiteral("还没有选中文档列表项目！\r按住Shift可进行多选。")}));

        // Two selected: editing refused, moving moves both.
        m_win->pane()->documentList()->selectAllDocuments();
        // Deselecting list row 2 leaves two documents selected. This is enough to make N15 refuse
        // and MoveSelectedToGroup move both.
        m_win->pane()->documentList()->selectionModel()->select(m_win->pane()->listModel()->indexOfRow(2), QItemSelectionModel::Deselect);
        m_box->clear();
        test::control<QAction>(m_win.get(), "N15")->trigger();
        QCOMPARE(texts(), QStringList{QStringLiteral("只能选中一条记录进行修改！")});
        m_win->pane()->MoveSelectedToGroup(3);
        QCOMPARE(scalar(conn(), "select list(ID) from (select ID from \"QMSX_xiaohua\" where FEILEI=3 order by ID)").toString(),
                 QStringLiteral("1,2"));
        // The moved documents leave the list, and only the third document stays in group 2.
        QCOMPARE(docs().recordCount(), 1);

        // Deleting the whole group asks once, then deletes without single questions.
        m_box->clear();
        // N32 asks a single question for the whole group and deletes without asking about each
        // document.
        test::control<QAction>(m_win.get(), "N32")->trigger();
        QCOMPARE(texts(), QStringList{QStringLiteral("确认要删除该分组下的所有文档吗？")});
        QCOMPARE(scalar(conn(), "select count(*) from \"QMSX_xiaohua\" where FEILEI=2").toInt(), 0);
        QCOMPARE(test::control<QLabel>(m_win.get(), "RzStatusPane_JiLuShuLiang")->text(), QStringLiteral("0/0"));
        // The bulk-delete flag is cleared once the deletion ends.
        QVERIFY(!m_win->pane()->bulkDeleting());
        m_box->clear();
        m_win->pane()->MoveAllToGroup(1);
        // Moving from an empty list refuses with a message instead of doing nothing silently.
        QCOMPARE(texts(), QStringList{QStringLiteral("文档列表为空，不能移动！")});
    }

    void documentPicture()
    {
        addDocument({.id = 1, .title = "pic", .kind = "HtmlN", .folder = "..."});
        openWindow();
        showDocument(1);
        m_win->pane()->loadDocumentPicture();
        // Outside edit state, loading a picture is refused.
        QCOMPARE(texts(), QStringList{QStringLiteral("不是编辑状态，不能载入图像!")});

        QTemporaryDir dir;
        QImage image(20, 10, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(dir.filePath("a.png")));
        QVERIFY(image.save(dir.filePath("b.JPG"), "JPG"));
        QVERIFY(docs().edit());
        QVERIFY(test::control<QLabel>(m_win.get(), "img1")->isVisible());
        m_box->clear();
        FileDialogs::setNextFileName(dir.filePath("a.png"));
        m_win->pane()->loadDocumentPicture();
        // The PNG is refused here, while the JPG with its upper-case extension is accepted on the
        // next call.
        QCOMPARE(texts(), QStringList{QStringLiteral("不是图片文件，请重新载入图片！")});
        FileDialogs::setNextFileName(dir.filePath("b.JPG"));
        m_win->pane()->loadDocumentPicture();
        QVERIFY(docs().post());
        // The accepted picture is stored with type TJPEGImage. After the post, img1 is hidden and
        // Image1 holds the picture.
        QCOMPARE(scalar(conn(), "select TUPIANTYPE from \"QMSX_xiaohua\" where ID=1").toString(), QStringLiteral("TJPEGImage"));
        QVERIFY(!test::control<QLabel>(m_win.get(), "img1")->isVisible());
        QVERIFY(!test::control<QLabel>(m_win.get(), "Image1")->pixmap().isNull());
    }
};

int main(int argc, char** argv)
{
    // Runs before the QApplication is constructed.
    prepareWebEngine();
    QApplication app(argc, argv);
    TestDocuments test;
    // qExec runs every private slot, calling init before each and cleanup after it, and returns
    // the number of failures.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documents.moc"
