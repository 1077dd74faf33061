#pragma once

#include "common/core/WinColor.h"

namespace rudu::update {

// The skin colours the update windows take (the main window's); defaults
// until the main window sets them.
void setUpdateWindowColours(WinColor start, WinColor stop);
WinColor updateWindowStartColour();
WinColor updateWindowStopColour();

// Makes the update windows' pictures known (a static library's resources are
// not registered by themselves).
void initUpdateResources();

} // namespace rudu::update
