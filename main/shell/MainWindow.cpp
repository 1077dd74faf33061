/*
 * Runs the main window: it builds the group navigator, the menus, the tray icon and the search
 * controls, fills the NavBar from the group rows in ADODataSet_Leibie, and has the DocumentPane
 * (rzpnl1) load a group, a title search or a full-text search. The pane in turn gets status text,
 * pictures and group lookups from the window. When the code itself changes the active group, it
 * first sets the NavBar tag to kSilentTag so that dxNavBar_ZongFenLeiActiveGroupChanging loads
 * nothing, and m_loadedGroupIndex records the group that was really loaded. The idle lock, tray,
 * unlock and closing paths share m_systemLocked, m_trayTag, m_closing and m_closed and check them
 * to avoid running twice. FormCreate reads the settings and opens the data sets that showEvent and
 * the group code depend on, and returns false on failure; showEvent runs once and defers
 * FormActivate to the event loop.
 */
#include "shell/MainWindow.h"

#include "shell/MainWindowHost.h"
#include "shell/LockedWindow.h"
#include "host/Icons.h"
#include "common/widgets/Accessibility.h"
#include "documents/pane/DocumentList.h"
#include "documents/pane/DocumentPane.h"
#include "common/core/FontText.h"
#include "startup/Autostart.h"
#include "startup/ExitBackup.h"
#include "startup/ExitNotice.h"
#include "common/core/EventWait.h"
#include "common/widgets/MainWindowRegistry.h"
#include "common/widgets/MyFun.h"
#include "common/core/SkinService.h"
#include "common/widgets/SlotGuard.h"
#include "common/widgets/WindowChrome.h"
#include "common/core/ProgramFolder.h"
#include "common/core/StoredPicture.h"
#include "common/core/SystemIni.h"
#include "shell/AboutDialog.h"
#include "common/widgets/MessageBox.h"
#include "storage/DataModule.h"
#include "startup/UnlockDialog.h"
#include "shell/GroupNameDialog.h"
#include "ui_GroupNameDialog.h"
#include "ui_MainWindow.h"
#include "viewers/web/WebBrowser.h"
#include "host/WindowSize.h"
#include "host/DocumentKinds.h"
#include "host/FullTextSearch.h"
#include "viewers/office/OleContainer.h"
#include "formats/rtf/RtfDocument.h"
#include "shell/widgets/NavBar.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitterHandle>
#include <QToolButton>
#include <QBoxLayout>
#include <QTimer>
#include <QSqlQuery>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace rudu::window {

namespace {
// Caption of the plain message boxes raised in this window.
const QString kCaption = QStringLiteral("系统提示");
// Tag of the extra last navigator group that lists every document. No QMSX_leibie row carries it,
// so locating a group row by this tag always fails, and the search and list-all paths reuse this
// group under their own captions.
constexpr int kAllDocumentsTag = 99999;
// While the NavBar's tag holds this value, changes of the active group come from code, and
// dxNavBar_ZongFenLeiActiveGroupChanging returns without loading. The code puts the tag back to 0
// after each such change.
constexpr int kSilentTag = 100;

// Function-local static that holds the registered window. instance() reads it, and the destructor
// clears it only if it still points at that window.
TFormshanxian*& current()
{
    static TFormshanxian* window = nullptr;
    return window;
}

// Seven group pictures, chosen by group number mod 7.
QIcon groupIcon(int index)
{
    static const QColor colours[] = {QColor(0x5b, 0x9b, 0xd5), QColor(0xed, 0x7d, 0x31), QColor(0x70, 0xad, 0x47),
                                     QColor(0xff, 0xc0, 0x00), QColor(0x7b, 0x5c, 0xb8), QColor(0xe0, 0x4f, 0x5f),
                                     QColor(0x26, 0xa6, 0x9a)};
    // Draws a folder shape on a transparent 16×16 pixmap: a 14×10 body with a 7×4 tab at its top
    // left.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Adding 7 before the second modulo keeps negative numbers in range: index -3 gives ((-3 % 7)
    // + 7) % 7 = 4, and index 10 gives 3.
    p.setBrush(colours[((index % 7) + 7) % 7]);
    p.drawRoundedRect(QRectF(1, 4, 14, 10), 2, 2);
    p.drawRoundedRect(QRectF(1, 2, 7, 4), 1, 1);
    return QIcon(pm);
}

// Test switch read by trayAvailable. When it is true, the tray counts as available even if the
// system reports none.
bool& trayOverride()
{
    static bool available = false;
    return available;
}

} // namespace

// Returns the window registered by the constructor, or null once that window is destroyed.
TFormshanxian* TFormshanxian::instance()
{
    return current();
}

TFormshanxian::TFormshanxian(QWidget* parent) : QWidget(parent), ui(new Ui::TFormshanxian)
{
    ui->setupUi(this);
    // Registers the window both here and through setMainWindow. The destructor undoes each
    // registration only where it still points at this window.
    current() = this;
    setMainWindow(this);

    // The group, file-list and scratch data sets and their insert/delete hooks are in place before
    // anything opens or edits them.
    setupDataSets();
    // The document pane (rzpnl1) shows its list in the navigator's pane and the
    // document picture in the header.
    pane()->attach(this, ui->Image1, ui->img1);
    // The navigator's content is the pane's document list. A right click on the navigator opens
    // the group menu through customContextMenuRequested, which createMenus connects.
    ui->dxNavBar_ZongFenLei->setContent(pane()->documentList());
    ui->dxNavBar_ZongFenLei->setContextMenuPolicy(Qt::CustomContextMenu);
    // A user switch of group arrives here; code-made switches are ignored because the tag is
    // kSilentTag.
    connect(ui->dxNavBar_ZongFenLei, &NavBar::activeGroupChanged, this,
            guardedSlot([this](int index) { dxNavBar_ZongFenLeiActiveGroupChanging(index); }));
    connect(ui->dxNavBar_ZongFenLei, &NavBar::endDrag, this, &TFormshanxian::dxNavBar_ZongFenLeiEndDrag);
    // Records the group under the pointer when the right button goes down. The new, rename and
    // delete entries of the group menu act on this index.
    connect(ui->dxNavBar_ZongFenLei, &NavBar::rightButtonPressed, this,
            [this] { m_rightClickedGroup = ui->dxNavBar_ZongFenLei->hotGroup(); });

    // Left button, keyboard and assistive tools search; the right button lists all documents.
    ui->RzToolButton_ChaZhao->installEventFilter(this);
    // A click flattens the document list (no grouping) and then runs a title or full-text search
    // with the text in the search box.
    connect(ui->RzToolButton_ChaZhao, &QToolButton::clicked, this, [this] {
        pane()->listModel()->setGrouped(false);
        searchDocuments();
    });
    setupFullTextToggle();
    // The navigator column keeps its width when the window resizes, and the document side takes
    // the extra space; the first sizes add up to 163 + 861 = 1024.
    ui->rzspltr1->setStretchFactor(0, 0);
    ui->rzspltr1->setStretchFactor(1, 1);
    ui->rzspltr1->setSizes({163, 861});
    // The playlist side keeps its width. FormActivate sets the real sizes once the splitter has
    // its final width.
    ui->RzSplitter_ZhuLiuLanANDYinYue->setStretchFactor(0, 1);
    ui->RzSplitter_ZhuLiuLanANDYinYue->setStretchFactor(1, 0);

    // createMenus also creates m_trayIcon, which trayAvailable checks and which showEvent and
    // reloadSettings use without a null check.
    createMenus();
    m_host = new MainWindowHost(this);
    setupChrome();
    createGlyphs();
    // A change of settings in the host re-reads the options and refreshes the titles through
    // reloadSettings.
    connect(m_host, &host::WindowHost::settingsChanged, this, guardedSlot([this] { reloadSettings(); }));

    // Ctrl+S stores the document being edited.
    auto* save = new QShortcut(QKeySequence::Save, this);
    save->setContext(Qt::WindowShortcut);
    // Ctrl+S goes through the same pending-edit path that group switches use, but passes no
    // question text.
    connect(save, &QShortcut::activated, this, [this] { pane()->resolvePendingEdit(); });

    // Ticks once per second from showEvent until runClosingSequence stops it. On each tick
    // checkIdleLock decides whether the idle time calls for a lock.
    m_idleCheckTimer.setParent(this);
    m_idleCheckTimer.setObjectName(QStringLiteral("Timer_LiuShi"));
    m_idleCheckTimer.setInterval(1000);
    connect(&m_idleCheckTimer, &QTimer::timeout, this, &TFormshanxian::checkIdleLock);

    applyAccessibleNames(this);
}

