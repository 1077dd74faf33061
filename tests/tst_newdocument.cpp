/*
 * Integration tests for the new-document commands and dialog. Each slot starts from a fresh
 * collection, seeds group 2 with one rich-text document through SQL, opens the main window with
 * the transfer, favorites and new-document features installed, and fires commands by their action
 * names. Dialog steps run in test::onNextModal callbacks that fire once the modal dialog is up;
 * they store what they see in locals and close the dialog so the triggering call returns, and the
 * assertions follow. Results are read back by ID from the QMSX_xiaohua table and from m_box, which
 * records message boxes and answers with queued replies. Some cases use a bare TestWindowHost
 * instead of the main window.
 */
#include "common/widgets/Accessibility.h"
#include "storage/Command.h"
#include "common/widgets/MyFun.h"
#include "documents/newdocument/NewDocumentCommands.h"
#include "MainWindowFixture.h"
#include "TestWindowHost.h"
#include "common/widgets/MessageBox.h"
#include "common/widgets/WindowChrome.h"
#include "documents/newdocument/NewDocumentDialog.h"
#include "favorites/InstallFavorites.h"
#include "transfer/InstallTransfer.h"
#include "storage/DataModule.h"
#include "editing/WebPageWindow.h"
#include "shell/MainWindow.h"
#include "viewers/web/WebBrowser.h"
#include "shell/widgets/NavBar.h"

#include <QMenu>
#include <QSqlQuery>
#include <QtTest>
#include <QtWidgets>

using namespace rudu;
using namespace rudu::documents;
using namespace rudu::window;

