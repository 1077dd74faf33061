#pragma once

#include "common/core/WinColor.h"

#include <QDialog>
#include <QSize>
#include <QString>

namespace Ui {
class TForm_WebBrowser;
}

namespace rudu {
class WebBrowser;
class WindowChrome;
} // namespace rudu

namespace rudu::window {

// The web page window: one page in a browser of its own, shown modally (the
// template preview of the new-document dialog). The caller sets the caption,
// navigates browser() and runs exec().
class TForm_WebBrowser : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_WebBrowser(QWidget* parent = nullptr);
    ~TForm_WebBrowser() override;

    // The title text (RzLabe_BTLCaption) and the window's caption.
    void setCaption(const QString& text);

    // 800 x 600 on screens narrower than 1024 or lower than 768, else 1024 x 720.
    static QSize windowSizeFor(const QSize& screen);

    // The skin gradient of the title (the opener passes the main window's).
    void setSkin(WinColor start, WinColor stop);

    // The page's browser (object name WebBrowser1).
    WebBrowser* browser() const { return m_browser; }

private:
    Ui::TForm_WebBrowser* ui;
    WebBrowser* m_browser = nullptr;
    WindowChrome* m_chrome = nullptr; // title bar, border, moving and resizing, rounded outline
};

} // namespace rudu::window
