#pragma once

#include <QStringList>

class QWidget;

namespace rudu {

// Gives every control under `root` that a user can reach an accessible name
// when it has none: its caption (without the "&" marker), else its hint text,
// else the text of the label that names it (its buddy) or its placeholder.
void applyAccessibleNames(QWidget* root);

// Object names of reachable controls under `root` that still have no
// accessible name (what a screen reader would announce as nothing).
QStringList controlsWithoutAccessibleName(QWidget* root);

} // namespace rudu
