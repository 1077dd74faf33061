/*
 * Builds a resizable dialog that hosts a web browser widget in its browser panel, sized from the
 * screen it opens on and centred there. The caption and background colours are set by callers
 * afterwards.
 */
#include "window/editing/Unit_WebBrowser.h"

#include "common/Accessibility.h"
#include "ui_Unit_WebBrowser.h"
#include "window/host/WindowSize.h"
#include "window/web/WebBrowser.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

namespace rudu::window {

TForm_WebBrowser::TForm_WebBrowser(QWidget* parent) : QDialog(parent), ui(new Ui::TForm_WebBrowser)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_StyledBackground);
    // The window's own colour (a dark blue) shows at its edge.
    setStyleSheet(QStringLiteral("#TForm_WebBrowser { background: rgb(0, 0, 40); }"));
    layout()->setContentsMargins(1, 1, 1, 1);

    // The browser widget is parented to the panel and added to its layout; raising the panel keeps
    // it above its siblings.
    WebBrowser1 = createWebBrowser(ui->RzPanel_Browser);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    ui->RzPanel_Browser->layout()->addWidget(WebBrowser1);
    ui->RzPanel_Browser->raise();

    // Uses the parent's screen, else the primary one; with no screen at all, it sizes from
    // 1024x768 and skips centring.
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize size = windowSizeFor(screen ? screen->size() : QSize(1024, 768));
    resize(size);
    // Subtracting half the size from the work area's centre gives the top-left corner.
    if (screen)
        move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    applyAccessibleNames(this);
}

TForm_WebBrowser::~TForm_WebBrowser()
{
    delete ui;
}

void TForm_WebBrowser::setCaption(const QString& text)
{
    // The text goes both to the in-window caption label and to the window title.
    ui->RzLabe_BTLCaption->setText(text);
    setWindowTitle(text);
}

QSize TForm_WebBrowser::windowSizeFor(const QSize& screen)
{
    return host::mainWindowSizeFor(screen);
}

void TForm_WebBrowser::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Never taller than the screen's work area.
    if (QScreen* s = screen())
        setMaximumHeight(s->availableGeometry().height());
}

void TForm_WebBrowser::setSkin(WinColor start, WinColor stop)
{
    // Hands both colours to the main background widget.
    ui->dxfbckgrnd_main->setColours(start, stop);
}

} // namespace rudu::window
