// The main window's chrome: the drawn title bar with its picture buttons, the
// border, moving and resizing, hiding and showing the header, the dockable
// player panel, and the skin's colours and title fonts on the window's parts.

#include "shell/MainWindow.h"

#include "common/core/SkinService.h"
#include "common/widgets/SlotGuard.h"
#include "common/widgets/WindowChrome.h"
#include "ui_MainWindow.h"
#include "documents/pane/DocumentList.h"
#include "shell/MainWindowHost.h"
#include "shell/SkinMapping.h"
#include "shell/widgets/NavBar.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace rudu::window {

namespace {

QString css(WinColor colour)
{
    return htmlColorFromWin(colour);
}

// The frame around the player panel, docked in the header or floating: a
// 3-pixel border from which the panel is dragged out and back. Under the
// pointer the border shows the hand and both its colours are E-50; elsewhere
// its highlight is white and its shadow E-20.
class PlayerDockFrame : public QFrame
{
public:
    // The layout's margins equal this width, so the panel inside always leaves a ring of this many
    // pixels free for inBorder() to catch presses and hovering; floatPlayer() adds it twice to
    // each side of the panel's size.
    static constexpr int kBorder = 3;

    // Mouse tracking makes move events arrive with no button held, so the border can turn hot
    // under a pointer that only hovers.
    explicit PlayerDockFrame(QWidget* parent, Qt::WindowFlags flags = {}) : QFrame(parent, flags)
    {
        setMouseTracking(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
        layout->setSpacing(0);
    }

    // The drag callbacks, given global positions; dockPlayer() and floatPlayer() set them, and
    // each is checked before it is called, so a frame without them only shows its hot state.
    std::function<void(const QPoint&)> pressed, moved, released;
    WinColor shadow = 0;
    WinColor hotColour = 0;
    // start and stop are used only while the frame is a window of its own; a docked frame paints
    // no background.
    WinColor start = 0, stop = 0; // the skin's gradient, painted while it floats

    // True within kBorder pixels of any edge: for a width of 200 that is x 0 to 2 and x 197 to
    // 199.
    bool inBorder(const QPoint& p) const
    {
        return p.x() < kBorder || p.x() >= width() - kBorder || p.y() < kBorder ||
               p.y() >= height() - kBorder;
    }
    bool hot() const { return m_hot; }
    // Returns early when nothing changes, so the cursor and a repaint are touched only on entering
    // or leaving the border, not on every move.
    void setHot(bool hot)
    {
        if (hot == m_hot)
            return;
        m_hot = hot;
        if (hot)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        update();
    }

protected:
    // Draws a two-pixel bevel, light on the top and left and dark on the bottom and right; while
    // hot both sides take hotColour.
    void paintEvent(QPaintEvent*) override
    {
        if (!layout() || layout()->isEmpty())
            return; // an empty dock shows nothing
        QPainter painter(this);
        if (isWindow()) {
            QLinearGradient gradient(0, 0, 0, height());
            gradient.setColorAt(0, colorFromWin(start));
            gradient.setColorAt(1, colorFromWin(stop));
            painter.fillRect(rect(), gradient);
        }
        const QColor light = m_hot ? colorFromWin(hotColour) : QColor(Qt::white);
        const QColor dark = colorFromWin(m_hot ? hotColour : shadow);
        const QRect r = rect().adjusted(0, 0, -1, -1);
        for (int i = 0; i < 2; ++i) {
            const QRect e = r.adjusted(i, i, -i, -i);
            painter.setPen(light);
            painter.drawLine(e.topLeft(), e.topRight());
            painter.drawLine(e.topLeft(), e.bottomLeft());
            painter.setPen(dark);
            painter.drawLine(e.bottomLeft(), e.bottomRight());
            painter.drawLine(e.topRight(), e.bottomRight());
        }
    }
    // While dragging, every move goes to the callback and the hot state is not recomputed, so the
    // border stays hot even though the pointer leaves it. Global positions are passed because the
    // floating frame itself moves under the pointer, which would shift local coordinates.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging) {
            if (moved)
                moved(event->globalPosition().toPoint());
            return;
        }
        setHot(inBorder(event->position().toPoint()));
        QFrame::mouseMoveEvent(event);
    }
    // Only a left press inside the border starts a drag; any other press goes on to QFrame.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && inBorder(event->position().toPoint())) {
            m_dragging = true;
            if (pressed)
                pressed(event->globalPosition().toPoint());
            return;
        }
        QFrame::mousePressEvent(event);
    }
    // Only the left button's release ends a drag that this frame started.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_dragging && event->button() == Qt::LeftButton) {
            m_dragging = false;
            if (released)
                released(event->globalPosition().toPoint());
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }
    // Leaving during a drag keeps the frame hot until the release.
    void leaveEvent(QEvent* event) override
    {
        if (!m_dragging)
            setHot(false);
        QFrame::leaveEvent(event);
    }

