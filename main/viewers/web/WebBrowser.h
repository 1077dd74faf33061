#pragma once

#include "common/core/WinColor.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

namespace rudu {

// Prepares the process for the HTML engine. Every program that shows a web
// browser calls it first thing in main(), before the QApplication exists.
void prepareWebEngine();

// The web browser control of the document pane (`dhtmlsf1`) and of the web
// page window (`WebBrowser1`): one page, its loading, and the editing of its
// body. The window code only ever talks to this interface; the engine behind
// it is chosen by createWebBrowser().
//
// Calls that read from or write to the page run a script in it and wait for
// its answer, letting window messages run, for at most scriptTimeLimit()
// milliseconds. They throw rudu::Error when the page has no body, the script
// fails or the page does not answer in time, so that a failed read is never
// taken for an empty body.
class WebBrowser : public QWidget
{
    Q_OBJECT

public:
    // The values of readyState(); a page is complete at 4.
    enum ReadyState
    {
        Uninitialized = 0,
        Loading = 1,
        Loaded = 2,
        Interactive = 3,
        Complete = 4
    };

    using QWidget::QWidget;

    // --- Loading -----------------------------------------------------------

    // Starts loading a local file (an absolute path, "\" or "/" separators) or
    // a web address ("www.example.com" becomes "http://www.example.com").
    // Does not wait.
    virtual void navigate(const QString& fileOrAddress) = 0;
    virtual int readyState() const = 0;
    // Waits until the page is complete, letting window messages run, for at
    // most `timeLimitMs` (the default limit when negative). True when the
    // page is complete; false when the limit ended the wait.
    virtual bool waitForReady(int timeLimitMs = -1) = 0;
    virtual void stop() = 0;
    virtual QUrl url() const = 0;

    int waitTimeLimit() const { return m_waitLimitMs; }
    void setWaitTimeLimit(int ms) { m_waitLimitMs = ms; }
    int scriptTimeLimit() const { return m_scriptLimitMs; }
    void setScriptTimeLimit(int ms) { m_scriptLimitMs = ms; }

    // --- The page body ------------------------------------------------------

    // The body's markup exactly as the engine gives it; pouring it back in
    // with setBodyInnerHtml() reproduces it unchanged.
    virtual QString bodyInnerHtml() = 0;
    virtual void setBodyInnerHtml(const QString& html) = 0;
    virtual QString bodyInnerText() = 0;

    // "On" makes the page editable by the user, "off" ends it (any case).
    virtual void setDesignMode(const QString& mode) = 0;
    virtual bool designMode() = 0;

    // Runs an editing command on the current selection of the editable page,
    // by the command names of the HTML toolbar ("Bold", "FontSize", "ForeColor",
    // "CreateLink", "InsertFieldset", "Cut", "Undo", ...). Colour values are
    // Windows colour values (blue * 65536 + green * 256 + red) or "#rrggbb".
    // With `showUi` a command that needs a value asks the user for it.
    // Returns false when the command was not carried out.
    virtual bool execCommand(const QString& command, bool showUi, const QVariant& value) = 0;

    // The current selection is removed and the markup inserted at the caret
    // (at the end of the body when the page has no caret).
    virtual void pasteHtml(const QString& markup) = 0;
    // Position "BeforeEnd" appends the markup at the end of the body; also
    // "AfterBegin" (any case).
    virtual void insertAdjacentHtml(const QString& where, const QString& markup) = 0;

    // Page background colour (a Windows colour value) and picture (an address
    // relative to the loaded page's folder, "Images/a.jpg").
    virtual void setBodyBackgroundColor(WinColor color) = 0;
    virtual void clearBodyBackgroundColor() = 0;
    virtual void setBodyBackground(const QString& address) = 0;
    virtual void clearBodyBackground() = 0;

    // Scrolls the page's window (0, 0 shows it from its top left).
    virtual void scrollTo(int x, int y) = 0;

    // Opens the find bar over the page.
    virtual void showFind() = 0;
    // Marks every place of `text` in the shown page as the find bar does
    // (the page itself does not change); empty text clears the marks.
    virtual void highlightText(const QString& text) = 0;

    // Runs a script expression in the page and returns its value (strings,
    // numbers, booleans, arrays and plain objects). Same waiting and errors as
    // the body calls.
    virtual QVariant runScript(const QString& expression) = 0;

    // Asks for the format at the caret of a page in design mode; the answer
    // comes later as caretFormat() (never while the page is only shown).
    // Does not wait.
    virtual void requestCaretFormat() = 0;

Q_SIGNALS:
    // The font name, the size (1 to 7) and the text colour ("#rrggbb") at the
    // caret, as the page's editing commands see them.
    void caretFormat(const QString& fontName, const QString& fontSize, const QString& colour);

    // Loading progress (progress of progressMax) and the end of loading.
    void progressChange(int progress, int progressMax);
    void documentComplete(const QUrl& url);

private:
    int m_waitLimitMs = 30000;
    int m_scriptLimitMs = 10000;
};

// The browser of this platform.
WebBrowser* createWebBrowser(QWidget* parent = nullptr);

} // namespace rudu
