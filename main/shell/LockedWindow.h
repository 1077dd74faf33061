#pragma once

#include "common/core/WinColor.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace rudu {
class GradientPanel;
}

namespace rudu::window {

// Where no tray icon can be shown, a locked program keeps this small window on
// the screen in place of the hidden main window: it shows nothing of the
// collection, says that the program is locked, opens the unlock dialog and
// offers the exit, which (as the tray's exit item) asks for no password.
// Closing it opens the unlock dialog, so a way back always stays on screen.
class LockedWindow : public QWidget
{
    Q_OBJECT

public:
    explicit LockedWindow(QWidget* parent = nullptr);

    void setColours(WinColor start, WinColor stop);
    // Shows the window centred on the screen the first time, raises and activates it.
    void present();

    QPushButton* unlockButton() const { return m_unlock; }
    QPushButton* exitButton() const { return m_exit; }

Q_SIGNALS:
    void unlockRequested();
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    GradientPanel* m_panel = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_unlock = nullptr;
    QPushButton* m_exit = nullptr;
    bool m_placed = false;
};

} // namespace rudu::window
