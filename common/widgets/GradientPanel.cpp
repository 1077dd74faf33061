#include "common/widgets/GradientPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace rudu {

GradientPanel::GradientPanel(QWidget* parent) : QFrame(parent) {}

void GradientPanel::setColours(WinColor start, WinColor stop)
{
    m_start = start;
    m_stop = stop;
    update();
}

void GradientPanel::setRadius(int radius)
{
    m_radius = radius;
    update();
}

void GradientPanel::setBorderColour(WinColor colour)
{
    m_border = colour;
    update();
}

void GradientPanel::setHorizontal(bool horizontal)
{
    m_horizontal = horizontal;
    update();
}

void GradientPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(r.topLeft(), m_horizontal ? r.topRight() : r.bottomLeft());
    g.setColorAt(0, colorFromWin(m_start));
    g.setColorAt(1, colorFromWin(m_stop));
    QPainterPath path;
    path.addRoundedRect(r, m_radius, m_radius);
    p.fillPath(path, g);
    if (m_border >= 0) {
        p.setPen(QPen(colorFromWin(m_border), 1));
        p.drawPath(path);
    }
}

} // namespace rudu