TFormshanxian::~TFormshanxian()
{
    // The locked window is created without a parent, so the window deletes it here.
    delete m_lockedWindow;
    // Viewers are released only when m_host was created.
    if (m_host)
        pane()->releaseViewers();
    pane()->detach();
    if (current() == this)
        current() = nullptr;
    if (mainWindow() == this)
        setMainWindow(nullptr);
    delete ui;
}

// Dereferences m_host, which the constructor creates after the menus.
host::WindowHost& TFormshanxian::host()
{
    return *m_host;
}

// The document pane is the form's rzpnl1 widget. The window passes controller, event-suppression
// and data-set requests on to it.
DocumentPane* TFormshanxian::pane() const
{
    return ui->rzpnl1;
}

host::DocumentsController& TFormshanxian::documentsController()
{
    return *pane();
}

host::EventSuppression TFormshanxian::suppressEvents()
{
    return pane()->suppressEvents();
}

storage::DataSet& TFormshanxian::documentsForTesting()
{
    return pane()->documents();
}

bool TFormshanxian::eventsSuppressed() const
{
    return pane()->eventsSuppressed();
}

// ---------------------------------------------------------------------------
// What the document pane asks of the window

int TFormshanxian::activeGroupTag() const
{
    // The tag of the active group is a group row's BIHAO, or kAllDocumentsTag for the last group.
    const NavBar* nav = ui->dxNavBar_ZongFenLei;
    return nav->groupTag(nav->activeIndex());
}

// Returns false when no group carries the number. Activating a different index goes through the
// navigator's change signal and loads the group there. When the index is already active, loadGroup
// is called directly so the group still reloads.
bool TFormshanxian::showGroup(int bihao)
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    const int index = nav->indexOfTag(bihao);
    if (index < 0)
        return false;
    if (nav->activeIndex() != index)
        nav->setActiveIndex(index);
    else
        loadGroup(index);
    return true;
}

storage::DataSet& TFormshanxian::groups()
{
    return ADODataSet_Leibie;
}

QPixmap TFormshanxian::collectionPicture() const
{
    // An empty stored picture gives a null pixmap without decoding anything.
    return m_settings.picture.isEmpty()
               ? QPixmap()
               : decodeStoredPicture(m_settings.picture, m_settings.pictureType);
}

void TFormshanxian::showRecordPosition(const QString& text)
{
    ui->RzStatusPane_JiLuShuLiang->setText(text);
}

void TFormshanxian::showProgress(int percent)
{
    ui->RzProgressBar_WebJinDu->setValue(percent);
}

void TFormshanxian::showHint(const QString& text)
{
    ui->RzStatusPane_TiShi->setText(text);
}

void TFormshanxian::documentShown(int documentId, const QString& kind)
{
    m_host->documentShown(documentId, kind);
    // After a full-text search m_highlightWords holds the words found, so each document shown gets
    // them marked.
    if (!m_highlightWords.isEmpty())
        highlightSearchWords();
}

// The picture buttons show the program's own pictures; their names are their hints.
void TFormshanxian::createGlyphs()
{
    // name overrides the tooltip as the button's text and accessible name. An empty name falls
    // back to the tooltip, and the tooltip always becomes the description.
    struct Glyph
    {
        QAbstractButton* button;
        const char* picture;
        QString name; // when it differs from the hint
    };
    const Glyph glyphs[] = {
        {ui->RzToolButton_ChaZhao, "search", QStringLiteral("左键：查找文档…")},
        {ui->RzGlyphStatus2, "lock", {}},
        {ui->RzGlyphStatus_denglumima, "password", {}},
    };
    for (const Glyph& g : glyphs) {
        g.button->setIcon(host::glyphIcon(QString::fromLatin1(g.picture)));
        g.button->setIconSize(QSize(18, 18));
        // Tool buttons are set to icon-only, so this text names the button for keyboard and
        // assistive use and is not shown as a caption.
        g.button->setText(g.name.isEmpty() ? g.button->toolTip() : g.name);
        if (auto* tool = qobject_cast<QToolButton*>(g.button))
            tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
        g.button->setAccessibleName(g.name.isEmpty() ? g.button->toolTip() : g.name);
        g.button->setAccessibleDescription(g.button->toolTip());
    }
    setWindowIcon(host::glyphIcon(QStringLiteral("app")));
}

void TFormshanxian::setTrayAvailableForTesting(bool available)
{
    trayOverride() = available;
}

bool TFormshanxian::trayAvailable() const
{
    // Returns false until createMenus has made m_trayIcon. After that, the test switch or the
    // system decides.
    return m_trayIcon && (trayOverride() || QSystemTrayIcon::isSystemTrayAvailable());
}

void TFormshanxian::setupDataSets()
{
    // Groups come in PAIXU order. This is the navigator order that dxNavBar_ZongFenLeiEndDrag
    // writes back.
    storage::setUpDataSet(ADODataSet_Leibie, "ADODataSet_Leibie",
                          QStringLiteral("select * from \"QMSX_leibie\"  Order By PAIXU"), this);
    storage::setUpDataSet(ADODataSet_filelist, "ADODataSet_filelist",
                          QStringLiteral("select * from \"FileList\" where  LEIBIE='yinyuelist' Order By PAIXU"), this);
    // No command here: beforeDelete sets its own query each time it uses this scratch data set.
    storage::setUpDataSet(ADODataSet_Temp, "ADODataSet_Temp", QString(), this);

    // A new group row takes the number NextNumber returns for BIHAO and uses the same value as
    // PAIXU; for example, BIHAO 12 gets PAIXU 12 until the next reorder rewrites it.
    ADODataSet_Leibie.afterInsert = [](storage::DataSet& ds) {
        const int bihao = storage::NextNumber(QStringLiteral("QMSX_leibie"), QStringLiteral("BIHAO"));
        ds.setValue(QStringLiteral("BIHAO"), bihao);
        ds.setValue(QStringLiteral("PAIXU"), bihao);
    };
    // Before a group row is deleted: the user confirms, BIHAO 1 is refused, and a group that still
    // owns documents (QMSX_xiaohua rows with FEILEI equal to its BIHAO) is refused, each refusal
    // calling DataSet::Abort.
    ADODataSet_Leibie.beforeDelete = [this](storage::DataSet& ds) {
        const QString name = ds.field(QStringLiteral("NAME")).asString().trimmed();
        const int bihao = ds.field(QStringLiteral("BIHAO")).asInteger();
        // The cache size is saved here and set to 1 at the end of the checks; afterDelete puts the
        // saved value back.
        SavedCacheSize = ds.cacheSize();
        if (ShowMessBox(MB_ICONQUESTION, QStringLiteral("您确定要删除“") + name + QStringLiteral("”分组吗？"),
                        QStringLiteral("删除确认"), MB_YESNO) != IDSHI)
            storage::DataSet::Abort();
        if (bihao == 1) {
            ShowMessBox(MB_ICONWARNING, QStringLiteral("系统默认分组不能删除！"), kCaption, MB_OK);
            storage::DataSet::Abort();
        }
        ADODataSet_Temp.close();
        // "first 1" fetches at most one ID, because only whether any document exists matters.
        ADODataSet_Temp.setCommandText(QStringLiteral("select first 1 ID from \"QMSX_xiaohua\" where FEILEI=:@FL"));
        ADODataSet_Temp.setParam(QStringLiteral("@FL"), bihao);
        ADODataSet_Temp.open();
        const bool hasDocuments = !ADODataSet_Temp.isEmpty();
        ADODataSet_Temp.close();
        if (hasDocuments) {
            ShowMessBox(MB_ICONWARNING,
                        QStringLiteral("“") + name + QStringLiteral("”分组下存在记录，不能删除该分组。") +
                            QLatin1Char('\r') + QStringLiteral("请将该分组下的记录移走或删除再进行此操作。"),
                        kCaption, MB_OK);
            storage::DataSet::Abort();
        }
        ds.setCacheSize(1);
    };
    // Restores the cache size that beforeDelete saved.
    ADODataSet_Leibie.afterDelete = [this](storage::DataSet& ds) { ds.setCacheSize(SavedCacheSize); };
}

