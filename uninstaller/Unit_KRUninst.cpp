/*
 * Runs the uninstaller window. On the remove button, `RzBitBtn_SheZhiClick` walks the built-in
 * removal list section by section and hands each entry to the file, folder or shortcut remover.
 * Each remover logs its outcome and clears `Completed` on failure. `addLog` and `appendToLastLog`
 * keep `m_lines` and the on-screen log in step, and that is what the save button writes out. On
 * close, `selfRemovalDue` decides whether a self-removal job starts. `runUninstaller` creates the
 * application, checks the single instance, the file name and the folder, then shows the window.
 */
#include "uninstaller/Unit_KRUninst.h"

#include "uninstaller/InstallationGuard.h"
#include "uninstaller/Pictures.h"
#include "uninstaller/SelfRemoval.h"
#include "uninstaller/UninstMessBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>

namespace rudu::uninstaller {

namespace {
const QString kCaption = QStringLiteral("系统提示");
const QString kSeparator = QStringLiteral("///////////////////////////////////////////////// ");
const QString kHomePage = QStringLiteral("https://rudu.example.org/");
const QString kMenuGroup = QStringLiteral("Korvo软件");
const QString kShortcutName = QStringLiteral("Korvo文集管理");
// The autostart entry the main program's start-with-login switch writes: the
// application title.
const QString kStartupShortcutName = QStringLiteral("rudu");
const QString kShortcutExtension = QStringLiteral(".desktop");

// A list line starting with "//" switches the section that decides what the following lines mean.
// After `trimmed()` it must equal one of these markers exactly.
const QString kSectionFiles = QStringLiteral("//GenMuLuDanDuWenJian");
const QString kSectionFolders = QStringLiteral("//delWenjianjia");
const QString kSectionShortcuts = QStringLiteral("//delkuaijiefangshi");
const QString kSectionLog = QStringLiteral("//log");
const QString kSectionBackup = QStringLiteral("//Backup");
const QString kSectionUsers = QStringLiteral("//users");
const QString kSectionPring = QStringLiteral("//pring");

// Function-local statics hold the test seams, so they outlive every window and are shared by all
// of them. An empty function means the real dialog, opener or self-removal is used.
std::function<QString()>& saveFileNameSeam()
{
    static std::function<QString()> seam;
    return seam;
}

std::function<void(const QString&)>& openerSeam()
{
    static std::function<void(const QString&)> seam;
    return seam;
}

std::function<void(const SelfRemovalJob&)>& selfRemoverSeam()
{
    static std::function<void(const SelfRemovalJob&)> seam;
    return seam;
}

// A plain name inside the program folder, never a path leading out of it.
bool isPlainName(const QString& name)
{
    // Rejecting '/', "." and ".." keeps `programFolder + name` inside the program folder. Callers
    // treat a rejected name as Other, which counts as a failure.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// The header: a gradient with the picture and the three title lines.
class HeaderPanel : public QWidget
{
public:
    explicit HeaderPanel(QWidget* parent) : QWidget(parent)
    {
        // The fixed height of 66 leaves room for the 48-pixel picture with 9 pixels above and
        // below.
        setFixedHeight(66);
        m_picture = picture(QStringLiteral("uninstall"), 48);
        setAccessibleName(QStringLiteral("Korvo科技 软件卸载程序"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, QColor(0x1f, 0x5f, 0xa8));
        gradient.setColorAt(1, QColor(0xd8, 0xe8, 0xf8));
        p.fillRect(rect(), gradient);
        // (66 - 48) / 2 = 9 centres the picture vertically. The text lines start at x 72, 12
        // pixels to the right of the picture's edge.
        p.drawPixmap(12, (height() - 48) / 2, m_picture);

        QFont first = font();
        first.setBold(true);
        first.setPointSizeF(first.pointSizeF() * 1.15);
        QFont second = font();
        second.setBold(true);
        QFont third = font();
        third.setPointSizeF(third.pointSizeF() * 0.85);
        third.setItalic(true);
        int y = 8;
        // Each line is drawn twice: first a translucent black copy one pixel right and down as a
        // shadow, then white on top. `y` then moves down by the font's height plus one.
        auto line = [&](const QFont& f, const QString& text) {
            p.setFont(f);
            const QFontMetrics m(f);
            p.setPen(QColor(0, 0, 0, 90));
            p.drawText(QPoint(73, y + m.ascent() + 1), text);
            p.setPen(Qt::white);
            p.drawText(QPoint(72, y + m.ascent()), text);
            y += m.height() + 1;
        };
        line(first, QStringLiteral("Korvo科技"));
        line(second, QStringLiteral("软件卸载程序"));
        line(third, QStringLiteral("Software uninstall programs"));
    }

private:
    QPixmap m_picture;
};
} // namespace

// Only Windows adds the suffix, so "Update" becomes "Update.exe" there and stays "Update"
// elsewhere.
QString programFileName(const QString& baseName)
{
#ifdef Q_OS_WIN
    return baseName + QStringLiteral(".exe");
#else
    return baseName;
#endif
}

// The removal loop reads these lines in order: a section marker, then its entries, with an empty
// line between sections that the loop skips. The built-in list holds 32 lines, and that becomes
// the progress bar's range.
QStringList removalList()
{
    QStringList list;
    list << kSectionFiles;
    for (const char* program : {"qmsx", "Update", "NewUpdate", "busylamp", "rudu-legacyreader"})
        list << programFileName(QLatin1String(program));
    list << QStringLiteral("qmsx.myw") << QStringLiteral("iphist.dat") << QStringLiteral("Temp.wav")
         << QStringLiteral("TiXing.wav") << QStringLiteral("ERR.WAV") << QStringLiteral("MSG.WAV")
         << programFileName(QStringLiteral("jjjjjj")) << QStringLiteral("Error.Log")
         << QStringLiteral("index.htm") << QStringLiteral("Tempindex.htm");
    list << QString() << kSectionFolders << QStringLiteral("dll") << QStringLiteral("Images")
         << QStringLiteral("MyMiuce") << QStringLiteral("Media") << QStringLiteral("update")
         << QStringLiteral("Template");
    // The text line under the shortcut section is never used as a name. Any non-empty line there
    // simply triggers `removeShortcuts` once.
    list << QString() << kSectionShortcuts
         << QStringLiteral("开始删除开始菜单项目组‘Korvo软件’和桌面快捷方式 启动项中快捷方式 "
                           "和快速启动组中的快捷方式");
    // The log section gets no entries, so it only adds a heading, and only when its box is ticked.
    list << QString() << kSectionLog;
    // `trimmed()` drops the trailing space before use, so this entry names the folder "Backup".
    list << QString() << kSectionBackup << QStringLiteral("Backup ");
    return list;
}

UninstallPlaces UninstallPlaces::current()
{
    // Trailing slashes are chopped but a lone "/" is kept, so joining with "/" + name gives a
    // single separator. The program folder instead keeps its trailing "/", so names are appended
    // to it directly.
    auto location = [](QStandardPaths::StandardLocation l) {
        QString path = QStandardPaths::writableLocation(l);
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        return path;
    };
    UninstallPlaces places;
    places.programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    places.programFile = QCoreApplication::applicationFilePath();
    places.menuFolder = location(QStandardPaths::ApplicationsLocation);
    places.desktopFolder = location(QStandardPaths::DesktopLocation);
    places.startupFolder =
        location(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    return places;
}

void TForm_KRUninst::setSaveFileNameForTesting(std::function<QString()> answer)
{
    saveFileNameSeam() = std::move(answer);
}

void TForm_KRUninst::setOpenerForTesting(std::function<void(const QString&)> opener)
{
    openerSeam() = std::move(opener);
}

void TForm_KRUninst::setSelfRemoverForTesting(std::function<void(const SelfRemovalJob&)> remover)
{
    selfRemoverSeam() = std::move(remover);
}

// Builds the fixed-size window: header, hidden option panel, read-only log, progress bar and
// button row. It then centres the window and logs the start prompt. `Completed` stays false until
// a removal has run, which keeps `selfRemovalDue` false.
TForm_KRUninst::TForm_KRUninst(const UninstallPlaces& places, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_places(places)
{
    setObjectName(QStringLiteral("TForm_KRUninst"));
    setWindowTitle(QStringLiteral("软件卸载"));
    setAccessibleName(windowTitle());
    setWindowIcon(pictureIcon(QStringLiteral("uninstall")));
    setFixedSize(409, 338);
    // `Memo_List` is filled once here, and each removal run walks it from the top.
    Memo_List = removalList();

    auto* header = new HeaderPanel(this);

    // The options: all ticked, on a panel that is never shown.
    RzPanel_XuanXiang = new QWidget(this);
    RzPanel_XuanXiang->setObjectName(QStringLiteral("RzPanel_XuanXiang"));
    auto* options = new QVBoxLayout(RzPanel_XuanXiang);
    auto option = [&](const char* name, const QString& caption) {
        auto* box = new QCheckBox(caption, RzPanel_XuanXiang);
        box->setObjectName(QLatin1String(name));
        box->setAccessibleName(caption);
        box->setChecked(true);
        options->addWidget(box);
        return box;
    };
    // The removal loop still gates the optional sections on `isChecked()` of these boxes.
    RzCheckBox_Log = option("RzCheckBox_Log", QStringLiteral("同时删除日志文件"));
    RzCheckBox_Backup = option("RzCheckBox_Backup", QStringLiteral("同时删除备份文件"));
    RzCheckBox_users = option("RzCheckBox_users", QStringLiteral("同时删除个性化文件"));
    RzCheckBox_pring = option("RzCheckBox_pring", QStringLiteral("同时删除报表文件"));
    RzPanel_XuanXiang->hide();

    cxMemo_Log = new QPlainTextEdit(this);
    cxMemo_Log->setObjectName(QStringLiteral("cxMemo_Log"));
    cxMemo_Log->setReadOnly(true);
    // The log is read-only but selectable, so its text can be copied. Tab leaves it instead of
    // inserting a tab.
    cxMemo_Log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    cxMemo_Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cxMemo_Log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    cxMemo_Log->setAccessibleName(QStringLiteral("卸载日志"));
    cxMemo_Log->setTabChangesFocus(true);

    cxProgressBar2 = new QProgressBar(this);
    cxProgressBar2->setObjectName(QStringLiteral("cxProgressBar2"));
    cxProgressBar2->setAccessibleName(QStringLiteral("卸载进度"));
    cxProgressBar2->setTextVisible(false);
    cxProgressBar2->setFixedHeight(14);
    cxProgressBar2->setRange(0, 100);
    cxProgressBar2->setValue(0);

    // With `autoDefault` set, Enter activates whichever of these buttons has focus.
    auto button = [this](const char* name, const QString& caption, const QString& pictureName) {
        auto* b = new QPushButton(pictureIcon(pictureName), caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(caption);
        b->setAutoDefault(true);
        return b;
    };
    RzBitBtn1 = button("RzBitBtn1", QStringLiteral("卸载日志另存..."), QStringLiteral("save"));
    RzBitBtn_SheZhi = button("RzBitBtn_SheZhi", QStringLiteral("卸载"), QStringLiteral("trash"));
    RzBitBtn_DengLu = button("RzBitBtn_DengLu", QStringLiteral("关闭"), QStringLiteral("close"));
    connect(RzBitBtn1, &QPushButton::clicked, this, &TForm_KRUninst::RzBitBtn1Click);
    connect(RzBitBtn_SheZhi, &QPushButton::clicked, this, &TForm_KRUninst::RzBitBtn_SheZhiClick);
    // Closing goes through `closeEvent`, where a self-removal may start.
    connect(RzBitBtn_DengLu, &QPushButton::clicked, this, &QWidget::close);

    RzToolButton_ZhuYe = new QToolButton(this);
    RzToolButton_ZhuYe->setObjectName(QStringLiteral("RzToolButton_ZhuYe"));
    RzToolButton_ZhuYe->setIcon(pictureIcon(QStringLiteral("home")));
    RzToolButton_ZhuYe->setIconSize(QSize(16, 16));
    RzToolButton_ZhuYe->setAutoRaise(true);
    RzToolButton_ZhuYe->setAccessibleName(QStringLiteral("开发商主页"));
    RzToolButton_ZhuYe->setToolTip(QStringLiteral("开发商主页"));
    // The link next to it is the keyboard's way to the home page.
    RzToolButton_ZhuYe->setFocusPolicy(Qt::NoFocus);
    connect(RzToolButton_ZhuYe, &QToolButton::clicked, this, &TForm_KRUninst::openHomePage);

    // The link: a flat button drawn as a link, so that Tab reaches it and
    // Enter or Space opens the page.
    RzURLLabel_ZhuYe = new QPushButton(QStringLiteral("开发商主页"), this);
    RzURLLabel_ZhuYe->setObjectName(QStringLiteral("RzURLLabel_ZhuYe"));
    RzURLLabel_ZhuYe->setAccessibleName(QStringLiteral("开发商主页"));
    RzURLLabel_ZhuYe->setToolTip(kHomePage);
    RzURLLabel_ZhuYe->setFlat(true);
    RzURLLabel_ZhuYe->setAutoDefault(true);
    RzURLLabel_ZhuYe->setCursor(Qt::PointingHandCursor);
    QFont linkFont = RzURLLabel_ZhuYe->font();
    linkFont.setUnderline(true);
    RzURLLabel_ZhuYe->setFont(linkFont);
    RzURLLabel_ZhuYe->setStyleSheet(QStringLiteral(
        "QPushButton { color: #0645ad; border: 1px solid transparent; padding: 2px; }"
        "QPushButton:focus { border: 1px dotted #0645ad; }"));
    connect(RzURLLabel_ZhuYe, &QPushButton::clicked, this, &TForm_KRUninst::openHomePage);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 8);
    body->setSpacing(6);
    body->addWidget(RzPanel_XuanXiang);
    body->addWidget(cxMemo_Log, 1);
    body->addWidget(cxProgressBar2);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(RzToolButton_ZhuYe);
    buttons->addWidget(RzURLLabel_ZhuYe);
    buttons->addStretch(1);
    buttons->addWidget(RzBitBtn1);
    buttons->addWidget(RzBitBtn_SheZhi);
    buttons->addWidget(RzBitBtn_DengLu);
    body->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addLayout(body, 1);

    // Tab runs through the log, save, remove and close, then the link. The remove button starts
    // with focus.
    setTabOrder(cxMemo_Log, RzBitBtn1);
    setTabOrder(RzBitBtn1, RzBitBtn_SheZhi);
    setTabOrder(RzBitBtn_SheZhi, RzBitBtn_DengLu);
    setTabOrder(RzBitBtn_DengLu, RzURLLabel_ZhuYe);
    RzBitBtn_SheZhi->setFocus();

    // The window is centred on the primary screen's available area. With no screen it keeps its
    // default position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    Completed = false;
    addLog(QStringLiteral("点击“卸载”按钮开始卸载程序..."));
}

// `m_lines` mirrors the memo, so `logLines()` and the saved log hold the same lines. Scrolling to
// the maximum keeps the newest line in view.
void TForm_KRUninst::addLog(const QString& line)
{
    m_lines << line;
    cxMemo_Log->appendPlainText(line);
    cxMemo_Log->verticalScrollBar()->setValue(cxMemo_Log->verticalScrollBar()->maximum());
}

// Appends the outcome to the current line in both `m_lines` and the memo's last block, for example
// "正在卸载: dll ..." followed by the result. With no line yet, it starts one.
void TForm_KRUninst::appendToLastLog(const QString& text)
{
    if (m_lines.isEmpty()) {
        addLog(text);
        return;
    }
    m_lines.last() += text;
    QTextCursor cursor(cxMemo_Log->document()->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(text);
}

// Lets pending paint and timer events run, so the log and progress bar update during the loop.
// User input is excluded, so clicks and keys cannot start a second run mid-removal.
void TForm_KRUninst::pump()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// A string containing "://" is opened as a URL, as the home page is; anything else is opened as a
// local path. When the opener seam is set, it gets the string unchanged instead.
void TForm_KRUninst::openFolder(const QString& folder)
{
    if (openerSeam()) {
        openerSeam()(folder);
        return;
    }
    const QUrl url =
        folder.contains(QStringLiteral("://")) ? QUrl(folder) : QUrl::fromLocalFile(folder);
    QDesktopServices::openUrl(url);
}

void TForm_KRUninst::openHomePage()
{
    openFolder(kHomePage);
}

void TForm_KRUninst::removeFile(const QString& name)
{
    addLog(QStringLiteral("正在卸载: ") + name + QStringLiteral(" ..."));
    const QString path = m_places.programFolder + name;
    // A missing file is reported as already removed and leaves `Completed` alone. A folder or a
    // non-plain name fails and clears `Completed`. Any other kind is handed to `removeEntry`.
    const EntryKind kind = isPlainName(name) ? entryKind(path) : EntryKind::Other;
    if (kind == EntryKind::Missing) {
        appendToLastLog(QStringLiteral("文件已经卸载！"));
    } else if (kind != EntryKind::Folder && kind != EntryKind::Other && removeEntry(path)) {
        appendToLastLog(QStringLiteral("文件卸载成功！"));
    } else {
        appendToLastLog(QStringLiteral("文件卸载失败！"));
        Completed = false;
    }
    pump();
}

void TForm_KRUninst::removeFolder(const QString& name)
{
    addLog(QStringLiteral("正在卸载: ") + name + QStringLiteral(" ..."));
    // The line shows before a tree removal that may take long.
    pump();
    const QString path = m_places.programFolder + name;
    const EntryKind kind = isPlainName(name) ? entryKind(path) : EntryKind::Other;
    bool removed = false;
    if (kind == EntryKind::Folder)
        removed = removeFolderTree(path);
    else if (kind == EntryKind::Link) // the link goes, never what it points to
        removed = removeEntry(path);
    // A plain name that is neither a folder nor a link (missing, or a file) is reported as already
    // removed without deleting anything. A non-plain name has no removal attempted, so it falls
    // through to failure and clears `Completed`.
    if (kind != EntryKind::Folder && kind != EntryKind::Link && isPlainName(name)) {
        appendToLastLog(QStringLiteral("文件夹已经卸载！"));
    } else if (removed) {
        appendToLastLog(QStringLiteral("文件夹卸载成功！"));
    } else {
        appendToLastLog(QStringLiteral("文件夹卸载失败！"));
        Completed = false;
    }
    pump();
}

void TForm_KRUninst::removeShortcut(const QString& path, const QString& what)
{
    addLog(QStringLiteral("正在卸载: ") + what + QStringLiteral(" ..."));
    // The ownership test runs only for an existing entry. A launcher belonging to another
    // installation is logged and kept without clearing `Completed`, and a folder at the path
    // fails.
    const EntryKind kind = entryKind(path);
    if (kind == EntryKind::Missing) {
        appendToLastLog(what + QStringLiteral("已经卸载！"));
    } else if (!shortcutBelongsTo(path, m_places.programFolder)) {
        // A launcher of the same name that starts another installation stays.
        appendToLastLog(what + QStringLiteral("不属于本安装，没有删除！"));
    } else if (kind != EntryKind::Folder && removeEntry(path)) {
        appendToLastLog(what + QStringLiteral("卸载成功！"));
    } else {
        appendToLastLog(what + QStringLiteral("卸载失败！"));
        Completed = false;
    }
    pump();
}

void TForm_KRUninst::removeShortcuts()
{
    // Removes the menu, desktop and autostart launchers, then the menu group folder, but only when
    // it is empty. `rmdir` cannot remove a folder that still has contents.
    const QString menuGroup = m_places.menuFolder + QLatin1Char('/') + kMenuGroup;
    removeShortcut(menuGroup + QLatin1Char('/') + kShortcutName + kShortcutExtension,
                   QStringLiteral("开始菜单项目"));
    removeShortcut(m_places.desktopFolder + QLatin1Char('/') + kShortcutName + kShortcutExtension,
                   QStringLiteral("QMSX桌面快捷方式"));
    removeShortcut(m_places.startupFolder + QLatin1Char('/') + kStartupShortcutName +
                       kShortcutExtension,
                   QStringLiteral("QMSX开始菜单启动项快捷方式"));

    addLog(QStringLiteral("正在卸载: 开始菜单项目 ..."));
    const EntryKind kind = entryKind(menuGroup);
    // A missing group, or a file or other entry under that name, counts as already gone.
    if (kind == EntryKind::Missing || kind == EntryKind::File || kind == EntryKind::Other) {
        appendToLastLog(QStringLiteral("开始菜单项目已经卸载！"));
    } else if (kind == EntryKind::Folder && folderItemCount(menuGroup) == 0) {
        if (QDir().rmdir(menuGroup)) {
            appendToLastLog(QStringLiteral("开始菜单项目卸载成功！"));
        } else {
            appendToLastLog(QStringLiteral("开始菜单项目卸载失败！"));
            Completed = false;
        }
    }
    // A group that still holds entries (or is a link) stays without a result.
    pump();
}

// Runs one removal: it refuses an unsafe folder or running programs before touching anything,
// walks `Memo_List`, then logs the summary and the data that stays.
void TForm_KRUninst::RzBitBtn_SheZhiClick()
{
    const QString folder = m_places.programFolder;
    RzBitBtn_SheZhi->setEnabled(false);
    RzBitBtn_DengLu->setEnabled(false);
    RzBitBtn1->setEnabled(false);
    // `Restore`'s destructor re-enables the three buttons on every exit, early returns included.
    // While the close button is disabled, `closeEvent` ignores closing.
    struct Restore
    {
        TForm_KRUninst* w;
        ~Restore()
        {
            w->RzBitBtn_SheZhi->setEnabled(true);
            w->RzBitBtn_DengLu->setEnabled(true);
            w->RzBitBtn1->setEnabled(true);
            w->RzBitBtn_SheZhi->setFocus();
        }
    } restore{this};

    RzPanel_XuanXiang->hide();
    cxMemo_Log->show();
    // Both the memo and `m_lines` are cleared, so the log of each run starts fresh.
    cxMemo_Log->clear();
    m_lines.clear();

    // Never at work in the root, home or a system folder.
    if (isRefusedProgramFolder(folder)) {
        Completed = false;
        const QString text =
            QStringLiteral(
                "卸载程序所在的文件夹“%1”是根目录、主文件夹或系统文件夹，不能在这里卸载！")
                .arg(folder);
        addLog(text);
        ShowMessBox(MB_ICONERROR, text, kCaption, MB_OK);
        return;
    }
    // Files of a running program can be deleted here, so a running program of
    // this installation stops the removal before anything is touched.
    const QStringList running =
        programsRunningFrom(folder, {programFileName(QStringLiteral("qmsx")),
                                     programFileName(QStringLiteral("Update"))});
    if (!running.isEmpty()) {
        Completed = false;
        const QString text = QStringLiteral("本安装的程序 %1 正在运行，请先退出它再卸载！")
                                 .arg(running.join(QStringLiteral("、")));
        addLog(text);
        ShowMessBox(MB_ICONWARNING, text, kCaption, MB_OK);
        return;
    }

    // The range equals the list length, and the value is set to i + 1 before each line, blanks and
    // markers included. With the 32 built-in lines the bar reaches 32 of 32 on the last line.
    cxProgressBar2->setRange(0, int(Memo_List.size()));
    cxProgressBar2->setValue(0);
    // `Completed` starts true here, and any failed removal sets it false.
    Completed = true;

    QString section;
    for (int i = 0; i < Memo_List.size(); ++i) {
        cxProgressBar2->setValue(i + 1);
        const QString line = Memo_List.at(i).trimmed();
        if (line.isEmpty())
            continue;
        // A marker only changes the section. Optional sections log a heading only when their box
        // is ticked, and the entries under an unticked one are skipped below.
        if (line.startsWith(QStringLiteral("//"))) {
            section = line;
            if (section == kSectionFiles)
                addLog(QStringLiteral("【开始卸载根目录文件】..."));
            else if (section == kSectionFolders)
                addLog(QStringLiteral("【开始卸载文件夹】..."));
            else if (section == kSectionShortcuts)
                addLog(QStringLiteral("【开始删除开始菜单项 快速启动项 桌面快捷方式和启动项】..."));
            else if (section == kSectionLog && RzCheckBox_Log->isChecked())
                addLog(QStringLiteral("【开始卸载日志文件夹】..."));
            else if (section == kSectionBackup && RzCheckBox_Backup->isChecked())
                addLog(QStringLiteral("【开始卸载备份文件夹】..."));
            else if (section == kSectionUsers && RzCheckBox_users->isChecked())
                addLog(QStringLiteral("【开始卸载个性信息文件夹】..."));
            else if (section == kSectionPring && RzCheckBox_pring->isChecked())
                addLog(QStringLiteral("【开始卸载打印文件夹】..."));
            pump();
            continue;
        }
        // Lines under a marker not listed here are ignored, and so are lines that come before any
        // marker.
        if (section == kSectionFiles)
            removeFile(line);
        else if (section == kSectionFolders)
            removeFolder(line);
        else if (section == kSectionShortcuts)
            removeShortcuts();
        else if ((section == kSectionLog && RzCheckBox_Log->isChecked()) ||
                 (section == kSectionBackup && RzCheckBox_Backup->isChecked()) ||
                 (section == kSectionUsers && RzCheckBox_users->isChecked()) ||
                 (section == kSectionPring && RzCheckBox_pring->isChecked()))
            removeFolder(line);
    }

    addLog(QStringLiteral(" "));
    addLog(kSeparator);
    addLog(QStringLiteral(" "));
    if (Completed) {
        addLog(QStringLiteral("系统成功卸载！"));
        // The uninstaller itself is expected to remain, so more than one item left means something
        // else stays. The user is then warned and the folder is opened.
        if (folderItemCount(folder) > 1) {
            addLog(QStringLiteral(" "));
            addLog(QStringLiteral("*** 安装文件夹仍然有文件未被删除，需要用户手动删除！***"));
            ShowMessBox(MB_ICONWARNING,
                        QStringLiteral("安装文件夹仍然有文件未被删除！\r需要用户手动删除！"),
                        kCaption, MB_OK);
            openFolder(folder);
        }
    } else {
        addLog(QStringLiteral("***没有完成全部卸载任务，请手动删除残留文件 ***"));
        addLog(QStringLiteral("***或关闭正在运行的系统文件，再次尝试卸载！ ***"));
        ShowMessBox(MB_ICONWARNING,
                    QStringLiteral("没有完成全部卸载任务，请手动删除残留文件\r或关闭正在运行的系统"
                                   "文件，再次尝试卸载！"),
                    kCaption, MB_OK);
        openFolder(folder);
    }
    addLog(QStringLiteral(" "));
    addLog(kSeparator);

    // The collection is never part of the removal: say that it stays and where.
    QStringList kept;
    // Both names are checked with `entryKind`, so a file, folder or link at either one is reported
    // as kept.
    for (const QString& name : {QStringLiteral("QMSX.FDB"), QStringLiteral("DataBackup")})
        if (entryKind(folder + name) != EntryKind::Missing)
            kept << folder + name;
    if (!kept.isEmpty())
        addLog(QStringLiteral("文集数据没有删除，已保留在：") + kept.join(QStringLiteral("、")));
}

void TForm_KRUninst::RzBitBtn1Click()
{
    QString fileName;
    if (saveFileNameSeam()) {
        fileName = saveFileNameSeam()();
    } else {
        QFileDialog dialog(this, QStringLiteral("卸载日志另存为"), QDir::homePath());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("文本文件 (*.txt)"));
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.selectFile(QStringLiteral("Uninstall_log.txt"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            fileName = dialog.selectedFiles().constFirst();
    }
    if (fileName.isEmpty())
        return;
    QByteArray text;
    for (const QString& line : std::as_const(m_lines))
        text += line.toUtf8() + '\n';
    // `QSaveFile` replaces the target only on `commit()`, so a failed open, short write or commit
    // leaves any existing file untouched. The error text then comes from `errorString()`.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        ShowMessBox(MB_ICONERROR, QStringLiteral("卸载日志保存失败！\r") + file.errorString(),
                    kCaption, MB_OK);
}

bool TForm_KRUninst::selfRemovalDue() const
{
    const QString folder = m_places.programFolder;
    // Besides a run that kept `Completed` true in a folder that is not refused, the folder's only
    // entry must be the uninstaller's own file name, counting hidden and system entries. That
    // entry must also be a regular file, not a link.
    if (!Completed || isRefusedProgramFolder(folder))
        return false;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    return entries.size() == 1 &&
           entries.constFirst() == QFileInfo(m_places.programFile).fileName() &&
           entryKind(m_places.programFile) == EntryKind::File;
}

void TForm_KRUninst::closeEvent(QCloseEvent* event)
{
    if (!RzBitBtn_DengLu->isEnabled()) { // a removal is still at work
        event->ignore();
        return;
    }
    // The job carries the program file, its folder and this process id. It goes to the seam when
    // one is set, otherwise to `startSelfRemoval`, before the window is accepted as closed.
    if (selfRemovalDue()) {
        const SelfRemovalJob job{m_places.programFile, m_places.programFolder,
                                 QCoreApplication::applicationPid()};
        if (selfRemoverSeam())
            selfRemoverSeam()(job);
        else
            startSelfRemoval(job);
    }
    event->accept();
}

int runUninstaller(int argc, char** argv, const UninstallerHooks& hooks)
{
    // The application must exist before icons, translators, message boxes and the lock are made.
    // Each failed check below shows a message box and returns 1 before any window exists.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KRWJUninstall"));
    QApplication::setWindowIcon(pictureIcon(QStringLiteral("uninstall")));
    if (hooks.applicationMade)
        hooks.applicationMade();
    // Qt's own dialogs (the save dialog) speak Chinese too, when the
    // translation is installed.
    QTranslator qtTranslation;
    // The translator lives until this function returns, so it stays installed through
    // `app.exec()`. A failed load only leaves Qt's dialogs untranslated.
    if (qtTranslation.load(QStringLiteral("qtbase_zh_CN"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslation);

    // The lock is held for the whole run. When `alreadyExisted()` reports true, this start shows
    // an error and exits.
    const SingleInstanceLock lock(QStringLiteral("KRWJUninstall"));
    if (lock.alreadyExisted()) {
        ShowMessBox(MB_ICONERROR, QStringLiteral("KRWJUninstall文件正在运行！"), kCaption, MB_OK);
        return 1;
    }
    const QString ownName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The file name must equal `programFileName` of the base name, with ".exe" on Windows. A
    // renamed copy exits.
    if (ownName != programFileName(QStringLiteral("KRWJUninstall"))) {
        ShowMessBox(MB_ICONERROR, QStringLiteral("文件名被更改，系统将退出！"), kCaption, MB_OK);
        return 1;
    }
    const UninstallPlaces places = UninstallPlaces::current();
    // The same refused-folder check runs again when the removal starts.
    if (isRefusedProgramFolder(places.programFolder)) {
        ShowMessBox(MB_ICONERROR,
                    QStringLiteral(
                        "卸载程序所在的文件夹“%1”是根目录、主文件夹或系统文件夹，不能在这里卸载！")
                        .arg(places.programFolder),
                    kCaption, MB_OK);
        return 1;
    }

    // The window lives on this stack frame, so the reference `hooks.windowShown` receives is valid
    // only until `app.exec()` returns.
    TForm_KRUninst window(places);
    window.show();
    if (hooks.windowShown)
        hooks.windowShown(window);
    return app.exec();
}

} // namespace rudu::uninstaller
