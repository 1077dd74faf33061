/*
 * Gives a frameless top-level widget a drawn title bar, a rounded mask and an optional border
 * line, and moves or resizes it from pointer events. WindowChrome filters both the widget and its
 * QWindow. Widget events keep the caption, the icon and the maximise/restore pair in step and
 * reapply the mask, while QWindow mouse events drive the border cursors, the resize hit test and
 * moves from the move areas. Each move or resize goes first to the installed SystemMoves; when
 * that returns false, the chrome switches to a manual mode and sets the geometry itself on every
 * mouse move until release. TitleBar lays out TwinPictureButtons after the icon and caption, and
 * each button swaps to its highlighted icon on hover or focus.
 */
#include "common/widgets/WindowChrome.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QWindow>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this global wrapper lets chromeIcon
// register the compiled resources from inside rudu.
static void registerChromeResources()
{
    Q_INIT_RESOURCE(chrome);
}

namespace rudu {

namespace {

// The default SystemMoves. It returns false for a null window or when the platform refuses the
// request, and that sends the chrome to its manual drag.
class WindowSystemMoves : public SystemMoves
{
public:
    bool startMove(QWindow* window) override { return window && window->startSystemMove(); }
    bool startResize(QWindow* window, Qt::Edges edges) override
    {
        return window && window->startSystemResize(edges);
    }
};

// Holds the pointer given to setSystemMoves. It is a function-local static, so it is null before
// any call, and it is not owned here.
SystemMoves*& installedMoves()
{
    static SystemMoves* moves = nullptr;
    return moves;
}

// Maps a hitTest result to a resize cursor. Top-left and bottom-right share the falling diagonal
// and bottom-left takes the rising one; hitTest never returns a top-right pair. Any other value,
// including TopEdge or BottomEdge alone, gets the vertical cursor.
Qt::CursorShape cursorFor(Qt::Edges edges)
{
    if (edges == (Qt::RightEdge | Qt::BottomEdge) || edges == (Qt::LeftEdge | Qt::TopEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::LeftEdge | Qt::BottomEdge))
        return Qt::SizeBDiagCursor;
    if (edges == Qt::LeftEdge || edges == Qt::RightEdge)
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

// The border line drawn over the window's children; the pointer passes through it.
class BorderLine : public QWidget
{
public:
    // The line is transparent for mouse events, so presses reach the children and the QWindow
    // filter under it, and NoFocus keeps it out of the tab chain.
    BorderLine(QWidget* window, int cornerSize) : QWidget(window), m_cornerSize(cornerSize)
    {
        setObjectName(QStringLiteral("RzBorder_yuanjiao"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    // Set by setBorderColour; m_cornerSize is kept equal to the chrome's by setCornerSize so the
    // stroke follows the mask.
    QColor colour;
    int m_cornerSize;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour, 1));
        painter.setBrush(Qt::NoBrush);
        // Half the corner size matches the radius roundedRegion uses for the mask; a maximised
        // window has no mask, so its line is square.
        const qreal radius = window()->isMaximized() ? 0 : m_cornerSize / 2.0;
        // The half-pixel inset puts the 1-pixel pen on pixel centres, so the line stays fully
        // inside: a 400 by 300 line strokes from 0.5 to 399.5 across.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

} // namespace

// The object is not owned and must outlive its use; nullptr goes back to WindowSystemMoves.
void setSystemMoves(SystemMoves* moves)
{
    installedMoves() = moves;
}

SystemMoves& systemMoves()
{
    static WindowSystemMoves windowSystem;
    // The fallback is made on the first call and lives until the program ends.
    return installedMoves() ? *installedMoves() : windowSystem;
}

QIcon chromeIcon(const QString& name, bool highlighted)
{
    // The comma expression registers the resources once, on the first call, through static
    // initialisation. For example, "close" with highlighted true gives
    // ":/rudu/chrome/close-hot.svg".
    static const bool registered = (registerChromeResources(), true);
    Q_UNUSED(registered);
    return QIcon(QStringLiteral(":/rudu/chrome/%1%2.svg")
                     .arg(name, highlighted ? QStringLiteral("-hot") : QString()));
}

// ---------------------------------------------------------------------------

TwinPictureButton::TwinPictureButton(const QIcon& picture, const QIcon& highlightedPicture,
                                     const QString& hint, QWidget* parent)
    : QAbstractButton(parent), m_twin(highlightedPicture)
{
    setIcon(picture);
    setIconSize(QSize(18, 18));
    setToolTip(hint);
    setText(hint);
    setAccessibleName(hint);
    // Tab focus only: a mouse click gives no focus, so the twin does not stay lit through hasFocus
    // after the pointer leaves.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

TwinPictureButton::TwinPictureButton(const QString& picture, const QString& hint, QWidget* parent)
    : TwinPictureButton(chromeIcon(picture), chromeIcon(picture, true), hint, parent)
{
}

// The early return skips a repaint when there is no hover to end.
void TwinPictureButton::endHover()
{
    if (!m_hovered)
        return;
    m_hovered = false;
    update();
}

QSize TwinPictureButton::sizeHint() const
{
    // With the default 18 by 18 icon the hint is 24 by 22.
    return iconSize() + QSize(6, 4);
}

void TwinPictureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An empty twin falls back to the plain picture. The icon is centred, and it shifts one pixel
    // down and right while the button is held down.
    const QIcon& shown = showsTwin() && !m_twin.isNull() ? m_twin : icon();
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    QRect target(QPoint(0, 0), iconSize());
    target.moveCenter(rect().center());
    if (isDown())
        target.translate(1, 1);
    shown.paint(&painter, target, Qt::AlignCenter, mode);
}

void TwinPictureButton::enterEvent(QEnterEvent* event)
{
    // The flag is set before the repaint so the twin appears at once; m_hovered is cleared only
    // through endHover.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TwinPictureButton::leaveEvent(QEvent* event)
{
    endHover();
    QAbstractButton::leaveEvent(event);
}

void TwinPictureButton::focusInEvent(QFocusEvent* event)
{
    // Focus feeds showsTwin, so each focus change repaints.
    update();
    QAbstractButton::focusInEvent(event);
}

void TwinPictureButton::focusOutEvent(QFocusEvent* event)
{
    update();
    QAbstractButton::focusOutEvent(event);
}

void TwinPictureButton::keyPressEvent(QKeyEvent* event)
{
    // Space is left to QAbstractButton. Return and Enter give an animated press that emits
    // clicked, and the event is not handed to the base, which would ignore it and let it travel on
    // to the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---------------------------------------------------------------------------

TitleBar::TitleBar(QWidget* window, Buttons buttons, int height) : QFrame(window), m_window(window)
{
    setObjectName(QStringLiteral("RzPanel_WindowsBiaoTiLan"));
    setFixedHeight(height);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(6, 1, 4, 1);
    m_layout->setSpacing(2);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("Image5"));
    m_icon->setFixedSize(18, 18);
    m_icon->setScaledContents(true);
    m_layout->addWidget(m_icon);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("RzLabe_BTLCaption"));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_layout->addWidget(m_caption, 1);
    // The count after the icon and the caption is the insertion point for extra widgets, so they
    // land between the caption and the standard buttons. The caption's stretch of 1 pushes all
    // buttons to the right edge.
    m_extraIndex = m_layout->count();

    auto standard = [this](const char* name, const char* picture, const QString& hint) {
        auto* button = new TwinPictureButton(QString::fromLatin1(picture), hint, this);
        button->setObjectName(QString::fromLatin1(name));
        m_layout->addWidget(button);
        return button;
    };
    if (buttons & Minimize)
        m_min = standard("Image_BTLMin", "minimize", QStringLiteral("最小化"));
    // The maximise and restore buttons come as a pair; restore starts hidden until
    // followWindowState sees a maximised window.
    if (buttons & Maximize) {
        m_max = standard("Image_BTLmax", "maximize", QStringLiteral("最大化"));
        m_normal = standard("Image_BTLnormal", "restore", QStringLiteral("还原"));
        m_normal->hide();
    }
    if (buttons & Close)
        m_close = standard("Image_BTLclose", "close", QStringLiteral("关闭"));
}

TwinPictureButton* TitleBar::addButton(const QString& objectName, const QString& picture,
                                       const QString& hint)
{
    auto* button = new TwinPictureButton(picture, hint, this);
    button->setObjectName(objectName);
    // Goes through addWidget so extra buttons keep the order of the calls.
    addWidget(button);
    return button;
}

void TitleBar::addWidget(QWidget* widget)
{
    // setParent hides the widget, which is why show follows the insertion.
    widget->setParent(this);
    // Post-increment keeps the call order: with only the icon and caption present, the first extra
    // goes to index 2 and the next to 3, both left of the minimise button.
    m_layout->insertWidget(m_extraIndex++, widget);
    widget->show();
}

void TitleBar::endHovers()
{
    // findChildren searches recursively, so buttons inside added widgets also lose their hover.
    for (TwinPictureButton* button : findChildren<TwinPictureButton*>())
        button->endHover();
}

void TitleBar::followWindowState()
{
    // Without the Maximize flag neither button exists, so there is nothing to swap.
    if (!m_max)
        return;
    // Full screen counts as maximised, so restore is offered there too.
    const bool maximized = m_window->isMaximized() || m_window->isFullScreen();
    // The one that is hidden takes the other's place; its hover ends.
    m_max->setVisible(!maximized);
    m_normal->setVisible(maximized);
    m_max->endHover();
    m_normal->endHover();
}

// ---------------------------------------------------------------------------

WindowChrome::WindowChrome(QWidget* window, TitleBar::Buttons buttons, int titleHeight)
    : QObject(window), m_window(window), m_titleBar(new TitleBar(window, buttons, titleHeight))
{
    setObjectName(QStringLiteral("WindowChrome"));
    // Title and icon are copied now; later changes arrive through WindowTitleChange and
    // WindowIconChange in eventFilter.
    m_window->setWindowFlag(Qt::FramelessWindowHint, true);
    m_titleBar->caption()->setText(m_window->windowTitle());
    m_titleBar->icon()->setPixmap(m_window->windowIcon().pixmap(18, 18));
    // childAt returns the deepest child, so each label is listed along with the bar itself.
    m_moveAreas = {m_titleBar, m_titleBar->caption(), m_titleBar->icon()};
    m_minimize = [this] { m_window->showMinimized(); };

    // Hovers end before minimising because the window goes away without sending a leave event to
    // the button.
    if (TwinPictureButton* b = m_titleBar->minimizeButton())
        connect(b, &QAbstractButton::clicked, this, [this] {
            m_titleBar->endHovers();
            m_minimize();
        });
    if (TwinPictureButton* b = m_titleBar->maximizeButton())
        connect(b, &QAbstractButton::clicked, this, [this] {
            // Each handler checks the state first, so a click on a button left over from a stale
            // state does not toggle the wrong way.
            if (!m_window->isMaximized())
                toggleMaximized();
        });
    if (TwinPictureButton* b = m_titleBar->restoreButton())
        connect(b, &QAbstractButton::clicked, this, [this] {
            if (m_window->isMaximized() || m_window->isFullScreen())
                toggleMaximized();
        });
    if (TwinPictureButton* b = m_titleBar->closeButton())
        connect(b, &QAbstractButton::clicked, this, [this] {
            m_titleBar->endHovers();
            m_window->close();
        });

    // The widget filter tracks state and geometry. The QWindow may not exist before the first
    // show, so watchWindowHandle may find nothing here; Show and WinIdChange try again.
    m_window->installEventFilter(this);
    watchWindowHandle();
}

void WindowChrome::addMoveArea(QWidget* widget)
{
    m_moveAreas.insert(widget);
    // Removing the pointer on destruction stops a later widget at the same address from being
    // taken as a move area.
    connect(widget, &QObject::destroyed, this, [this, widget] { m_moveAreas.remove(widget); });
}

void WindowChrome::setCornerSize(int size)
{
    m_cornerSize = size;
    if (auto* line = static_cast<BorderLine*>(m_border))
        line->m_cornerSize = size;
    // The line's radius and the mask are updated at once rather than at the next resize.
    applyOutline();
}

void WindowChrome::setBorderColour(const QColor& colour)
{
    // The line is created on first use; later calls only recolour and re-place it.
    if (!m_border)
        m_border = new BorderLine(m_window, m_cornerSize);
    static_cast<BorderLine*>(m_border)->colour = colour;
    m_border->setGeometry(m_window->rect());
    m_border->raise();
    m_border->show();
    m_border->update();
}

Qt::Edges WindowChrome::hitTest(const QRect& frame, const QPoint& global)
{
    const int l = frame.x(), t = frame.y();
    const int w = frame.width(), h = frame.height();
    const int x = global.x(), y = global.y();
    // Worked example, frame at (100,100) sized 400 by 300: the right band is x at least 498, the
    // bottom band y at least 398, and the left and top bands are 100 to 102. The top-left corner
    // reaches y 103, so (101,103) is the top-left corner while (101,104) is the left edge,
    // (499,100) answers as the right edge, and (300,250) gives no edges.
    if (x >= l + w - 2 && y >= t + h - 2)
        return Qt::RightEdge | Qt::BottomEdge;
    if (x <= l + 2 && y <= t + 3)
        return Qt::LeftEdge | Qt::TopEdge;
    if (x <= l + 2 && y >= t + h - 2)
        return Qt::LeftEdge | Qt::BottomEdge;
    if (x >= l + w - 2)
        return Qt::RightEdge;
    if (y >= t + h - 2)
        return Qt::BottomEdge;
    if (x <= l + 2)
        return Qt::LeftEdge;
    if (y <= t + 2)
        return Qt::TopEdge;
    return {};
}

QRegion WindowChrome::roundedRegion(const QSize& size, int cornerSize)
{
    QPainterPath outline;
    const qreal radius = cornerSize / 2.0;
    outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    // The fill polygon is rounded to integer points for QRegion; a corner size of 9 gives a radius
    // of 4.5 on each axis.
    return QRegion(outline.toFillPolygon().toPolygon());
}

void WindowChrome::toggleMaximized()
{
    // Hovers end first because the swapped button appears under a pointer that sends no leave
    // event.
    m_titleBar->endHovers();
    if (m_window->isMaximized() || m_window->isFullScreen()) {
        m_window->showNormal();
        // Pending non-input events, such as the state change and resize from showNormal, are
        // handled before followWindowState reads the state; user input stays queued so a click
        // cannot re-enter.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else {
        m_window->showMaximized();
    }
    m_titleBar->followWindowState();
}

void WindowChrome::applyOutline()
{
    if (const QScreen* screen = m_window->screen()) {
        const int available = screen->availableGeometry().height();
        // Capping the height at the available height keeps the window off the panels; it is set
        // only when different, to avoid needless geometry updates.
        if (m_window->maximumHeight() != available)
            m_window->setMaximumHeight(available);
    }
    if (m_border) {
        m_border->setGeometry(m_window->rect());
        m_border->raise();
    }
    // A maximised or full-screen window is unmasked so it fills the screen with square corners.
    if (m_window->isMaximized() || m_window->isFullScreen())
        m_window->clearMask();
    else
        m_window->setMask(roundedRegion(m_window->size(), m_cornerSize));
}

void WindowChrome::watchWindowHandle()
{
    QWindow* handle = m_window->windowHandle();
    // A missing handle or the one already watched changes nothing; on a new handle the filter
    // moves off the old one. QPointer becomes null if the old handle is destroyed.
    if (!handle || handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    m_handle->installEventFilter(this);
}

bool WindowChrome::eventFilter(QObject* watched, QEvent* event)
{
    // Only QWindow events can be consumed, through windowEvent; widget events always go on to the
    // base.
    if (watched == m_handle)
        return windowEvent(event);
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WinIdChange:
        // A show or a new native window can bring a new QWindow, so the watch is renewed before
        // state and outline are reapplied.
        watchWindowHandle();
        m_titleBar->followWindowState();
        applyOutline();
        break;
    case QEvent::Resize:
        applyOutline();
        break;
    case QEvent::Hide:
        // A window that goes away under a border cursor gives the cursor back.
        setBorderCursor({});
        // A hidden window gets no release, so a pending or manual drag is dropped here.
        m_movePending = false;
        m_manual = false;
        break;
    case QEvent::WindowStateChange:
        m_titleBar->followWindowState();
        applyOutline();
        break;
    case QEvent::ChildAdded:
        // A child added later must not cover the border line.
        if (m_border && static_cast<QChildEvent*>(event)->child() != m_border)
            QMetaObject::invokeMethod(m_border, "raise", Qt::QueuedConnection);
        break;
    case QEvent::WindowTitleChange:
        m_titleBar->caption()->setText(m_window->windowTitle());
        break;
    case QEvent::WindowIconChange:
        m_titleBar->icon()->setPixmap(m_window->windowIcon().pixmap(18, 18));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool WindowChrome::isMoveArea(QWidget* widget) const
{
    return widget && m_moveAreas.contains(widget);
}

void WindowChrome::setBorderCursor(Qt::Edges edges)
{
    // One override at most is pushed; a change replaces it instead of stacking, and clearing pops
    // exactly the one that was pushed.
    if (edges == m_cursorEdges)
        return;
    m_cursorEdges = edges;
    if (!edges) {
        if (m_cursorOverridden)
            QGuiApplication::restoreOverrideCursor();
        m_cursorOverridden = false;
        return;
    }
    if (m_cursorOverridden) {
        QGuiApplication::changeOverrideCursor(cursorFor(edges));
    } else {
        QGuiApplication::setOverrideCursor(cursorFor(edges));
        m_cursorOverridden = true;
    }
}

void WindowChrome::manualDrag(const QPoint& global)
{
    // No edges means a manual move from the press position.
    const QPoint delta = global - m_pressGlobal;
    if (!m_manualEdges) {
        m_window->move(m_manualStart.topLeft() + delta);
        return;
    }
    QRect r = m_manualStart;
    const QSize min = m_window->minimumSize();
    // Left and top edges are capped so the width and height stay at least the minimum: with left
    // 100, right 499, a minimum width of 200 and a delta of 300, the left becomes min(400, 300) =
    // 300, which leaves a width of 200. Right and bottom edges are not capped here.
    if (m_manualEdges & Qt::LeftEdge)
        r.setLeft(qMin(r.left() + delta.x(), r.right() - min.width() + 1));
    if (m_manualEdges & Qt::RightEdge)
        r.setRight(r.right() + delta.x());
    if (m_manualEdges & Qt::TopEdge)
        r.setTop(qMin(r.top() + delta.y(), r.bottom() - min.height() + 1));
    if (m_manualEdges & Qt::BottomEdge)
        r.setBottom(r.bottom() + delta.y());
    m_window->setGeometry(r);
}

bool WindowChrome::windowEvent(QEvent* event)
{
    const bool maximized = m_window->isMaximized() || m_window->isFullScreen();
    // No border zones while maximised or when resizing is off, so no resize cursor and no resize
    // press.
    const auto borderAt = [this, maximized](const QPoint& global) {
        return maximized || !m_resizable ? Qt::Edges() : hitTest(m_window->geometry(), global);
    };
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        if (m_manual) {
            // A manual drag follows only while the left button stays down; moving without it ends
            // the drag, which covers a release that never arrived.
            if (mouse->buttons() & Qt::LeftButton) {
                manualDrag(global);
                return true;
            }
            m_manual = false;
        }
        if (m_movePending && (mouse->buttons() & Qt::LeftButton)) {
            // The move waits for a travel of startDragDistance in Manhattan length, so clicks and
            // double clicks on the title bar stay clicks.
            if ((global - m_pressGlobal).manhattanLength() < QApplication::startDragDistance())
                return false;
            m_movePending = false;
            m_titleBar->endHovers();
            // If the system refuses, the manual move starts from the current geometry and the
            // press point, and it catches up with the pointer at once.
            if (!systemMoves().startMove(m_handle)) {
                m_manual = true;
                m_manualEdges = {};
                m_manualStart = m_window->geometry();
                manualDrag(global);
            }
            return true;
        }
        // The cursor is updated only on hover, so it does not change in the middle of a drag.
        if (mouse->buttons() == Qt::NoButton)
            setBorderCursor(borderAt(global));
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || maximized)
            return false;
        const QPoint global = mouse->globalPosition().toPoint();
        if (const Qt::Edges edges = borderAt(global)) {
            // The hover cursor override is dropped before the resize starts.
            setBorderCursor({});
            if (!systemMoves().startResize(m_handle, edges)) {
                m_manual = true;
                m_manualEdges = edges;
                m_manualStart = m_window->geometry();
                m_pressGlobal = global;
            }
            // A border press is consumed so no child sees it; a move-area press is not, so its
            // widget still gets it.
            return true;
        }
        // position is relative to the QWindow, which for this top-level widget is also widget
        // coordinates.
        QWidget* under = m_window->childAt(mouse->position().toPoint());
        if (isMoveArea(under)) {
            m_movePending = true;
            m_pressGlobal = global;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        m_movePending = false;
        // The release is consumed only when the chrome itself was dragging.
        if (m_manual) {
            m_manual = false;
            return true;
        }
        return false;
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QWidget* under = m_window->childAt(mouse->position().toPoint());
        // Only the bar, caption and icon toggle the window; other move areas do not.
        if (mouse->button() == Qt::LeftButton &&
            (under == m_titleBar || under == m_titleBar->caption() ||
             under == m_titleBar->icon())) {
            m_movePending = false;
            toggleMaximized();
            return true;
        }
        return false;
    }
    case QEvent::Leave:
        // The pointer left the window, so the resize cursor is given back.
        setBorderCursor({});
        return false;
    default:
        return false;
    }
}

} // namespace rudu
