// The main window as the feature libraries see it (its host), and the frame:
// the window fills its frame at every size, picture buttons are named by
// their hints. Controls are reached by their object names.
#include "common/core/PasswordCodec.h"
#include "common/core/SkinService.h"
#include "common/core/SystemIni.h"
#include "MainWindowFixture.h"
#include "startup/UnlockDialog.h"
#include "host/DocumentKinds.h"
#include "host/Icons.h"
#include "shell/GroupNameDialog.h"
#include "viewers/web/WebBrowser.h"
#include "shell/widgets/NavBar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSet>
#include <QSplitter>
#include <QToolButton>
#include <QtTest>

using namespace rudu;
using namespace rudu::window;

namespace {
// A viewer as a feature gives it: it records what the pane asked.
class RecordingViewer : public host::DocumentViewer
{
public:
    QLabel label{QStringLiteral("收藏夹")};
    QList<int> shown;
    int left = 0;
    bool keepUser = false;
    QWidget* widget() override { return &label; }
    void showDocument(int documentId) override { shown << documentId; }
    bool leaveDocument() override
    {
        ++left;
        return !keepUser;
    }
};

// The viewer of a kind the pane does not know: it alone says where a new
// document's body goes, what an edit stores, what goes with a deleted
// document and what is stored without an event loop.
class NoteViewer : public RecordingViewer
{
public:
    storage::DataSet* record = nullptr;
    QStringList edits;
    QList<int> deleted;
    int finishedAtExit = 0;
    QString bodyColumn() const override { return QStringLiteral("NEIRONG"); }
    void layOutEditor(bool inserting) override { edits << (inserting ? "lay out new" : "lay out"); }
    void storeEdit() override
    {
        edits << "store";
        record->setValue(QStringLiteral("NEIRONG"), QStringLiteral("改过"));
    }
    void editEnded() override { edits << "ended"; }
    void beforeDelete(int documentId) override { deleted << documentId; }
    void storeWithoutEventLoop(bool editing) override
    {
        if (editing)
            record->setValue(QStringLiteral("NEIRONG"), QStringLiteral("没有事件循环"));
    }
    void finishKeptWork(bool atExit) override { finishedAtExit += atExit; }
    QStringList keptFiles() const override { return {QStringLiteral("note.txt")}; }
};

// Two services, as features give them to the host.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual int now() const = 0;
};
class Counter
{
public:
    virtual ~Counter() = default;
    virtual int count() const = 0;
};
class FixedClock : public QObject, public Clock
{
public:
    explicit FixedClock(int value) : m_value(value) {}
    int now() const override { return m_value; }

private:
    int m_value;
};
class Tally : public Counter
{
public:
    int count() const override { return 3; }
};

// True when the text shows no letter, digit or ideograph (a lone symbol).
bool onlySymbols(const QString& text)
{
    for (QChar c : text)
        if (c.isLetterOrNumber())
            return false;
    return true;
}
} // namespace

class TestWindowHost : public QObject, protected test::MainWindowFixture
{
    Q_OBJECT

    template <typename T> T* child(const char* name)
    {
        T* found = m_win->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qWarning("no control %s", name);
        return found;
    }
    NavBar* nav() { return child<NavBar>("dxNavBar_ZongFenLei"); }

    // The entries a menu shows.
    QStringList actionTexts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* a : menu->actions())
            if (a->isVisible())
                texts << a->text();
        return texts;
    }