namespace {
// The current document when a new one is made: a rich-text note in group 2.
const QString kOldText = QStringLiteral("{\\rtf1\\ansi old words\\par}");

// One document row as the tests compare it; a missing row leaves empty strings and zero group and
// order.
struct StoredDocument
{
    QString title, kind, subCategory, html, text;
    int group = 0, order = 0;
};

// A file that cannot be opened gives an empty array rather than an error.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestNewDocument : public QObject, protected test::MainWindowFixture
{
    Q_OBJECT

    NavBar* nav() { return test::control<rudu::window::NavBar>(m_win.get(), "dxNavBar_ZongFenLei"); }
    // Finds an action by object name anywhere under the main window; with no match it returns
    // null.
    QAction* command(const char* name)
    {
        return m_win->findChild<QAction*>(QString::fromLatin1(name));
    }

    int documentCount() { return scalar("select count(*) from \"QMSX_xiaohua\"").toInt(); }
    QVariant scalar(const QString& sql) { return test::scalar(conn(), sql); }
    // Column order matters: the initialiser follows the member order, so TIMU→title,
    // WENJIANLEIXING→kind, FENLEI1→subCategory, HTML→html, NEIRONG→text, FEILEI→group and
    // PAIXU→order. With no row, d stays default.
    StoredDocument stored(int id)
    {
        QSqlQuery q = conn().run(
            QStringLiteral("select TIMU, WENJIANLEIXING, FEILEI, FENLEI1, PAIXU, HTML, NEIRONG "
                           "from \"QMSX_xiaohua\" where ID=?"),
            {id});
        StoredDocument d;
        if (q.next())
            d = {q.value(0).toString(), q.value(1).toString(), q.value(3).toString(),
                 q.value(5).toString(), q.value(6).toString(), q.value(2).toInt(),
                 q.value(4).toInt()};
        return d;
    }

    // The window with the groups 默认分组 (1) and 诗歌 (2), 诗歌 active and
    // showing its one document, a rich-text note of the sub-category 唐诗.
    // The features that bring pages first, as the program installs them.
    static void installAll(host::WindowHost& host)
    {
        transfer::installTransfer(host);
        favorites::installFavorites(host);
        installNewDocumentCommands(host);
    }

    void openWindow()
    {
        // The group and document go in before the window starts so that it loads them. Index 1 of
        // the nav bar must then be the group tagged 2, which every case that files a document
        // there depends on.
        storage::Command::execute(
            conn(), "insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (2, :N, 2)",
            {{"N", QStringLiteral("诗歌")}});
        storage::Command::execute(
            conn(),
            "insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, FENLEI1, WENJIANLEIXING, "
            "NEIRONG) values (1, :T, 2, 1, :F, 'TextN', :N)",
            {{"T", QStringLiteral("静夜思")}, {"F", QStringLiteral("唐诗")}, {"N", kOldText}});
        startWindow([](TFormshanxian* w) { installAll(w->host()); });
        nav()->setActiveIndex(1);
        QCOMPARE(nav()->groupTag(1), 2);
    }
    void selectTemplate(TForm_NewWenJian* d, const QString& name)
    {
        // Does nothing when no item has exactly that name, so a row with an empty template name
        // keeps the dialog's own selection.
        const auto items = test::control<QListWidget>(d, "cxListBox_WenDanMoban")->findItems(name, Qt::MatchExactly);
        if (!items.isEmpty())
            test::control<QListWidget>(d, "cxListBox_WenDanMoban")->setCurrentItem(items.first());
    }
    // The new document is stored and open for editing.
    void verifyOpenForEditing(int id, storage::DataSetState state)
    {
        // Checks the data set's state and current ID, that the window is editing with events no
        // longer suppressed, and that no new-document dialog is left open.
        QCOMPARE(m_win->documentsForTesting().state(), state);
        QCOMPARE(m_win->documentsForTesting().field("ID").asInteger(), id);
        QVERIFY(m_win->editingDocument());
        QVERIFY(!m_win->eventsSuppressed());
        QVERIFY(!TForm_NewWenJian::current());
    }

private Q_SLOTS:
    void init()
    {
        // The shipped Template folder is copied in so names such as 梦幻绿色 resolve; cleanup removes
        // it so no row or file carries over into the next case.
        setUpCollection();
        QVERIFY(CopyFolder(test::distFile("Template"), m_folder->file("Template")));
    }
    void cleanup() { tearDownCollection(); }

    void imageReferences_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        // pointToImagesFolder rewrites page-relative images/ to Images/ in src, href and
        // background, whether quoted, unquoted or prefixed ./, and inside CSS url(); absolute URLs
        // and other attributes such as alt and data-src are left as they are.
        QTest::newRow("attributes")
            << "<td background=\"images/top.jpg\"><img src='images/a.png' alt=\"images/x\">"
            << "<td background=\"Images/top.jpg\"><img src='Images/a.png' alt=\"images/x\">";
        QTest::newRow("unquoted and ./") << "<a HREF=images/b.jpg><img SRC=\"./images/c.gif\">"
                                         << "<a HREF=Images/b.jpg><img SRC=\"Images/c.gif\">";
        QTest::newRow("css url")
            << "style=\"background: url( 'images/bg.jpg' )\" url(images/d.png)"
            << "style=\"background: url( 'Images/bg.jpg' )\" url(Images/d.png)";
        QTest::newRow("not relative to the page")
            << "<img src=\"http://x/images/a.jpg\"><img data-src=\"images/a\">"
            << "<img src=\"http://x/images/a.jpg\"><img data-src=\"images/a\">";
    }
    void imageReferences()
    {
        QFETCH(QString, page);
        QFETCH(QString, expected);
        QCOMPARE(pointToImagesFolder(page), expected);
    }

