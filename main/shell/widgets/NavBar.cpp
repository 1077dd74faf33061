#include "shell/widgets/NavBar.h"

#include "common/widgets/ElidedText.h"

#include <QCursor>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace rudu::window {

namespace {
const QString kMime = QStringLiteral("application/x-rudu-navbar-group");
// The group headers carry this property: the navigator's one style sheet
// styles them all, so a thousand headers share one parsed sheet.
const char* const kHeaderProperty = "navGroupHeader";
} // namespace

NavBar::NavBar(QWidget* parent)
    : QWidget(parent), m_scroll(new QScrollArea(this)), m_headers(new QWidget),
      m_layout(new QVBoxLayout(m_headers)), m_pane(new QWidget(m_headers)),
      m_paneHeader(new ElidedLabel(this))
{
    // The active group's caption stays on top; the headers and the pane
    // below scroll when there are more groups than the navigator's height
    // holds (the pane then keeps a height of its own for its list).
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(1);
    outer->addWidget(m_paneHeader);
    outer->addWidget(m_scroll, 1);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_headers->setAutoFillBackground(false);
    m_scroll->setWidget(m_headers);
    m_pane->setMinimumHeight(kPaneMinimumHeight);
    m_paneHeader->setObjectName(QStringLiteral("NavigationPaneHeader"));
    m_paneHeader->setMinimumHeight(24);
    m_paneHeader->setIndent(6);
    QFont bold = m_paneHeader->font();
    bold.setBold(true);
    m_paneHeader->setFont(bold);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    m_paneLayout = new QVBoxLayout(m_pane);
    m_paneLayout->setContentsMargins(0, 0, 0, 0);
    m_pane->setObjectName(QStringLiteral("NavBarPane"));
    setAcceptDrops(true);
    relayout();
}

QToolButton* NavBar::header(int index) const
{
    if (index < 0 || index >= m_groups.size())
        return nullptr;
    const_cast<NavBar*>(this)->buildHeaders(index + 1);
    return m_groups.at(index).header;
}

int NavBar::addGroup(const QString& caption, int tag, const QIcon& icon)
{
    m_groups.append({caption, tag, nullptr, icon});
    const int index = int(m_groups.size()) - 1;
    // The first headers are made at once; a long navigator's others follow
    // in small batches from the event loop, so the window shows without
    // waiting for a thousand of them. Whoever asks for a header gets it made.
    if (index < kHeadersAtOnce)
        buildHeaders(index + 1);
    else if (!m_buildPending) {
        m_buildPending = true;
        QTimer::singleShot(0, this, [this] { buildLaterHeaders(); });
    }
    if (m_active < 0) {
        m_active = 0;
        relayout();
        styleHeader(0);
    }
    return index;
}

void NavBar::buildLaterHeaders()
{
    m_buildPending = false;
    if (m_built >= m_groups.size())
        return;
    // Made and polished out of sight, batch by batch; placed all at once at
    // the end, so the window is laid out again once, not once per batch.
    makeHeaders(std::min(int(m_groups.size()), m_made + kHeadersPerBatch));
    if (m_made < m_groups.size()) {
        m_buildPending = true;
        QTimer::singleShot(0, this, [this] { buildLaterHeaders(); });
    } else {
        buildHeaders(int(m_groups.size()));
    }
}

void NavBar::buildHeaders(int count)
{
    count = std::min(count, int(m_groups.size()));
    if (m_built >= count)
        return;
    makeHeaders(count);
    // Headers are placed in their order and the pane sits below the active
    // (placed) one: each new header goes last and the others keep their
    // places and styles, so a long navigator is filled in linear time.
    for (; m_built < count; ++m_built)
        m_layout->addWidget(m_groups.at(m_built).header);
    trackHot();
}

void NavBar::makeHeaders(int count)
{
    if (m_styleSheet.isEmpty())
        restyle();
    for (; m_made < count; ++m_made) {
        Group& g = m_groups[m_made];
        // A long name is cut in the header: the navigator keeps its width.
        auto* header = new ElidedToolButton(m_headers);
        header->setProperty(kHeaderProperty, true);
        header->setText(g.caption);
        header->setAccessibleName(g.caption);
        header->setIcon(outlinedIcon(g.icon, m_text));
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        header->setMinimumHeight(26);
        header->setAutoRaise(false);
        header->installEventFilter(this);
        connect(header, &QToolButton::clicked, this, [this, header] {
            for (int i = 0; i < m_groups.size(); ++i)
                if (m_groups.at(i).header == header)
                    setActiveIndex(i);
        });
        g.header = header;
        styleHeader(m_made);
        header->ensurePolished();
    }
}

void NavBar::clearGroups()
{
    for (Group& g : m_groups)
        delete g.header;
    m_groups.clear();
    m_built = 0;
    m_made = 0;
    m_active = -1;
    m_hot = -1;
    relayout();
}

