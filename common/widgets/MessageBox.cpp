/*
 * ShowMessBox is the way in. An installed answerer, which a ScriptedMessBox becomes for its
 * lifetime, answers without any window. Otherwise a frameless TForm_MessBox is built, and
 * prepare() skins it, plays the icon's sound, wraps the text and sizes the panels and buttons to
 * fit. exec() then runs it modally, and showEvent sets the final height, mask, focus and centred
 * position. Every way of closing goes through finishWith, which stores the answer tag.
 */
#include "common/widgets/MessageBox.h"

#include "common/widgets/MainWindowRegistry.h"
#include "common/core/ProgramFolder.h"
#include "common/core/SkinService.h"
#include "common/widgets/Sound.h"
#include "ui_MessageBox.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>

namespace rudu {

namespace {
constexpr WinColor kBorderColour = 2621440; // red 0, green 0, blue 40

// Null while no scripted box exists. Each ScriptedMessBox saves the previous value and restores
// it, so scripted boxes nest when destroyed in reverse order.
MessBoxAnswerer*& currentAnswerer()
{
    static MessBoxAnswerer* answerer = nullptr;
    return answerer;
}

// Can be replaced so tests stay silent. The default plays the file asynchronously.
std::function<void(const QString&)>& soundPlayer()
{
    static std::function<void(const QString&)> player = [](const QString& path) { playSoundAsync(path); };
    return player;
}

QString css(WinColor c)
{
    return htmlColorFromWin(c);
}

} // namespace

// The returned paths are relative to the program folder, and prepare resolves them with
// ProgramPath. Error and warning share one sound.
QString messBoxSoundFile(int icon)
{
    switch (icon) {
    case MB_ICONERROR:
    case MB_ICONWARNING:
        return QStringLiteral("Media\\SYS_16_48.wav");
    case MB_ICONQUESTION:
        return QStringLiteral("Media\\SYS_32.wav");
    default:
        return QStringLiteral("Media\\SYS_64.wav");
    }
}

// The index selects from the images array in prepare, whose order must stay critical, question,
// warning, information.
int messBoxImageIndex(int icon)
{
    switch (icon) {
    case MB_ICONERROR:
        return 0;
    case MB_ICONQUESTION:
        return 1;
    case MB_ICONWARNING:
        return 2;
    default:
        return 3;
    }
}

// Each default matches the button that showEvent focuses for that set. MB_YESNOCANCEL focuses the
// cancel button, hence IDQUXIAO.
int defaultMessBoxAnswer(int buttons)
{
    switch (buttons) {
    case MB_OK:
        return IDQUEDING;
    case MB_YESNO:
        return IDSHI;
    case MB_YESNOCANCEL:
        return IDQUXIAO;
    default:
        return IDQUEDING; // "全是" has the focus in the four-button set
    }
}

void setMessBoxAnswerer(MessBoxAnswerer* answerer)
{
    currentAnswerer() = answerer;
}

MessBoxAnswerer* messBoxAnswerer()
{
    return currentAnswerer();
}

void setMessBoxSoundPlayer(std::function<void(const QString&)> player)
{
    // An empty function puts back the default player instead of being stored and later called.
    soundPlayer() = player ? std::move(player) : [](const QString& path) { playSoundAsync(path); };
}

// The previous answerer is captured before this box replaces it.
ScriptedMessBox::ScriptedMessBox() : m_previous(currentAnswerer())
{
    setMessBoxAnswerer(this);
}

ScriptedMessBox::~ScriptedMessBox()
{
    setMessBoxAnswerer(m_previous);
}

int ScriptedMessBox::answer(const MessBoxCall& call)
{
    m_calls.append(call);
    // The callback sees every call before the answer is chosen.
    if (onMessage)
        onMessage(call);
    // Queued answers are used oldest first; once they run out, the focus default applies.
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return defaultMessBoxAnswer(call.buttons);
}

QStringList ScriptedMessBox::texts() const
{
    QStringList list;
    for (const MessBoxCall& c : m_calls)
        list << c.text;
    return list;
}

int ShowMessBox(int icon, const QString& text, const QString& caption, int buttons)
{
    // With an answerer installed, no window is built and no sound is played.
    if (MessBoxAnswerer* answerer = currentAnswerer())
        return answerer->answer(MessBoxCall{icon, text, caption, buttons});

    // The box frees itself whatever happens while it is shown.
    std::unique_ptr<TForm_MessBox> box(new TForm_MessBox(nullptr));
    box->prepare(icon, text, caption, buttons);
    box->exec();
    return box->resultTag();
}

void ShowFailure(int icon, const QString& text, const QString& detail)
{
    // prepare turns the lone \r into a line break between text and detail.
    ShowMessBox(icon, text + QLatin1Char('\r') + detail, QStringLiteral("系统提示"), MB_OK);
}

TForm_MessBox::TForm_MessBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(new Ui::TForm_MessBox)
{
    ui->setupUi(this);
    // The close button shows the style's picture; its text and name stay "关闭".
    ui->RzShapeButton1->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    ui->RzShapeButton1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The area outside RzPanel1's rounded border is transparent; showEvent also masks it.
    setAttribute(Qt::WA_TranslucentBackground);
    ui->RzPanel2->installEventFilter(this);
    ui->RzLabe_TiShiBiaoTi->installEventFilter(this);
    QFont title = ui->RzLabe_TiShiBiaoTi->font();
    title.setBold(true);
    ui->RzLabe_TiShiBiaoTi->setFont(title);
    QFont textFont = ui->RzLabel_text->font();
    textFont.setPixelSize(13);
    ui->RzLabel_text->setFont(textFont);
    // With auto default on and no fixed default, Enter answers with whichever button has focus.
    for (QPushButton* b : {ui->RzBitBtn_QueDing, ui->RzBitBtn_Yes, ui->RzBitBtn_No, ui->RzBitBtn_Cancel}) {
        b->setAutoDefault(true);
        b->setDefault(false);
    }
}

TForm_MessBox::~TForm_MessBox()
{
    delete ui;
}

void TForm_MessBox::applyColours()
{
    // The skin is read on each prepare, so a skin change shows in the next box.
    const MessageBoxSkin skin = SkinService::instance().messageBox();
    const QString box = css(skin.colour);
    const QString second = css(skin.secondColour);
    const QString highlight = css(skin.highlight);
    ui->RzPanel1->setStyleSheet(
        QStringLiteral("#RzPanel1 { background: %1; border: 1px solid %2; border-radius: 6px; }")
            .arg(second, css(kBorderColour)));
    ui->RzPanel2->setStyleSheet(QStringLiteral("#RzPanel2 { background: %1; border-top-left-radius: 5px;"
                                               " border-top-right-radius: 5px; }")
                                    .arg(box));
    ui->RzSeparator1->setStyleSheet(
        QStringLiteral("#RzSeparator1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1,"
                       " stop:0.5 %2, stop:1 %1); }")
            .arg(box, highlight));
    ui->RzPanel_DiBuTiShi->setStyleSheet(QStringLiteral("#RzPanel_DiBuTiShi { background: %1; }").arg(second));
    const QString button = QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 3px; }"
                                          " QPushButton:hover { background: white; }"
                                          " QPushButton:focus { border: 1px solid %3; }")
                               .arg(box, css(ShadeColor(skin.colour, -60)), highlight);
    for (QPushButton* b : {ui->RzBitBtn_QueDing, ui->RzBitBtn_Yes, ui->RzBitBtn_No, ui->RzBitBtn_Cancel})
        b->setStyleSheet(button);
    ui->RzShapeButton1->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: 1px solid %1; }").arg(box));
}

