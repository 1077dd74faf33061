#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace rudu::window {

// Keeps the editing keys in the web browser: while the keyboard focus is in
// the browser (or anywhere inside it), Tab, Enter, Backspace, Left, Right and
// Delete go to the page being edited, with or without modifier keys, and no
// shortcut of the window takes them. Every other key passes unchanged, so
// that the window's own shortcuts keep working.
//
// The main window creates one for its browser when it is created; the
// forwarder watches the whole application as long as it lives.
class BrowserKeyForwarder : public QObject
{
    Q_OBJECT

public:
    explicit BrowserKeyForwarder(QWidget* browser, QObject* parent = nullptr);
    ~BrowserKeyForwarder() override;

    // The program's key handler (ForwardBrowserKeys): true when `event` is
    // an editing key on its way to `browser`, which the browser is then
    // given before any shortcut.
    static bool ForwardBrowserKeys(QWidget* browser, QEvent* event);

    // True for the keys the browser keeps.
    static bool isEditingKey(const QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_browser;
};

} // namespace rudu::window
