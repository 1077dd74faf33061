/*
 * Connects the HTML editing toolbar's buttons and boxes to a WebBrowser and to an HtmlToolbarHost.
 * The plain formatting buttons are driven by the m_commands table through send. send passes a
 * command name, a show-UI flag and a value to execCommand, and shows any thrown Error in a message
 * box. The page-background actions update the host first and then the browser's body. While the
 * toolbar is visible, a 300 ms timer asks the browser for the caret's format, and showCaretFormat
 * copies it into the font, size and colour boxes. A null browser makes most actions do nothing.
 * m_host must be non-null for the source view and the background actions.
 */
#include "editing/toolbars/HtmlToolbar.h"

#include "common/widgets/Accessibility.h"
#include "common/widgets/ColorDialogs.h"
#include "common/widgets/FileDialogs.h"
#include "editing/toolbars/FlowLayout.h"
#include "editing/ImagesFolder.h"
#include "common/core/RuduError.h"
#include "common/core/Ignore.h"
#include "ui_HtmlToolbar.h"
#include "editing/InsertFlashDialog.h"
#include "editing/InsertImageDialog.h"
#include "common/widgets/MessageBox.h"
#include "editing/EmbedCodeDialog.h"
#include "editing/PageSourceWindow.h"
#include "viewers/web/WebBrowser.h"
#include "host/Icons.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFontComboBox>