    void createFromTheDialog_data()
    {
        QTest::addColumn<int>("kindRow");
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("kind");
        // kindRow is the row in the kind list (0 HTML, 1 text, 2 URL); a template name applies
        // only to the HTML rows.
        QTest::newRow("blank html") << 0 << QString() << "新建Html文档"
                                    << "HtmlN";
        QTest::newRow("html from a template") << 0 << "梦幻绿色"
                                              << "新建Html文档"
                                              << "HtmlN";
        QTest::newRow("text") << 1 << QString() << "新建txt文档"
                              << "TextN";
        QTest::newRow("url") << 2 << QString() << "新建Url文档"
                             << "Url";
    }
    void createFromTheDialog()
    {
        QFETCH(int, kindRow);
        QFETCH(QString, templateName);
        QFETCH(QString, title);
        QFETCH(QString, kind);
        openWindow();
        // If the OK click left the dialog open, the callback rejects it, so a failure ends the
        // dialog's event loop instead of hanging the test.
        test::onNextModal<TForm_NewWenJian>([&](TForm_NewWenJian* d) {
            test::control<QListWidget>(d, "cxCheckListBox_WenDanLeiXing")->setCurrentRow(kindRow);
            selectTemplate(d, templateName);
            test::control<QPushButton>(d, "btn_QueDing")->click();
            if (d->isVisible())
                d->reject();
        });
        // trigger returns only after the dialog closes; no message box may have appeared.
        command("N_NweXinJianChuangTi")->trigger();
        QVERIFY(m_box->calls().isEmpty());

        // The new row gets ID 2, joins active group 2, takes the sub-category of the document
        // shown before it, and takes order 2, one past document 1.
        StoredDocument doc = stored(2);
        QCOMPARE(doc.title, title);
        QCOMPARE(doc.kind, kind);
        QCOMPARE(doc.group, 2);
        QCOMPARE(doc.subCategory, QStringLiteral("唐诗"));
        QCOMPARE(doc.order, 2);
        verifyOpenForEditing(2, storage::DataSetState::Edit);
        if (templateName.isEmpty()) {
            QVERIFY(doc.html.isEmpty());
        } else {
            // The page with its pictures in the program's Images folder.
            const QString tpl = m_folder->file("Template/" + templateName + "/");
            QVERIFY(doc.html.startsWith(QStringLiteral("<!DOCTYPE")));
            QVERIFY(doc.html.contains(QStringLiteral("\r\n<html>\r\n")));
            QVERIFY(doc.html.contains(QStringLiteral("background=\"Images/menghuan_top.jpg\"")));
            QVERIFY(doc.html.contains(QStringLiteral("src=\"Images/menghuan_line.png\"")));
            // Every lower-case images/ reference must have been rewritten.
            QVERIFY(!doc.html.contains(QStringLiteral("images/")));
            // Each picture must be copied byte for byte from the template's images folder into the
            // program's Images folder.
            for (const char* picture : {"menghuan_top.jpg", "menghuan_bg.jpg", "menghuan_line.png"})
                QCOMPARE(fileBytes(m_folder->file(QStringLiteral("Images/") + picture)),
                         fileBytes(tpl + "images/" + picture));
            // The page is not left behind as Tempindex.htm in the program folder.
            QVERIFY(!QFile::exists(m_folder->file("Tempindex.htm")));
            // The page being edited shows the pictures.
            QTRY_VERIFY_WITH_TIMEOUT(
                m_win->pane()->browser()
                        ->runScript(QStringLiteral("document.querySelector('img').naturalWidth"))
                        .toInt() > 0,
                15000);
        }

        // Saved, the new document keeps its page and takes nothing of the document shown before it.
        QVERIFY(m_win->documentsForTesting().post());
        doc = stored(2);
        QVERIFY(!doc.text.contains(QStringLiteral("old words")));
        if (!templateName.isEmpty())
            QVERIFY(doc.html.contains(QStringLiteral("Images/menghuan_top.jpg")));
        // Document 1 keeps its rich text, so making the new document wrote nothing into the old
        // row.
        QCOMPARE(stored(1).text, kOldText);
    }