void NavBar::moveGroup(int from, int to)
{
    if (from < 0 || from >= m_groups.size() || to < 0 || to >= m_groups.size() || from == to)
        return;
    buildHeaders(int(m_groups.size()));
    const QToolButton* activeHeader = m_active >= 0 ? m_groups.at(m_active).header : nullptr;
    m_groups.move(from, to);
    for (int i = 0; i < m_groups.size(); ++i)
        if (m_groups.at(i).header == activeHeader)
            m_active = i;
    relayout();
}

QString NavBar::caption(int index) const
{
    return index >= 0 && index < m_groups.size() ? m_groups.at(index).caption : QString();
}

void NavBar::setCaption(int index, const QString& caption)
{
    if (index < 0 || index >= m_groups.size())
        return;
    m_groups[index].caption = caption;
    if (QToolButton* h = m_groups.at(index).header) {
        h->setText(caption);
        h->setAccessibleName(caption);
    }
    if (index == m_active)
        m_paneHeader->setText(caption);
}

int NavBar::groupTag(int index) const
{
    return index >= 0 && index < m_groups.size() ? m_groups.at(index).tag : -1;
}

int NavBar::indexOfTag(int tag) const
{
    for (int i = 0; i < m_groups.size(); ++i)
        if (m_groups.at(i).tag == tag)
            return i;
    return -1;
}

void NavBar::setActiveIndex(int index)
{
    if (index < 0 || index >= m_groups.size() || index == m_active)
        return;
    buildHeaders(index + 1); // the pane goes below the new active header
    const int previous = m_active;
    m_active = index;
    if (previous >= 0) {
        // Only the pane moves: it goes below the new active header.
        m_layout->removeWidget(m_pane);
        m_layout->insertWidget(index + 1, m_pane, 1);
        m_paneHeader->setText(m_groups.at(index).caption);
        m_pane->setVisible(true);
        trackHot();
        styleHeader(previous);
        styleHeader(index);
    } else {
        relayout();
        restyle();
    }
    m_scroll->ensureWidgetVisible(m_groups.at(index).header, 0, 0);
    Q_EMIT activeGroupChanged(index);
}

void NavBar::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content)
        m_paneLayout->removeWidget(m_content);
    m_content = content;
    if (content) {
        content->setParent(m_pane);
        m_paneLayout->addWidget(content);
        content->show();
    }
}

void NavBar::relayout()
{
    while (m_layout->count() > 0)
        m_layout->takeAt(0);
    m_paneHeader->setText(
        m_active >= 0 && m_active < m_groups.size() ? m_groups.at(m_active).caption : QString());
    for (int i = 0; i < m_built; ++i) {
        m_layout->addWidget(m_groups.at(i).header);
        if (i == m_active)
            m_layout->addWidget(m_pane, 1);
    }
    if (m_active < 0)
        m_layout->addWidget(m_pane, 1);
    m_pane->setVisible(m_active >= 0);
    trackHot();
}

void NavBar::trackHot()
{
    // Headers move under a pointer that stays still and get no leave event:
    // the highlight follows the pointer once the headers have their places.
    if (m_hotPending)
        return;
    m_hotPending = true;
    QTimer::singleShot(0, this, [this] {
        m_hotPending = false;
        int hot = -1;
        for (int i = 0; i < m_built; ++i) {
            QToolButton* h = m_groups.at(i).header;
            if (h->isVisible() && h->rect().contains(h->mapFromGlobal(QCursor::pos())))
                hot = i;
        }
        setHot(hot);
    });
}

void NavBar::setHot(int index)
{
    m_hot = index;
    for (int i = 0; i < m_built; ++i) {
        QToolButton* h = m_groups.at(i).header;
        const bool hot = i == index;
        if (h->property("hot").toBool() == hot)
            continue;
        h->setProperty("hot", hot);
        h->style()->unpolish(h);
        h->style()->polish(h);
    }
}

void NavBar::setSkinColours(WinColor start, WinColor stop)
{
    m_start = start;
    m_stop = stop;
    restyle();
}

void NavBar::setPaneHeaderColours(WinColor start, WinColor stop)
{
    m_paneStart = start;
    m_paneStop = stop;
    restyle();
}