void TForm_MessBox::prepare(int icon, const QString& text, const QString& caption, int buttons)
{
    applyColours();

    setWindowTitle(caption);
    ui->RzLabe_TiShiBiaoTi->setText(caption);

    m_imageIndex = messBoxImageIndex(icon);
    static const QStyle::StandardPixmap images[] = {QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion,
                                                    QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxInformation};
    ui->RzAnimator_TuBiao->setPixmap(style()->standardIcon(images[m_imageIndex]).pixmap(32, 32));
    // The sound starts when the box is prepared, before exec shows it.
    soundPlayer()(ProgramPath(messBoxSoundFile(icon)));

    QString shown = text;
    // \r\n is replaced first so it does not become two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The box is never wider than the screen: longer lines are wrapped.
    const int textRoom = maximumBoxWidth() - 2 - 40 - ui->RzLabel_text->x();
    ui->RzLabel_text->setText(wrapLines(shown, ui->RzLabel_text->font(), textRoom));
    // The accessible name keeps the unwrapped text, without the added breaks.
    ui->RzLabel_text->setAccessibleName(shown);
    ui->RzLabel_text->adjustSize();

    // Wide enough for its buttons too (four of them in the overwrite question).
    const int count = buttons == MB_OK ? 1 : buttons == MB_YESNO ? 2 : buttons == MB_YESNOCANCEL ? 3 : 4;
    // This assumes every button is as wide as the yes button. For example, three 75-pixel buttons
    // give 225 + 4 + 16 = 245.
    const int buttonsWidth = count * ui->RzBitBtn_Yes->width() + (count - 1) * 2 + 2 * 8;
    const int panelWidth = std::max({ui->RzPanel1->minimumWidth(), buttonsWidth,
                                     ui->RzLabel_text->x() + ui->RzLabel_text->width() + 40});
    ui->RzPanel1->resize(panelWidth, ui->RzPanel1->height());
    // The dialog is 2 pixels wider than RzPanel1 and the inner strips are 2 narrower, one border
    // pixel per side.
    resize(panelWidth + 2, height());
    ui->RzPanel2->resize(panelWidth - 2, ui->RzPanel2->height());
    ui->RzSeparator1->resize(panelWidth - 2, ui->RzSeparator1->height());
    ui->RzPanel_DiBuTiShi->resize(panelWidth - 2, ui->RzPanel_DiBuTiShi->height());
    ui->RzShapeButton1->move(ui->RzPanel2->width() - ui->RzShapeButton1->width() - 4, ui->RzShapeButton1->y());
    ui->RzLabe_TiShiBiaoTi->resize(ui->RzShapeButton1->x() - ui->RzLabe_TiShiBiaoTi->x() - 4,
                                   ui->RzLabe_TiShiBiaoTi->height());
    const QString shownCaption = ui->RzLabe_TiShiBiaoTi->fontMetrics().elidedText(
        caption, Qt::ElideRight, ui->RzLabe_TiShiBiaoTi->width());
    ui->RzLabe_TiShiBiaoTi->setText(shownCaption);
    // The whole caption is the tool tip only when it is cut.
    ui->RzLabe_TiShiBiaoTi->setToolTip(shownCaption == caption ? QString() : caption);
    // This comes last because placeButtons reads the width set by the resize above.
    placeButtons(buttons);
}

