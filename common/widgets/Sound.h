#pragma once

#include <QString>

namespace rudu {

// Plays a sound file asynchronously; the system's default sound (a beep)
// plays when the file is missing.
void playSoundAsync(const QString& path);

} // namespace rudu
