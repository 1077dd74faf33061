/*
 * Builds the frame of a frameless window: a gradient background filling it, a fixed-height title
 * bar with a caption and a close picture button, and a body widget that takes the remaining
 * height. The chrome object is a child of the window and filters its events. On the window it
 * reapplies a rounded mask on each resize; on the title bar and caption, a left press hands the
 * move to the system. setRounded(false) removes the mask, the background rounding and the border.
 */
#include "common/widgets/SmallDialogChrome.h"

#include "common/widgets/GradientPanel.h"
#include "common/widgets/WindowChrome.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace rudu {

SmallDialogChrome::SmallDialogChrome(QWidget* window, const QString& title, WinColor start,
                                     WinColor stop, int radius)
    : QObject(window), m_window(window), m_radius(radius)
{
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    m_background = new GradientPanel(window);
    m_background->setObjectName(QStringLiteral("dxfbckgrnd1"));
    m_background->setColours(start, stop);
    m_background->setBorderColour(2621440);
    // The background is rounded with half the given radius, the same corner radius applyMask cuts.
    m_background->setRadius(radius / 2);
    outer->addWidget(m_background);
    auto* inner = new QVBoxLayout(m_background);
    // The 1-pixel margin leaves the background's border visible around the title bar and body.
    inner->setContentsMargins(1, 1, 1, 1);
    inner->setSpacing(0);

    m_title = new GradientPanel(m_background);
    m_title->setObjectName(QStringLiteral("RzPanel_WindowsBiaoTiLan"));
    // Both title colours pass through ShadeColor with -20, so the title gradient differs from the
    // background's.
    m_title->setColours(ShadeColor(start, -20), ShadeColor(stop, -20));
    m_title->setFixedHeight(26);
    auto* titleLayout = new QHBoxLayout(m_title);
    titleLayout->setContentsMargins(8, 2, 4, 2);
    auto* caption = new QLabel(title, m_title);
    caption->setObjectName(QStringLiteral("RzLabel_BiaoTi"));
    QFont f = caption->font();
    f.setBold(true);
    caption->setFont(f);
    titleLayout->addWidget(caption);
    titleLayout->addStretch();
    // The program's close picture with its highlighted twin.
    m_close = new TwinPictureButton(QStringLiteral("close"), QStringLiteral("关闭"), m_title);
    m_close->setObjectName(QStringLiteral("Image_GuanBi"));
    titleLayout->addWidget(m_close);
    inner->addWidget(m_title);

    m_body = new QWidget(m_background);
    m_body->setObjectName(QStringLiteral("Panel_NeiRong"));
    inner->addWidget(m_body, 1);

    // The title bar and its caption are both watched, so a press on either starts a move. The
    // window itself is watched for resizes.
    m_title->installEventFilter(this);
    caption->installEventFilter(this);
    window->installEventFilter(this);
}

QWidget* SmallDialogChrome::titleBar() const
{
    return m_title;
}

void SmallDialogChrome::setRounded(bool rounded)
{
    m_rounded = rounded;
    // Turning rounding back on only sets the flag: the mask returns at the next resize, but the
    // background radius and border stay as they were set here.
    if (!rounded) {
        m_window->clearMask();
        m_background->setRadius(0);
        m_background->setBorderColour(-1);
    }
}

void SmallDialogChrome::applyMask()
{
    if (!m_rounded)
        return;
    QPainterPath path;
    // The rectangle reaches one pixel past each edge, so only the corners are cut. For example, a
    // 200×100 window gives a 203×103 rectangle from (-1,-1).
    path.addRoundedRect(QRectF(-1, -1, m_window->width() + 3, m_window->height() + 3),
                        m_radius / 2.0, m_radius / 2.0);
    m_window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool SmallDialogChrome::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Resize)
            applyMask();
        // Window events are never consumed; the window still handles its own resize.
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_window->isWindow()) {
        systemMoves().startMove(m_window->windowHandle());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace rudu
