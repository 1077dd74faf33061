#pragma once

#include <QtGlobal>
#include <optional>

namespace rudu::platform {

// Milliseconds since the user's last keyboard or mouse input anywhere in the
// session, when the display server tells it; nothing otherwise.
std::optional<quint32> systemIdleMs();

} // namespace rudu::platform
