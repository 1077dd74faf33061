// The main window's chrome: its title bar and buttons, moving and resizing
// from its borders, the rounded outline, hiding and showing the header, the
// dockable player panel, and the skin's colours and title fonts.

#include "RecordingMoves.h"
#include "common/core/FontText.h"
#include "common/core/SkinService.h"
#include "common/widgets/ElidedText.h"
#include "common/widgets/GradientPanel.h"
#include "common/widgets/WindowChrome.h"
#include "MainWindowFixture.h"
#include "shell/SkinMapping.h"
#include "shell/widgets/NavBar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

using namespace rudu;
using test::RecordingMoves;
using namespace rudu::window;

namespace {


// Renders the whole widget afresh with grab() and reads one pixel in that widget's own
// coordinates, so the colour is what the current palette and style sheet actually paint, not what
// a property claims.
QColor pixel(QWidget* widget, const QPoint& at)
{
    return widget->grab().toImage().pixelColor(at);
}

} // namespace

// Each private slot is one test; init and cleanup run around every one of them. The fixture
// supplies m_win, m_box, exec, startWindow and the collection set-up and tear-down used
// throughout.
class TestMainChrome : public QObject, protected test::MainWindowFixture
{
    Q_OBJECT

    template <typename T> T* child(const char* name)
    {
        // Searches every descendant of m_win by objectName. A missing name is only logged and null
        // is returned, so the warning names the control before the caller's own check or use of
        // the pointer fails.
        T* found = m_win->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qWarning("no control %s", name);
        return found;
    }
    // A point of (-1, -1) means "use the widget's centre". Example: a 100x20 widget at (10, 40) in
    // the window has rect().center() (49, 9), which maps to (59, 49). Window coordinates are
    // needed because the mouse events below go to m_win->windowHandle(), not to the widget.
    QPoint inWindow(QWidget* widget, QPoint at = QPoint(-1, -1))
    {
        if (at == QPoint(-1, -1))
            at = widget->rect().center();
        return widget->mapTo(m_win.get(), at);
    }

private Q_SLOTS:
    // SkinService is a process-wide singleton, so it is reset before and after every test;
    // skinMappingTable reads its default message-box colour and would otherwise see a skin left by
    // an earlier test.
    void init()
    {
        SkinService::instance().reset();
        setUpCollection();
    }
    void cleanup()
    {
        // titleBarButtons turns the tray on; switching it off again keeps minimise from hiding the
        // window in whichever test runs next.
        TFormshanxian::setTrayAvailableForTesting(false);
        tearDownCollection();
        SkinService::instance().reset();
    }

