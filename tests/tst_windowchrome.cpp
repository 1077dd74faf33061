// The chrome of frameless windows: the border hit test, the system move and
// resize it asks for, the title bar's double click and buttons, the rounded
// outline.

#include "RecordingMoves.h"
#include "common/widgets/WindowChrome.h"

#include <QtTest>
#include <QtWidgets>

using namespace rudu;
using test::RecordingMoves;

namespace {


// Test window that builds the frameless chrome: the title bar sits on top, then a 60 px header
// registered as a move area, then a text edit that takes all remaining height through stretch 1,
// with no margins or spacing, so title bar and header positions follow directly from the layout.
class ChromeWindow : public QWidget
{
public:
    ChromeWindow()
    {
        setWindowTitle(QStringLiteral("试验窗口"));
        chrome = new WindowChrome(this, TitleBar::Minimize | TitleBar::Maximize | TitleBar::Close);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(chrome->titleBar());
        header = new QFrame(this);
        header->setFixedHeight(60);
        layout->addWidget(header);
        // Registering the header makes a left press and drag on it ask for a window move, just
        // like the title bar caption.
        chrome->addMoveArea(header);
        body = new QTextEdit(this);
        layout->addWidget(body, 1);
        setMinimumSize(200, 150);
    }
    WindowChrome* chrome;
    QFrame* header;
    QTextEdit* body;
};

// Empty edge set, used by the rows where the point is not on any border.
const Qt::Edges kNone;

} // namespace

