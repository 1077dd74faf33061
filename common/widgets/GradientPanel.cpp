/*
 * Paints a frame as a rounded rectangle filled with a linear gradient between two Windows colours,
 * with an optional one-pixel border. In legible mode, followColours picks one text colour for both
 * ends and writes it into the palette's text roles, which child widgets inherit. The drawn ends
 * are then adjusted against that colour by LegibleBackground. Each setter stores its value and
 * schedules a repaint.
 */
#include "common/widgets/GradientPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace rudu {

GradientPanel::GradientPanel(QWidget* parent) : QFrame(parent) {}

void GradientPanel::setColours(WinColor start, WinColor stop)
{
    m_start = start;
    m_stop = stop;
    followColours();
    update();
}

void GradientPanel::setLegibleText(bool legible)
{
    m_legible = legible;
    followColours();
    update();
}

void GradientPanel::followColours()
{
    // While legible mode is off the palette is not touched.
    if (!m_legible)
        return;
    m_text = LegibleTextColour({m_start, m_stop});
    QPalette pal = palette();
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(role, colorFromWin(m_text));
    setPalette(pal);
}

WinColor GradientPanel::shownStart() const
{
    return m_legible ? LegibleBackground(m_start, m_text) : m_start;
}

WinColor GradientPanel::shownStop() const
{
    return m_legible ? LegibleBackground(m_stop, m_text) : m_stop;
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
    // The half-pixel inset centres the one-pixel border on whole pixels, so the widget edge does
    // not clip it.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The gradient runs top to bottom unless horizontal is set.
    QLinearGradient g(r.topLeft(), m_horizontal ? r.topRight() : r.bottomLeft());
    g.setColorAt(0, colorFromWin(shownStart()));
    g.setColorAt(1, colorFromWin(shownStop()));
    QPainterPath path;
    path.addRoundedRect(r, m_radius, m_radius);
    p.fillPath(path, g);
    // A negative border colour, such as the default -1, means no border.
    if (m_border >= 0) {
        p.setPen(QPen(colorFromWin(m_border), 1));
        p.drawPath(path);
    }
}

} // namespace rudu
