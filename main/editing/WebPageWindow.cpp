/*
 * Builds a modal dialog that holds one browser of its own. The UI form is set up, a drawn title
 * bar from WindowChrome is put at the top of the background layout, and a browser made by
 * createWebBrowser fills the RzPanel_Browser panel. The window is sized from its screen through
 * host::mainWindowSizeFor and centred on that screen's available area. setCaption and setSkin only
 * pass their values on, to the window title and to the gradient background widget.
 */
#include "editing/WebPageWindow.h"

#include "common/widgets/Accessibility.h"
#include "common/widgets/WindowChrome.h"
#include "ui_WebPageWindow.h"
#include "host/WindowSize.h"
#include "viewers/web/WebBrowser.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

namespace rudu::window {

TForm_WebBrowser::TForm_WebBrowser(QWidget* parent) : QDialog(parent), ui(new Ui::TForm_WebBrowser)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    // The drawn title bar, border, moving and resizing of the program's windows.
    m_chrome =
        new WindowChrome(this, TitleBar::Minimize | TitleBar::Maximize | TitleBar::Close, 25);
    ui->layoutBackground->insertWidget(0, m_chrome->titleBar());
    m_chrome->setBorderColour(colorFromWin(6964738));
    setAttribute(Qt::WA_StyledBackground);
    // The window's own colour (a dark blue) shows at its edge.
    setStyleSheet(QStringLiteral("#TForm_WebBrowser { background: rgb(0, 0, 40); }"));
    layout()->setContentsMargins(1, 1, 1, 1);

    m_browser = createWebBrowser(ui->RzPanel_Browser);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    ui->RzPanel_Browser->layout()->addWidget(m_browser);
    ui->RzPanel_Browser->raise();

    // The parent's screen comes first, so the window opens on the same monitor; with no parent the
    // primary screen is used, and with no screen at all a 1024 x 768 screen is assumed.
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize size = windowSizeFor(screen ? screen->size() : QSize(1024, 768));
    resize(size);
    if (screen)
        move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    // Runs after every child exists, the browser included.
    applyAccessibleNames(this);
}

TForm_WebBrowser::~TForm_WebBrowser()
{
    delete ui;
}

void TForm_WebBrowser::setCaption(const QString& text)
{
    setWindowTitle(text); // the title bar's caption follows
}

QSize TForm_WebBrowser::windowSizeFor(const QSize& screen)
{
    return host::mainWindowSizeFor(screen);
}

void TForm_WebBrowser::setSkin(WinColor start, WinColor stop)
{
    ui->dxfbckgrnd_main->setColours(start, stop);
}

} // namespace rudu::window