void TFormshanxian::createMenus()
{
    m_mainMenu = new QMenu(this);
    m_mainMenu->setObjectName(QStringLiteral("PopupMenu1"));
    // The two player entries stay hidden in the main menu until a player is docked.
    m_showPlayerAction = m_mainMenu->addAction(QStringLiteral("显示播放器"));
    m_showPlayerAction->setObjectName(QStringLiteral("N13"));
    m_showPlayerAction->setVisible(false); // until a player is docked
    connect(m_showPlayerAction, &QAction::triggered, this, [this] { showPlayer(); });
    // Floating and docking the player without a pointer.
    m_floatPlayerAction = m_mainMenu->addAction(QStringLiteral("浮动播放器"));
    m_floatPlayerAction->setObjectName(QStringLiteral("N_FuDongBoFangQi"));
    m_floatPlayerAction->setVisible(false); // until a player is docked
    connect(m_floatPlayerAction, &QAction::triggered, this,
            guardedSlot([this] { togglePlayerFloating(); }));
    m_helpAction = m_mainMenu->addAction(QStringLiteral("帮助"));
    m_helpAction->setObjectName(QStringLiteral("N9"));
    m_aboutAction = m_mainMenu->addAction(QStringLiteral("关于..."));
    m_aboutAction->setObjectName(QStringLiteral("N8"));
    m_mainMenu->addSeparator();
    m_exitAction = m_mainMenu->addAction(QStringLiteral("退出"));
    m_exitAction->setObjectName(QStringLiteral("N3"));
    connect(m_helpAction, &QAction::triggered, this, [] {
        // The help address comes from the BangZhu/DiZhi ini value, with a built-in default.
        // fromUserInput also turns a bare path or host into a URL.
        const QString address = readIniValue(QStringLiteral("BangZhu"), QStringLiteral("DiZhi"),
                                             QStringLiteral("https://rudu.example.org/help/"))
                                    .toString();
        QDesktopServices::openUrl(QUrl::fromUserInput(address));
    });
    connect(m_aboutAction, &QAction::triggered, this, [this] {
        // Modal: exec blocks until the About dialog closes.
        TFormGuanYu about(this);
        about.exec();
    });
    connect(m_exitAction, &QAction::triggered, this, guardedSlot([this] { close(); }));

    m_groupMenu = new QMenu(this);
    m_groupMenu->setObjectName(QStringLiteral("PopupMenu_WenDangFenZuList"));
    // Entries of the group menu, shown on a right click over the navigator. Each handler checks
    // m_rightClickedGroup itself.
    m_newGroupAction =
        m_groupMenu->addAction(QStringLiteral("新建分组"), this, &TFormshanxian::N19Click);
    m_newGroupAction->setObjectName(QStringLiteral("N19"));
    m_renameGroupAction =
        m_groupMenu->addAction(QStringLiteral("重命名"), this, &TFormshanxian::N22Click);
    m_renameGroupAction->setObjectName(QStringLiteral("N22"));
    m_deleteGroupAction =
        m_groupMenu->addAction(QStringLiteral("删除分组"), this, &TFormshanxian::N26Click);
    m_deleteGroupAction->setObjectName(QStringLiteral("N26"));
    connect(ui->dxNavBar_ZongFenLei, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                m_groupMenu->popup(ui->dxNavBar_ZongFenLei->mapToGlobal(pos));
            });

    // The separator just above 退出, found as the action before it. If 退出 were first, index -1 would
    // make value() return null.
    m_exitSeparator = m_mainMenu->actions().value(m_mainMenu->actions().indexOf(m_exitAction) - 1);

    // The tray's menu: what features put there, then the main menu's entries.
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("PopupMenu_Tray"));
    // Rebuilt each time the menu opens. Entries past the first m_trayOwnActions, which features
    // placed there, are removed; then a separator follows and the main menu's current entries are
    // appended. An entry whose text matches an own entry is skipped, but separators are always
    // added.
    connect(m_trayMenu, &QMenu::aboutToShow, this, [this] {
        const QList<QAction*> actions = m_trayMenu->actions();
        // This also removes the separator and the main-menu entries added the last time the menu
        // opened.
        for (int i = m_trayOwnActions; i < actions.size(); ++i)
            m_trayMenu->removeAction(actions.at(i));
        if (m_trayOwnActions > 0)
            m_trayMenu->addSeparator();
        // An entry a feature already put into the tray's own part is not repeated.
        QStringList own;
        for (int i = 0; i < m_trayOwnActions && i < actions.size(); ++i)
            own << actions.at(i)->text();
        for (QAction* action : m_mainMenu->actions())
            if (action->isSeparator() || !own.contains(action->text()))
                m_trayMenu->addAction(action);
    });

    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setObjectName(QStringLiteral("RzTrayIcon1"));
    m_trayIcon->setToolTip(QStringLiteral("rudu"));
    m_trayIcon->setIcon(host::glyphIcon(QStringLiteral("app")));
    m_trayIcon->setContextMenu(m_trayMenu);
    // Only a double click on the tray icon does anything; see RzTrayIcon1Activated.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &TFormshanxian::RzTrayIcon1Activated);
}

// A feature's action is placed by its text in the order list. It goes before the first existing
// entry that ranks after it, and before 帮助 when its text is not in the list. Separators have empty
// text and no rank. Example: 系统设置 (rank 3) in a menu of 显示播放器, 浮动播放器, 帮助, separator, 退出 goes
// before 帮助 (rank 5).
void TFormshanxian::addToMainMenu(QAction* action)
{
    // The main menu's entries in their order.
    static const QStringList order = {
        QStringLiteral("显示播放器"), QStringLiteral("我的录音文件"), QStringLiteral("我的媒体文件"),
        QStringLiteral("系统设置"),   QStringLiteral("网络设置"),     QStringLiteral("帮助"),
        QStringLiteral("关于..."),    QStringLiteral("检查更新..."),  QStringLiteral("更新日志"),
        QStringLiteral("退出")};
    const QList<QAction*> actions = m_mainMenu->actions();
    // The same action, or another non-separator entry with the same text, is not added twice.
    for (QAction* a : actions)
        if (a == action || (!a->isSeparator() && a->text() == action->text()))
            return;
    QAction* before = m_helpAction;
    const int rank = order.indexOf(action->text());
    if (rank >= 0) {
        for (QAction* a : actions) {
            if (order.indexOf(a->text()) > rank) {
                before = a;
                break;
            }
        }
        // Example: 检查更新... (rank 7) with no 更新日志 present passes 关于... (rank 6) and the separator,
        // and stops at 退出 (rank 9). It is then placed above the separator, so the separator stays
        // directly above 退出.
        if (before == m_exitAction && m_exitSeparator)
            before = m_exitSeparator; // 退出 keeps its separator above it
    }
    m_mainMenu->insertAction(before, action);
}

// ---------------------------------------------------------------------------
// Creation

