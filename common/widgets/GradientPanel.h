#pragma once

#include "common/core/WinColor.h"

#include <QFrame>

namespace rudu {

// A panel painted with the skin gradient (top to bottom) and optional
// rounded corners and border.
class GradientPanel : public QFrame
{
    Q_OBJECT

public:
    explicit GradientPanel(QWidget* parent = nullptr);

    void setColours(WinColor start, WinColor stop);
    WinColor startColour() const { return m_start; }
    WinColor stopColour() const { return m_stop; }
    void setRadius(int radius);
    void setBorderColour(WinColor colour);
    void setHorizontal(bool horizontal);
    // Texts on the panel (its children's, by the palette) are black or white,
    // whichever reads better on the gradient, and the gradient's ends are
    // shaded as far as the text needs to keep its contrast.
    void setLegibleText(bool legible);
    WinColor textColour() const { return m_text; }
    // The ends as drawn.
    WinColor shownStart() const;
    WinColor shownStop() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WinColor m_start = 16706974;
    WinColor m_stop = 16763225;
    WinColor m_border = -1;
    int m_radius = 0;
    bool m_horizontal = false;
    bool m_legible = false;
    WinColor m_text = kWinBlack;
    void followColours();
};

} // namespace rudu