namespace rudu::window {

namespace {
const QString kCaption = QStringLiteral("系统提示");

void showPageError(const QString& what, const Error& e)
{
    // The message joins the failed action's text, a label and the error's own message, shown with
    // an error icon and an OK button only.
    ShowMessBox(MB_ICONERROR, what + QStringLiteral("错误信息:") + e.message(), kCaption, MB_OK);
}
} // namespace

HtmlToolbar::HtmlToolbar(WebBrowser* browser, HtmlToolbarHost* host, QWidget* parent)
    : QWidget(parent), ui(new Ui::HtmlToolbar), m_browser(browser), m_host(host)
{
    ui->setupUi(this);
    // A narrow window shows the controls on more than one line.
    FlowLayout::replaceLayoutOf(this);
    // The size box stays blank until a caret format arrives or the user picks a size.
    ui->ComboBox2->setCurrentIndex(-1);

    const std::pair<QAbstractButton*, const char*> glyphs[] = {
        {ui->SpeedButton_BeiJingColor, "textbg"},
        {ui->SpeedButton2, "bold"},
        {ui->SpeedButton3, "italic"},
        {ui->SpeedButton4, "underline"},
        {ui->SpeedButton5, "align-left"},
        {ui->SpeedButton6, "align-center"},
        {ui->SpeedButton7, "align-right"},
        {ui->SpeedButton8, "cut"},
        {ui->SpeedButton9, "copy"},
        {ui->SpeedButton10, "paste"},
        {ui->btn13, "cancel"},
        {ui->btn16, "redo"},
        {ui->btn11, "list-numbered"},
        {ui->btn12, "list-bullet"},
        {ui->btn15, "indent"},
        {ui->btn19, "outdent"},
        {ui->btn14, "fieldset"},
        {ui->btn18, "marquee"},
        {ui->btn10, "hr"},
        {ui->btn8, "link"},
        {ui->btn9, "unlink"},
        {ui->btn20, "search"},
        {ui->SpeedButton11, "image"},
        {ui->SpeedButton_InsetFlash, "flash"},
        {ui->btn17, "code"},
        {ui->SpeedButton_BriJInhColor, "page-colour"},
        {ui->SpeedButton_BeiJingTuPian, "page-picture"},
        {ui->SpeedButton_DeleteBeiJingColor, "clear-colour"},
        {ui->SpeedButton_DeleteBeiJingTuPian, "clear-picture"},
    };
    for (const auto& [button, picture] : glyphs)
        host::showGlyph(button, QString::fromLatin1(picture));

    // The buttons that only send a command: name, show-UI and value as the
    // browser's editing commands take them (a null value, empty text or true).
    const QVariant null;
    const QVariant empty = QString();
    m_commands = {
        {ui->SpeedButton2, QStringLiteral("Bold"), false, null},
        {ui->SpeedButton3, QStringLiteral("Italic"), false, null},
        {ui->SpeedButton4, QStringLiteral("Underline"), false, null},
        {ui->SpeedButton5, QStringLiteral("JustifyLeft"), false, null},
        {ui->SpeedButton6, QStringLiteral("JustifyCenter"), false, null},
        {ui->SpeedButton7, QStringLiteral("JustifyRight"), false, null},
        {ui->SpeedButton8, QStringLiteral("Cut"), false, null},
        {ui->SpeedButton9, QStringLiteral("Copy"), false, null},
        {ui->SpeedButton10, QStringLiteral("Paste"), false, null},
        {ui->btn13, QStringLiteral("Undo"), true, empty},
        {ui->btn16, QStringLiteral("Redo"), true, empty},
        {ui->btn11, QStringLiteral("InsertOrderedList"), true, empty},
        {ui->btn12, QStringLiteral("InsertUnorderedList"), true, empty},
        {ui->btn15, QStringLiteral("Indent"), true, empty},
        {ui->btn19, QStringLiteral("Outdent"), true, empty},
        {ui->btn14, QStringLiteral("InsertFieldset"), true, empty},
        {ui->btn18, QStringLiteral("InsertMarquee"), true, empty},
        {ui->btn10, QStringLiteral("InsertHorizontalRule"), true, empty},
        // The browser asks for the link's address.
        {ui->btn8, QStringLiteral("CreateLink"), true, empty},
        {ui->btn9, QStringLiteral("Unlink"), true, QVariant(true)},
    };
    for (const Command& c : std::as_const(m_commands))
        connect(c.button, &QAbstractButton::clicked, this,
                [this, c] { send(c.name, c.showUi, c.value); });

    connect(ui->dxfFontNameComboBox2, &QComboBox::activated, this, &HtmlToolbar::onFontName);
    connect(ui->ColorBox2, &ColorBox::colourChosen, this, &HtmlToolbar::onForeColour);
    connect(ui->ComboBox2, &QComboBox::activated, this, &HtmlToolbar::onFontSize);
    connect(ui->SpeedButton_BeiJingColor, &QAbstractButton::clicked, this,
            &HtmlToolbar::onBackColour);
    connect(ui->btn20, &QAbstractButton::clicked, this, &HtmlToolbar::onFind);
    connect(ui->SpeedButton11, &QAbstractButton::clicked, this, &HtmlToolbar::onInsertPicture);
    connect(ui->SpeedButton_InsetFlash, &QAbstractButton::clicked, this,
            &HtmlToolbar::onInsertFlash);
    connect(ui->btn17, &QAbstractButton::clicked, this, &HtmlToolbar::onEmbedCode);
    connect(ui->SpeedButton_YuanWenJian, &QAbstractButton::clicked, this,
            &HtmlToolbar::onSourceView);
    connect(ui->SpeedButton_BriJInhColor, &QAbstractButton::clicked, this,
            &HtmlToolbar::onPageColour);
    connect(ui->SpeedButton_BeiJingTuPian, &QAbstractButton::clicked, this,
            &HtmlToolbar::onPagePicture);
    connect(ui->SpeedButton_DeleteBeiJingColor, &QAbstractButton::clicked, this,
            &HtmlToolbar::onRemovePageColour);
    connect(ui->SpeedButton_DeleteBeiJingTuPian, &QAbstractButton::clicked, this,
            &HtmlToolbar::onRemovePagePicture);

    // While the toolbar shows, the boxes follow the format at the caret.
    m_caretTimer = new QTimer(this);
    m_caretTimer->setInterval(300);
    // With no browser the timer is created but never connected, and showEvent never starts it.
    if (m_browser) {
        connect(m_caretTimer, &QTimer::timeout, m_browser, &WebBrowser::requestCaretFormat);
        connect(m_browser, &WebBrowser::caretFormat, this, &HtmlToolbar::showCaretFormat);
    }

    applyAccessibleNames(this);
}

void HtmlToolbar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The timer restarts on each show, so no caret queries run while the toolbar is hidden.
    if (m_browser)
        m_caretTimer->start();
}