bool TFormshanxian::FormCreate()
{
    // Lets FormActivate run again for this creation, and starts unlocked.
    m_firstActivationDone = false;
    m_systemLocked = false;

    try {
        // The settings row and the group and file lists are read first. Any failure here ends
        // creation with false.
        m_settings = storage::SettingsRow::read(*pane()->connection());
        ADODataSet_Leibie.open();
        ADODataSet_filelist.open();
    } catch (const Error&) {
        ShowMessBox(MB_ICONERROR, QStringLiteral("本地数据初始化错误!"), kCaption, MB_OK);
        return false;
    }
    // Default width in pixels of the playlist side, used by FormActivate.
    m_playlistPaneWidth = 180;

    QDir().mkpath(ProgramPath(QStringLiteral("update")));
    m_options = SystemOptions::read();
    // Idle locking needs both an enabled login password and the automatic-lock option.
    m_idleLockOn = passwordEnabled() && m_options.ZiDongSuoDingShiFou;

    try {
        // A failure to rewrite document file addresses only warns; creation goes on.
        fixDocumentFolder();
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("更新文档中的文件地址出现错误:"), e.message());
    }

    try {
        // The first group is opened in the pane and the navigator is filled. A failure here ends
        // creation like the first block.
        pane()->openFirstGroup();
        actchangjianzb();
    } catch (const Error&) {
        ShowMessBox(MB_ICONERROR, QStringLiteral("本地数据初始化错误!"), kCaption, MB_OK);
        return false;
    }
    pane()->prepareEditors();

    applySettingsRow();

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the size is worked out for 1024×768 and the window is not moved.
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    const QSize size = windowSizeFor(screenSize);
    setMinimumSize(800, 600);
    resize(size);
    if (screen)
        move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    return true;
}

void TFormshanxian::applySettingsRow()
{
    // Each title is shown in two labels, and the second copies the text of the first.
    ui->DBText0->setText(m_settings.mainTitle);
    ui->DBText2->setText(ui->DBText0->text());
    ui->DBText3->setText(m_settings.subTitle);
    ui->DBText1->setText(ui->DBText3->text());
    ui->DBText5->setText(m_settings.englishTitle);
    ui->DBText4->setText(ui->DBText5->text());

    // The skin and the title fonts of the collection; values that cannot be
    // read leave what the service holds.
    SkinService& skin = SkinService::instance();
    // Skin colours are applied only when the stored values can be read.
    if (const auto colours = m_settings.skinColours())
        skin.setColours(colours->first, colours->second);
    // text refers to strings inside m_settings, which outlives this array; the array is used only
    // by the loop below.
    const struct
    {
        TitleLine line;
        const QString& text;
    } fonts[] = {{TitleLine::Main, m_settings.mainTitleFont},
                 {TitleLine::Sub, m_settings.subTitleFont},
                 {TitleLine::English, m_settings.englishTitleFont}};
    for (const auto& f : fonts)
        if (const std::optional<FontText> font = parseFontText(f.text))
            skin.setTitleFont(f.line, *font);
    // The window's colours and fonts are refreshed from the skin service after it takes the new
    // values.
    applySkinColours();
    applyTitleFonts();
}

// Runs only when the stored program folder differs from the current one. Document HTML bodies that
// link files under the old folder are moved to the new folder's file URL, and the new folder is
// stored. An empty stored folder skips the rewrite and only stores the folder.
void TFormshanxian::fixDocumentFolder()
{
    const QString p = ProgramFolder();
    const QString q = m_settings.programFolder.trimmed();
    if (p == q)
        return;
    storage::Connection* c = pane()->connection();
    if (!q.isEmpty()) {
        const QString oldPrefix = fileUrlPrefix(q);
        const QString newPrefix = fileUrlPrefix(p);
        // One statement for all documents; bodies without the old prefix stay untouched.
        c->run(QStringLiteral("update \"QMSX_xiaohua\" set HTML = replace(HTML, ?, ?) where position(? in HTML) > 0"),
               {oldPrefix, newPrefix, oldPrefix});
    }
    // The copy is written first, and m_settings changes only when write returns. A throw leaves
    // m_settings as it was, so the comparison still differs at the next creation.
    storage::SettingsRow changed = m_settings;
    changed.programFolder = p;
    changed.write(*c);
    m_settings = changed;
}

QSize TFormshanxian::windowSizeFor(const QSize& screen)
{
    return host::mainWindowSizeFor(screen);
}

QString TFormshanxian::fileUrlPrefix(const QString& folder)
{
    QString path = folder;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    path.replace(QLatin1Char(' '), QStringLiteral("%20"));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return QStringLiteral("file://") + path;
}

// ---------------------------------------------------------------------------
// Showing

void TFormshanxian::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A vertical gradient from the skin's start colour at the top to its stop colour at the
    // bottom, converted by colorFromWin.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, colorFromWin(SkinService::instance().start()));
    g.setColorAt(1, colorFromWin(SkinService::instance().stop()));
    p.fillRect(rect(), g);
}

void TFormshanxian::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs once. A show while locked does not use up the one run, and later shows, such as a
    // restore from the tray, skip it.
    if (m_systemLocked || m_firstShowDone)
        return;
    m_firstShowDone = true;

    const QPixmap picture = decodeStoredPicture(m_settings.picture, m_settings.pictureType);
    if (!picture.isNull())
        ui->Image1->setPixmap(picture);
    const QString title = m_settings.mainTitle;
    QApplication::setApplicationDisplayName(title);
    setWindowTitle(title);
    m_trayIcon->setToolTip(title);
    // The icon appears only when a tray exists; the tooltip is set in any case.
    if (trayAvailable())
        m_trayIcon->show();

    pane()->startDisplay();
    // The idle-lock check starts only after the first unlocked show.
    m_idleCheckTimer.start();
    // FormActivate runs from the event loop after the show, when the splitter has its width.
    QTimer::singleShot(0, this, guardedSlot([this] { FormActivate(); }));
}

void TFormshanxian::FormActivate()
{
    if (m_firstActivationDone)
        return;
    // Runs only on the first activation after FormCreate.
    m_firstActivationDone = true;
    reloadFirstGroup();
    const int width = ui->RzSplitter_ZhuLiuLanANDYinYue->width();
    // With the playlist shown, a width of 1000 and a pane width of 180 give sizes 820 and 180.
    // Otherwise the playlist side collapses to 0.
    if (m_options.XianShiYiYueList)
        ui->RzSplitter_ZhuLiuLanANDYinYue->setSizes(
            {width - m_playlistPaneWidth, m_playlistPaneWidth});
    else
        ui->RzSplitter_ZhuLiuLanANDYinYue->setSizes({width, 0});
    // The session start-up entry follows the system option.
    runGuarded([this] { startup::Action_KaiJiZiDongQiDong(m_options.KaiJiQiDong); }, false);
    // Sent once, after the first group is loaded and the splitter is sized.
    Q_EMIT firstActivated();
}

// ---------------------------------------------------------------------------
// Groups

void TFormshanxian::actchangjianzb()
{
    // Rebuilds the navigator from the group rows: one group per row in PAIXU order, then the
    // all-documents group last. The silent tag keeps clearing and adding from loading anything.
    // After a throw, the tag is reset before the exception is passed on.
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    nav->setTag(kSilentTag);
    try {
        nav->clearGroups();
        ADODataSet_Leibie.isActive() ? ADODataSet_Leibie.requery() : ADODataSet_Leibie.open();
        // The groups share seven pictures: each is drawn once.
        QIcon icons[7];
        // Pictures are cached by slot: BIHAO 3 and BIHAO 10 both map to slot 3 and share one drawn
        // icon.
        const auto iconOf = [&icons](int bihao) -> const QIcon& {
            QIcon& icon = icons[((bihao % 7) + 7) % 7];
            if (icon.isNull())
                icon = groupIcon(bihao);
            return icon;
        };
        for (ADODataSet_Leibie.first(); !ADODataSet_Leibie.eof(); ADODataSet_Leibie.next()) {
            const int bihao = ADODataSet_Leibie.field(QStringLiteral("BIHAO")).asInteger();
            nav->addGroup(ADODataSet_Leibie.field(QStringLiteral("NAME")).asString(), bihao,
                          iconOf(bihao));
        }
        // The all-documents group uses slot 0's picture.
        nav->addGroup(QStringLiteral("全部记录"), kAllDocumentsTag, iconOf(0));
    } catch (...) {
        nav->setTag(0);
        throw;
    }
    nav->setTag(0);
    pane()->documentList()->expandAll();
}