class TestWindowChrome : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // From these rows, the left and top bands are 3 px wide (offsets 0..2) and the right and
    // bottom bands are 2 px (the last two pixels). The top-left corner reaches one row further
    // down, to offset 3. A point in the top-right corner reports only the right edge, while
    // bottom-left and bottom-right report both edges.
    void hitTest_data()
    {
        QTest::addColumn<QPoint>("offset"); // from the frame's top left corner
        QTest::addColumn<Qt::Edges>("edges");
        // A frame at 100,50 of 400 x 300: left 100..102, right 498..499, top 50..52, bottom
        // 348..349.
        QTest::newRow("bottom-right") << QPoint(399, 299) << (Qt::RightEdge | Qt::BottomEdge);
        QTest::newRow("bottom-right inner") << QPoint(398, 298) << (Qt::RightEdge | Qt::BottomEdge);
        QTest::newRow("top-left") << QPoint(0, 0) << (Qt::LeftEdge | Qt::TopEdge);
        QTest::newRow("top-left 3 px down") << QPoint(2, 3) << (Qt::LeftEdge | Qt::TopEdge);
        QTest::newRow("left below the corner") << QPoint(2, 4) << Qt::Edges(Qt::LeftEdge);
        QTest::newRow("top right of the corner") << QPoint(3, 0) << Qt::Edges(Qt::TopEdge);
        QTest::newRow("bottom-left") << QPoint(0, 299) << (Qt::LeftEdge | Qt::BottomEdge);
        QTest::newRow("top-right is the right edge") << QPoint(399, 0) << Qt::Edges(Qt::RightEdge);
        QTest::newRow("top-right inner is the right edge")
            << QPoint(398, 2) << Qt::Edges(Qt::RightEdge);
        QTest::newRow("right") << QPoint(398, 150) << Qt::Edges(Qt::RightEdge);
        QTest::newRow("not right") << QPoint(397, 150) << kNone;
        QTest::newRow("bottom") << QPoint(200, 298) << Qt::Edges(Qt::BottomEdge);
        QTest::newRow("not bottom") << QPoint(200, 297) << kNone;
        QTest::newRow("left") << QPoint(2, 150) << Qt::Edges(Qt::LeftEdge);
        QTest::newRow("not left") << QPoint(3, 150) << kNone;
        QTest::newRow("top") << QPoint(200, 2) << Qt::Edges(Qt::TopEdge);
        QTest::newRow("not top") << QPoint(200, 3) << kNone;
        QTest::newRow("inside") << QPoint(200, 150) << kNone;
    }
    // hitTest takes the frame in the same coordinates as the point, so the offset is added to the
    // frame's top left; for example, offset (2,3) becomes point (102,53).
    void hitTest()
    {
        QFETCH(QPoint, offset);
        QFETCH(Qt::Edges, edges);
        const QRect frame(100, 50, 400, 300);
        QCOMPARE(WindowChrome::hitTest(frame, frame.topLeft() + offset), edges);
    }

    // RecordingMoves is created before the window, so it captures every move and resize request
    // made during the test. Each resize entry pairs the window handle with the edges asked for.
    void borderPressResizesTitleDragMoves()
    {
        RecordingMoves moves;
        ChromeWindow window;
        window.setGeometry(120, 80, 500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QWindow* handle = window.windowHandle();

        const struct
        {
            QPoint local;
            Qt::Edges edges;
        } borders[] = {
            {QPoint(499, 399), Qt::RightEdge | Qt::BottomEdge},
            {QPoint(1, 1), Qt::LeftEdge | Qt::TopEdge},
            {QPoint(499, 1), Qt::RightEdge}, // no top-right corner
            {QPoint(250, 399), Qt::BottomEdge},
            {QPoint(0, 200), Qt::LeftEdge},
            {QPoint(250, 0), Qt::TopEdge},
        };
        // A press alone is enough to ask for a resize; the release carries no drag and must add
        // nothing.
        for (const auto& b : borders) {
            QTest::mousePress(handle, Qt::LeftButton, {}, b.local);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, b.local);
        }
        QCOMPARE(moves.resizes.size(), int(std::size(borders)));
        for (size_t i = 0; i < std::size(borders); ++i) {
            QCOMPARE(moves.resizes.at(int(i)).first, handle);
            QCOMPARE(moves.resizes.at(int(i)).second, borders[i].edges);
        }
        // No border press may be mistaken for a move.
        QVERIFY(moves.moves.isEmpty());

        // A press inside the window asks for nothing; a press and drag on the title bar or
        // on a move area asks to move.
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(250, 200));
        QTest::mouseMove(handle, QPoint(290, 240));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(290, 240));
        QVERIFY(moves.moves.isEmpty());
        // The caption's geometry is relative to the title bar, so the bar's position is added to
        // get window coordinates. The header is a direct child of the window, so its geometry is
        // already in window coordinates.
        const QPoint onCaption = window.chrome->titleBar()->caption()->geometry().center() +
                                 window.chrome->titleBar()->pos();
        const QPoint onHeader = window.header->geometry().center();
        for (const QPoint& p : {onCaption, onHeader}) {
            QTest::mousePress(handle, Qt::LeftButton, {}, p);
            QTest::mouseMove(handle, p + QPoint(30, 10));
            QTest::mouseRelease(handle, Qt::LeftButton, {}, p + QPoint(30, 10));
        }
        // One move is asked for per drag: one from the caption and one from the header. Neither
        // adds a resize.
        QCOMPARE(moves.moves.size(), 2);
        QCOMPARE(moves.moves.first(), handle);
        QCOMPARE(moves.resizes.size(), int(std::size(borders)));

        // Maximised, the borders resize nothing.
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        // Maximised, a press at the left border (0,200) must leave the resize count unchanged.
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(0, 200));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(0, 200));
        QCOMPARE(moves.resizes.size(), int(std::size(borders)));
    }

    // When no system move is available, the chrome moves the window by the pointer's delta itself.
    // A drag of (40,25) from a window at (100,100) should end at (140,125).
    void withoutSystemMoveTheChromeMovesItself()
    {
        // The window system's own calls: offscreen has no system move, the chrome moves the window.
        ChromeWindow window;
        window.setGeometry(100, 100, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWindow* handle = window.windowHandle();
        const QPoint p = window.header->geometry().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, p);
        QTest::mouseMove(handle, p + QPoint(40, 25));
        // The window followed the pointer: the pointer is where it was pressed in the window.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, p);
        // This probe runs after the drag so that it cannot start a move during the test. A
        // platform that accepts a system move would not have moved the window through the chrome,
        // so the position check is skipped.
        if (window.windowHandle()->startSystemMove())
            QSKIP("the platform moves windows itself");
        QCOMPARE(window.pos(), QPoint(140, 125));
    }

    // Maximise and restore toggle which of the two buttons is visible. The maximise button shows
    // only in the normal state, and the restore button shows only when maximised.
    void doubleClickAndButtonsMaximiseAndRestore()
    {
        ChromeWindow window;
        window.setGeometry(100, 100, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TitleBar* bar = window.chrome->titleBar();
        QWindow* handle = window.windowHandle();
        const QPoint onCaption = bar->caption()->geometry().center() + bar->pos();

        QVERIFY(bar->maximizeButton()->isVisible());
        QVERIFY(!bar->restoreButton()->isVisible());
        QTest::mouseDClick(handle, Qt::LeftButton, {}, onCaption);
        QTRY_VERIFY(window.isMaximized());
        QVERIFY(!bar->maximizeButton()->isVisible());
        QVERIFY(bar->restoreButton()->isVisible());
        QTest::mouseDClick(handle, Qt::LeftButton, {}, onCaption);
        QTRY_VERIFY(!window.isMaximized());
        QVERIFY(bar->maximizeButton()->isVisible());

        // The buttons, from the keyboard.
        bar->maximizeButton()->setFocus();
        // Space on the focused maximise button and Return on the focused restore button both
        // trigger them, so keyboard users can reach both actions.
        QTest::keyClick(bar->maximizeButton(), Qt::Key_Space);
        QTRY_VERIFY(window.isMaximized());
        QVERIFY(bar->restoreButton()->isVisible());
        bar->restoreButton()->setFocus();
        QTest::keyClick(bar->restoreButton(), Qt::Key_Return);
        QTRY_VERIFY(!window.isMaximized());

        bool minimized = false;
        // The custom minimise action replaces the default one. It runs synchronously on click, so
        // the flag is checked at once with no wait.
        window.chrome->setMinimizeAction([&] { minimized = true; });
        bar->minimizeButton()->click();
        QVERIFY(minimized);
        bar->closeButton()->click();
        // The close button hides the window; the window stays alive because it lives on the stack.
        QTRY_VERIFY(!window.isVisible());
    }

    // Each title bar button must carry its fixed object name, an accessible name equal to its
    // tooltip, tab focus, and an icon that renders at 18 px.
    void buttonsShowTheirTwinUnderThePointerAndAreNamed()
    {
        ChromeWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TitleBar* bar = window.chrome->titleBar();
        const struct
        {
            TwinPictureButton* button;
            const char* name;
            QString hint;
        } buttons[] = {
            {bar->minimizeButton(), "Image_BTLMin", QStringLiteral("最小化")},
            {bar->maximizeButton(), "Image_BTLmax", QStringLiteral("最大化")},
            {bar->restoreButton(), "Image_BTLnormal", QStringLiteral("还原")},
            {bar->closeButton(), "Image_BTLclose", QStringLiteral("关闭")},
        };
        for (const auto& b : buttons) {
            QCOMPARE(b.button->objectName(), QString::fromLatin1(b.name));
            QCOMPARE(b.button->accessibleName(), b.hint);
            QCOMPARE(b.button->toolTip(), b.hint);
            QVERIFY(b.button->focusPolicy() & Qt::TabFocus);
            QVERIFY(!b.button->icon().pixmap(18, 18).isNull());
        }
        // Every chrome picture has a normal and a hot variant, and the two must render differently
        // at 18 px.
        for (const char* picture : {"minimize", "maximize", "restore", "close", "skin", "menu",
                                    "header-hide", "header-show"}) {
            const QImage plain = chromeIcon(QString::fromLatin1(picture)).pixmap(18, 18).toImage();
            const QImage hot =
                chromeIcon(QString::fromLatin1(picture), true).pixmap(18, 18).toImage();
            QVERIFY2(!plain.isNull() && !hot.isNull(), picture);
            QVERIFY2(plain != hot, picture);
        }

        TwinPictureButton* close = bar->closeButton();
        const QImage plain = close->grab().toImage();
        // A synthetic enter event switches the button to its twin picture, so the grab differs. A
        // leave event switches it back, and the grab must then match the first grab pixel for
        // pixel.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(close, &enter);
        QVERIFY(close->showsTwin());
        QVERIFY(close->grab().toImage() != plain);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(close, &leave);
        QVERIFY(!close->showsTwin());
        QCOMPARE(close->grab().toImage(), plain);
    }

    // The mask is rebuilt on each resize. It spans the whole window but cuts away the corner
    // pixels, while keeping the middle of each edge and the point (5,5), which shows the rounding
    // stays within five pixels.
    void roundedOutlineFollowsResize()
    {
        ChromeWindow window;
        window.setGeometry(100, 100, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const QSize& size : {QSize(400, 300), QSize(640, 480)}) {
            window.resize(size);
            QTRY_COMPARE(window.size(), size);
            const QRegion mask = window.mask();
            QCOMPARE(mask.boundingRect(), QRect(QPoint(0, 0), size));
            QVERIFY(!mask.contains(QPoint(0, 0)));
            QVERIFY(!mask.contains(QPoint(size.width() - 1, size.height() - 1)));
            QVERIFY(mask.contains(QPoint(size.width() / 2, 0)));
            QVERIFY(mask.contains(QPoint(size.width() - 1, size.height() / 2)));
            QVERIFY(mask.contains(QPoint(5, 5)));
            // The maximum height is held to the screen's available height, so the window cannot
            // grow past it.
            QCOMPARE(window.maximumHeight(), window.screen()->availableGeometry().height());
        }
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        // When maximised, the window has no rounded outline, so its mask is cleared.
        QTRY_VERIFY(window.mask().isEmpty());
    }
};

QTEST_MAIN(TestWindowChrome)
#include "tst_windowchrome.moc"