void HtmlToolbar::hideEvent(QHideEvent* event)
{
    m_caretTimer->stop();
    QWidget::hideEvent(event);
}

void HtmlToolbar::showCaretFormat(const QString& fontName, const QString& fontSize, const QString& colour)
{
    // A box the user is choosing in is left alone.
    if (!fontName.isEmpty() && !ui->dxfFontNameComboBox2->hasFocus() && !ui->dxfFontNameComboBox2->view()->isVisible()) {
        // The blocker stops the box from emitting change signals while the caret format is
        // applied, and releases them when it goes out of scope.
        const QSignalBlocker blocker(ui->dxfFontNameComboBox2);
        ui->dxfFontNameComboBox2->setCurrentFont(QFont(fontName));
    }
    if (!ui->ComboBox2->hasFocus() && !ui->ComboBox2->view()->isVisible()) {
        const QSignalBlocker blocker(ui->ComboBox2);
        ui->ComboBox2->setCurrentIndex(ui->ComboBox2->findText(fontSize.trimmed()));
    }
    const QColor c(colour);
    if (c.isValid() && !ui->ColorBox2->hasFocus() && !ui->ColorBox2->view()->isVisible()) {
        const QSignalBlocker blocker(ui->ColorBox2);
        // A caret colour with no named entry becomes the custom entry's colour.
        ui->ColorBox2->setSelectedColour(winFromColor(c));
    }
}

HtmlToolbar::~HtmlToolbar()
{
    delete ui;
}

QString HtmlToolbar::commandOf(const QAbstractButton* button) const
{
    // This is a linear search of the table; a button not in it gives an empty string.
    for (const Command& c : m_commands)
        if (c.button == button)
            return c.name;
    return QString();
}

void HtmlToolbar::send(const QString& command, bool showUi, const QVariant& value)
{
    if (!m_browser)
        return;
    try {
        // A command the page cannot carry out (nothing selected to cut) does nothing.
        m_browser->execCommand(command, showUi, value);
    } catch (const Error& e) {
        showPageError(QStringLiteral("编辑命令执行失败！"), e);
    }
}

void HtmlToolbar::focusBrowser()
{
    if (m_browser)
        m_browser->setFocus();
}

void HtmlToolbar::onFontName(int index)
{
    // The chosen entry itself: the box's current font is not updated when the
    // entry chosen is the one already shown.
    send(QStringLiteral("FontName"), false, ui->dxfFontNameComboBox2->itemText(index));
    // Focus goes back to the page after the command, so typing continues there.
    focusBrowser();
}

void HtmlToolbar::onForeColour(WinColor colour)
{
    send(QStringLiteral("ForeColor"), false, QVariant::fromValue(colour));
    focusBrowser();
}

void HtmlToolbar::onFontSize(int index)
{
    send(QStringLiteral("FontSize"), false, ui->ComboBox2->itemText(index).trimmed());
    focusBrowser();
}

void HtmlToolbar::onBackColour()
{
    // m_lastColour is shared by the text background and the page colour, so each dialog opens on
    // the colour chosen last in either one. A cancel changes nothing.
    WinColor colour = m_lastColour;
    if (!ColorDialogs::getColor(this, QString(), m_lastColour, &colour))
        return;
    m_lastColour = colour;
    send(QStringLiteral("BackColor"), true, QVariant::fromValue(colour));
}

void HtmlToolbar::onFind()
{
    // Any std::exception from opening the find bar is swallowed.
    ignoreErrors<std::exception>("the find bar is a convenience: opening it may fail", [this] {
        if (m_browser)
            m_browser->showFind();
    });
}

