#pragma once

#include "common/core/WinColor.h"
#include "common/widgets/WindowChrome.h"

#include <QWidget>

class QLabel;

namespace rudu {

class GradientPanel;

// The chrome of the small windows (the update windows, the settings): no
// system frame, a 1-pixel border, the skin gradient, a drawn title bar with a
// close picture that moves the window, and rounded corners redrawn on every
// resize.
class SmallDialogChrome : public QObject
{
    Q_OBJECT

public:
    // Puts the title bar and background into `window`, whose content goes into body().
    SmallDialogChrome(QWidget* window, const QString& title, WinColor start, WinColor stop,
                      int radius);

    QWidget* titleBar() const;
    QWidget* body() const { return m_body; }
    TwinPictureButton* closeButton() const { return m_close; }
    // Rounded corners on or off (off when the window is embedded in another).
    void setRounded(bool rounded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyMask();

    QWidget* m_window;
    GradientPanel* m_background = nullptr;
    GradientPanel* m_title = nullptr;
    QWidget* m_body = nullptr;
    TwinPictureButton* m_close = nullptr;
    int m_radius;
    bool m_rounded = true;
};

} // namespace rudu