    void directCommands_data()
    {
        QTest::addColumn<QString>("commandName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("inserting"); // the blank HTML command leaves the row to the editor
        QTest::newRow("text") << "N_NewBenDiText"
                              << "新建txt文档"
                              << "TextN" << false;
        QTest::newRow("url") << "N_NewUrlWenDang"
                             << "新建Url文档"
                             << "Url" << false;
        // The blank HTML command stores its own title and, as checked below, the sub-category
        // "..." instead of inheriting one.
        QTest::newRow("blank html") << "N_NewHtmlKong"
                                    << "新建文档"
                                    << "HtmlN" << true;
    }
    void directCommands()
    {
        QFETCH(QString, commandName);
        QFETCH(QString, title);
        QFETCH(QString, kind);
        QFETCH(bool, inserting);
        openWindow();
        // A document being edited is saved first.
        QVERIFY(m_win->documentsForTesting().edit());
        m_win->documentsForTesting().setValue("TIMU", QStringLiteral("改过的题目"));
        command(commandName.toLatin1().constData())->trigger();
        QCOMPARE(stored(1).title, QStringLiteral("改过的题目"));

        // The text and URL commands have already stored the row and reopen it in Edit; the blank
        // HTML one leaves it in Insert until post.
        verifyOpenForEditing(2, inserting ? storage::DataSetState::Insert
                                          : storage::DataSetState::Edit);
        QVERIFY(m_win->documentsForTesting().post());
        const StoredDocument doc = stored(2);
        QCOMPARE(doc.title, title);
        QCOMPARE(doc.kind, kind);
        QCOMPARE(doc.group, 2);
        QCOMPARE(doc.order, 2);
        QCOMPARE(doc.subCategory, inserting ? QStringLiteral("...") : QStringLiteral("唐诗"));
        QVERIFY(!doc.text.contains(QStringLiteral("old words")));
        QVERIFY(m_box->calls().isEmpty());
    }

    void allRecordsIsNoGroup()
    {
        openWindow();
        // The nav item tagged 99999 shows all records and counts as no group. The dialog's OK and
        // both direct commands must each warn once with the same text, the dialog stays open, and
        // nothing is stored.
        nav()->setActiveIndex(nav()->indexOfTag(99999));
        bool stayedOpen = false;
        test::onNextModal<TForm_NewWenJian>([&](TForm_NewWenJian* d) {
            test::control<QPushButton>(d, "btn_QueDing")->click();
            stayedOpen = d->isVisible();
            d->reject();
        });
        command("N_NweXinJianChuangTi")->trigger();
        command("N_NewBenDiText")->trigger();
        command("N_NewUrlWenDang")->trigger();
        QVERIFY(stayedOpen);
        QCOMPARE(m_box->texts(), QStringList(3, QStringLiteral("请选择一个分组。")));
        for (const MessBoxCall& call : m_box->calls()) {
            QCOMPARE(call.caption, QStringLiteral("系统提示"));
            QCOMPARE(call.icon, int(MB_ICONWARNING));
        }
        QCOMPARE(documentCount(), 1);
        QVERIFY(!m_win->documentsForTesting().isEditing());

        // The blank HTML command files its document under the default group.
        command("N_NewHtmlKong")->trigger();
        QVERIFY(m_win->documentsForTesting().post());
        // After post, the blank HTML document lands in group 1 although no group is selected.
        QCOMPARE(stored(2).group, 1);
    }

    void missingTemplatePage()
    {
        // A template with pictures but without its page.
        QVERIFY(QDir().mkpath(m_folder->file(QStringLiteral("Template/无页面/images"))));
        QVERIFY(QFile::copy(test::distFile(QStringLiteral("Template/梦幻绿色/images/menghuan_line.png")),
                            m_folder->file(QStringLiteral("Template/无页面/images/only.png"))));
        openWindow();
        bool stayedOpen = false, editing = true, suppressed = true;
        int countAfterNo = -1;
        test::onNextModal<TForm_NewWenJian>([&](TForm_NewWenJian* d) {
            selectTemplate(d, QStringLiteral("无页面"));
            // The first queued answer leaves the dialog open, nothing stored and the window
            // neither editing nor suppressed; the second answer makes a blank HTML document.
            m_box->queue(IDFOU);
            test::control<QPushButton>(d, "btn_QueDing")->click();
            stayedOpen = d->isVisible();
            editing = m_win->documentsForTesting().isEditing();
            suppressed = m_win->eventsSuppressed();
            countAfterNo = documentCount();
            m_box->queue(IDSHI);
            test::control<QPushButton>(d, "btn_QueDing")->click();
            if (d->isVisible())
                d->reject();
        });
        command("N_HtmlMoban")->trigger();
        QVERIFY(stayedOpen);
        QVERIFY(!editing);
        QVERIFY(!suppressed);
        QCOMPARE(countAfterNo, 1);
        QCOMPARE(m_box->texts(),
                 QStringList(2, QStringLiteral("模板文件不存在，是否建立空文档？")));
        QCOMPARE(m_box->calls().first().icon, int(MB_ICONQUESTION));
        QCOMPARE(m_box->calls().first().buttons, int(MB_YESNO));

        const StoredDocument doc = stored(2);
        QCOMPARE(doc.kind, QStringLiteral("HtmlN"));
        QCOMPARE(doc.title, QStringLiteral("新建Html文档"));
        QVERIFY(doc.html.isEmpty());
        // The template's pictures are still copied into Images even though its page is missing.
        QVERIFY(QFile::exists(m_folder->file(QStringLiteral("Images/only.png"))));
        verifyOpenForEditing(2, storage::DataSetState::Edit);
    }

    void dialogHasTheProgramsTitleBar()
    {
        // Installs itself as the system move handler for its lifetime and counts the requests; the
        // comma expressions count and then return true, so a drag can be checked without a real
        // window manager.
        struct Recorder : SystemMoves
        {
            Recorder() { setSystemMoves(this); }
            ~Recorder() override { setSystemMoves(nullptr); }
            bool startMove(QWindow*) override { return ++moves, true; }
            bool startResize(QWindow*, Qt::Edges) override { return ++resizes, true; }
            int moves = 0;
            int resizes = 0;
        } recorder;
        test::TestWindowHost host;
        TForm_NewWenJian dialog(host);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The dialog is frameless: its own title bar spans the full width, it has minimise and
        // close buttons but no maximise button, and a non-empty mask shapes the window.
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        auto* bar = test::control<QWidget>(&dialog, "RzPanel_WindowsBiaoTiLan");
        QCOMPARE(bar->width(), dialog.width());
        QVERIFY(test::control<QAbstractButton>(&dialog, "Image_BTLMin")->isVisible());
        QVERIFY(test::control<QAbstractButton>(&dialog, "Image_BTLclose")->isVisible());
        QVERIFY(!dialog.findChild<QWidget*>(QStringLiteral("Image_BTLmax")));
        QVERIFY(!dialog.mask().isEmpty());
        // Moved by its title bar; its borders do not resize it.
        const QPoint caption = test::control<QLabel>(&dialog, "RzLabe_BTLCaption")->mapTo(&dialog, QPoint(3, 3));
        QTest::mousePress(dialog.windowHandle(), Qt::LeftButton, {}, caption);
        QTest::mouseMove(dialog.windowHandle(), caption + QPoint(30, 20));
        QTest::mouseRelease(dialog.windowHandle(), Qt::LeftButton, {}, caption + QPoint(30, 20));
        QCOMPARE(recorder.moves, 1);
        // A press on the bottom-right corner must not ask for a resize.
        const QPoint corner(dialog.width() - 1, dialog.height() - 1);
        QTest::mousePress(dialog.windowHandle(), Qt::LeftButton, {}, corner);
        QTest::mouseRelease(dialog.windowHandle(), Qt::LeftButton, {}, corner);
        QCOMPARE(recorder.resizes, 0);
        test::control<QAbstractButton>(&dialog, "Image_BTLclose")->click();
        QTRY_VERIFY(!dialog.isVisible());
    }

    // The pages come from the features through the host, in either install order.
    void pagesOfFeaturesInstalledLater()
    {
        test::TestWindowHost host;
        installNewDocumentCommands(host);
        // Without transfer installed the import action does not exist, and a dialog built now has
        // only its own page.
        QVERIFY(!host.findChild<QAction*>("N_NewWaiBuWenJianQianRu"));
        {
            TForm_NewWenJian dialog(host); // the documents alone: their own page only
            QCOMPARE(test::control<QTabWidget>(&dialog, "RzPageControl1")->count(), 1);
        }
        // Installing transfer afterwards adds the action and, in a dialog built after it, a second
        // tab; the favorites page stays absent because favorites was never installed on this host.
        transfer::installTransfer(host);
        QAction* import = host.findChild<QAction*>("N_NewWaiBuWenJianQianRu");
        QVERIFY(import);
        QCOMPARE(import->text(), QStringLiteral("新建外部文件嵌入文档"));
        TForm_NewWenJian dialog(host);
        auto* tabs = test::control<QTabWidget>(&dialog, "RzPageControl1");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(1), QStringLiteral("外部文件嵌入"));
        QVERIFY(dialog.page(QStringLiteral("TabSheet_WaiBuWenJian")));
        QVERIFY(!dialog.page(QStringLiteral("TabSheet_WenJianShouCangJia")));
    }

