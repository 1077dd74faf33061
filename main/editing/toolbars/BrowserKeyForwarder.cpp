#include "editing/toolbars/BrowserKeyForwarder.h"

#include <QApplication>
#include <QKeyEvent>

namespace rudu::window {

BrowserKeyForwarder::BrowserKeyForwarder(QWidget* browser, QObject* parent)
    : QObject(parent), m_browser(browser)
{
    qApp->installEventFilter(this);
}

BrowserKeyForwarder::~BrowserKeyForwarder()
{
    qApp->removeEventFilter(this);
}

bool BrowserKeyForwarder::isEditingKey(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Delete:
        return true;
    default:
        return false;
    }
}

bool BrowserKeyForwarder::ForwardBrowserKeys(QWidget* browser, QEvent* event)
{
    // A shortcut of the window gets a key only when the widget with the focus
    // did not claim it first (the shortcut override); the browser claims the
    // editing keys, and the key then reaches the page as an ordinary press.
    if (!browser || event->type() != QEvent::ShortcutOverride)
        return false;
    if (!isEditingKey(static_cast<QKeyEvent*>(event)))
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || (focus != browser && !browser->isAncestorOf(focus)))
        return false;
    event->accept();
    return true;
}

bool BrowserKeyForwarder::eventFilter(QObject* watched, QEvent* event)
{
    if (ForwardBrowserKeys(m_browser, event))
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace rudu::window
