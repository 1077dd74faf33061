#pragma once

#include "viewers/web/WebBrowser.h"

#include <optional>
#include <vector>
#include <QJsonArray>

class QEvent;
class QWebEngineView;

namespace rudu {

class FindBar;

// The web browser control on Qt WebEngine (Chromium, in this process).
//
// The engine's first start and first page take seconds. A browser made with
// EngineStart::WhenShown lets its window show without them: a light
// placeholder stands in the page's place, and the engine starts on the next
// turn of the event loop after the window is on screen (or at once when a
// call needs the live page). Until the engine is ready, navigations and the
// calls that change the page are kept in order and applied to the page when
// it has loaded; what the user types into the placeholder of an editable page
// is kept among them.
// Reads are answered from what was kept where it tells the answer (the URL,
// the design mode, a body that was set), otherwise they wait for the engine.
class WebEngineBrowser : public WebBrowser
{
    Q_OBJECT

public:
    enum class EngineStart
    {
        Now,      // the engine starts with the browser
        WhenShown // the engine starts once the browser's window is on screen
    };

    explicit WebEngineBrowser(QWidget* parent = nullptr, EngineStart start = EngineStart::Now);
    ~WebEngineBrowser() override;

    void navigate(const QString& fileOrAddress) override;
    int readyState() const override;
    bool waitForReady(int timeLimitMs = -1) override;
    void stop() override;
    QUrl url() const override;

    QString bodyInnerHtml() override;
    void setBodyInnerHtml(const QString& html) override;
    QString bodyInnerText() override;
    void setDesignMode(const QString& mode) override;
    bool designMode() override;
    bool execCommand(const QString& command, bool showUi, const QVariant& value) override;
    void pasteHtml(const QString& markup) override;
    void insertAdjacentHtml(const QString& where, const QString& markup) override;
    void setBodyBackgroundColor(WinColor color) override;
    void clearBodyBackgroundColor() override;
    void setBodyBackground(const QString& address) override;
    void clearBodyBackground() override;
    void scrollTo(int x, int y) override;
    void showFind() override;
    void highlightText(const QString& text) override;
    QVariant runScript(const QString& expression) override;
    void requestCaretFormat() override;

    // True once the engine runs, its first page has loaded and everything
    // kept before was applied: from then on every call goes to the page.
    bool isEngineReady() const { return m_engine == Engine::Ready; }
    // Starts the engine if it has not started and waits until it is ready,
    // letting window messages run, for at most `timeLimitMs` (the wait limit
    // when negative). True when it is ready.
    bool waitForEngine(int timeLimitMs = -1);

    // The engine's view and the find bar over it; null until the engine has
    // started.
    QWebEngineView* view() const { return m_view; }
    FindBar* findBar() const { return m_findBar; }

    // The address a navigation to `fileOrAddress` loads.
    static QUrl addressFor(const QString& fileOrAddress);

Q_SIGNALS:
    // Internal: ends the waits when loading ends or the browser goes away.
    void loadingEnded();
    // The engine is ready; the placeholder has given way to the page.
    void engineReady();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A script call on the page: the statements of a function and its arguments.
    struct PageCall
    {
        QString body;
        QJsonArray args;
    };

    enum class Engine
    {
        NotStarted,
        Loading,  // the view exists and loads the kept navigation
        Applying, // the kept calls go to the loaded page, one after another
        Ready
    };

    // What the page is to be, kept while the engine is not ready.
    struct Kept
    {
        bool navigated = false;
        QUrl url;
        int navigation = 0;             // counts the navigations
        std::vector<PageCall> calls;    // since the last navigation, in order
        std::optional<QString> body;    // the body as the calls leave it, when they tell it
        bool designMode = false;
    };

    void createView();
    // Starts the engine on the next turn of the event loop.
    void scheduleStart();
    void startEngine();
    void loadKept();
    void applyNext();
    void becomeReady();
    // Throws when the engine does not become ready within the wait limit.
    void needEngine();
    // Runs `call` on the page, or keeps it while the engine is not ready.
    void change(const PageCall& call);
    // Keeps what is typed into the placeholder as calls on the page; false
    // when the key is not the page's.
    bool keepTyped(const QEvent* event);

    static QString scriptFor(const PageCall& call);
    // Runs `call` in the page and returns what it returns. Throws rudu::Error.
    QVariant call(const PageCall& call);
    QVariant evaluate(const QString& script);
    bool wrapSelection(const QString& tag, const QString& id);

    QWebEngineView* m_view = nullptr;
    FindBar* m_findBar = nullptr;
    QWidget* m_placeholder = nullptr;
    Engine m_engine = Engine::NotStarted;
    Kept m_kept;
    int m_loadedNavigation = -1; // the kept navigation the engine loaded
    std::size_t m_applied = 0;   // kept calls applied so far
    int m_step = 0;              // the step of the start waited for
    bool m_loading = false;
    bool m_hasDocument = false;
    bool m_caretAsked = false;
    bool m_startScheduled = false;

    friend class PagePlaceholder;
};

} // namespace rudu