    void installsOnAHostAlone()
    {
        // The library needs nothing of the main window: a test host serves.
        test::TestWindowHost host;
        // A new document takes its sub-category from the host.
        host.docs.subCategory = QStringLiteral("唐诗");
        installAll(host);
        // A second install must not add entries again, or the caption list below would show
        // duplicates.
        installNewDocumentCommands(host); // a second call adds nothing
        QStringList captions;
        for (QAction* a : host.menu(host::MenuPlace::NewDocumentMenu)->actions())
            if (!a->isSeparator())
                captions << a->text();
        QCOMPARE(captions, (QStringList{QStringLiteral("新建空本地Html文档"), QStringLiteral("利用模板新建本地Html文档"),
                                        QStringLiteral("新建空本地文本文档"), QStringLiteral("新建网址收集类文档"),
                                        QStringLiteral("新建外部文件嵌入文档"), QStringLiteral("新建文件收藏夹"),
                                        QStringLiteral("新建文档窗体")}));

        // The URL command stores its row in group 1 with the host's sub-category and records the
        // new ID as current.
        host.findChild<QAction*>("N_NewUrlWenDang")->trigger();
        QVERIFY(host.docs.current > 0);
        QVERIFY(host.docs.editing); // opened for editing
        const StoredDocument doc = stored(host.docs.current);
        QCOMPARE(doc.title, QStringLiteral("新建Url文档"));
        QCOMPARE(doc.kind, QStringLiteral("Url"));
        QCOMPARE(doc.group, 1);
        QCOMPARE(doc.subCategory, QStringLiteral("唐诗"));

        // All documents shown: refused with the warning, nothing stored.
        host.docs.group = -1;
        const int before = documentCount();
        host.findChild<QAction*>("N_NewBenDiText")->trigger();
        QCOMPARE(documentCount(), before);
        QCOMPARE(m_box->texts(), QStringList{QStringLiteral("请选择一个分组。")});
    }

