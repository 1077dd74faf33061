#pragma once

#include "viewers/web/WebBrowser.h"

#include <QJsonArray>

class QWebEngineView;

namespace rudu {

class FindBar;

// The web browser control on Qt WebEngine (Chromium, in this process).
class WebEngineBrowser : public WebBrowser
{
    Q_OBJECT

public:
    explicit WebEngineBrowser(QWidget* parent = nullptr);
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
    QVariant runScript(const QString& expression) override;
    void requestCaretFormat() override;

    QWebEngineView* view() const { return m_view; }
    FindBar* findBar() const { return m_findBar; }

    // The address a navigation to `fileOrAddress` loads.
    static QUrl addressFor(const QString& fileOrAddress);

Q_SIGNALS:
    // Internal: ends the waits when loading ends or the browser goes away.
    void loadingEnded();

private:
    // Runs `body` (the statements of a function; `args` holds the arguments)
    // in the page and returns what it returns. Throws rudu::Error.
    QVariant call(const QString& body, const QJsonArray& args = {});
    QVariant evaluate(const QString& script);
    bool wrapSelection(const QString& tag, const QString& id);

    QWebEngineView* m_view = nullptr;
    FindBar* m_findBar = nullptr;
    bool m_loading = false;
    bool m_hasDocument = false;
    bool m_caretAsked = false;
};

} // namespace rudu