void HtmlToolbar::onInsertPicture()
{
    // The dialog lives on the stack and runs modally; m_browser is passed even when it is null.
    TForm_InsertImage dialog(m_browser, window());
    dialog.exec();
}

void HtmlToolbar::onInsertFlash()
{
    TForm_InsertFlash dialog(m_browser, window());
    dialog.exec();
}

void HtmlToolbar::onEmbedCode()
{
    TForm_QUDM* dialog = TForm_QUDM::instance(window());
    // The code is read only after an accepted dialog and only when there is a browser.
    if (dialog->exec() != QDialog::Accepted || !m_browser)
        return;
    try {
        m_browser->insertAdjacentHtml(QStringLiteral("BeforeEnd"), dialog->code());
    } catch (const Error& e) {
        showPageError(QStringLiteral("插入代码失败！"), e);
    }
}

void HtmlToolbar::onSourceView()
{
    try {
        // The constructor reads the page body and can throw Error; the catch then shows the
        // message, and no window opens.
        TForm_ZhengWenYuanWenJian dialog(m_browser, m_host->documentTitle(), window());
        dialog.exec();
    } catch (const Error& e) {
        showPageError(QStringLiteral("读取源文件失败！"), e);
    }
}

void HtmlToolbar::onPageColour()
{
    WinColor colour = m_lastColour;
    if (!ColorDialogs::getColor(this, QString(), m_lastColour, &colour))
        return;
    m_lastColour = colour;
    // The host is updated before the browser, so if the browser throws, the host still keeps the
    // new colour.
    m_host->setBackgroundColour(colour);
    try {
        if (m_browser)
            m_browser->setBodyBackgroundColor(colour);
    } catch (const Error& e) {
        showPageError(QStringLiteral("设置文档背景颜色失败！"), e);
    }
}

void HtmlToolbar::onPagePicture()
{
    // The dialog starts in the picture folder, made first when it is missing.
    QDir().mkpath(imagesFolder());
    const QString file = FileDialogs::getOpenFileName(this, QStringLiteral("文档背景图片"),
                                                      imagesFolder(), pictureFileFilter());
    if (file.isEmpty())
        return;
    QString address;
    // When the copy fails, neither the host nor the page changes.
    if (!copyIntoImagesOrWarn(file, true, &address))
        return;
    m_host->setBackgroundPicture(address);
    try {
        if (m_browser)
            m_browser->setBodyBackground(address);
    } catch (const Error& e) {
        showPageError(QStringLiteral("设置文档背景图片失败！"), e);
    }
}

// Removing a background takes the attribute off the page, which then shows
// its own background again (a colour of 0 would paint the page black, a
// picture of 0 ask for a file named "0").
void HtmlToolbar::onRemovePageColour()
{
    // Any answer other than IDSHI stops here, before anything changes.
    if (ShowMessBox(MB_ICONQUESTION, QStringLiteral("确认要删除文档背景颜色吗？"), kCaption,
                    MB_YESNO) != IDSHI)
        return;
    // std::nullopt clears the host's colour, matching the attribute removed from the body below.
    m_host->setBackgroundColour(std::nullopt);
    try {
        if (m_browser)
            m_browser->clearBodyBackgroundColor();
    } catch (const Error& e) {
        showPageError(QStringLiteral("删除文档背景颜色失败！"), e);
    }
}

void HtmlToolbar::onRemovePagePicture()
{
    if (ShowMessBox(MB_ICONQUESTION, QStringLiteral("确认要删除文档背景图片吗？"), kCaption,
                    MB_YESNO) != IDSHI)
        return;
    // The host's picture is cleared before the browser's; a browser error still leaves the host
    // without a picture.
    m_host->setBackgroundPicture(std::nullopt);
    try {
        if (m_browser)
            m_browser->clearBodyBackground();
    } catch (const Error& e) {
        showPageError(QStringLiteral("删除文档背景图片失败！"), e);
    }
}

} // namespace rudu::window