private Q_SLOTS:
    void init() { setUpCollection(); }
    void cleanup()
    {
        TFormshanxian::setTrayAvailableForTesting(false);
        tearDownCollection();
    }

    void fillsItsFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800x600") << QSize(800, 600);
        QTest::newRow("1024x720") << QSize(1024, 720);
        QTest::newRow("1280x900") << QSize(1280, 900);
    }
    void fillsItsFrame()
    {
        QFETCH(QSize, size);
        startWindow();
        m_win->resize(size);
        QTRY_COMPARE(m_win->size(), size);
        QTest::qWait(50);

        auto* header = child<QWidget>("RzPanel2");
        auto* splitter = child<QSplitter>("rzspltr1");
        auto* status = child<QWidget>("RzStatusBar1");
        auto* documentPane = child<QWidget>("rzpnl1");
        auto* viewerPane = child<QWidget>("RzPanel_WenBen");
        auto* toolsBar = child<QWidget>("RzPanel_GongJuLan");
        // The status bar sits at the bottom, the splitter takes all the height between header and
        // status bar.
        QCOMPARE(status->geometry().bottom(), size.height() - 1);
        QCOMPARE(status->width(), size.width());
        QVERIFY(status->height() < 40);
        QCOMPARE(splitter->y(), header->geometry().bottom() + 1);
        QCOMPARE(splitter->geometry().bottom() + 1, status->y());
        // The document pane fills its side of the splitter; the viewer takes what the bars leave.
        QCOMPARE(documentPane->height(), splitter->height());
        const QPoint viewerBottom =
            viewerPane->mapTo(documentPane, QPoint(0, viewerPane->height()));
        QVERIFY2(toolsBar->y() - viewerBottom.y() <= 4, "the viewer ends at the bottom bar");
        QVERIFY(toolsBar->geometry().bottom() >= documentPane->height() - 4);
        // The navigator pane starts about where the splitter's first position puts it and fills the
        // height.
        QVERIFY(qAbs(splitter->sizes().value(0) - 163) <= 10);
        QVERIFY(nav()->geometry().bottom() >= splitter->height() - 4);
    }

    void pictureButtonsAreNamedByTheirHints()
    {
        startWindow();
        // The editors' toolbars are reachable while a document is edited: shown for the check.
        for (const char* panel : {"RzPanelweb", "RzPanelKZMB"})
            child<QWidget>(panel)->show();
        QStringList symbolNames;
        for (QAbstractButton* b : m_win->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(m_win.get()))
                continue;
            if (b->accessibleName().isEmpty() || onlySymbols(b->accessibleName()) ||
                onlySymbols(b->text()))
                symbolNames << b->objectName() + QLatin1Char('=') + b->accessibleName() +
                                   QLatin1Char('/') + b->text();
        }
        QCOMPARE(symbolNames, QStringList());

        struct Named
        {
            const char* name;
            QString accessibleName;
        };
        const Named named[] = {
            {"RzToolButton_ChaZhao", QStringLiteral("左键：查找文档…")},
            {"RzDBNavigator1_Delete", QStringLiteral("删除")},
            {"RzDBNavigator1_Edit", QStringLiteral("编辑")},
            {"RzDBNavigator1_Post", QStringLiteral("保存")},
            {"RzDBNavigator1_Cancel", QStringLiteral("取消")},
            {"RzGlyphStatus2", QStringLiteral("系统锁定")},
            {"Image_xialacadan", QStringLiteral("主菜单")},
        };
        for (const Named& n : named) {
            auto* button = child<QAbstractButton>(n.name);
            QCOMPARE(button->accessibleName(), n.accessibleName);
            QVERIFY2(!button->icon().isNull(), n.name);
            QVERIFY2(!button->icon().pixmap(18, 18).isNull(), n.name);
        }
        // Every kind of the list has its picture.
        for (const host::DocumentKind& kind : host::documentKinds())
            QVERIFY2(!host::kindIcon(kind.kind).pixmap(16, 16).isNull(), qPrintable(kind.kind));
    }

    void searchButtonWorksFromKeyboardAndAssistiveTools()
    {
        addDocument({.id = 1, .group = 1, .title = QStringLiteral("春晓"), .kind = QStringLiteral("HtmlN"), .html = "", .folder = "..."});
        addDocument({.id = 2, .group = 1, .title = QStringLiteral("冬夜"), .kind = QStringLiteral("HtmlN"), .html = "", .folder = "..."});
        startWindow();
        auto* box = child<QLineEdit>("cxTextEdit_ChaZhao");
        auto* button = child<QToolButton>("RzToolButton_ChaZhao");
        box->setText(QStringLiteral("春"));
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_COMPARE(m_win->documentsForTesting().recordCount(), 1);
        QCOMPARE(nav()->caption(nav()->activeIndex()), QStringLiteral("查询结果"));

        box->setText(QStringLiteral("冬"));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(m_win->documentsForTesting().field("TIMU").asString(), QStringLiteral("冬夜"));
    }

    void menuPlacesGlyphsAndPanes()
    {
        startWindow();
        host::WindowHost& host = m_win->host();
        QCOMPARE(host.mainWidget(), m_win.get());
        struct Place
        {
            host::MenuPlace place;
            QList<const char*> menus;
        };
        const Place places[] = {
            {host::MenuPlace::MainMenu, {"PopupMenu1"}},
            {host::MenuPlace::DocumentListMenu, {"PopupMenu_WenDangList"}},
            {host::MenuPlace::NewDocumentMenu, {"PopupMenu_NewWenDang", "N_XinZengWenDang"}},
            {host::MenuPlace::OfficeMenu, {"PopupMenu_OLE"}},
            {host::MenuPlace::GroupMenu, {"PopupMenu_WenDangFenZuList"}},
            {host::MenuPlace::TrayMenu, {"PopupMenu_Tray"}},
        };
        int n = 0;
        for (const Place& p : places) {
            auto* action = new QAction(QStringLiteral("功能%1").arg(++n), &host);
            host.addMenuAction(p.place, action);
            for (const char* name : p.menus) {
                auto* menu = child<QMenu>(name);
                Q_EMIT menu->aboutToShow(); // the tray's menu gathers its entries as it opens
                QVERIFY2(menu->actions().contains(action), name);
            }
        }
        // The main menu keeps the window's own help, about and exit last.
        const QStringList main = actionTexts(child<QMenu>("PopupMenu1"));
        QCOMPARE(main.first(), QStringLiteral("功能1"));
        QCOMPARE(main.last(), QStringLiteral("退出"));
        // The tray's menu: its own entries, then the main menu's.
        const QStringList tray = actionTexts(child<QMenu>("PopupMenu_Tray"));
        QCOMPARE(tray.first(), QStringLiteral("功能6"));
        QVERIFY(tray.contains(QStringLiteral("退出")));
        QVERIFY(child<QToolButton>("RzToolButton_NewWenDang")->isVisible());

        auto* glyph = new QToolButton;
        glyph->setToolTip(QStringLiteral("音乐"));
        glyph->setIcon(host::glyphIcon(QStringLiteral("settings")));
        host.addStatusGlyph(glyph);
        QVERIFY(child<QWidget>("RzStatusBar1")->isAncestorOf(glyph));
        QVERIFY(glyph->isVisible());
        QCOMPARE(glyph->accessibleName(), QStringLiteral("音乐"));

        auto* player = new QLabel(QStringLiteral("播放器"));
        auto* playlist = new QLabel(QStringLiteral("播放列表"));
        host.addPane(host::PanePlace::PlayerDock, player);
        host.addPane(host::PanePlace::PlaylistPane, playlist);
        QVERIFY(child<QWidget>("RzPanel4")->isAncestorOf(player));
        QVERIFY(child<QWidget>("YinYueListPane")->isAncestorOf(playlist));
        // Over the header's picture, hidden until its feature shows it; a
        // double click on the picture or on what lies over it is told once.
        auto* overPicture = new QLabel(QStringLiteral("视频"));
        host.addPane(host::PanePlace::PicturePanel, overPicture);
        QCOMPARE(overPicture->parentWidget(), child<QWidget>("Panel1"));
        QCOMPARE(overPicture->geometry(), child<QWidget>("Image1")->geometry());
        QVERIFY(overPicture->isHidden());
        QSignalSpy doubleClicks(&host, &host::WindowHost::pictureDoubleClicked);
        QTest::mouseDClick(child<QWidget>("Image1"), Qt::LeftButton);
        QCOMPARE(doubleClicks.size(), 1);
        overPicture->show();
        QTest::mouseDClick(overPicture, Qt::LeftButton);
        QCOMPARE(doubleClicks.size(), 2);
        QTest::mouseDClick(child<QWidget>("DBText2"), Qt::LeftButton);
        QCOMPARE(doubleClicks.size(), 2);

        host.showProgress(42);
        QCOMPARE(child<QProgressBar>("RzProgressBar_WebJinDu")->value(), 42);
        host.showProgress(-1);
        QVERIFY(!child<QProgressBar>("RzProgressBar_WebJinDu")->isVisible());
        host.showHint(QStringLiteral("正在导入"));
        QCOMPARE(child<QLabel>("RzStatusPane_TiShi")->text(), QStringLiteral("正在导入"));
        QCOMPARE(host.skinStart(), SkinService::instance().start());
        {
            const host::EventSuppression quiet = host.suppressEvents();
            QVERIFY(m_win->eventsSuppressed());
            const host::EventSuppression nested = host.suppressEvents();
        }
        QVERIFY(!m_win->eventsSuppressed());
    }

    void signalsOfTheWindow()
    {
        TFormshanxian::setTrayAvailableForTesting(true);
        exec("update \"QMSX_gongyong\" set SHIFOUDENGLUPASS=1, PASSWORD=:P",
             {{"P", DigitEncode(EncryptText("Open4Me!", secrets::loginPasswordKey()))}});
        addDocument({.id = 1, .group = 1, .title = QStringLiteral("春晓"), .kind = QStringLiteral("HtmlN"), .html = "", .folder = "..."});
        addDocument({.id = 2, .group = 1, .title = QStringLiteral("笔记"), .kind = QStringLiteral("TextN"), .html = "", .folder = "..."});
        startWindow();
        host::WindowHost& host = m_win->host();
        QSignalSpy changed(&host, &host::WindowHost::currentDocumentChanged);
        QSignalSpy locked(&host, &host::WindowHost::locked);
        QSignalSpy unlocked(&host, &host::WindowHost::unlocked);
        QSignalSpy skin(&host, &host::WindowHost::skinChanged);

        // The current document changes: the kind comes with it.
        QVERIFY(m_win->documentsForTesting().locate("ID", 2));
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().value(0).toInt(), 2);
        QCOMPARE(changed.last().value(1).toString(), QStringLiteral("TextN"));
        QCOMPARE(host.documents().currentDocument(), 2);
        QCOMPARE(host.documents().currentKind(), QStringLiteral("TextN"));
        QCOMPARE(host.documents().activeGroup(), 1);

        // Lock by the glyph, unlock from the tray with the password.
        child<QAbstractButton>("RzGlyphStatus2")->click();
        QCOMPARE(locked.size(), 1);
        QVERIFY(host.isLocked());
        test::onNextModal<startup::TForm_SystemJieSuo>([](startup::TForm_SystemJieSuo* d) {
            d->findChild<QLineEdit*>("RzEdit_MiMa")->setText("Open4Me!");
            d->findChild<QPushButton*>("RzBitBtn_JieSuo")->click();
        });
        test::control<QSystemTrayIcon>(m_win.get(), "RzTrayIcon1")
            ->activated(QSystemTrayIcon::DoubleClick);
        QCOMPARE(unlocked.size(), 1);
        QVERIFY(!host.isLocked());

        m_win->applySkin(255, 65280);
        QCOMPARE(skin.size(), 1);
        QCOMPARE(host.skinStop(), WinColor(65280));

        // A handler vetoes the close: the window stays; without the veto it closes and says so
        // first.
        QSignalSpy closing(&host, &host::WindowHost::closing);
        bool veto = true;
        bool interactive = false;
        connect(&host, &host::WindowHost::aboutToClose, this, [&](host::CloseRequest* request) {
            interactive = request->interactive();
            if (veto)
                request->veto();
        });
        m_box->queue(IDSHI); // "你要退出吗？"
        QVERIFY(!m_win->close());
        QVERIFY(interactive);
        QVERIFY(closing.isEmpty());
        QVERIFY(conn().isConnected());
        veto = false;
        m_box->queue(IDSHI);
        QVERIFY(m_win->close());
        QCOMPARE(closing.size(), 1);
        m_win.reset();
    }

    // The lock glyph asks for the password settings (the settings dialog answers it).
    void passwordGlyphAsksForSettings()
    {
        startWindow();
        QSignalSpy requested(&m_win->host(), &host::WindowHost::passwordSettingsRequested);
        child<QAbstractButton>("RzGlyphStatus_denglumima")->click();
        QCOMPARE(requested.size(), 1);
        // The lock glyph without a password asks first; "是" asks for the settings too.
        m_box->queue(IDSHI);
        child<QAbstractButton>("RzGlyphStatus2")->click();
        QCOMPARE(requested.size(), 2);
        QVERIFY(!m_win->systemLocked());
    }

    void viewerOfAKind()
    {
        addDocument({.id = 1, .group = 1, .title = QStringLiteral("春晓"), .kind = QStringLiteral("HtmlN"), .html = "", .folder = "..."});
        addDocument({.id = 2, .group = 1, .title = QStringLiteral("资料夹"), .kind = QStringLiteral("WJSCJ"), .html = "", .folder = "..."});
        startWindow();
        RecordingViewer viewer;
        m_win->host().setDocumentViewer(QStringLiteral("WJSCJ"), &viewer);
        QVERIFY(m_win->documentsForTesting().locate("ID", 2));
        QTRY_COMPARE(viewer.shown, QList<int>{2});
        QVERIFY(viewer.label.isVisible());
        QVERIFY(child<QWidget>("rzpnlWEN")->isAncestorOf(&viewer.label));
        QVERIFY(!m_win->pane()->browser()->isVisible());

        QVERIFY(m_win->documentsForTesting().locate("ID", 1));
        QTRY_COMPARE(viewer.left, 1);
        QVERIFY(!viewer.label.isVisible());
        QVERIFY(m_win->pane()->browser()->isVisible());
        // The feature keeps its viewer: the window gives the widget back before it goes.
        tearDownCollection();
        QVERIFY(viewer.label.parent() == nullptr);
    }

    // Every kind is shown by a viewer behind the one interface: the pane's own
    // for the kinds it shows itself, the feature's for the file favorites.
    void everyKindShowsInItsViewer()
    {
        const QList<host::DocumentKind>& kinds = host::documentKinds();
        for (int i = 0; i < kinds.size(); ++i)
            addDocument({.id = i + 1, .group = 1, .title = kinds.at(i).kind, .kind = kinds.at(i).kind, .html = "", .folder = "..."});
        exec("update \"QMSX_xiaohua\" set FILENAME='MyDocuments\\copy.htm', OLEFILENEIRONG=:B "
             "where WENJIANLEIXING in ('DOC', 'XLS', 'WEBDR')",
             {{"B", QByteArray("<html><body>copy</body></html>")}});
        startWindow();
        RecordingViewer favorites;
        m_win->host().setDocumentViewer(QStringLiteral("WJSCJ"), &favorites);
        DocumentPane* pane = m_win->pane();

        QSet<host::DocumentViewer*> viewers;
        for (const host::DocumentKind& kind : kinds) {
            host::DocumentViewer* viewer = pane->viewerFor(kind.kind);
            QVERIFY2(viewer, qPrintable(kind.kind));
            QVERIFY(viewer->widget());
            viewers << viewer;
        }
        // One viewer for each way of showing; the two office kinds share theirs.
        QCOMPARE(pane->viewerFor(QStringLiteral("WJSCJ")), &favorites);
        QCOMPARE(pane->viewerFor(QStringLiteral("DOC")), pane->viewerFor(QStringLiteral("XLS")));
        QCOMPARE(viewers.size(), kinds.size() - 1);
        // The oldest rows have no kind: they are pages.
        QCOMPARE(pane->viewerFor(QString()), pane->viewerFor(QStringLiteral("HtmlN")));

        for (int i = 0; i < kinds.size(); ++i) {
            m_box->clear();
            QVERIFY(m_win->documentsForTesting().locate("ID", i + 1));
            QWidget* shown = pane->viewerFor(kinds.at(i).kind)->widget();
            QTRY_VERIFY2(shown->isVisible(), qPrintable(kinds.at(i).kind));
            for (host::DocumentViewer* other : std::as_const(viewers))
                if (other->widget() != shown)
                    QVERIFY2(!other->widget()->isVisible(), qPrintable(kinds.at(i).kind));
        }
        const auto favoritesKind = std::find_if(kinds.cbegin(), kinds.cend(), [](const host::DocumentKind& kind) {
            return kind.viewer == host::ViewerKind::Favorites;
        });
        QCOMPARE(favorites.shown, QList<int>{int(favoritesKind - kinds.cbegin()) + 1});
        // The window gives the feature's viewer back before the viewer goes.
        tearDownCollection();
    }

    // A new kind needs its viewer only: the pane shows, stores and deletes
    // its documents without knowing the kind.
    void aNewKindNeedsOnlyItsViewer()
    {
        addDocument({.id = 1,
                     .group = 1,
                     .title = QStringLiteral("春晓"),
                     .kind = QStringLiteral("HtmlN"),
                     .html = "",
                     .folder = "..."});
        startWindow();
        NoteViewer viewer;
        viewer.record = &m_win->documentsForTesting();
        m_win->host().setDocumentViewer(QStringLiteral("NOTE"), &viewer);
        DocumentPane* pane = m_win->pane();
        host::DocumentsController& documents = m_win->host().documents();
        auto stored = [this](const char* column, int id) {
            return test::scalar(conn(),
                                QStringLiteral("select %1 from \"QMSX_xiaohua\" where ID=%2")
                                    .arg(QLatin1String(column))
                                    .arg(id));
        };

        // Stored under its own kind, the body where its viewer keeps it.
        const int kept = documents.insertDocument({.kind = QStringLiteral("NOTE"),
                                                   .title = QStringLiteral("留下"),
                                                   .body = QStringLiteral("甲")});
        const int gone = documents.insertDocument({.kind = QStringLiteral("NOTE"),
                                                   .title = QStringLiteral("删去"),
                                                   .body = QStringLiteral("乙")});
        QVERIFY(kept > 0 && gone > 0);
        QCOMPARE(stored("WENJIANLEIXING", gone).toString(), QStringLiteral("NOTE"));
        QCOMPARE(stored("NEIRONG", gone).toString(), QStringLiteral("乙"));
        QVERIFY(stored("HTML", gone).toString().isEmpty());
        QCOMPARE(documents.currentKind(), QStringLiteral("NOTE"));

        // Shown in its viewer alone.
        QTRY_VERIFY(viewer.shown.contains(gone));
        QVERIFY(viewer.label.isVisible());
        QVERIFY(child<QWidget>("rzpnlWEN")->isAncestorOf(&viewer.label));
        QVERIFY(!pane->browser()->isVisible());

        // Edited: the viewer stores what changed.
        QVERIFY(documents.editCurrentDocument());
        QVERIFY(pane->postDocument());
        QCOMPARE(viewer.edits, (QStringList{"lay out", "store", "ended"}));
        QCOMPARE(stored("NEIRONG", gone).toString(), QStringLiteral("改过"));

        // Deleted: the viewer takes what belongs to it along.
        m_box->queue(IDSHI); // "您确认要删除吗？"
        QVERIFY(pane->deleteCurrentDocument());
        QCOMPARE(viewer.deleted, QList<int>{gone});
        QCOMPARE(test::scalar(conn(), "select count(*) from \"QMSX_xiaohua\" where ID=" +
                                          QString::number(gone))
                     .toInt(),
                 0);

        // At the end: its kept files stay; an edit is stored without an event loop.
        QVERIFY(pane->finishKeptWork().contains(QStringLiteral("note.txt")));
        QCOMPARE(viewer.finishedAtExit, 1);
        QVERIFY(documents.moveTo(kept));
        QVERIFY(documents.editCurrentDocument());
        pane->storeWithoutEventLoop();
        QVERIFY(!documents.isEditing());
        QCOMPARE(stored("NEIRONG", kept).toString(), QStringLiteral("没有事件循环"));
        tearDownCollection();
        QVERIFY(viewer.label.parent() == nullptr);
    }

    // A feature provides a service by its interface; another asks for it.
    void servicesByInterface()
    {
        startWindow();
        host::WindowHost& host = m_win->host();
        QCOMPARE(host.service<Clock>(), nullptr); // nobody provides it: each feature runs alone
        auto* first = new FixedClock(1);
        host.provide<Clock>(first, first);
        QCOMPARE(host.service<Clock>(), static_cast<Clock*>(first));
        QCOMPARE(host.service<Counter>(), nullptr); // another interface is another service
        Tally tally;
        QObject tallyOwner;
        host.provide<Counter>(&tally, &tallyOwner);
        QCOMPARE(host.service<Counter>()->count(), 3);
        QCOMPARE(host.service<Clock>()->now(), 1);

        // A later provider takes the place; withdrawing another one changes nothing.
        FixedClock second(2);
        host.provide<Clock>(&second, &second);
        host.withdraw<Clock>(first);
        QCOMPARE(host.service<Clock>(), static_cast<Clock*>(&second));
        host.withdraw<Clock>(&second);
        QCOMPARE(host.service<Clock>(), nullptr);

        // Its owner gone, a provider serves no more.
        host.provide<Clock>(first, first);
        delete first;
        QCOMPARE(host.service<Clock>(), nullptr);
        QCOMPARE(host.service<Counter>(), static_cast<Counter*>(&tally));
    }

    // Two features that meet at start find each other in either install order.
    void whenProvidedInEitherOrder()
    {
        startWindow();
        host::WindowHost& host = m_win->host();
        QObject waiter;
        QList<int> seen;
        FixedClock early(1);
        host.provide<Clock>(&early, &early);
        host.whenProvided<Clock>(&waiter, [&](Clock* clock) { seen << clock->now(); });
        QCOMPARE(seen, QList<int>{1}); // there already: at once
        FixedClock later(2);
        host.provide<Clock>(&later, &later);
        QCOMPARE(seen, (QList<int>{1, 2})); // provided later: then

        // A waiter that is gone hears nothing.
        int heard = 0;
        auto* gone = new QObject;
        host.whenProvided<Counter>(gone, [&](Counter*) { ++heard; });
        QCOMPARE(heard, 0);
        delete gone;
        Tally tally;
        host.provide<Counter>(&tally, &waiter);
        QCOMPARE(heard, 0);
    }

    void documentsControllerOnTheWindow()
    {
        exec("insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (2, :N, 2)",
             {{"N", QStringLiteral("诗歌")}});
        addDocument({.id = 1, .group = 1, .title = QStringLiteral("春晓"), .kind = QStringLiteral("HtmlN"), .html = "", .folder = "..."});
        addDocument({.id = 2, .group = 2, .title = QStringLiteral("静夜思"), .kind = QStringLiteral("TextN"), .html = "", .folder = "..."});
        startWindow();
        host::DocumentsController& docs = m_win->host().documents();
        QCOMPARE(&docs, &m_win->documentsController());
        QCOMPARE(docs.activeGroup(), 1);

        // Moving to a document of another group switches the group.
        QVERIFY(docs.moveTo(2));
        QCOMPARE(docs.activeGroup(), 2);
        QCOMPARE(docs.currentDocument(), 2);
        QVERIFY(!docs.moveTo(99));

        // A new document goes into the group shown, with the current document's second-level group.
        host::NewDocument d;
        d.kind = QStringLiteral("Url");
        d.title = QStringLiteral("网站");
        d.body = QStringLiteral("https://example.org/");
        const int id = docs.insertDocument(d);
        QCOMPARE(id, 3);
        QCOMPARE(docs.currentDocument(), 3);
        QCOMPARE(test::scalar(
                     conn(),
                     "select FEILEI || '/' || FENLEI1 || '/' || FILENAME || '/' || WENJIANLEIXING "
                     "from \"QMSX_xiaohua\" where ID=3")
                     .toString(),
                 QStringLiteral("2/.../https://example.org//Url"));
        QVERIFY(!m_win->eventsSuppressed());

        // Editing and Ctrl+S: the edit is stored without a question.
        QVERIFY(docs.editCurrentDocument());
        QVERIFY(docs.isEditing());
        m_win->documentsForTesting().setValue("TIMU", QStringLiteral("改过的网站"));
        QTest::keySequence(m_win.get(), QKeySequence::Save);
        QVERIFY(!docs.isEditing());
        QCOMPARE(test::scalar(conn(), "select TIMU from \"QMSX_xiaohua\" where ID=3").toString(),
                 QStringLiteral("改过的网站"));
        QVERIFY(m_box->calls().isEmpty());

        docs.refresh();
        QCOMPARE(docs.currentDocument(), 3);
        QCOMPARE(m_win->documentsForTesting().recordCount(), 2);
    }

    void groupDialogsTakeTheKeyboard()
    {
        TForm_ZengJiaXiuGaiFenZu rename(TForm_ZengJiaXiuGaiFenZu::Mode::Rename, 16706974, 16763225);
        rename.setCurrentName(QStringLiteral("旧名"));
        rename.show();
        QVERIFY(QTest::qWaitForWindowActive(&rename));
        auto* edit = rename.findChild<QLineEdit*>("cxTextEdit_Newmingcheng");
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QTest::keyClicks(edit, QStringLiteral("Poems"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(rename.result(), int(QDialog::Accepted));
        QCOMPARE(rename.newName(),
                 QStringLiteral("Poems")); // the old name was selected and typed over

        TForm_ZengJiaXiuGaiFenZu groups(TForm_ZengJiaXiuGaiFenZu::Mode::NewGroups, 16706974,
                                        16763225);
        groups.show();
        QVERIFY(QTest::qWaitForWindowActive(&groups));
        auto* name = groups.findChild<QLineEdit*>("cxTextEdit_appendfenlei");
        QTRY_COMPARE(QApplication::focusWidget(), name);
        QTest::keyClicks(name, QStringLiteral("Novels"));
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(groups.isVisible()); // Enter adds the name, it does not close
        QCOMPARE(groups.newNames(), QStringList{QStringLiteral("Novels")});
    }
};

int main(int argc, char** argv)
{
    prepareWebEngine();
    QApplication app(argc, argv);
    TestWindowHost test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_windowhost.moc"