private:
    bool m_hot = false;
    bool m_dragging = false;
};

// The list's second-level group rows in the skin's group-row colour.
class ListStyleDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The background for group rows; applySkinColours() sets it from the skin mapping.
    WinColor groupRows = 0;

protected:
    // Only rows whose IsGroupRole data is true get the brush; every other row keeps the style's
    // own background.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(DocumentListModel::IsGroupRole).toBool())
            option->backgroundBrush = colorFromWin(groupRows);
    }
};

// Families to try after a title font's own name when it is not installed.
QStringList fallbackFamilies(const QString& name)
{
    // Chinese names are matched exactly and Latin names without regard to case; a name with no
    // entry of its own falls back on WenQuanYi Zen Hei alone.
    if (name == QStringLiteral("黑体") ||
        name.compare(QStringLiteral("SimHei"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("SimHei"), QStringLiteral("WenQuanYi Zen Hei"),
                QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")};
    if (name == QStringLiteral("宋体") ||
        name.compare(QStringLiteral("SimSun"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                QStringLiteral("WenQuanYi Zen Hei")};
    if (name.compare(QStringLiteral("Monotype Corsiva"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("Z003"), QStringLiteral("URW Chancery L"),
                QStringLiteral("TeX Gyre Chorus")};
    return {QStringLiteral("WenQuanYi Zen Hei")};
}

} // namespace

// QFont tries the families in order, so the font's own name comes first: "宋体" gives 宋体, SimSun,
// Noto Serif CJK SC, WenQuanYi Zen Hei.
QFont TFormshanxian::titleFont(const FontText& text)
{
    QFont font = text.font();
    font.setFamilies(QStringList{text.name} + fallbackFamilies(text.name));
    return font;
}

// Builds the title bar and its buttons, hooks up the header, the splitter handles and the list
// delegate, and follows SkinService from then on; applySkinColours() casts m_listStyle back, so it
// must be set here first.
void TFormshanxian::setupChrome()
{
    m_chrome = new WindowChrome(this, TitleBar::Minimize | TitleBar::Maximize | TitleBar::Close);
    TitleBar* bar = m_chrome->titleBar();
    // The title bar goes in before the stretch loop below, so that it too gets a stretch of 0.
    ui->layoutMain->insertWidget(0, bar);
    // The splitter takes the height the title bar, header and status bar leave.
    for (int i = 0; i < ui->layoutMain->count(); ++i)
        ui->layoutMain->setStretch(i, ui->layoutMain->itemAt(i)->widget() == ui->rzspltr1 ? 1 : 0);
    m_chrome->setBorderColour(colorFromWin(6964738));
    // Minimising hides the window to the tray instead of minimising it normally.
    m_chrome->setMinimizeAction([this] { minimizeToTray(); });

    m_hideHeaderButton = bar->addButton(QStringLiteral("cxButton3"), QStringLiteral("header-hide"),
                                        QStringLiteral("隐藏题头"));
    m_showHeaderButton = bar->addButton(QStringLiteral("cxButton4"), QStringLiteral("header-show"),
                                        QStringLiteral("显示题头"));
    // The header starts out shown, so only its hide button is visible.
    m_showHeaderButton->hide();
    m_skinButton = bar->addButton(QStringLiteral("Image_huanfu"), QStringLiteral("skin"),
                                  QStringLiteral("换肤"));
    m_mainMenuButton = bar->addButton(QStringLiteral("Image_xialacadan"), QStringLiteral("menu"),
                                      QStringLiteral("主菜单"));
    connect(m_hideHeaderButton, &QAbstractButton::clicked, this,
            guardedSlot([this] { hideHeader(); }));
    connect(m_showHeaderButton, &QAbstractButton::clicked, this,
            guardedSlot([this] { showHeader(); }));
    connect(m_skinButton, &QAbstractButton::clicked, this, guardedSlot([this] {
                // Hovers are ended first because the edit question can open a dialog over the
                // button.
                m_chrome->titleBar()->endHovers();
                // A document being edited is saved or given up first ("是" saves).
                if (!pane()->resolvePendingEdit(QStringLiteral("文集处于编辑状态，是否保存？")))
                    return;
                Q_EMIT m_host->appearanceRequested();
            }));
    connect(m_mainMenuButton, &QAbstractButton::clicked, this, [this] {
        // The menu opens right below the button's bottom-left corner.
        m_mainMenu->popup(m_mainMenuButton->mapToGlobal(QPoint(0, m_mainMenuButton->height())));
    });

    // The header and the title texts move the window too.
    m_chrome->addMoveArea(ui->RzPanel2);
    // Pressing on any of the six title labels drags the window as the header does.
    for (QLabel* label :
         {ui->DBText0, ui->DBText1, ui->DBText2, ui->DBText3, ui->DBText4, ui->DBText5})
        m_chrome->addMoveArea(label);
    // The player dock sits at the header's right end.
    ui->RzPanel2->installEventFilter(this);
    ui->RzPanel4->setFrameShape(QFrame::NoFrame);
    auto* dockLayout = new QVBoxLayout(ui->RzPanel4);
    dockLayout->setContentsMargins(0, 0, 0, 0);

    // The handles from index 1 on; a QSplitter's handle at index 0 is never shown. Their events go
    // to the window's eventFilter.
    for (QSplitter* splitter : {ui->rzspltr1, ui->RzSplitter_ZhuLiuLanANDYinYue})
        for (int i = 1; i < splitter->count(); ++i)
            splitter->handle(i)->installEventFilter(this);

    // The delegate belongs to the list and goes away with it.
    m_listStyle = new ListStyleDelegate(pane()->documentList());
    pane()->documentList()->setItemDelegate(m_listStyle);

    // applySkin() only changes SkinService, and these connections carry the change to the window.
    connect(&SkinService::instance(), &SkinService::changed, this, [this] { applySkinColours(); });
    connect(&SkinService::instance(), &SkinService::titleFontsChanged, this,
            [this] { applyTitleFonts(); });
}

void TFormshanxian::hideHeader()
{
    // Calling it again while the header is hidden does nothing; showHeader() guards the same way.
    if (m_headerHidden)
        return;
    m_headerHidden = true;
    // A docked player lives in the header and hides with it; a floating one stays where it is.
    if (m_playerPane && !playerFloating())
        m_playerPane->hide();
    ui->RzPanel4->hide();
    ui->RzPanel2->hide();
    // Focus moves to the button that takes the hidden one's place, so a keyboard user does not
    // lose it.
    const bool hadFocus = m_hideHeaderButton->hasFocus();
    m_hideHeaderButton->hide();
    m_showHeaderButton->show();
    if (hadFocus)
        m_showHeaderButton->setFocus();
    // The picture goes to the top of the navigator's side; the search box follows it.
    ui->Panel1->setParent(ui->RzPanel_ZuoCe);
    ui->Panel1->setFixedHeight(111);
    ui->Panel1->setMinimumWidth(0);
    ui->layoutLeft->insertWidget(0, ui->Panel1);
    ui->Panel1->show();
    // The buttons have swapped under the pointer, so leftover hover state is cleared.
    m_chrome->titleBar()->endHovers();
}

void TFormshanxian::showHeader()
{
    if (!m_headerHidden)
        return;
    m_headerHidden = false;
    ui->RzPanel4->show();
    ui->RzPanel2->show();
    const bool hadFocus = m_showHeaderButton->hasFocus();
    m_showHeaderButton->hide();
    m_hideHeaderButton->show();
    if (hadFocus)
        m_hideHeaderButton->setFocus();
    // The docked player comes back only after the header panels that hold it are shown again.
    if (m_playerPane && !playerFloating())
        m_playerPane->show();
    // Panel1 returns to the header outside any layout; its fixed height set by hideHeader() is
    // undone by resetting both the minimum and the maximum size, and it is then placed by hand and
    // raised over the header's other children.
    ui->layoutLeft->removeWidget(ui->Panel1);
    ui->Panel1->setParent(ui->RzPanel2);
    ui->Panel1->setMinimumSize(0, 0);
    ui->Panel1->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ui->Panel1->setGeometry(7, 4, 164, 111);
    ui->Panel1->show();
    ui->Panel1->raise();
    m_chrome->titleBar()->endHovers();
}

// ---------------------------------------------------------------------------
// The player panel

void TFormshanxian::dockPlayer(QWidget* pane)
{
    // The dock frame is made once, on the first call; later calls put the new panel into the same
    // frame.
    if (!m_dockFrame) {
        auto* frame = new PlayerDockFrame(ui->RzPanel4);
        frame->setObjectName(QStringLiteral("RzPanel4_Dock"));
        ui->RzPanel4->layout()->addWidget(frame);
        frame->show();
        frame->pressed = [this](const QPoint& global) { beginPlayerDrag(global, false); };
        frame->moved = [this](const QPoint& global) { movePlayerDrag(global); };
        frame->released = [this](const QPoint& global) { endPlayerDrag(global); };
        m_dockFrame = frame;
    }
    m_playerPane = pane;
    m_dockFrame->layout()->addWidget(pane);
    pane->show();
    // The player's menu entries are shown only once there is a player to act on.
    m_showPlayerAction->setVisible(true);
    m_floatPlayerAction->setVisible(true);
    // A new frame starts with all its colours at 0, so the skin is applied to it at once.
    applySkinColours();
}

void TFormshanxian::togglePlayerFloating()
{
    if (!m_playerPane)
        return;
    // Floats the player if it is docked and docks it if it floats; the menu text below is set from
    // the resulting state, not from the branch taken.
    if (playerFloating()) {
        dockPlayerBack();
    } else {
        // Below the dock, so that it covers nothing of the header.
        const QPoint below = ui->RzPanel4->mapToGlobal(QPoint(0, ui->RzPanel4->height() + 8));
        floatPlayer(below);
        showPlayer();
    }
    m_floatPlayerAction->setText(playerFloating() ? QStringLiteral("停靠播放器")
                                                  : QStringLiteral("浮动播放器"));
}

bool TFormshanxian::playerFloating() const
{
    // The state is read from the panel's parent rather than a flag: adding the panel to a frame's
    // layout reparents it, so the parent shows which frame holds it.
    return m_playerPane && m_floatFrame && m_playerPane->parentWidget() == m_floatFrame;
}

void TFormshanxian::floatPlayer(const QPoint& topLeft)
{
    // Only a docked player floats; a second call while it floats does nothing.
    if (!m_playerPane || playerFloating())
        return;
    if (!m_floatFrame) {
        // The floating frame is a frameless tool window owned by the main window, made on first
        // use.
        auto* frame = new PlayerDockFrame(this, Qt::Tool | Qt::FramelessWindowHint);
        frame->setObjectName(QStringLiteral("rzpnl2_Float"));
        frame->setWindowTitle(QStringLiteral("播放器"));
        frame->pressed = [this](const QPoint& global) { beginPlayerDrag(global, true); };
        frame->moved = [this](const QPoint& global) { movePlayerDrag(global); };
        frame->released = [this](const QPoint& global) { endPlayerDrag(global); };
        m_floatFrame = frame;
        applySkinColours();
    }
    // Measured while the panel is still docked: a 200 x 60 panel gives a 206 x 66 frame.
    const QSize size =
        m_playerPane->size() + QSize(2 * PlayerDockFrame::kBorder, 2 * PlayerDockFrame::kBorder);
    m_dockFrame->layout()->removeWidget(m_playerPane);
    m_floatFrame->layout()->addWidget(m_playerPane);
    m_floatFrame->resize(size);
    m_floatFrame->move(topLeft);
    m_floatFrame->show();
    m_playerPane->show();
    // The dock is now empty, so its paintEvent draws nothing and the old bevel is cleared.
    m_dockFrame->update();
}

void TFormshanxian::dockPlayerBack()
{
    // Does nothing unless the player floats.
    if (!playerFloating())
        return;
    m_floatFrame->layout()->removeWidget(m_playerPane);
    m_dockFrame->layout()->addWidget(m_playerPane);
    m_floatFrame->hide();
    // While the header is hidden, the returned panel stays hidden in the dock as hideHeader() left
    // a docked one.
    if (m_headerHidden)
        m_playerPane->hide();
    else
        m_playerPane->show();
    m_dockFrame->update();
}

void TFormshanxian::beginPlayerDrag(const QPoint& global, bool fromFloating)
{
    // From the floating frame, the offset keeps the grabbed point under the pointer while the
    // frame moves.
    if (fromFloating) {
        m_playerDragOffset = global - m_floatFrame->pos();
        return;
    }
    // Out of the dock once the pointer has travelled the drag distance.
    m_playerDragOffset = global - m_dockFrame->mapToGlobal(QPoint(0, 0));
    m_playerDragPending = true;
}

void TFormshanxian::movePlayerDrag(const QPoint& global)
{
    if (m_playerDragPending) {
        // start is the press point again, since the offset was measured from the dock's top-left.
        // With a press at (502, 105) and a pointer at (506, 108) the distance is 4 + 3 = 7; if
        // that is below the platform's drag distance the player stays docked.
        const QPoint start = m_dockFrame->mapToGlobal(QPoint(0, 0)) + m_playerDragOffset;
        if ((global - start).manhattanLength() < QApplication::startDragDistance())
            return;
        m_playerDragPending = false;
        // Floats it with the frame's top-left at the same offset from the pointer as on the press,
        // so the grab point does not jump.
        floatPlayer(global - m_playerDragOffset);
        return;
    }
    if (playerFloating())
        m_floatFrame->move(global - m_playerDragOffset);
}

void TFormshanxian::endPlayerDrag(const QPoint& global)
{
    // A release that never got past the drag distance leaves the player docked.
    m_playerDragPending = false;
    // Dropped on the dock: it docks again.
    if (ui->RzPanel4->isVisible() &&
        QRect(ui->RzPanel4->mapToGlobal(QPoint(0, 0)), ui->RzPanel4->size()).contains(global))
        dockPlayerBack();
}

void TFormshanxian::showPlayer()
{
    if (!m_playerPane)
        return;
    // A floating player's window is shown and raised, since it may have been hidden or behind
    // others.
    if (playerFloating()) {
        m_floatFrame->show();
        m_floatFrame->raise();
    }
    m_playerPane->show();
}

// ---------------------------------------------------------------------------
// Skin

void TFormshanxian::applySkin(WinColor start, WinColor stop)
{
    // Only SkinService changes here; its changed signal calls applySkinColours().
    SkinService::instance().setColours(start, stop);
}

void TFormshanxian::applySkinColours()
{
    const SkinService& skin = SkinService::instance();
    // SkinMapping turns the skin's two colours into the colours of every part painted below.
    const SkinMapping m = SkinMapping::of(skin.start(), skin.stop());

    // The glyphs on their light backing; under the pointer or with the
    // keyboard focus the backing turns white and its frame darker.
    ui->RzStatusBar1->setStyleSheet(
        QStringLiteral("#RzStatusBar1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 "
                       "%1, stop:1 %2); }"
                       " #RzStatusBar1 QLabel { color: %3; }"
                       " #RzStatusBar1 QToolButton { background: %4; border: 1px solid %5;"
                       " border-radius: 4px; padding: 1px; }"
                       " #RzStatusBar1 QToolButton:hover, #RzStatusBar1 QToolButton:focus"
                       " { background: #ffffff; border: 1px solid %6; }"
                       " #RzStatusBar1 QToolButton:pressed { background: %5; }")
            .arg(css(m.statusBand.start), css(m.statusBand.stop), css(m.statusText), css(m.statusGlyphBack),
                 css(m.statusGlyphFrame), css(ShadeColor(m.statusGlyphFrame, -60))));
    // Both stops of the background take the same colour, so only the chunk shows a gradient.
    ui->RzProgressBar_WebJinDu->setStyleSheet(
        QStringLiteral(
            "QProgressBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 "
            "%2);"
            " border: 1px solid %3; text-align: center; color: %6; }"
            " QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %4,"
            " stop:1 %5); }")
            .arg(css(m.progressBand.back), css(m.progressBand.back), css(ShadeColor(skin.stop(), -50)),
                 css(m.progressBand.bar), css(m.progressBand.barStop), css(m.progressBand.text)));
    ui->dxNavBar_ZongFenLei->setSkinColours(m.groupHeaderBand.start, m.groupHeaderBand.stop);
    ui->dxNavBar_ZongFenLei->setPaneHeaderColours(m.paneHeaderBand.start, m.paneHeaderBand.stop);
    // The handles have no style sheet; they are only repainted so that paintSplitterHandle() picks
    // up the new colours.
    for (QSplitter* splitter : {ui->rzspltr1, ui->RzSplitter_ZhuLiuLanANDYinYue})
        for (int i = 1; i < splitter->count(); ++i)
            splitter->handle(i)->update();

    pane()->documentList()->setStyleSheet(
        QStringLiteral("QTreeView::item:selected { background: %1; color: black; }")
            .arg(css(m.selectedRows)));
    // A delegate change does not repaint by itself, hence the viewport update that follows.
    static_cast<ListStyleDelegate*>(m_listStyle)->groupRows = m.groupRows;
    pane()->documentList()->viewport()->update();

    // The stops at 0.12 and 0.1201 give a hard edge: the first 12 percent of the width is the icon
    // bar's gradient and the rest is the plain menu colour.
    const QString menu =
        QStringLiteral(
            "QMenu { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:0.12 %2, "
            "stop:0.1201 %3,"
            " stop:1 %3); border: 1px solid %6; }"
            " QMenu::item { padding: 4px 22px 4px 30px; background: transparent; color: black; }"
            " QMenu::item:disabled { color: gray; }"
            " QMenu::item:selected { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 "
            "%4, stop:1 %5);"
            " border: 1px solid %6; }"
            " QMenu::separator { height: 1px; background: %6; margin: 3px 4px 3px 30px; }"
            " QMenu::icon { padding-left: 6px; }")
            .arg(css(m.menuIconBarStart), css(m.menuIconBarStop), css(m.menuColour),
                 css(m.menuSelectionStart), css(m.menuSelectionStop), css(m.menuSelectionFrame));
    // Only menus that are children of this window get the sheet.
    for (QMenu* popup : findChildren<QMenu*>())
        popup->setStyleSheet(menu);

    // A frame that has not been made is null, and the cast keeps it null, so it is skipped.
    for (auto* frame : {m_dockFrame, m_floatFrame}) {
        if (auto* dock = static_cast<PlayerDockFrame*>(frame)) {
            dock->shadow = m.playerBorderShadow;
            dock->hotColour = ShadeColor(skin.stop(), -50);
            dock->start = skin.start();
            dock->stop = skin.stop();
            dock->update();
        }
    }
    update();
    // The host may not exist yet when this runs early during creation.
    if (m_host)
        Q_EMIT m_host->skinChanged();
}

void TFormshanxian::applyTitleFonts()
{
    const SkinService& skin = SkinService::instance();
    // Each title is paired with the shadow label drawn behind it, which gets the same font in
    // white.
    const struct
    {
        TitleLine line;
        QLabel* title;
        QLabel* shadow;
    } titles[] = {
        {TitleLine::Main, ui->DBText0, ui->DBText2},
        {TitleLine::Sub, ui->DBText3, ui->DBText1},
        {TitleLine::English, ui->DBText5, ui->DBText4},
    };
    for (const auto& t : titles) {
        const FontText text = skin.titleFont(t.line);
        const QFont font = titleFont(text);
        t.title->setFont(font);
        QPalette pal = t.title->palette();
        pal.setColor(QPalette::WindowText, text.color());
        t.title->setPalette(pal);
        t.shadow->setFont(font);
        QPalette white = t.shadow->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        t.shadow->setPalette(white);
    }
}

// The splitters' handles: the hot spot in S with its dots in E.
void TFormshanxian::paintSplitterHandle(QWidget* handle)
{
    const SkinService& skin = SkinService::instance();
    QPainter painter(handle);
    const QRect r = handle->rect();
    // The spot is at most 80 pixels high and centred. For a 6 x 300 handle it runs from y 109 to
    // 188, and the 2 x 2 dots start at y 117 and repeat every 5 pixels while y is below 182, which
    // makes 13 dots.
    const int spotHeight = qMin(r.height(), 80);
    const QRect spot(r.left(), r.center().y() - spotHeight / 2, r.width(), spotHeight);
    painter.fillRect(spot, colorFromWin(skin.start()));
    painter.setPen(colorFromWin(ShadeColor(skin.stop(), -30)));
    painter.drawRect(spot.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorFromWin(skin.stop()));
    for (int y = spot.top() + 8; y < spot.bottom() - 6; y += 5)
        painter.drawRect(QRect(r.center().x() - 1, y, 2, 2));
}

} // namespace rudu::window
