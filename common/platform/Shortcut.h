#pragma once

#include <QString>

namespace rudu::platform {

// The file name extension shortcuts have on this platform, with its dot.
QString shortcutExtension();

// Writes a shortcut (a launcher file) to `target` with `arguments`, working in
// the target's folder. Throws rudu::Error when the file cannot be written.
void writeShortcut(const QString& target, const QString& arguments, const QString& shortcutPath,
                   const QString& description);

} // namespace rudu::platform
