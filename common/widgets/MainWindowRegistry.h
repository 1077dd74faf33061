#pragma once

class QWidget;

namespace rudu {

// The program's main window, once it exists. Message boxes centre over it and
// the busy indicator is placed at its centre.
QWidget* mainWindow();
void setMainWindow(QWidget* window);

} // namespace rudu
