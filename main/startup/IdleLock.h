#pragma once

#include "common/platform/SystemIdle.h"

#include <memory>
#include <QElapsedTimer>
#include <QObject>

namespace rudu::startup {

// The idle-lock decision, taken every second by the main window's timer.
struct IdleLockState
{
    bool passwordEnabled = false; // the settings row's ShiFouDengLuPass is 1
    bool idleLockOn = false;      // "ZiDongSuoDingShiFou"
    int minutes = 5;              // "ZiDongSuoDingTime"
    bool locked = false;          // SystemLocked
    bool inTray = false;          // the main window is minimised to the tray (tag 1)
    quint32 idleMs = 0;           // time since the user's last keyboard or mouse input
};

struct IdleLockDecision
{
    bool lock = false;       // set SystemLocked and pause the music
    bool hideWindow = false; // hide the main window (not when it is in the tray)
};

// Locks when the password is enabled, the idle lock is on, the program is not
// locked yet and the idle time is more than the minutes (an idle time of
// exactly minutes * 60000 ms does not lock yet).
IdleLockDecision decideIdleLock(const IdleLockState& state);

// Time since the user's last keyboard or mouse input: the idle source's
// (by default the display server's counter) when it tells one, else the time
// since the last input event the program itself received (an
// application-wide event filter).
class InputIdleTimer : public QObject
{
    Q_OBJECT

public:
    explicit InputIdleTimer(QObject* parent = nullptr);
    ~InputIdleTimer() override;

    quint32 idleMs() const;
    void noteInput() { m_sinceInput.restart(); }
    // Replaces the idle source (null: only the program's own input counts).
    void setIdleSource(std::shared_ptr<const platform::IdleSource> source)
    {
        m_source = std::move(source);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QElapsedTimer m_sinceInput;
    std::shared_ptr<const platform::IdleSource> m_source =
        std::make_shared<platform::SystemIdleSource>();
};

} // namespace rudu::startup