void TFormshanxian::reloadFirstGroup()
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    // With one group (the all-documents group alone) or none, nothing is loaded.
    if (nav->groupCount() <= 1)
        return;
    // A silent move to index 1 comes first, so the move to index 0 is a real change and loads
    // through the navigator signal. If the silent move did not take and index 0 is still active,
    // group 0 is loaded directly.
    nav->setTag(kSilentTag);
    nav->setActiveIndex(1);
    nav->setTag(0);
    if (nav->activeIndex() == 0)
        loadGroup(0);
    else
        nav->setActiveIndex(0);
}

void TFormshanxian::dxNavBar_ZongFenLeiActiveGroupChanging(int index)
{
    // Changes made by code while the tag is silent are not loads.
    if (ui->dxNavBar_ZongFenLei->tag() == kSilentTag)
        return;
    // Switching group ends the word marking of a full-text search.
    if (!m_highlightWords.isEmpty()) {
        m_highlightWords.clear();
        pane()->highlightWords({});
    }
    loadGroup(index);
}

void TFormshanxian::loadGroup(int index)
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    const int tag = nav->groupTag(index);
    DocumentPane* p = pane();
    // The edit in progress is resolved first, with a save question. If that fails, the navigator
    // is put back silently on the group still loaded, provided that index still exists.
    if (!p->resolvePendingEdit(QStringLiteral("文集处于编辑状态,要保存吗？"))) {
        // The edit could not be saved: the list stays on its group.
        if (m_loadedGroupIndex != index && m_loadedGroupIndex < nav->groupCount()) {
            nav->setTag(kSilentTag);
            nav->setActiveIndex(m_loadedGroupIndex);
            nav->setTag(0);
        }
        return;
    }
    p->leaveCurrentDocument();
    // Recorded before the load, so a later refused switch returns here even if this load fails.
    m_loadedGroupIndex = index;
    ShowBusyIndicator();
    // Lets the busy indicator paint before the load holds the thread. Guard closes it on every
    // exit, the error return included.
    processPendingMessages();
    struct Guard
    {
        ~Guard() { CloseBusyIndicator(); }
    } guard;

    {
        // The hold's scope ends before the current document is shown. After an error, the hold
        // ends and nothing is shown.
        const DocumentPane::DisplayHold hold = p->holdDisplay();
        try {
            p->loadGroupDocuments(tag);
        } catch (const Error& e) {
            ShowFailure(MB_ICONERROR, QStringLiteral("读取文档出现错误:"), e.message());
            return;
        }
    }
    p->showCurrentDocument();
    p->refreshRecordPosition();
    p->documentList()->expandAll();
}

// Writes the navigator order back as PAIXU, so the group at index i gets PAIXU i. The
// all-documents group has no row, so locate fails and it is skipped. The writes share one
// transaction, which is committed only after the loop; a throw skips the commit and shows a
// warning.
void TFormshanxian::dxNavBar_ZongFenLeiEndDrag()
{
    try {
        ADODataSet_Leibie.isActive() ? ADODataSet_Leibie.requery() : ADODataSet_Leibie.open();
        // With one group row or none, there is no order to store.
        if (ADODataSet_Leibie.recordCount() <= 1)
            return;
        NavBar* nav = ui->dxNavBar_ZongFenLei;
        storage::TransactionScope transaction(*ADODataSet_Leibie.connection());
        for (int i = 0; i < nav->groupCount(); ++i) {
            if (ADODataSet_Leibie.locate(QStringLiteral("BIHAO"), nav->groupTag(i))) {
                // A row already at the right value is left alone. The null check means a null
                // PAIXU is always written, even if its integer reading equals i.
                if (ADODataSet_Leibie.field(QStringLiteral("PAIXU")).asInteger() == i &&
                    !ADODataSet_Leibie.field(QStringLiteral("PAIXU")).isNull())
                    continue;
                ADODataSet_Leibie.edit();
                ADODataSet_Leibie.setValue(QStringLiteral("PAIXU"), i);
                ADODataSet_Leibie.post();
            }
        }
        transaction.commit();
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("保存分组顺序出现错误:"), e.message());
    }
}

// Each name from the dialog becomes a row (afterInsert gives it BIHAO and PAIXU) and a navigator
// group. When a group was right-clicked, the new groups follow it in order: with after 2 and three
// names, they land at 3, 4 and 5. After a failure, groups added before it are kept, and the order
// is stored by dxNavBar_ZongFenLeiEndDrag either way.
void TFormshanxian::N19Click()
{
    TForm_ZengJiaXiuGaiFenZu dialog(TForm_ZengJiaXiuGaiFenZu::Mode::NewGroups, SkinService::instance().start(), SkinService::instance().stop(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    const QStringList names = dialog.newNames();
    // Read once, before the loop, because each move shifts the indexes of the groups that follow.
    const int after = m_rightClickedGroup;
    try {
        for (int i = 0; i < names.size(); ++i) {
            ADODataSet_Leibie.append();
            ADODataSet_Leibie.setValue(QStringLiteral("NAME"), names.at(i));
            ADODataSet_Leibie.post();
            const int bihao = ADODataSet_Leibie.field(QStringLiteral("BIHAO")).asInteger();
            nav->setTag(kSilentTag);
            // The silent tag keeps this add and move from loading a group.
            const int added = nav->addGroup(names.at(i), bihao, groupIcon(bihao));
            if (after >= 0 && after < nav->groupCount())
                nav->moveGroup(added, after + i + 1);
            nav->setTag(0);
        }
    } catch (const Error& e) {
        nav->setTag(0);
        ADODataSet_Leibie.cancel();
        ShowFailure(MB_ICONWARNING, QStringLiteral("数据保存出现错误！"), e.message());
    }
    dxNavBar_ZongFenLeiEndDrag();
}

void TFormshanxian::N22Click()
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    // The right-clicked index must still be inside the current group list; otherwise a hint box
    // asks the user to pick a group.
    if (m_rightClickedGroup < 0 || m_rightClickedGroup >= nav->groupCount()) {
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("请选择分组(鼠标经过时会颜色会变成淡黄色)！"), kCaption, MB_OK);
        return;
    }
    TForm_ZengJiaXiuGaiFenZu dialog(TForm_ZengJiaXiuGaiFenZu::Mode::Rename, SkinService::instance().start(), SkinService::instance().stop(), this);
    dialog.setCurrentName(nav->caption(m_rightClickedGroup));
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // The all-documents group has no row, so nothing is renamed for it. The caption changes
        // only after the row is posted.
        if (ADODataSet_Leibie.locate(QStringLiteral("BIHAO"), nav->groupTag(m_rightClickedGroup))) {
            ADODataSet_Leibie.edit();
            ADODataSet_Leibie.setValue(QStringLiteral("NAME"), dialog.newName());
            ADODataSet_Leibie.post();
            nav->setCaption(m_rightClickedGroup, dialog.newName());
        }
    } catch (const Error& e) {
        ADODataSet_Leibie.cancel();
        ShowFailure(MB_ICONWARNING, QStringLiteral("数据保存出现错误！"), e.message());
    }
}

void TFormshanxian::N26Click()
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    // Same range check as the rename entry.
    if (m_rightClickedGroup < 0 || m_rightClickedGroup >= nav->groupCount()) {
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("请选择分组(鼠标经过时会颜色会变成淡黄色)！"), kCaption, MB_OK);
        return;
    }
    bool deleted = false;
    // Held as optionals so both can be released before the navigator is rebuilt below.
    std::optional<DocumentPane::DisplayHold> hold = pane()->holdDisplay();
    std::optional<host::EventSuppression> suppression = suppressEvents();
    try {
        if (!ADODataSet_Leibie.isActive())
            ADODataSet_Leibie.open();
        // deleteRecord runs the beforeDelete checks. deleted stays false when locate finds no row,
        // when the delete returns false, or when it throws.
        if (ADODataSet_Leibie.locate(QStringLiteral("BIHAO"), nav->groupTag(m_rightClickedGroup)))
            deleted = ADODataSet_Leibie.deleteRecord();
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("删除分组出现错误:"), e.message());
    }
    hold.reset();
    suppression.reset();
    if (!deleted)
        return;
    // The index no longer names a valid group once the list is rebuilt.
    m_rightClickedGroup = -1;
    actchangjianzb();
    reloadFirstGroup();
}

