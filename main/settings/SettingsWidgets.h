#pragma once

#include "common/core/WinColor.h"

#include <QPushButton>
#include <QWidget>

namespace rudu::settings {

// A preset skin tile: the gradient from start to stop in a frame, its caption
// below. Clicked with the mouse, Space or Enter; the frame shows while the
// pointer is over it or it has the focus.
class SkinTile : public QWidget
{
    Q_OBJECT

public:
    SkinTile(const QString& caption, WinColor start, WinColor stop, QWidget* parent = nullptr);
    WinColor start() const { return m_start; }
    WinColor stop() const { return m_stop; }
    QString caption() const { return m_caption; }
    QSize sizeHint() const override { return {108, 84}; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_caption;
    WinColor m_start;
    WinColor m_stop;
    bool m_hover = false;
};

// A colour editor: a button showing its colour; its menu offers the default
// colour ("默认颜色") and the full colour dialog ("更多颜色...").
class ColourButton : public QPushButton
{
    Q_OBJECT

public:
    ColourButton(const QString& caption, WinColor defaultColour, QWidget* parent = nullptr);
    WinColor colour() const { return m_colour; }
    void setColour(WinColor colour);

Q_SIGNALS:
    void colourChosen(WinColor colour);

private:
    QString m_caption;
    WinColor m_colour;
    WinColor m_default;
};

} // namespace rudu::settings
