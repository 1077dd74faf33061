#pragma once

#include <functional>

namespace rudu {

// Lets events run until `done` holds or `limitMs` milliseconds have passed;
// false when the time ran out first.
bool waitForEvents(const std::function<bool()>& done, int limitMs);

} // namespace rudu