// ---------------------------------------------------------------------------
// Search

void TFormshanxian::on_cxTextEdit_ChaZhao_returnPressed()
{
    runGuarded([this] {
        // Return in the search box flattens the list and searches, as a left click on the search
        // button does.
        pane()->listModel()->setGrouped(false);
        searchDocuments();
    });
}

bool TFormshanxian::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->RzPanel2 && event->type() == QEvent::Resize) {
        // The player dock keeps its place at the header's right end.
        ui->RzPanel4->move(ui->RzPanel2->width() - ui->RzPanel4->width() - 11, 0);
        return false;
    }
    if (event->type() == QEvent::Paint && qobject_cast<QSplitterHandle*>(watched)) {
        // Returning true skips the default painting of splitter handles.
        paintSplitterHandle(static_cast<QWidget*>(watched));
        return true;
    }
    // A right click on the search button lists all documents. Returning true keeps the button from
    // taking the press.
    if (watched == ui->RzToolButton_ChaZhao && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        pane()->listModel()->setGrouped(false);
        runGuarded([this] { listAllDocuments(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormshanxian::setupFullTextToggle()
{
    m_fullTextToggle = new QToolButton(ui->RzToolButton_ChaZhao->parentWidget());
    m_fullTextToggle->setObjectName(QStringLiteral("RzToolButton_QuanWen"));
    m_fullTextToggle->setText(QStringLiteral("全文"));
    m_fullTextToggle->setCheckable(true);
    m_fullTextToggle->setFocusPolicy(Qt::StrongFocus);
    m_fullTextToggle->setToolTip(QStringLiteral("选中：在文档的全部文字中查找\n不选：只查找标题"));
    m_fullTextToggle->setAccessibleName(QStringLiteral("全文查找"));
    // On, it stands out from the search button beside it.
    m_fullTextToggle->setStyleSheet(QStringLiteral(
        "QToolButton:checked { background: #ffd84d; border: 1px solid #b08a00; font-weight: bold; }"));
    // The state comes from XiTongSheZhi/QuanWenChaZhao in the ini file, where 1 means on. Each
    // toggle writes 1 or 0 back.
    m_fullTextToggle->setChecked(
        readIniValue(QStringLiteral("XiTongSheZhi"), QStringLiteral("QuanWenChaZhao"), 0).toInt() == 1);
    // The toggle goes just right of the search button when the parent uses a box layout; otherwise
    // it has a parent but no place in a layout.
    if (auto* layout = qobject_cast<QBoxLayout*>(ui->RzToolButton_ChaZhao->parentWidget()->layout()))
        layout->insertWidget(layout->indexOf(ui->RzToolButton_ChaZhao) + 1, m_fullTextToggle);
    connect(m_fullTextToggle, &QToolButton::toggled, this, guardedSlot([](bool on) {
                writeIniValue(QStringLiteral("XiTongSheZhi"), QStringLiteral("QuanWenChaZhao"), on ? 1 : 0);
            }));
}

// The words of a full-text search in the document shown; the page's find
// waits for the page to be in place.
void TFormshanxian::highlightSearchWords()
{
    // Marks the words now and again 300 ms later, but the second time only if the same document is
    // still current and the words still stand.
    const int id = pane()->currentDocument();
    pane()->highlightWords(m_highlightWords);
    QTimer::singleShot(300, this, guardedSlot([this, id] {
                           if (!m_highlightWords.isEmpty() && pane()->currentDocument() == id)
                               pane()->highlightWords(m_highlightWords);
                       }));
}

void TFormshanxian::searchDocuments()
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    DocumentPane* p = pane();
    // Nothing happens unless the edit in progress can be resolved.
    if (!p->resolvePendingEdit(QStringLiteral("文集处于编辑状态,要保存吗？")))
        return;
    m_highlightWords.clear();
    p->highlightWords({});
    nav->setTag(kSilentTag);
    std::optional<DocumentPane::DisplayHold> hold = p->holdDisplay();
    const QString keywords = ui->cxTextEdit_ChaZhao->text().trimmed();
    // finish puts the tag back, releases the hold, shows the current document and expands the
    // list. It runs on every path once the hold is taken: empty keywords, error and success.
    auto finish = [nav, p, &hold] {
        nav->setTag(0);
        hold.reset();
        p->showCurrentDocument();
        p->documentList()->expandAll();
    };
    if (keywords.isEmpty()) {
        finish();
        return;
    }
    // The words are split on single spaces with empty parts dropped: "a  b" gives [a, b].
    // Full-text search gets the raw keywords instead.
    const QStringList words = keywords.split(QLatin1Char(' '), Qt::SkipEmptyParts);

    p->leaveCurrentDocument();
    // Results reuse the all-documents group under a results caption. m_loadedGroupIndex points
    // there so that a later refused switch comes back to the results.
    const int all = nav->indexOfTag(kAllDocumentsTag);
    nav->setActiveIndex(all);
    m_loadedGroupIndex = all;
    nav->setCaption(all, QStringLiteral("查询结果"));
    // With 全文 the index answers, best first; until it is ready the titles do.
    host::FullTextSearch* fullText =
        m_fullTextToggle && m_fullTextToggle->isChecked() ? m_host->service<host::FullTextSearch>() : nullptr;
    if (fullText && !fullText->isReady()) {
        showHint(QStringLiteral("全文索引尚未建好，先按标题查找"));
        fullText = nullptr;
    }
    try {
        if (fullText) {
            const host::FullTextSearch::Result found = fullText->search(keywords);
            // The words the index returns are kept so documentShown marks them in each document
            // shown.
            m_highlightWords = found.words;
            p->showDocumentIds(found.ids);
        } else {
            p->searchDocuments(words);
        }
    } catch (const Error& e) {
        finish();
        ShowFailure(MB_ICONERROR, QStringLiteral("查询出现错误:"), e.message());
        return;
    }
    finish();
}

// Like an empty search that still loads: the search box is cleared, the all-documents group gets
// back its own caption, every document is loaded, and the first row is made current. An error
// warns, and the list is still shown.
void TFormshanxian::listAllDocuments()
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    DocumentPane* p = pane();
    if (!p->resolvePendingEdit(QStringLiteral("文集处于编辑状态,要保存吗？")))
        return;
    p->leaveCurrentDocument();
    m_highlightWords.clear();
    p->highlightWords({});
    nav->setTag(kSilentTag);
    std::optional<DocumentPane::DisplayHold> hold = p->holdDisplay();
    ui->cxTextEdit_ChaZhao->clear();
    const int all = nav->indexOfTag(kAllDocumentsTag);
    nav->setActiveIndex(all);
    m_loadedGroupIndex = all;
    nav->setCaption(all, QStringLiteral("全部记录"));
    try {
        p->loadGroupDocuments(kAllDocumentsTag);
        p->documents().first();
    } catch (const Error& e) {
        ShowFailure(MB_ICONERROR, QStringLiteral("查询出现错误:"), e.message());
    }
    nav->setTag(0);
    hold.reset();
    p->showCurrentDocument();
    p->documentList()->expandAll();
}

// ---------------------------------------------------------------------------
// Lock and tray

bool TFormshanxian::passwordEnabled()
{
    return m_settings.passwordEnabled;
}

void TFormshanxian::checkIdleLock()
{
    // Gathers the window's state and leaves the decision to decideIdleLock. m_trayTag 1 means the
    // window sits in the tray.
    startup::IdleLockState state;
    state.passwordEnabled = passwordEnabled();
    state.idleLockOn = m_idleLockOn;
    state.minutes = m_options.ZiDongSuoDingTime;
    state.locked = m_systemLocked;
    state.inTray = m_trayTag == 1;
    state.idleMs = m_idleTimer.idleMs();
    const startup::IdleLockDecision decision = startup::decideIdleLock(state);
    if (!decision.lock)
        return;
    lockSystem();
    if (decision.hideWindow)
        hideLocked();
}

// Locks unless already locked, and hides the window unless it is already in the tray.
void TFormshanxian::lockAsWhenIdle()
{
    if (m_systemLocked)
        return;
    lockSystem();
    if (m_trayTag != 1)
        hideLocked();
}

void TFormshanxian::hideLocked()
{
    hide();
    offerWayBack();
}

void TFormshanxian::offerWayBack()
{
    // Acts only while locked, not closing and with no tray.
    if (!m_systemLocked || m_closed || m_closing || trayAvailable())
        return;
    // Without a tray nothing would bring the window back: the locked window
    // stays on screen and the password is asked for at once.
    showLockedWindow();
    // Deferred, so the modal unlock dialog starts from the event loop rather than inside the
    // caller.
    QTimer::singleShot(0, this, guardedSlot([this] { unlockFromTray(); }));
}

void TFormshanxian::showLockedWindow()
{
    // Created once and kept. The colours are refreshed each time it is shown.
    if (!m_lockedWindow) {
        m_lockedWindow = new LockedWindow;
        connect(m_lockedWindow, &LockedWindow::unlockRequested, this, guardedSlot([this] { unlockFromTray(); }));
        // As the tray's exit item: the closing sequence, no password.
        connect(m_lockedWindow, &LockedWindow::exitRequested, this, guardedSlot([this] { close(); }));
    }
    m_lockedWindow->setColours(SkinService::instance().start(), SkinService::instance().stop());
    m_lockedWindow->present();
}

void TFormshanxian::hideLockedWindow()
{
    if (m_lockedWindow)
        m_lockedWindow->hide();
}

void TFormshanxian::lockSystem()
{
    // The document being edited is kept (posted as a row switch posts it) and
    // office edits are stored before the window goes away.
    pane()->resolvePendingEdit();
    pane()->leaveCurrentDocument();
    // Set only after the edit is stored and the document left, so listeners of locked see the flag
    // already true.
    m_systemLocked = true;
    Q_EMIT m_host->locked();
}

void TFormshanxian::on_RzGlyphStatus2_clicked()
{
    runGuarded([this] {
        // With no login password, the user may open the password settings. The lock goes ahead
        // only if the password is enabled afterwards.
        if (!passwordEnabled()) {
            if (ShowMessBox(MB_ICONQUESTION,
                            QStringLiteral("要锁定系统，必须在“登录密码”中“启用登录密码”！\r现在就进行设置吗？"),
                            kCaption, MB_YESNO) != IDSHI)
                return;
            Q_EMIT m_host->passwordSettingsRequested();
            if (!passwordEnabled())
                return;
        }
        // The document goes out of sight before the message tells of the lock.
        lockSystem();
        hide();
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("系统已经锁定，恢复需要登录密码！"), kCaption, MB_OK);
        // With no tray, the locked window and the unlock dialog take over.
        offerWayBack();
    });
}

void TFormshanxian::on_RzGlyphStatus_denglumima_clicked()
{
    // The password settings are opened by the host in response to this signal.
    Q_EMIT m_host->passwordSettingsRequested();
}

// Rebuilds the navigator and returns to the group that was shown, found by its tag. If that group
// is gone, or was the all-documents or results group, the first group is loaded instead.
void TFormshanxian::reloadGroups()
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    const int shown = nav->groupTag(nav->activeIndex());
    try {
        actchangjianzb();
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("读取文档分组出现错误:"), e.message());
        return;
    }
    const int index = nav->indexOfTag(shown);
    if (index < 0 || shown == kAllDocumentsTag) {
        reloadFirstGroup();
        return;
    }
    nav->setTag(kSilentTag);
    nav->setActiveIndex(index);
    nav->setTag(0);
    loadGroup(index);
}

