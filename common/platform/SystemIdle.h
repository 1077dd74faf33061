#pragma once

#include <QtGlobal>
#include <optional>

namespace rudu::platform {

// Milliseconds since the user's last keyboard or mouse input anywhere in the
// session, when the display server tells it; nothing otherwise.
std::optional<quint32> systemIdleMs();

// Where the idle lock learns how long the user has been away. The program
// asks the display server (SystemIdleSource); tests put in a source of their own.
class IdleSource
{
public:
    virtual ~IdleSource() = default;
    // Milliseconds since the user's last input anywhere in the session;
    // nothing when this source cannot tell.
    virtual std::optional<quint32> idleMs() const = 0;
};

class SystemIdleSource final : public IdleSource
{
public:
    std::optional<quint32> idleMs() const override { return systemIdleMs(); }
};

} // namespace rudu::platform