QIcon NavBar::outlinedIcon(const QIcon& icon, WinColor outline)
{
    if (icon.isNull())
        return icon;
    // Groups share a few pictures: each is outlined once per text colour.
    const QPair<qint64, WinColor> key(icon.cacheKey(), outline);
    if (const auto it = m_outlined.constFind(key); it != m_outlined.constEnd())
        return it.value();
    QIcon& outlined = m_outlined[key];
    // The picture on a halo of the text colour one pixel wide: it stands out
    // from the header whatever the colour of both.
    constexpr int size = 16;
    const QImage picture =
        icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage halo(size + 2, size + 2, QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    {
        QPainter p(&halo);
        for (int dx = 0; dx <= 2; ++dx)
            for (int dy = 0; dy <= 2; ++dy)
                if (dx != 1 || dy != 1)
                    p.drawImage(dx, dy, picture);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(halo.rect(), colorFromWin(outline));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(1, 1, picture);
    }
    outlined = QIcon(QPixmap::fromImage(halo));
    return outlined;
}

void NavBar::restyle()
{
    const WinColor paneText = LegibleTextColour({m_paneStart, m_paneStop});
    m_paneHeader->setStyleSheet(
        QStringLiteral(
            "#NavigationPaneHeader { color: %4; border: 1px solid %3;"
            " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }")
            .arg(htmlColorFromWin(m_paneStart), htmlColorFromWin(m_paneStop),
                 htmlColorFromWin(ShadeColor(m_paneStop, -30)), htmlColorFromWin(paneText)));
    const WinColor text = LegibleTextColour({m_start, m_stop});
    const QString styleSheet =
        QStringLiteral(
            "QToolButton[navGroupHeader=\"true\"] { text-align: left; padding: 3px 6px;"
            " border: 1px solid %3; color: %4;"
            " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }"
            " QToolButton[navGroupHeader=\"true\"][hot=\"true\"] { background: #ffffcc; color: "
            "black; }")
            .arg(htmlColorFromWin(m_start), htmlColorFromWin(m_stop),
                 htmlColorFromWin(ShadeColor(m_stop, -50)), htmlColorFromWin(text));
    if (text != m_text) {
        m_text = text;
        m_outlined.clear();
        for (int i = 0; i < m_made; ++i)
            m_groups.at(i).header->setIcon(outlinedIcon(m_groups.at(i).icon, m_text));
    }
    if (styleSheet != m_styleSheet) {
        m_styleSheet = styleSheet;
        setStyleSheet(m_styleSheet); // polishes every header again
    }
    for (int i = 0; i < m_made; ++i)
        styleHeader(i);
}

void NavBar::styleHeader(int index)
{
    if (index < 0 || index >= m_made)
        return;
    if (m_styleSheet.isEmpty())
        restyle();
    // Setting a font polishes the button again: only what changed is set.
    QToolButton* h = m_groups.at(index).header;
    if (h->font().bold() != (index == m_active)) {
        QFont f = h->font();
        f.setBold(index == m_active);
        h->setFont(f);
    }
}

bool NavBar::eventFilter(QObject* watched, QEvent* event)
{
    int index = -1;
    for (int i = 0; i < m_groups.size(); ++i)
        if (m_groups.at(i).header == watched)
            index = i;
    if (index < 0)
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::Enter:
        setHot(index);
        break;
    case QEvent::Leave:
        if (m_hot == index)
            setHot(-1);
        break;
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        m_hot = index;
        if (me->button() == Qt::RightButton) {
            // Consumed here: the header ignores right presses, which would
            // reach the navigator as a press below the headers.
            Q_EMIT rightButtonPressed();
            return true;
        } else if (me->button() == Qt::LeftButton) {
            m_pressed = index;
            m_pressPos = me->position().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_pressed == index && (me->buttons() & Qt::LeftButton) &&
            (me->position().toPoint() - m_pressPos).manhattanLength() >=
                QApplication::startDragDistance()) {
            m_pressed = -1;
            auto* drag = new QDrag(this);
            auto* mime = new QMimeData;
            mime->setData(kMime, QByteArray::number(index));
            drag->setMimeData(mime);
            drag->setPixmap(m_groups.at(index).header->grab());
            drag->exec(Qt::MoveAction);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = -1;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void NavBar::mousePressEvent(QMouseEvent* event)
{
    // A press below the headers: no header is under the pointer.
    setHot(-1);
    if (event->button() == Qt::RightButton)
        Q_EMIT rightButtonPressed();
    QWidget::mousePressEvent(event);
}

int NavBar::dropIndexAt(const QPoint& navigatorPos) const
{
    const QPoint pos = m_headers->mapFrom(this, navigatorPos);
    for (int i = 0; i < m_built; ++i) {
        const QRect r = m_groups.at(i).header->geometry();
        if (pos.y() < r.center().y())
            return i;
        if (i == m_active && pos.y() < m_pane->geometry().bottom() && pos.y() >= r.bottom())
            return i + 1;
    }
    return m_built;
}

void NavBar::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kMime))
        event->acceptProposedAction();
}

void NavBar::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(kMime))
        event->acceptProposedAction();
}

void NavBar::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(kMime))
        return;
    const int from = event->mimeData()->data(kMime).toInt();
    int to = dropIndexAt(event->position().toPoint());
    if (to > from)
        --to;
    event->acceptProposedAction();
    dragGroup(from, to);
}

void NavBar::dragGroup(int from, int to)
{
    moveGroup(from, to);
    Q_EMIT endDrag();
}

} // namespace rudu::window