void TFormshanxian::reloadSettings()
{
    // Re-reads the system options and the idle-lock switch, and shows the titles from m_settings.
    // m_settings itself is not read again here.
    m_options = SystemOptions::read();
    m_idleLockOn = passwordEnabled() && m_options.ZiDongSuoDingShiFou;
    ui->DBText0->setText(m_settings.mainTitle);
    ui->DBText2->setText(m_settings.mainTitle);
    ui->DBText3->setText(m_settings.subTitle);
    ui->DBText1->setText(m_settings.subTitle);
    ui->DBText5->setText(m_settings.englishTitle);
    ui->DBText4->setText(m_settings.englishTitle);
    pane()->showDocumentPicture();
    const QString title = m_settings.mainTitle;
    QApplication::setApplicationDisplayName(title);
    setWindowTitle(title);
    m_trayIcon->setToolTip(title);
}

void TFormshanxian::minimizeToTray()
{
    if (trayAvailable()) {
        hide();
        // m_trayTag 1 marks the window as in the tray; checkIdleLock and lockAsWhenIdle read it.
        // With no tray, the window is only minimised.
        m_trayTag = 1;
    } else {
        showMinimized();
    }
}

void TFormshanxian::restoreFromTray()
{
    // A window that went to the tray maximised comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    m_trayTag = 0;
}

void TFormshanxian::unlockFromTray()
{
    // Runs only while locked and not closing. m_unlockDialog blocks a second dialog while this one
    // is open, and bringToFront uses it to raise the dialog.
    if (!m_systemLocked || m_unlockDialog || m_closed || m_closing)
        return;
    if (isVisible())
        hide();
    startup::TForm_SystemJieSuo dialog(SkinService::instance().start(), SkinService::instance().stop());
    m_unlockDialog = &dialog;
    // Queued on the dialog, so cameToFront fires once the dialog's own loop runs.
    QTimer::singleShot(0, &dialog, [this] { Q_EMIT cameToFront(QStringLiteral("dialog")); });
    const bool unlocked = dialog.exec() == QDialog::Accepted;
    m_unlockDialog = nullptr;
    // The program may have ended while the dialog was open; nothing is restored then.
    if (m_closed || m_closing)
        return;
    // A failed unlock leaves every flag as it was.
    if (!unlocked) {
        // Cancelled, closed or past the retry limit: the program stays locked,
        // and without a tray the locked window stays on screen as the way back.
        if (m_systemLocked && !trayAvailable())
            showLockedWindow();
        return;
    }
    hideLockedWindow();
    showNormal();
    raise();
    activateWindow();
    // The window is shown before the flag is cleared, and the current document is shown again only
    // after unlocked is sent.
    m_systemLocked = false;
    Q_EMIT m_host->unlocked();
    pane()->showCurrentDocument();
}

void TFormshanxian::bringToFront()
{
    if (m_closed || m_closing)
        return;
    // While locked, the way back is the unlock dialog: an open one is raised, otherwise one starts
    // from the event loop. Without a tray, the locked window is shown as well.
    if (m_systemLocked) {
        if (!trayAvailable())
            showLockedWindow();
        if (m_unlockDialog) {
            m_unlockDialog->show();
            m_unlockDialog->raise();
            m_unlockDialog->activateWindow();
            Q_EMIT cameToFront(QStringLiteral("dialog"));
        } else {
            QTimer::singleShot(0, this, guardedSlot([this] { unlockFromTray(); }));
        }
        return;
    }
    restoreFromTray();
    Q_EMIT cameToFront(QStringLiteral("window"));
}

void TFormshanxian::RzTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a double click acts. While locked it asks for the password; otherwise it restores the
    // window.
    if (reason != QSystemTrayIcon::DoubleClick)
        return;
    runGuarded([this] {
        if (m_systemLocked) {
            unlockFromTray();
            // After a successful unlock the tray mark is cleared here; restoreFromTray clears it
            // itself.
            if (!m_systemLocked)
                m_trayTag = 0;
        } else {
            restoreFromTray();
        }
    });
}

void TFormshanxian::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Newly minimised, with a tray and not locked: the window goes to the tray through the event
    // loop.
    if ((windowState() & Qt::WindowMinimized) && !(change->oldState() & Qt::WindowMinimized)) {
        if (trayAvailable() && !m_systemLocked)
            QTimer::singleShot(0, this, &TFormshanxian::minimizeToTray);
    } else if (!(windowState() & Qt::WindowMinimized) &&
               (change->oldState() & Qt::WindowMinimized) && m_systemLocked && !trayAvailable()) {
        // Restored from the task bar while locked: the password first.
        QTimer::singleShot(0, this, guardedSlot([this] { unlockFromTray(); }));
    }
}

