#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace rudu::uninstaller {

// The uninstaller's own pictures (SVG in its resource), drawn at `size`
// logical pixels for the screen's pixel ratio. `name` without folder and
// extension, for example "trash".
QPixmap picture(const QString& name, int size);
QIcon pictureIcon(const QString& name);

} // namespace rudu::uninstaller