int TForm_MessBox::maximumBoxWidth() const
{
    QScreen* screen = nullptr;
    if (QWidget* main = mainWindow(); main && main->isVisible())
        screen = main->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    // An unknown screen counts as 1024 wide. For example, an 800-pixel screen gives 760 unless the
    // panel minimum plus 2 is larger.
    return std::clamp(screenWidth - 40, ui->RzPanel1->minimumWidth() + 2, kWidestBox);
}

QString TForm_MessBox::wrapLines(const QString& text, const QFont& font, int width)
{
    // Each line is broken where it reaches the width, at a word boundary
    // where there is one (Chinese text between any two characters).
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(width);
            // trimmed drops the spaces left at each break.
            lines << line.mid(l.textStart(), l.textLength()).trimmed();
            any = true;
        }
        layout.endLayout();
        // A line that produced no layout lines is kept as an empty line, so blank lines survive.
        if (!any)
            lines << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

void TForm_MessBox::placeButtons(int buttons)
{
    QPushButton* queDing = ui->RzBitBtn_QueDing;
    QPushButton* yes = ui->RzBitBtn_Yes;
    QPushButton* no = ui->RzBitBtn_No;
    QPushButton* cancel = ui->RzBitBtn_Cancel;
    const int W = width();
    auto place = [](QPushButton* b, int left) {
        b->move(left, b->y());
        b->show();
    };
    // All buttons are hidden first, because showEvent picks focus by which ones are visible.
    for (QPushButton* b : {queDing, yes, no, cancel})
        b->hide();
    // The labels are reset because the four-button case renames these two.
    queDing->setText(QStringLiteral("确定"));
    cancel->setText(QStringLiteral("取消(&C)"));
    switch (buttons) {
    case MB_OK:
        place(queDing, W - queDing->width() - 8);
        break;
    case MB_YESNO:
        // Buttons are right-aligned, 8 pixels from the edge with 2 between them. For example, W =
        // 300 and 75-pixel buttons put no at 217 and yes at 140.
        place(no, W - no->width() - 8);
        place(yes, W - no->width() - yes->width() - 10);
        break;
    case MB_YESNOCANCEL:
        place(cancel, W - cancel->width() - 8);
        place(no, W - no->width() - cancel->width() - 10);
        place(yes, W - no->width() - cancel->width() - yes->width() - 12);
        break;
    default:
        queDing->setText(QStringLiteral("全是"));
        cancel->setText(QStringLiteral("全否"));
        place(cancel, W - cancel->width() - 8);
        place(no, W - no->width() - cancel->width() - 10);
        place(yes, W - no->width() - cancel->width() - yes->width() - 12);
        place(queDing, W - no->width() - cancel->width() - yes->width() - queDing->width() - 14);
        break;
    }
    for (QPushButton* b : {queDing, cancel})
        b->setAccessibleName(b->text().remove(QLatin1Char('&')));
    for (QPushButton* b : {yes, no})
        b->setAccessibleName(b->text().remove(QLatin1Char('&')));
}

