/*
 * Holds the main window in a static QPointer, so mainWindow() returns null once the window is
 * destroyed.
 */
#include "common/widgets/MainWindowRegistry.h"

#include <QPointer>
#include <QWidget>

namespace rudu {

namespace {
QPointer<QWidget>& registered()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

QWidget* mainWindow()
{
    return registered().data();
}

void setMainWindow(QWidget* window)
{
    registered() = window;
}

} // namespace rudu