// ---------------------------------------------------------------------------
// Closing

namespace {
// While the program ends without questions no box waits for an answer: each
// message goes to the log (and to a test's answerer when one is installed).
class QuietMessBox : public MessBoxAnswerer
{
public:
    // Installs itself when created and puts back the previous answerer when destroyed, so quiet
    // scopes can nest.
    QuietMessBox() : m_previous(messBoxAnswerer()) { setMessBoxAnswerer(this); }
    ~QuietMessBox() override { setMessBoxAnswerer(m_previous); }
    int answer(const MessBoxCall& call) override
    {
        if (m_previous)
            return m_previous->answer(call);
        // Without a previous answerer, the text goes to the log. The answer is IDQUEDING for an
        // OK-only box and IDFOU for any other set of buttons.
        qWarning("%s", qPrintable(call.text));
        return call.buttons == MB_OK ? IDQUEDING : IDFOU;
    }

private:
    MessBoxAnswerer* m_previous;
};
} // namespace

void TFormshanxian::closeEvent(QCloseEvent* event)
{
    // Already ended: the close is accepted. While the closing sequence runs, further closes are
    // ignored.
    if (m_closed) {
        event->accept();
        return;
    }
    if (m_closing) {
        event->ignore();
        return;
    }
    bool accepted = false;
    runGuarded([&] {
        // A failed save keeps the program open. A box answered No falls through to the exit
        // question.
        if (pane()->isEditing()) {
            // "是" saves; a save that fails keeps the program (and the edit) open.
            if (!pane()->resolvePendingEdit(QStringLiteral("正在编辑状态,要保存吗？")))
                return;
        }
        if (ShowMessBox(MB_ICONQUESTION, QStringLiteral("你要退出吗？"), QStringLiteral("提示"), MB_YESNO) != IDSHI) {
            CloseBusyIndicator();
            return;
        }
        if (m_closed) { // ended from outside while the question was open
            accepted = true;
            return;
        }
        // Listeners of aboutToClose can veto through the request, and the program then stays open.
        host::CloseRequest request(true);
        Q_EMIT m_host->aboutToClose(&request);
        if (request.vetoed()) {
            CloseBusyIndicator();
            return;
        }
        runClosingSequence(true);
        accepted = true;
    });
    if (!accepted) {
        event->ignore();
        return;
    }
    event->accept();
    // Queued, so the close event finishes before the application quits.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TFormshanxian::closeWithoutQuestions()
{
    if (m_closed || m_closing)
        return;
    // Any box raised while the edit is posted or the sequence runs is answered without a user.
    QuietMessBox quiet;
    runGuarded([this] {
        // The row-switch rule: the edit is posted without a question.
        if (pane()->isEditing() && !pane()->postDocument())
            qWarning("the document being edited could not be stored");
    }, false);
    runGuarded([this] { runClosingSequence(false); }, false);
    // Set even when a guarded step failed, so later close events are accepted at once.
    m_closed = true;
    hide();
    QCoreApplication::exit(0);
}

// Returns whether the program ended: true if it is already closed, and false while a closing runs
// or when the edit cannot be stored. Otherwise it closes with the hand-over backup rule and exits.
bool TFormshanxian::closeForHandOver()
{
    if (m_closed || m_closing)
        return m_closed;
    bool posted = false;
    // The row-switch rule: the edit is posted without a question.
    runGuarded([this, &posted] { posted = !pane()->isEditing() || pane()->resolvePendingEdit(); });
    if (!posted)
        return false;
    runGuarded([this] { runClosingSequence(false, true); }, false);
    m_closed = true;
    hide();
    QCoreApplication::exit(0);
    return true;
}

// No closing sequence runs: the pane stores its work without an event loop and the local
// connection is dropped. m_closing is set first so the other paths back off.
void TFormshanxian::closeAfterLostDisplay()
{
    if (m_closed)
        return;
    QuietMessBox quiet;
    m_closing = true;
    pane()->storeWithoutEventLoop();
    runGuarded([] {
        if (storage::TDataModule_SJMK* dm = storage::TDataModule_SJMK::instance())
            dm->ADOConnection_BenDi.disconnect();
    }, false);
    m_closed = true;
}

void TFormshanxian::runClosingSequence(bool interactive, bool handOver)
{
    // Set first, so close, unlock and bring-to-front requests that arrive during the waits below
    // are refused.
    m_closing = true;
    hideLockedWindow();
    Q_EMIT m_host->closing();
    m_idleCheckTimer.stop();
    const QString notice = QStringLiteral(
        "正在整理数据到系统中，并完成数据库的整理和备份，为了数据安全请您耐心等待，不要强制关闭系统...");
    ui->RzStatusPane_TiShi->setText(notice);
    // In red (232), over the status bar's own text colour.
    ui->RzStatusPane_TiShi->setStyleSheet(QStringLiteral("color: %1;").arg(htmlColorFromWin(232)));
    if (m_trayIcon)
        m_trayIcon->setToolTip(notice);
    startup::ExitNotice* exitNotice = nullptr;
    // In the tray case the notice has no parent and ownNotice deletes it when the sequence ends.
    // Otherwise it is a child of this window.
    std::unique_ptr<startup::ExitNotice> ownNotice;
    if (interactive) {
        // The window goes to the tray, which tells what is happening for 10 s;
        // the notice then stays in sight as a small window of its own.
        const bool toTray = trayAvailable() && m_trayIcon;
        if (toTray) {
            ownNotice = std::make_unique<startup::ExitNotice>();
            exitNotice = ownNotice.get();
        } else {
            exitNotice = new startup::ExitNotice(this);
        }
        exitNotice->placeAndShow();
        if (toTray) {
            hide();
            m_trayTag = 1;
            m_trayIcon->showMessage(windowTitle(), notice, QSystemTrayIcon::Information, 10000);
        }
        // The notice is drawn before the work below holds the program.
        waitForEvents(
            [exitNotice] {
                const QWindow* shown = exitNotice->window()->windowHandle();
                return shown && shown->isExposed();
            },
            300);
        exitNotice->repaint();
        processPendingMessages();
    }

    // Office edits are stored; a copy that cannot be stored stays in MyDocuments.
    const QStringList kept = pane()->finishKeptWork();
    QDirIterator files(ProgramPath(QStringLiteral("MyDocuments")), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QFileInfo info(file);
        bool keep = kept.contains(info.absoluteFilePath());
        for (const QString& k : kept) // the office program's lock file of a kept copy
            keep = keep || (info.fileName().contains(QFileInfo(k).fileName()) && info.fileName().startsWith(QLatin1Char('.')));
        if (!keep)
            QFile::remove(file);
    }

    // All data sets, the window's own included, are closed before the local connection is
    // disconnected.
    pane()->closeDataSets();
    for (storage::DataSet* ds : {&ADODataSet_Leibie, &ADODataSet_filelist, &ADODataSet_Temp})
        ds->close();
    if (storage::TDataModule_SJMK* dm = storage::TDataModule_SJMK::instance()) {
        dm->ADODataSet_WenJiOLEFileNeiRong.close();
        dm->ADOConnection_BenDi.disconnect();
    }
    // The exit backup as the system options ask for it (it tells the user
    // when it fails); a program ended from outside makes none.
    if (interactive)
        runGuarded([&] { startup::RunExitBackup(m_options.TuiChuBackup, exitNotice); }, false);
    else if (handOver) // no one is asked: the option that asks backs up
        runGuarded(
            [&] {
                startup::RunExitBackup(m_options.TuiChuBackup == startup::kTiXingBeiFen
                                           ? startup::kBeiFen
                                           : m_options.TuiChuBackup);
            },
            false);
    if (m_trayIcon)
        m_trayIcon->hide();
    CloseBusyIndicator();
    // From here on, close events are accepted without questions.
    m_closed = true;
}

} // namespace rudu::window