    void dialogPagesTemplatesAndPreview()
    {
        // A hidden folder under Template must not show up in the template list.
        QVERIFY(QDir().mkpath(m_folder->file(QStringLiteral("Template/.隐藏"))));
        openWindow();
        QVERIFY(test::control<QToolButton>(m_win.get(), "RzToolButton_NewWenDang")->isVisible());
        QVERIFY(m_win->pane()->newDocumentMenu()->menuAction()->isVisible());
        auto captions = [](QMenu* menu) {
            QStringList texts;
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    texts << a->text();
            return texts;
        };
        const QStringList expected{"新建空本地Html文档", "利用模板新建本地Html文档", "新建空本地文本文档",
                                   "新建网址收集类文档", "新建外部文件嵌入文档", "新建文件收藏夹",
                                   "新建文档窗体"};
        // The toolbar button's menu and the main menu must list the same seven entries in the same
        // order, and every control must have an accessible name.
        QCOMPARE(captions(m_win->pane()->newDocumentButtonMenu()), expected);
        QCOMPARE(captions(m_win->pane()->newDocumentMenu()), expected);
        QCOMPARE(controlsWithoutAccessibleName(m_win.get()), QStringList());

        QStringList templates, unnamed, visibleTabs;
        QString caption, previewCaption, previewPage, kindAfterText;
        bool thumbnailShown = false, blankEmptiesPreview = false, panelHiddenForText = false;
        // Values are captured in the callback and asserted only after trigger returns, because a
        // failed QCOMPARE inside the lambda would return from the lambda alone.
        test::onNextModal<TForm_NewWenJian>([&](TForm_NewWenJian* d) {
            caption = d->windowTitle();
            for (int i = 0; i < test::control<QTabWidget>(d, "RzPageControl1")->count(); ++i)
                if (test::control<QTabWidget>(d, "RzPageControl1")->isTabVisible(i))
                    visibleTabs << test::control<QTabWidget>(d, "RzPageControl1")->tabText(i);
            for (int i = 0; i < test::control<QListWidget>(d, "cxListBox_WenDanMoban")->count(); ++i)
                templates << test::control<QListWidget>(d, "cxListBox_WenDanMoban")->item(i)->text();
            unnamed = controlsWithoutAccessibleName(d);
            // Image1 must carry the accessible name 双击鼠标预览 itself, not just any name.
            if (test::control<QLabel>(d, "Image1")->accessibleName() != QStringLiteral("双击鼠标预览"))
                unnamed << "Image1";

            selectTemplate(d, QStringLiteral("晴朗天空"));
            thumbnailShown = test::control<QLabel>(d, "Label_YuLan")->text() == QStringLiteral("晴朗天空") &&
                             !test::control<QLabel>(d, "Image1")->pixmap().isNull();
            // Double-clicking the thumbnail opens a nested modal preview; its callback waits up to
            // 15 seconds for the page and records the preview's title and the local file it shows.
            test::onNextModal<TForm_WebBrowser>([&](TForm_WebBrowser* w) {
                previewCaption = w->windowTitle();
                w->browser()->waitForReady(15000);
                previewPage = w->browser()->url().toLocalFile();
                w->reject();
            });
            QTest::mouseDClick(test::control<QLabel>(d, "Image1"), Qt::LeftButton);

            // Choosing 空白页 clears the thumbnail. Switching to row 1, text, hides the template
            // panel and clears the template selection, and kindChoice then reports Text.
            selectTemplate(d, QStringLiteral("空白页"));
            blankEmptiesPreview = test::control<QLabel>(d, "Image1")->pixmap().isNull();
            test::control<QListWidget>(d, "cxCheckListBox_WenDanLeiXing")->setCurrentRow(1);
            panelHiddenForText = test::control<QFrame>(d, "RzPanel_WenDangMoBan")->isHidden() &&
                                 test::control<QListWidget>(d, "cxListBox_WenDanMoban")->currentRow() == -1;
            kindAfterText = d->kindChoice();
            d->reject();
        });
        command("N_NweXinJianChuangTi")->trigger();
        QCOMPARE(caption, QStringLiteral("新建文档"));
        // Only visible tabs are counted. 空白页 must be first, and the other four templates may
        // follow in any order.
        QCOMPARE(visibleTabs, (QStringList{"新建空文档", "外部文件嵌入", "新建文件收藏夹"}));
        QCOMPARE(templates.first(), QStringLiteral("空白页"));
        QCOMPARE(QSet<QString>(templates.begin() + 1, templates.end()),
                 (QSet<QString>{"梦幻绿色", "落日余晖", "美丽草原", "晴朗天空"}));
        QCOMPARE(unnamed, QStringList());
        QVERIFY(thumbnailShown);
        QCOMPARE(previewCaption, QStringLiteral("晴朗天空--预览"));
        QCOMPARE(QFileInfo(previewPage),
                 QFileInfo(m_folder->file(QStringLiteral("Template/晴朗天空/index.htm"))));
        QVERIFY(blankEmptiesPreview);
        QVERIFY(panelHiddenForText);
        QCOMPARE(kindAfterText, QStringLiteral("Text"));

        // The template command: only the templates, under its own caption.
        bool kindsHidden = false, panelShown = false;
        // The template command hides the kind list and its label and shows the template panel.
        test::onNextModal<TForm_NewWenJian>([&](TForm_NewWenJian* d) {
            caption = d->windowTitle();
            kindsHidden = test::control<QListWidget>(d, "cxCheckListBox_WenDanLeiXing")->isHidden() &&
                          test::control<QLabel>(d, "Label_AnLeiXing")->isHidden();
            panelShown = test::control<QFrame>(d, "RzPanel_WenDangMoBan")->isVisible();
            d->reject();
        });
        command("N_HtmlMoban")->trigger();
        QCOMPARE(caption, QStringLiteral("利用模板新建本地Html文档"));
        QVERIFY(kindsHidden);
        QVERIFY(panelShown);

        // The import and favorites commands: their page alone, active, under its caption.
        const QList<std::pair<const char*, QString>> singlePages = {
            {"N_NewWaiBuWenJianQianRu", QStringLiteral("外部文件嵌入")},
            {"N_NewWenJianShouCangJia", QStringLiteral("新建文件收藏夹")}};
        // Each of these commands shows only its own page, makes it current, and uses the action's
        // text as the dialog title.
        for (const auto& [name, page] : singlePages) {
            QStringList shown;
            QString active;
            test::onNextModal<TForm_NewWenJian>([&](TForm_NewWenJian* d) {
                caption = d->windowTitle();
                auto* tabs = test::control<QTabWidget>(d, "RzPageControl1");
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->isTabVisible(i))
                        shown << tabs->tabText(i);
                active = tabs->tabText(tabs->currentIndex());
                d->reject();
            });
            command(name)->trigger();
            QCOMPARE(shown, QStringList{page});
            QCOMPARE(active, page);
            QCOMPARE(caption, command(name)->text());
        }
        // No dialog was confirmed, so only the seeded document exists and no message box appeared.
        QCOMPARE(documentCount(), 1);
        QVERIFY(m_box->calls().isEmpty());
    }
};

int main(int argc, char** argv)
{
    // prepareWebEngine runs before QApplication exists; a hand-written main takes the place of
    // QTEST_MAIN so this call can come first.
    prepareWebEngine();
    QApplication app(argc, argv);
    TestNewDocument test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_newdocument.moc"