void TForm_MessBox::showEvent(QShowEvent* event)
{
    // The height waits until show because the label's size is only known after adjustSize in
    // prepare.
    const int panelHeight =
        ui->RzPanel2->height() + ui->RzLabel_text->y() + ui->RzLabel_text->height() + 20;
    ui->RzPanel1->resize(ui->RzPanel1->width(), panelHeight);
    // The footer sits 2 pixels above the panel's bottom and the buttons 1 pixel inside it.
    const int footerTop = panelHeight - ui->RzPanel_DiBuTiShi->height() - 2;
    ui->RzPanel_DiBuTiShi->move(ui->RzPanel_DiBuTiShi->x(), footerTop);
    for (QPushButton* b : {ui->RzBitBtn_QueDing, ui->RzBitBtn_Yes, ui->RzBitBtn_No, ui->RzBitBtn_Cancel}) {
        b->move(b->x(), footerTop + 1);
        // The buttons are raised so the footer panel does not cover them.
        b->raise();
    }
    setFixedSize(width(), panelHeight + 2);
    // Cut to the rounded outline: without a compositing window manager the
    // translucent corners would show black.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(ui->RzPanel1->geometry()), 6, 6);
    // The polygon from the rounded outline becomes the window mask.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));

    // Focus: 是 when only 是 and 否 show; the right-most button when three show;
    // the 确定 button whenever it shows (the last rule wins).
    QPushButton* focus = nullptr;
    if (ui->RzBitBtn_Yes->isVisibleTo(this) && ui->RzBitBtn_No->isVisibleTo(this))
        focus = ui->RzBitBtn_Yes;
    if (ui->RzBitBtn_Cancel->isVisibleTo(this))
        focus = ui->RzBitBtn_Cancel;
    if (ui->RzBitBtn_QueDing->isVisibleTo(this))
        focus = ui->RzBitBtn_QueDing;
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);

    // The box is centred over the main window when it is visible, else over the primary screen.
    // With neither, the position is left as it is.
    QRect area;
    if (QWidget* main = mainWindow(); main && main->isVisible())
        area = main->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->geometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));

    QDialog::showEvent(event);
}

void TForm_MessBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape answers IDFOU, like the close button and reject().
        finishWith(IDFOU);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TForm_MessBox::eventFilter(QObject* watched, QEvent* event)
{
    // Pressing the mouse on the title strip drags the box.
    if ((watched == ui->RzPanel2 || watched == ui->RzLabe_TiShiBiaoTi) && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (QWindow* w = windowHandle())
            w->startSystemMove();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Routing reject through finishWith sets the tag on every way of closing.
void TForm_MessBox::reject()
{
    finishWith(IDFOU);
}

void TForm_MessBox::finishWith(int tag)
{
    m_tag = tag;
    // The dialog result only tells accept from reject; m_tag keeps the exact answer.
    done(tag == IDQUEDING || tag == IDSHI ? QDialog::Accepted : QDialog::Rejected);
}

void TForm_MessBox::on_RzBitBtn_QueDing_clicked()
{
    finishWith(IDQUEDING);
}

void TForm_MessBox::on_RzBitBtn_Yes_clicked()
{
    finishWith(IDSHI);
}

void TForm_MessBox::on_RzBitBtn_No_clicked()
{
    finishWith(IDFOU);
}

void TForm_MessBox::on_RzBitBtn_Cancel_clicked()
{
    finishWith(IDQUXIAO);
}

void TForm_MessBox::on_RzShapeButton1_clicked()
{
    finishWith(IDFOU);
}

} // namespace rudu
