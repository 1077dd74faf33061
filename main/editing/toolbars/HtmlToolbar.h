#pragma once

#include "common/core/WinColor.h"
#include "viewers/web/WebBrowser.h"

#include <optional>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QTimer>
#include <QWidget>

namespace Ui {
class HtmlToolbar;
}

class QAbstractButton;

namespace rudu {
}

namespace rudu::window {

// What the HTML toolbar needs of the window that shows it: the title of the
// document being edited and its stored page background.
class HtmlToolbarHost
{
public:
    virtual ~HtmlToolbarHost() = default;
    // The title in the title edit (the source window shows it in its caption).
    virtual QString documentTitle() = 0;
    // The document's `BeiJingColor`; no value stores null.
    virtual void setBackgroundColour(std::optional<WinColor> colour) = 0;
    // The document's `BeiJingTuPian` ("Images/" + file name); no value stores null.
    virtual void setBackgroundPicture(std::optional<QString> address) = 0;
};

// The HTML editing toolbar (the content of `RzPanelweb`): every control sends
// its command to the page in the browser; the page must be in design mode for
// the editing commands to change it. Failures of the page are shown in the
// message box.
class HtmlToolbar : public QWidget
{
    Q_OBJECT

public:
    HtmlToolbar(WebBrowser* browser, HtmlToolbarHost* host, QWidget* parent = nullptr);
    ~HtmlToolbar() override;

    WebBrowser* browser() const { return m_browser; }

    // The editing command of a toolbar button; empty for the buttons that
    // open a dialog.
    QString commandOf(const QAbstractButton* button) const;

    Ui::HtmlToolbar* ui;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Shows the font, size and colour at the caret in the three boxes.
    void showCaretFormat(const QString& fontName, const QString& fontSize, const QString& colour);
    QTimer* m_caretTimer = nullptr;

    struct Command
    {
        QAbstractButton* button;
        QString name;
        bool showUi;
        QVariant value;
    };

    // Runs the editing command; a page that fails is reported.
    void send(const QString& command, bool showUi, const QVariant& value);
    void focusBrowser();

    void onFontName(int index);
    void onForeColour(WinColor colour);
    void onFontSize(int index);
    void onBackColour();
    void onFind();
    void onInsertPicture();
    void onInsertFlash();
    void onEmbedCode();
    void onSourceView();
    void onPageColour();
    void onPagePicture();
    void onRemovePageColour();
    void onRemovePagePicture();

    QPointer<WebBrowser> m_browser;
    HtmlToolbarHost* m_host;
    QList<Command> m_commands;
    // The colour dialog starts from the colour it gave last.
    WinColor m_lastColour = kWinBlack;
};

} // namespace rudu::window