    // Walks every title-bar control: layout, accessibility, keyboard focus and icons, then skin,
    // menu, maximise and restore, minimise to tray in both window states, and close.
    void titleBarButtons()
    {
        startWindow();
        // With no native frame, the title bar checked below is the only one the window has.
        QVERIFY(m_win->windowFlags() & Qt::FramelessWindowHint);
        auto* bar = child<QWidget>("RzPanel_WindowsBiaoTiLan");
        QCOMPARE(bar->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(bar->width(), m_win->width());
        // The header must start at or below the bar's bottom, so the two never overlap.
        QVERIFY(child<QWidget>("RzPanel2")->y() >= bar->height());
        QCOMPARE(child<QLabel>("RzLabe_BTLCaption")->text(), m_win->windowTitle());

        // Each button is paired with the accessible name a screen reader should announce for it.
        const struct
        {
            const char* name;
            QString hint;
        } buttons[] = {
            {"Image_huanfu", QStringLiteral("换肤")},
            {"Image_xialacadan", QStringLiteral("主菜单")},
            {"Image_BTLMin", QStringLiteral("最小化")},
            {"Image_BTLmax", QStringLiteral("最大化")},
            {"Image_BTLclose", QStringLiteral("关闭")},
            {"cxButton3", QStringLiteral("隐藏题头")},
        };
        // For every button: visible, inside the bar, reachable with Tab, and with an icon that
        // still gives a pixmap at 18x18.
        for (const auto& b : buttons) {
            auto* button = child<QAbstractButton>(b.name);
            QVERIFY2(button && button->isVisible(), b.name);
            QVERIFY2(bar->isAncestorOf(button), b.name);
            QCOMPARE(button->accessibleName(), b.hint);
            QVERIFY2(button->focusPolicy() & Qt::TabFocus, b.name);
            QVERIFY2(!button->icon().pixmap(18, 18).isNull(), b.name);
        }

        // 换肤 asks the feature that shows the appearance pages; from the keyboard too.
        QSignalSpy appearance(&m_win->host(), &host::WindowHost::appearanceRequested);
        auto* skin = child<QAbstractButton>("Image_huanfu");
        // Space only clicks a button that has focus, so this proves the keyboard path and not just
        // click().
        skin->setFocus();
        QTest::keyClick(skin, Qt::Key_Space);
        QCOMPARE(appearance.size(), 1);

        // The main menu opens under its button.
        child<QAbstractButton>("Image_xialacadan")->click();
        // Opening the popup is polled, since it may become visible only after the event loop runs.
        auto* menu = child<QMenu>("PopupMenu1");
        QTRY_VERIFY(menu->isVisible());
        // Closing the menu here stops the open popup from taking the mouse events that follow.
        menu->hide();

        // Maximise shows restore in its place; restore and the title bar's double click.
        child<QAbstractButton>("Image_BTLmax")->click();
        // The platform may apply a state change later, so each state check after a click is polled
        // with QTRY.
        QTRY_VERIFY(m_win->isMaximized());
        QVERIFY(!child<QWidget>("Image_BTLmax")->isVisible());
        QVERIFY(child<QWidget>("Image_BTLnormal")->isVisible());
        child<QAbstractButton>("Image_BTLnormal")->click();
        QTRY_VERIFY(!m_win->isMaximized());
        const QPoint caption = inWindow(child<QWidget>("RzLabe_BTLCaption"));
        // The double click goes to the window handle at the caption's window point, as a real
        // click over the caption would arrive.
        QTest::mouseDClick(m_win->windowHandle(), Qt::LeftButton, {}, caption);
        QTRY_VERIFY(m_win->isMaximized());
        QTest::mouseDClick(m_win->windowHandle(), Qt::LeftButton, {}, caption);
        QTRY_VERIFY(!m_win->isMaximized());
        QVERIFY(child<QWidget>("Image_BTLmax")->isVisible());

        // Minimise goes to the tray.
        TFormshanxian::setTrayAvailableForTesting(true);
        child<QAbstractButton>("Image_BTLMin")->click();
        QTRY_VERIFY(!m_win->isVisible());
        QVERIFY(m_win->minimizedToTray());
        m_win->restoreFromTray();
        QTRY_VERIFY(m_win->isVisible());
        QVERIFY(!m_win->minimizedToTray());
        // The window was normal before minimising, so it must come back normal.
        QVERIFY(!m_win->isMaximized());
        // Maximised into the tray, maximised out of it.
        child<QAbstractButton>("Image_BTLmax")->click();
        QTRY_VERIFY(m_win->isMaximized());
        child<QAbstractButton>("Image_BTLMin")->click();
        QTRY_VERIFY(!m_win->isVisible());
        m_win->restoreFromTray();
        QTRY_VERIFY(m_win->isVisible());
        // Coming back from the tray restores the maximised state, and the title bar must show the
        // restore button again.
        QVERIFY(m_win->isMaximized());
        QVERIFY(child<QWidget>("Image_BTLnormal")->isVisible());
        child<QAbstractButton>("Image_BTLnormal")->click();
        QTRY_VERIFY(!m_win->isMaximized());

        // Close runs the closing sequence, which asks first.
        m_box->queue(IDFOU); // "你要退出吗？"
        child<QAbstractButton>("Image_BTLclose")->click();
        QCOMPARE(m_box->texts().last(), QStringLiteral("你要退出吗？"));
        QVERIFY(m_win->isVisible());
        QVERIFY(!m_win->hasClosed());
    }

    // A document row of type TextN is inserted first, so the window has a current document that
    // can be put into editing.
    void skinButtonResolvesAnEditFirst()
    {
        exec("insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, FENLEI1, WENJIANLEIXING, "
             "NEIRONG) "
             "values (1, '笔记', 1, 1, '...', 'TextN', '')");
        startWindow();
        QSignalSpy appearance(&m_win->host(), &host::WindowHost::appearanceRequested);
        QVERIFY(m_win->documentsController().editCurrentDocument());
        // Earlier messages are cleared, so texts() holds only the question this click raises.
        m_box->clear();
        m_box->queue(IDFOU);
        child<QAbstractButton>("Image_huanfu")->click();
        QCOMPARE(m_box->texts(), QStringList{QStringLiteral("文集处于编辑状态，是否保存？")});
        // After the answer the edit is over and the appearance request still goes out, so the
        // question only settles the edit and does not cancel the skin button.
        QVERIFY(!m_win->documentsController().isEditing());
        QCOMPARE(appearance.size(), 1);
        // Nothing being edited: no question.
        child<QAbstractButton>("Image_huanfu")->click();
        // Still one text: with nothing in editing no new question is asked, yet the request is
        // counted a second time.
        QCOMPARE(m_box->texts().size(), 1);
        QCOMPARE(appearance.size(), 2);
    }

    void bordersResizeTitleAndHeaderMove()
    {
        // moves is created before the window and collects each resize as a pair whose second
        // member is the edges, and each move with its window.
        RecordingMoves moves;
        startWindow();
        // A known geometry gives the border points in the table fixed meanings; the size is polled
        // until the platform has applied it.
        m_win->setGeometry(100, 80, 1024, 720);
        QTRY_COMPARE(m_win->size(), QSize(1024, 720));
        QWindow* handle = m_win->windowHandle();
        const QSize s = m_win->size();
        const struct
        {
            QPoint at;
            Qt::Edges edges;
        } borders[] = {
            {QPoint(s.width() - 1, s.height() - 1), Qt::RightEdge | Qt::BottomEdge},
            {QPoint(1, 3), Qt::LeftEdge | Qt::TopEdge},
            {QPoint(0, s.height() - 1), Qt::LeftEdge | Qt::BottomEdge},
            {QPoint(s.width() - 2, 0), Qt::RightEdge}, // over the title bar: still the border
            {QPoint(s.width() / 2, s.height() - 2), Qt::BottomEdge}, // over the status bar
            {QPoint(2, s.height() / 2), Qt::LeftEdge},               // over the navigator
            {QPoint(s.width() / 2, 1), Qt::TopEdge},
        };
        // Press and release with no movement: each press on a border must start exactly one
        // resize.
        for (const auto& b : borders) {
            QTest::mousePress(handle, Qt::LeftButton, {}, b.at);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, b.at);
        }
        QCOMPARE(moves.resizes.size(), int(std::size(borders)));
        for (size_t i = 0; i < std::size(borders); ++i)
            QCOMPARE(moves.resizes.at(int(i)).second, borders[i].edges);
        // No border press may be taken for a window move.
        QVERIFY(moves.moves.isEmpty());

        // Dragging the title bar, the header or a title text moves the window; the document pane
        // does not.
        for (const char* name : {"RzLabe_BTLCaption", "RzPanel2", "DBText0"}) {
            QWidget* area = child<QWidget>(name);
            const QPoint at =
                name == QByteArray("RzPanel2") ? inWindow(area, QPoint(400, 110)) : inWindow(area);
            QTest::mousePress(handle, Qt::LeftButton, {}, at);
            QTest::mouseMove(handle, at + QPoint(25, 15));
            QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(25, 15));
        }
        // One move per dragged area, all three for the same QWindow.
        QCOMPARE(moves.moves.size(), 3);
        QCOMPARE(moves.moves.first(), handle);
        const QPoint pane = inWindow(child<QWidget>("RzStatusPane1"));
        // The same drag on the status pane must leave the move count at 3.
        QTest::mousePress(handle, Qt::LeftButton, {}, pane);
        QTest::mouseMove(handle, pane + QPoint(25, 15));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, pane + QPoint(25, 15));
        QCOMPARE(moves.moves.size(), 3);
    }

    void roundedOutlineFollowsResize()
    {
        startWindow();
        // Two sizes show that the mask is rebuilt on every resize rather than only once.
        for (const QSize& size : {QSize(900, 640), QSize(1200, 800)}) {
            m_win->resize(size);
            QTRY_COMPARE(m_win->size(), size);
            const QRegion mask = m_win->mask();
            // The mask fills the full window box, yet leaves out both top corner pixels, which
            // makes those corners round; the bottom middle pixel stays in.
            QCOMPARE(mask.boundingRect(), QRect(QPoint(0, 0), size));
            QVERIFY(!mask.contains(QPoint(0, 0)));
            QVERIFY(!mask.contains(QPoint(size.width() - 1, 0)));
            QVERIFY(mask.contains(QPoint(size.width() / 2, size.height() - 1)));
            // Maximum height is the screen's available height, so the frameless window cannot grow
            // past the work area.
            QCOMPARE(m_win->maximumHeight(), m_win->screen()->availableGeometry().height());
            // The border line lies over the whole window, above the parts.
            auto* border = child<QWidget>("RzBorder_yuanjiao");
            QCOMPARE(border->geometry(), m_win->rect());
            // Among sibling widgets the last child is stacked on top, so the border line paints
            // over every other part.
            QCOMPARE(m_win->children().last(), border);
        }
    }

    void hideAndShowTheHeader()
    {
        startWindow();
        auto* header = child<QWidget>("RzPanel2");
        auto* panel1 = child<QWidget>("Panel1");
        auto* splitter = child<QSplitter>("rzspltr1");
        auto* search = child<QWidget>("RzPanel_WenDangCHaZHao");
        auto* hide = child<QAbstractButton>("cxButton3");
        auto* show = child<QAbstractButton>("cxButton4");
        QCOMPARE(panel1->parentWidget(), header);
        // Panel1's place inside the header; the same rectangle must come back after the header is
        // shown again.
        QCOMPARE(panel1->geometry(), QRect(7, 4, 164, 111));
        const int splitterHeight = splitter->height();
        QVERIFY(!show->isVisible());

        hide->setFocus();
        // Hiding is driven from the keyboard to cover the focus path as well.
        QTest::keyClick(hide, Qt::Key_Space);
        QVERIFY(m_win->headerHidden());
        QVERIFY(!header->isVisible());
        QVERIFY(!child<QWidget>("RzPanel4")->isVisible());
        QVERIFY(!hide->isVisible());
        QVERIFY(show->isVisible());
        // The splitter takes the header's space. A hidden widget keeps its last geometry, so
        // header->height() is still the old height; e.g. 500 + 120 gives 620. It is polled because
        // layouts settle in later events.
        QTRY_COMPARE(splitter->height(), splitterHeight + header->height());
        // While the header is hidden, Panel1 is moved into the left pane, keeping its 111 height,
        // placed at the top and above the search panel.
        QCOMPARE(panel1->parentWidget(), child<QWidget>("RzPanel_ZuoCe"));
        QVERIFY(panel1->isVisible());
        QCOMPARE(panel1->height(), 111);
        QVERIFY(panel1->y() <= 4);
        QVERIFY(search->y() > panel1->geometry().bottom());

        show->click();
        QVERIFY(!m_win->headerHidden());
        QVERIFY(header->isVisible());
        QVERIFY(hide->isVisible());
        QVERIFY(!show->isVisible());
        // Showing the header reparents Panel1 back with its exact old geometry.
        QCOMPARE(panel1->parentWidget(), header);
        QCOMPARE(panel1->geometry(), QRect(7, 4, 164, 111));
        QVERIFY(panel1->isVisible());
        QTRY_COMPARE(splitter->height(), splitterHeight);
    }

    void playerDocksAndFloats()
    {
        startWindow();
        // A label named rzpnl2 with a minimum size of 268x111 is the pane put in the PlayerDock
        // place.
        auto* player = new QLabel(QStringLiteral("播放器"));
        player->setObjectName(QStringLiteral("rzpnl2"));
        player->setMinimumSize(268, 111);
        m_win->host().addPane(host::PanePlace::PlayerDock, player);
        auto* dock = child<QWidget>("RzPanel4");
        QVERIFY(dock->isAncestorOf(player));
        QVERIFY(player->isVisible());
        // The show-player action N13 is visible once a player is present.
        QVERIFY(child<QAction>("N13")->isVisible());
        // The dock keeps its place at the header's right end.
        QCOMPARE(dock->geometry().right(), child<QWidget>("RzPanel2")->width() - 11 - 1);

        // Dragged out by its border it floats; dropped on the dock it docks again.
        QWidget* frame = player->parentWidget();
        const QPoint border(1, 20);
        QTest::mousePress(frame, Qt::LeftButton, {}, border);
        QTest::mouseRelease(frame, Qt::LeftButton, {}, border);
        // Press and release with no movement must not float the player.
        QVERIFY(!m_win->playerFloating()); // a click is no drag
        QTest::mousePress(frame, Qt::LeftButton, {}, border);
        QTest::mouseMove(frame, border + QPoint(-300, 200));
        // The player floats during the move itself, before the button is released.
        QVERIFY(m_win->playerFloating());
        QVERIFY(player->window() != m_win.get());
        QVERIFY(player->isVisible());
        // The floating window lands at the frame's origin shifted by the drag, here (-300, 200).
        QCOMPARE(player->window()->pos(), frame->mapToGlobal(QPoint(-300, 200)));
        QTest::mouseRelease(frame, Qt::LeftButton, {}, border + QPoint(-300, 200));
        QVERIFY(m_win->playerFloating());

        // Floating, it stays when the header goes.
        m_win->hideHeader();
        QVERIFY(player->isVisible());
        m_win->showHeader();

        QWidget* floating = player->window();
        const QPoint onDock = dock->mapToGlobal(dock->rect().center());
        // Dragging the floating window so the cursor is released over the dock's centre docks the
        // player and hides the empty floating window.
        QTest::mousePress(floating, Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseMove(floating, floating->mapFromGlobal(onDock));
        QTest::mouseRelease(floating, Qt::LeftButton, {}, floating->mapFromGlobal(onDock));
        QVERIFY(!m_win->playerFloating());
        QVERIFY(dock->isAncestorOf(player));
        QVERIFY(!floating->isVisible());

        // Docked, it goes with the header; 显示播放器 shows it.
        m_win->hideHeader();
        // A docked player hides and shows with the header.
        QVERIFY(!player->isVisible());
        m_win->showHeader();
        QVERIFY(player->isVisible());
        player->hide();
        // N13 brings back a player hidden by hand.
        child<QAction>("N13")->trigger();
        QVERIFY(player->isVisible());

        // From the keyboard: the main menu floats and docks it.
        auto* toggle = child<QAction>("N_FuDongBoFangQi");
        QVERIFY(toggle->isVisible());
        toggle->trigger();
        QVERIFY(m_win->playerFloating());
        QVERIFY(player->isVisible());
        QCOMPARE(toggle->text(), QStringLiteral("停靠播放器"));
        toggle->trigger();
        QVERIFY(!m_win->playerFloating());
        QVERIFY(dock->isAncestorOf(player));
        QCOMPARE(toggle->text(), QStringLiteral("浮动播放器"));
    }

    void skinMappingTable()
    {
        // 深邃海洋: S (108, 211, 251), E (0, 147, 217).
        const SkinMapping m = SkinMapping::of(16503660, 14258944);
        const struct
        {
            const char* rule;
            WinColor value;
            QColor expected;
        } rules[] = {
            {"background start S", m.backgroundStart, QColor(108, 211, 251)},
            {"progress bar E+20", m.progressBar, QColor(20, 167, 237)},
            {"progress bar stop E-20", m.progressBarStop, QColor(0, 127, 197)},
            {"status bar start E-20", m.statusStart, QColor(0, 127, 197)},
            {"pane header S-20", m.paneHeader, QColor(88, 191, 231)},
            {"pane header 2 E-50", m.paneHeader2, QColor(0, 97, 167)},
            {"group rows S+30", m.groupRows, QColor(138, 241, 255)},
            {"cxStyle3 S-30", m.listStyle3, QColor(78, 181, 221)},
            {"menu S+60", m.menuColour, QColor(168, 255, 255)},
            {"menu selection stop = icon bar stop S+15", m.menuSelectionStop,
             QColor(123, 226, 255)},
            {"menu frame = icon bar start S-30", m.menuSelectionFrame, QColor(78, 181, 221)},
            {"message box M = S-30+15", m.messageBox.colour, QColor(93, 196, 236)},
            {"message box second M+20", m.messageBox.secondColour, QColor(113, 216, 255)},
            {"message box highlight E-50", m.messageBox.highlight, QColor(0, 97, 167)},
        };
        for (const auto& r : rules)
            QVERIFY2(colorFromWin(r.value) == r.expected, r.rule);

        // The service gives the message box the same colours once a skin is set, its own before.
        SkinService& skin = SkinService::instance();
        // This default comes from the reset in init; after setColours the service must give the
        // same three message-box colours as SkinMapping::of.
        QCOMPARE(skin.messageBox().colour, WinColor(16311505));
        skin.setColours(16503660, 14258944);
        QCOMPARE(skin.messageBox().colour, m.messageBox.colour);
        QCOMPARE(skin.messageBox().secondColour, m.messageBox.secondColour);
        QCOMPARE(skin.messageBox().highlight, m.messageBox.highlight);
    }

    void skinColoursTheWindow()
    {
        // The skin is stored as text in the settings row and read when the window is created.
        exec("update \"QMSX_gongyong\" set FORMCOLORSTAR='16503660', FORMCOLORSTOP='14258944'");
        startWindow();
        // Read from the settings row at creation.
        QCOMPARE(SkinService::instance().start(), WinColor(16503660));
        QCOMPARE(m_win->host().skinStop(), WinColor(14258944));
        // The spy is attached after startup, so only the explicit change below is counted.
        QSignalSpy skinChanged(&m_win->host(), &host::WindowHost::skinChanged);

        // 浓妆艳抹: S (255, 200, 255), E (241, 10, 201).
        const WinColor s = 16763135, e = 13175537;
        SkinService::instance().setColours(s, e);
        // One setColours call gives exactly one skinChanged.
        QCOMPARE(skinChanged.size(), 1);
        const SkinMapping m = SkinMapping::of(s, e);
        // Gradients are read one pixel in from their start.
        auto near = [](const QColor& a, WinColor b, int tolerance = 6) {
            const QColor c = colorFromWin(b);
            return qAbs(a.red() - c.red()) <= tolerance &&
                   qAbs(a.green() - c.green()) <= tolerance &&
                   qAbs(a.blue() - c.blue()) <= tolerance;
        };
        // The background gradient starts at S (under the title bar's left end).
        QVERIFY(near(pixel(m_win.get(), QPoint(m_win->width() / 3, 1)), m.backgroundStart));
        // The status bar's gradient starts at E-20.
        auto* status = child<QWidget>("RzStatusBar1");
        QVERIFY(near(pixel(status, QPoint(status->width() / 2, 0)), m.statusStart));
        // The navigator's pane header starts at S-20, its group headers at S.
        auto* nav = child<NavBar>("dxNavBar_ZongFenLei");
        QWidget* paneHeader = nav->paneHeader();
        QVERIFY(near(pixel(paneHeader, QPoint(paneHeader->width() / 2, 1)), m.paneHeader, 16));
        QVERIFY(nav->header(0));
        QVERIFY(
            near(pixel(nav->header(0), QPoint(nav->header(0)->width() / 2, 1)), m.groupHeader, 16));
        // The splitters' hot spots are S.
        for (const char* name : {"rzspltr1", "RzSplitter_ZhuLiuLanANDYinYue"}) {
            // QSplitter's handle(0) is always hidden, so handle(1), the one between the first two
            // widgets, is the one drawn.
            QSplitterHandle* handle = child<QSplitter>(name)->handle(1);
            QVERIFY2(near(pixel(handle, QPoint(1, handle->height() / 2)), m.splitterHotSpot), name);
        }
        // Menus: S+60 with the selection frame S-30.
        const QString menu = child<QMenu>("PopupMenu1")->styleSheet();
        // Menus get their colours through a style sheet, so the HTML colour strings must appear in
        // it; the document list menu must share the very same sheet.
        QVERIFY(menu.contains(htmlColorFromWin(m.menuColour)));
        QVERIFY(menu.contains(htmlColorFromWin(m.menuSelectionFrame)));
        QVERIFY(child<QMenu>("PopupMenu_WenDangList")->styleSheet() == menu);
        // The message box.
        TForm_MessBox box;
        // A message box built after the skin change must take the skin's colours in both panels.
        box.prepare(MB_ICONINFORMATION, QStringLiteral("好"), QStringLiteral("系统提示"), MB_OK);
        QVERIFY(box.findChild<QWidget*>("RzPanel2")
                    ->styleSheet()
                    .contains(htmlColorFromWin(m.messageBox.colour)));
        QVERIFY(box.findChild<QWidget*>("RzPanel1")
                    ->styleSheet()
                    .contains(htmlColorFromWin(m.messageBox.secondColour)));
    }

    // The status bar's glyphs and texts stay legible on every preset skin:
    // each glyph's darkest stroke stands out from its light backing, and the
    // texts from the bar.
    void statusBarLegibleOnEverySkin()
    {
        startWindow();
        // WCAG contrast ratio: (lighter + 0.05) / (darker + 0.05), from 1 for equal colours up to
        // 21 for white on black.
        auto contrast = [](WinColor a, WinColor b) {
            const double la = SkinMapping::luminance(a), lb = SkinMapping::luminance(b);
            return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
        };
        // Packs a QColor into WinColor with red in the low byte, as SkinMapping expects.
        auto win = [](const QColor& c) {
            return WinColor(c.red()) | (WinColor(c.green()) << 8) | (WinColor(c.blue()) << 16);
        };
        const char* glyphs[] = {"RzGlyphStatus2", "RzGlyphStatus_denglumima"};
        for (const PresetSkin& preset : presetSkins()) {
            const QByteArray name = preset.caption;
            // Each preset is applied in turn, with the window repainting in its colours, before
            // the checks for that preset.
            SkinService::instance().setColours(preset.start, preset.stop);
            const SkinMapping m = SkinMapping::of(preset.start, preset.stop);
            // The text needs 4.5:1 against the start of the status gradient but only 3:1 against
            // its end.
            QVERIFY2(contrast(m.statusText, m.statusStart) >= 4.5, name);
            QVERIFY2(contrast(m.statusText, m.statusStop) >= 3.0, name);
            auto* pane = child<QLabel>("RzStatusPane1");
            QCOMPARE(pane->palette().color(pane->foregroundRole()), colorFromWin(m.statusText));
            for (const char* glyph : glyphs) {
                auto* button = child<QAbstractButton>(glyph);
                const QImage image = button->grab().toImage();
                // The backing, inside its frame.
                const QColor back = image.pixelColor(2, image.height() / 2);
                // The backing must almost match statusGlyphBack (ratio under 1.1) and be light,
                // with luminance over 0.6.
                QVERIFY2(contrast(win(back), m.statusGlyphBack) < 1.1, name + ' ' + glyph);
                QVERIFY2(SkinMapping::luminance(win(back)) > 0.6, name + ' ' + glyph);
                // The picture (18 x 18) in the middle of the button.
                QRect picture(0, 0, 18, 18);
                picture.moveCenter(image.rect().center());
                // Starting from white, every darker pixel replaces it; a blank picture would leave
                // white and a ratio near 1, failing the check.
                WinColor darkest = kWinWhite;
                for (int y = picture.top(); y <= picture.bottom(); ++y)
                    for (int x = picture.left(); x <= picture.right(); ++x) {
                        const WinColor c = win(image.pixelColor(x, y));
                        if (SkinMapping::luminance(c) < SkinMapping::luminance(darkest))
                            darkest = c;
                    }
                QVERIFY2(contrast(darkest, win(back)) >= 4.5, name + ' ' + glyph);
            }
        }
    }

    // Every text on a skinned gradient keeps its contrast (WCAG 4.5:1 against
    // both ends of the gradient as drawn), and the navigator's pictures stand
    // out from their headers, on every preset and on custom colours.
    void textsAndPicturesLegibleOnEverySkin_data()
    {
        // Colours are passed as qint64 data columns and narrowed again when applied.
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("stop");
        for (const PresetSkin& preset : presetSkins())
            QTest::newRow(preset.caption) << qint64(preset.start) << qint64(preset.stop);
        // With red in the low byte, 0x13458B is the colour #8B4513 the row name gives.
        QTest::newRow("default start, end #8B4513") << qint64(kDefaultSkinStart) << qint64(0x13458B);
        // The rows after the presets cover extremes: equal ends, white to black, a uniform grey,
        // and a saturated green.
        QTest::newRow("black to black") << qint64(0) << qint64(0);
        QTest::newRow("white to black") << qint64(kWinWhite) << qint64(0);
        QTest::newRow("dark grey to white") << qint64(0x202020) << qint64(kWinWhite);
        QTest::newRow("mid grey") << qint64(0x767676) << qint64(0x767676);
        QTest::newRow("pure green") << qint64(0x00FF00) << qint64(0x008000);
    }
    void textsAndPicturesLegibleOnEverySkin()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, stop);
        // The inserted group, named 绿色文件夹, gives the navigator a header whose picture is checked
        // below.
        exec("insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (2, :N, 0)",
             {{"N", QStringLiteral("绿色文件夹")}}); // the group with the green folder
        startWindow();
        SkinService::instance().setColours(start, stop);
        const SkinMapping m = SkinMapping::of(start, stop);
        const struct
        {
            const char* band;
            SkinMapping::TextBand colours;
        } bands[] = {{"status bar", m.statusBand},
                     {"group headers", m.groupHeaderBand},
                     {"pane header", m.paneHeaderBand}};
        // Each text band must reach 4.5:1 against both ends of its gradient, so the text stays
        // readable along its whole width.
        for (const auto& b : bands) {
            QVERIFY2(ContrastRatio(b.colours.text, b.colours.start) >= 4.5, b.band);
            QVERIFY2(ContrastRatio(b.colours.text, b.colours.stop) >= 4.5, b.band);
        }
        // The progress text sits over the empty track and both ends of the bar, so it is checked
        // against all three.
        for (WinColor behind : {m.progressBand.back, m.progressBand.bar, m.progressBand.barStop})
            QVERIFY2(ContrastRatio(m.progressBand.text, behind) >= 4.5, "progress bar");

        // As drawn: the texts take the band's colour.
        auto* nav = child<NavBar>("dxNavBar_ZongFenLei");
        auto* status = child<QLabel>("RzStatusPane_TiShi");
        QCOMPARE(status->palette().color(status->foregroundRole()), colorFromWin(m.statusBand.text));
        QCOMPARE(nav->headerTextColour(), m.groupHeaderBand.text);
        for (int i = 0; i < nav->groupCount(); ++i) {
            QToolButton* header = nav->header(i);
            // Clearing "hot" and then unpolishing and polishing again makes the style re-read the
            // property, so the header is checked in its normal, not hover, colours.
            header->setProperty("hot", false);
            header->style()->unpolish(header);
            header->style()->polish(header);
            QCOMPARE(header->palette().color(QPalette::ButtonText), colorFromWin(m.groupHeaderBand.text));
            // Each group's picture: some of its pixels contrast 3:1 with the header behind it.
            const QImage image = header->grab().toImage();
            const int row = image.height() / 2;
            // The header colour behind the picture is taken three pixels from the right edge on
            // the middle row.
            const WinColor back = winFromColor(image.pixelColor(image.width() - 3, row));
            double best = 1;
            // The picture is looked for in the first 30 columns, keeping 2 pixels off every edge;
            // best starts at 1, the lowest ratio there is.
            for (int y = 2; y < image.height() - 2; ++y)
                for (int x = 2; x < 30; ++x)
                    best = std::max(best, ContrastRatio(winFromColor(image.pixelColor(x, y)), back));
            QVERIFY2(best >= 3.0, qPrintable(nav->caption(i)));
        }
        QLabel* paneHeader = nav->paneHeader();
        QCOMPARE(paneHeader->palette().color(QPalette::WindowText), colorFromWin(m.paneHeaderBand.text));

        // A panel of the skin's gradient (the playlist's bars) does the same for its buttons.
        GradientPanel panel;
        auto* button = new QToolButton(&panel);
        button->setText(QStringLiteral("添加"));
        // Legible text is turned on before the colours are set.
        panel.setLegibleText(true);
        panel.setColours(start, stop);
        QVERIFY(ContrastRatio(panel.textColour(), panel.shownStart()) >= 4.5);
        QVERIFY(ContrastRatio(panel.textColour(), panel.shownStop()) >= 4.5);
        QCOMPARE(button->palette().color(QPalette::ButtonText), colorFromWin(panel.textColour()));
    }

    // Long names and titles never widen the panes: they are cut with "…"
    // and the whole text is their tool tip.
    void longNamesKeepThePanesWidths()
    {
        // Seven characters repeated 21 times plus one gives 148; the title is two characters times
        // 127 plus one, 255.
        const QString name = QString(QStringLiteral("很长的分组名称")).repeated(21) + QStringLiteral("完");
        QCOMPARE(name.size(), 148);
        const QString title = QString(QStringLiteral("标题")).repeated(127) + QStringLiteral("完");
        QCOMPARE(title.size(), 255);
        exec("insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (2, :N, 0)", {{"N", name}});
        exec("insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, FENLEI1, WENJIANLEIXING, HTML) "
             "values (1, :T, 2, 1, '...', 'HtmlN', '<p>x</p>')",
             {{"T", title}});
        startWindow();
        m_win->resize(1024, 720);
        // The short wait lets the resize and the layouts settle before any width is read.
        QTest::qWait(50);
        auto* nav = child<NavBar>("dxNavBar_ZongFenLei");
        QCOMPARE(nav->caption(nav->activeIndex()), name);

        auto* left = child<QWidget>("RzPanel_ZuoCe");
        // However long the group name, the left pane stays at most 200 pixels wide.
        QVERIFY2(left->width() <= 200, qPrintable(QString::number(left->width())));
        auto* header = qobject_cast<ElidedToolButton*>(nav->header(nav->activeIndex()));
        QVERIFY(header);
        QCOMPARE(header->text(), name);
        // text() keeps the whole name, while the shown text is cut and ends in "…".
        QVERIFY(header->elided());
        QVERIFY(header->shownText().endsWith(QStringLiteral("…")));
        QVERIFY(header->width() <= left->width());
        auto* paneHeader = qobject_cast<ElidedLabel*>(nav->paneHeader());
        QVERIFY(paneHeader);
        QCOMPARE(paneHeader->text(), name);
        QVERIFY(paneHeader->elided());

        auto* titleLabel = child<ElidedLabel>("RzDBLabel_TiMu");
        QCOMPARE(titleLabel->text(), title);
        QVERIFY(titleLabel->elided());
        auto* author = child<QWidget>("DBEdit1");
        // A long title must not squeeze the author field below 100 pixels or the document list
        // below 120.
        QVERIFY2(author->width() >= 100, qPrintable(QString::number(author->width())));
        auto* list = child<QWidget>("cxGrid_wenjiliebiao");
        QVERIFY2(list->width() >= 120, qPrintable(QString::number(list->width())));
        QVERIFY(m_win->width() <= 1024);

        // The whole text is the tool tip of what is cut.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), titleLabel->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(titleLabel, &help);
        QTRY_COMPARE(QToolTip::text(), title);
        // The tip is hidden so it does not carry over into later tests.
        QToolTip::hideText();
    }

    void titleFontsFromTheRowAndTheService()
    {
        // The stored value is family, size, colour and style, separated by backslashes; the colour
        // 255 is red in the low byte, hence QColor(255, 0, 0) below.
        exec("update \"QMSX_gongyong\" set ZHUBIAOTIZT=:F",
             {{"F", QStringLiteral("DejaVu Serif\\20\\255\\[fsBold]")}});
        startWindow();
        auto* title = child<QLabel>("DBText0");
        auto* shadow = child<QLabel>("DBText2");
        QCOMPARE(title->font().family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(title->font().pointSize(), 20);
        QVERIFY(title->font().bold());
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(shadow->font().family(), QStringLiteral("DejaVu Serif"));
        // The shadow label takes the title's family but is drawn in white.
        QCOMPARE(shadow->palette().color(QPalette::WindowText), QColor(Qt::white));

        // A font that is not installed: the title keeps its size and colour and shows in a
        // fallback.
        FontText missing;
        missing.name = QStringLiteral("没有这种字体");
        missing.pointSize = 18;
        // 32768 is 0x008000, green 128 in the middle byte, hence QColor(0, 128, 0).
        missing.colour = 32768;
        missing.italic = true;
        SkinService::instance().setTitleFont(TitleLine::Sub, missing);
        auto* sub = child<QLabel>("DBText3");
        QCOMPARE(sub->font().pointSize(), 18);
        QVERIFY(sub->font().italic());
        QCOMPARE(sub->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        // More than one family shows that a fallback follows the missing name, while size, italic
        // and colour still come from the settings.
        QVERIFY(sub->font().families().size() > 1);
        QCOMPARE(child<QLabel>("DBText1")->palette().color(QPalette::WindowText),
                 QColor(Qt::white));
        // The label must still render with the missing font.
        QVERIFY(!sub->grab().isNull());
    }
};

// QTEST_MAIN creates the application and runs each private slot; the moc include is required
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMainChrome)
#include "tst_mainchrome.moc"
