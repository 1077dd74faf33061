/*
 * Builds and runs the main window. The constructor makes the browser, the document list, the
 * menus, the glyphs and the MainWindowHost; FormCreate then opens the local data, fixes file
 * addresses and sizes the window, and the first showEvent and FormActivate load the first group.
 * The group navigator and ADODataSet1 are kept in step: each change of list (loadGroup,
 * searchDocuments, listAllDocuments) reopens ADODataSet1 with documentSelect plus a clause,
 * kSilentTag on the navigator keeps its change handler from loading twice, and DisplayReady is
 * false during the reopening. Locking, the tray and the idle timer share SystemLocked and trayTag,
 * and every closing path ends by setting m_closed.
 */
#include "window/Unitshanxian.h"

#include "window/MainWindowHost.h"
#include "window/host/Icons.h"
#include "common/Accessibility.h"
#include "window/DocumentList.h"
#include "common/FontText.h"
#include "startup/Autostart.h"
#include "startup/ExitBackup.h"
#include "startup/ExitNotice.h"
#include "common/MainWindowRegistry.h"
#include "common/MyFun.h"
#include "common/SlotGuard.h"
#include "common/ProgramFolder.h"
#include "common/StoredPicture.h"
#include "common/SystemIni.h"
#include "window/Unit_GuanYu.h"
#include "common/Unit_MessBoX.h"
#include "storage/Unit_SJMK.h"
#include "startup/Unit_SystemJieSuo.h"
#include "window/Unit_ZengJiaXiuGaiFenZu.h"
#include "ui_Unit_ZengJiaXiuGaiFenZu.h"
#include "ui_Unitshanxian.h"
#include "window/web/WebBrowser.h"
#include "window/host/WindowSize.h"
#include "window/host/DocumentKinds.h"
#include "window/ole/OleContainer.h"
#include "window/rtf/RtfDocument.h"
#include "window/widgets/NavBar.h"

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
#include <QToolButton>
#include <QSqlQuery>
#include <QUrl>
#include <QVBoxLayout>

namespace rudu::window {

// Static, so shared by every instance; false while ADODataSet1 is being reopened, and set true
// again when the reopening ends, whichever way it ends.
bool TFormshanxian::DisplayReady = false;
bool TFormshanxian::EditingDocument = false;

namespace {
const QString kCaption = QStringLiteral("系统提示");
// Must equal the tag in MainWindowHost.cpp; actchangjianzb gives it to the all-documents group it
// adds after the BIHAO-tagged groups.
constexpr int kAllDocumentsTag = 99999;
// While the navigator's tag is this value, dxNavBar_ZongFenLeiActiveGroupChanging returns at once;
// every setter puts the tag back to 0 afterwards.
constexpr int kSilentTag = 100;

// The window registered by the constructor and returned by instance(); the destructor clears it
// only when it still points to that window.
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
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The double modulo keeps negative numbers in range: -1 gives (-1 + 7) % 7 = 6, and 9 gives 2.
    p.setBrush(colours[((index % 7) + 7) % 7]);
    p.drawRoundedRect(QRectF(1, 4, 14, 10), 2, 2);
    p.drawRoundedRect(QRectF(1, 2, 7, 4), 1, 1);
    return QIcon(pm);
}

// Text that does not parse leaves both labels as they are. The shadow takes the font but not the
// colour, so it keeps the white that applySettingsRow gives it.
void setLabelFont(QLabel* label, QLabel* shadow, const QString& fontText)
{
    const std::optional<FontText> f = parseFontText(fontText);
    if (!f)
        return;
    label->setFont(f->font());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, f->color());
    label->setPalette(pal);
    shadow->setFont(f->font());
}

// Makes trayAvailable true without a system tray once setTrayAvailableForTesting has set it.
bool& trayOverride()
{
    static bool available = false;
    return available;
}
} // namespace

QString TFormshanxian::documentSelect()
{
    // The column list ends with a space, so callers append their WHERE or ORDER BY clause
    // directly.
    return QStringLiteral(
        "SELECT BEIJINGCOLOR, BEIJINGTUPIAN, BOFANGKG, BYINT1, BYMEMO1, BYSTR1, BYSTR2, BYSTR3,CHUANGJIANSHIJIAN, "
        "FEILEI, FENLEI1, FILEID, FILENAME, HTML, ID, NEIRONG, PAIXU, TIMU,TUPIAN, TUPIANE, TUPIANTYPE, "
        "WENJIANLEIXING, XIUGAISHIJIAN, YINYUE, ZUOZHE FROM \"QMSX_xiaohua\" ");
}

TFormshanxian* TFormshanxian::instance()
{
    return current();
}

TFormshanxian::TFormshanxian(QWidget* parent) : QWidget(parent), ui(new Ui::TFormshanxian)
{
    // setupUi comes first, because everything below reaches widgets through ui.
    ui->setupUi(this);
    current() = this;
    setMainWindow(this);

    // The data sets are set up before listModel, which is handed ADODataSet1.
    setupDataSets();

    dhtmlsf1 = createWebBrowser(ui->rzpnlWEN);
    dhtmlsf1->setObjectName(QStringLiteral("dhtmlsf1"));
    dhtmlsf1->setAccessibleName(QStringLiteral("文档页面"));
    ui->layoutViewer->addWidget(dhtmlsf1);
    connect(dhtmlsf1, &WebBrowser::progressChange, this, [this](int progress, int max) {
        // Progress as a percentage, so 3 of 4 gives 75; a zero maximum is skipped rather than
        // divided by.
        if (max > 0)
            ui->RzProgressBar_WebJinDu->setValue(progress * 100 / max);
    });
    connect(dhtmlsf1, &WebBrowser::documentComplete, this, [this] {
        ui->RzProgressBar_WebJinDu->setValue(100);
        // A collected web address is shown from its top.
        if (currentKind() == QStringLiteral("Url") && !ADODataSet1.isEditing())
            QTimer::singleShot(0, this, [this] {
                // scrollTo throws rudu::Error when the page does not answer; the error is caught
                // here so the deferred call ends quietly.
                try {
                    dhtmlsf1->scrollTo(0, 0);
                } catch (const Error&) {
                    // a page that does not answer keeps its place
                }
            });
    });

    listModel = new DocumentListModel(&ADODataSet1, this);
    cxGrid_wenjiliebiao = new DocumentListView(this);
    cxGrid_wenjiliebiao->setObjectName(QStringLiteral("cxGrid_wenjiliebiao"));
    cxGrid_wenjiliebiao->setDocumentModel(listModel);
    cxGrid_wenjiliebiao->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->dxNavBar_ZongFenLei->setContent(cxGrid_wenjiliebiao);
    ui->dxNavBar_ZongFenLei->setContextMenuPolicy(Qt::CustomContextMenu);
    // activeGroupChanged loads the group unless the navigator carries kSilentTag.
    connect(ui->dxNavBar_ZongFenLei, &NavBar::activeGroupChanged, this,
            guardedSlot([this](int index) { dxNavBar_ZongFenLeiActiveGroupChanging(index); }));
    connect(ui->dxNavBar_ZongFenLei, &NavBar::endDrag, this, &TFormshanxian::dxNavBar_ZongFenLeiEndDrag);
    // The group under the pointer at the right press is remembered, so N19Click, N22Click and
    // N26Click act on it rather than on the active group.
    connect(ui->dxNavBar_ZongFenLei, &NavBar::rightButtonPressed, this,
            [this] { RightClickedGroup = ui->dxNavBar_ZongFenLei->hotGroup(); });

    // Left button, keyboard and assistive tools search; the right button lists all documents.
    ui->RzToolButton_ChaZhao->installEventFilter(this);
    // A left click searches all documents; setGrouped(false) drops the second-level grouping
    // first.
    connect(ui->RzToolButton_ChaZhao, &QToolButton::clicked, this, [this] {
        listModel->setGrouped(false);
        searchDocuments();
    });
    // The navigator keeps its width when the window resizes and the document side takes the
    // change; 163 and 861 are the starting widths.
    ui->rzspltr1->setStretchFactor(0, 0);
    ui->rzspltr1->setStretchFactor(1, 1);
    ui->rzspltr1->setSizes({163, 861});
    // On this splitter the browser side stretches and the playlist pane keeps the width that
    // FormActivate gives it.
    ui->RzSplitter_ZhuLiuLanANDYinYue->setStretchFactor(0, 1);
    ui->RzSplitter_ZhuLiuLanANDYinYue->setStretchFactor(1, 0);

    // The title and its editor: 黑体 14.
    const QFont titleFont(QStringList{QStringLiteral("黑体"), QStringLiteral("SimHei"), QStringLiteral("WenQuanYi Zen Hei")},
                          14);
    ui->dbedttimu->setFont(titleFont);
    ui->RzDBLabel_TiMu->setFont(titleFont);

    createMenus();
    setupDocumentPane();
    createGlyphs();
    // The host comes after the menus and glyphs, because its addMenuAction and addStatusGlyph
    // insert next to N9, PopupMenu_Tray's entries and RzGlyphStatus2, which must exist by then.
    m_host = new MainWindowHost(this);
    connect(m_host, &host::WindowHost::settingsChanged, this, guardedSlot([this] { reloadSettings(); }));

    // Ctrl+S stores the document being edited.
    auto* save = new QShortcut(QKeySequence::Save, this);
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, [this] { m_host->documents().resolvePendingEdit(); });

    // Ticks once a second to check idle time; showEvent starts it and runClosingSequence stops it.
    Timer_LiuShi.setInterval(1000);
    connect(&Timer_LiuShi, &QTimer::timeout, this, &TFormshanxian::checkIdleLock);

    applyAccessibleNames(this);
}

TFormshanxian::~TFormshanxian()
{
    // The feature viewers' widgets leave the window before ui is deleted and before QWidget's
    // destructor deletes the children, so they are not destroyed with it.
    if (m_host)
        m_host->releaseViewers();
    if (current() == this)
        current() = nullptr;
    // Cleared only when it is still this window, so the registration of a newer window survives.
    if (mainWindow() == this)
        setMainWindow(nullptr);
    delete ui;
}

host::WindowHost& TFormshanxian::host()
{
    return *m_host;
}

void TFormshanxian::documentShown()
{
    // The host compares this with the last document shown and signals only a change.
    const host::DocumentsController& docs = m_host->documents();
    m_host->documentShown(docs.currentDocument(), docs.currentKind());
}

// The picture buttons show the program's own pictures; their names are their hints.
void TFormshanxian::createGlyphs()
{
    struct Glyph
    {
        QAbstractButton* button;
        const char* picture;
        QString name; // when it differs from the hint
    };
    // For every glyph but the search button, the tooltip serves as both text and accessible name;
    // the tooltip is also the accessible description of each glyph.
    const Glyph glyphs[] = {
        {ui->RzToolButton_ChaZhao, "search", QStringLiteral("左键：查找文档…")},
        {ui->Image_xialacadan, "menu", {}},
        {ui->RzGlyphStatus2, "lock", {}},
        {ui->RzGlyphStatus_denglumima, "password", {}},
        {ui->RzToolButton_NewWenDang, "add", {}},
        {ui->RzDBNavigator1_Delete, "delete", {}},
        {ui->RzDBNavigator1_Edit, "edit", {}},
        {ui->RzDBNavigator1_Post, "post", {}},
        {ui->RzDBNavigator1_Cancel, "cancel", {}},
        {ui->RzToolButton_GoAndOpen, "go", {}},
    };
    for (const Glyph& g : glyphs) {
        g.button->setIcon(host::glyphIcon(QString::fromLatin1(g.picture)));
        g.button->setIconSize(QSize(18, 18));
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
    // RzTrayIcon1 exists only after createMenus; once it does, either the test override or a
    // system tray makes the tray usable.
    return RzTrayIcon1 && (trayOverride() || QSystemTrayIcon::isSystemTrayAvailable());
}

void TFormshanxian::setupDataSets()
{
    storage::TDataModule_SJMK* dm = storage::TDataModule_SJMK::instance();
    // Without a data module, every data set gets a null connection.
    storage::Connection* c = dm ? &dm->ADOConnection_BenDi : nullptr;
    struct Spec
    {
        storage::DataSet* ds;
        const char* name;
        QString command;
    };
    // ADODataSet1 and ADODataSet_Temp get their commands later: FormCreate and loadGroup set the
    // document query, and beforeDelete sets the temporary one.
    const Spec specs[] = {
        {&ADODataSet1, "ADODataSet1", QString()},
        {&ADODataSet_Leibie, "ADODataSet_Leibie", QStringLiteral("select * from \"QMSX_leibie\"  Order By PAIXU")},
        {&ADODataSet_filelist, "ADODataSet_filelist",
         QStringLiteral("select * from \"FileList\" where  LEIBIE='yinyuelist' Order By PAIXU")},
        {&ADODataSet_EJLeiBie, "ADODataSet_EJLeiBie",
         QStringLiteral("select  DISTINCT FENLEI1  from \"QMSX_xiaohua\" where  FENLEI1<>''")},
        {&ADODataSet_Temp, "ADODataSet_Temp", QString()},
    };
    for (const Spec& s : specs) {
        s.ds->setParent(this);
        s.ds->setObjectName(QString::fromLatin1(s.name));
        s.ds->setConnection(c);
        s.ds->setCommandText(s.command);
        s.ds->setCacheSize(1000);
    }

    // The list needs these of every row; the rest of a row is read when it is shown.
    ADODataSet1.setEagerFields({QStringLiteral("ID"), QStringLiteral("TIMU"), QStringLiteral("FENLEI1"),
                                QStringLiteral("PAIXU"), QStringLiteral("WENJIANLEIXING"), QStringLiteral("FEILEI")});
    ADODataSet1.afterScroll = [this](storage::DataSet&) { ADODataSet1AfterScroll(); };

    // A new group takes the next BIHAO and starts with the same PAIXU; dxNavBar_ZongFenLeiEndDrag
    // later rewrites PAIXU by position.
    ADODataSet_Leibie.afterInsert = [](storage::DataSet& ds) {
        const int bihao = storage::NextNumber(QStringLiteral("QMSX_leibie"), QStringLiteral("BIHAO"));
        ds.setValue(QStringLiteral("BIHAO"), bihao);
        ds.setValue(QStringLiteral("PAIXU"), bihao);
    };
    // Three refusals come before a group is deleted: the user's answer, the default group (BIHAO
    // 1) and a group that still holds documents; each one calls storage::DataSet::Abort. N26Click
    // learns the outcome from deleteRecord's result.
    ADODataSet_Leibie.beforeDelete = [this](storage::DataSet& ds) {
        const QString name = ds.field(QStringLiteral("NAME")).asString().trimmed();
        const int bihao = ds.field(QStringLiteral("BIHAO")).asInteger();
        // The cache size is saved here and set to 1 at the end; afterDelete puts the saved size
        // back.
        SavedCacheSize = ds.cacheSize();
        if (ShowMessBox(MB_ICONQUESTION, QStringLiteral("您确定要删除“") + name + QStringLiteral("”分组吗？"),
                        QStringLiteral("删除确认"), MB_YESNO) != IDSHI)
            storage::DataSet::Abort();
        if (bihao == 1) {
            ShowMessBox(MB_ICONWARNING, QStringLiteral("系统默认分组不能删除！"), kCaption, MB_OK);
            storage::DataSet::Abort();
        }
        ADODataSet_Temp.close();
        // One ID is enough to tell whether the group still holds a document.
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
    ADODataSet_Leibie.afterDelete = [this](storage::DataSet& ds) { ds.setCacheSize(SavedCacheSize); };
}

void TFormshanxian::createMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // N9 is the entry before which MainWindowHost inserts the features' main-menu actions, so
    // help, about and exit stay at the end.
    N9 = PopupMenu1->addAction(QStringLiteral("帮助"));
    N9->setObjectName(QStringLiteral("N9"));
    N8 = PopupMenu1->addAction(QStringLiteral("关于..."));
    N8->setObjectName(QStringLiteral("N8"));
    PopupMenu1->addSeparator();
    N3 = PopupMenu1->addAction(QStringLiteral("退出"));
    N3->setObjectName(QStringLiteral("N3"));
    connect(N9, &QAction::triggered, this, [] {
        // The help address is read from the ini file, with a built-in default when none is stored.
        const QString address = readIniValue(QStringLiteral("BangZhu"), QStringLiteral("DiZhi"),
                                             QStringLiteral("https://rudu.example.org/help/"))
                                    .toString();
        QDesktopServices::openUrl(QUrl::fromUserInput(address));
    });
    connect(N8, &QAction::triggered, this, [this] {
        TFormGuanYu about(this);
        about.exec();
    });
    connect(N3, &QAction::triggered, this, guardedSlot([this] { close(); }));

    PopupMenu_WenDangFenZuList = new QMenu(this);
    PopupMenu_WenDangFenZuList->setObjectName(QStringLiteral("PopupMenu_WenDangFenZuList"));
    N19 = PopupMenu_WenDangFenZuList->addAction(QStringLiteral("新建分组"), this, &TFormshanxian::N19Click);
    N19->setObjectName(QStringLiteral("N19"));
    N22 = PopupMenu_WenDangFenZuList->addAction(QStringLiteral("重命名"), this, &TFormshanxian::N22Click);
    N22->setObjectName(QStringLiteral("N22"));
    N26 = PopupMenu_WenDangFenZuList->addAction(QStringLiteral("删除分组"), this, &TFormshanxian::N26Click);
    N26->setObjectName(QStringLiteral("N26"));
    connect(ui->dxNavBar_ZongFenLei, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu_WenDangFenZuList->popup(ui->dxNavBar_ZongFenLei->mapToGlobal(pos)); });

    PopupMenu_WenDangList = new QMenu(this);
    PopupMenu_WenDangList->setObjectName(QStringLiteral("PopupMenu_WenDangList"));
    // The new-document commands fill these two menus when they are installed.
    N_XinZengWenDang = PopupMenu_WenDangList->addMenu(QStringLiteral("新增文档"));
    N_XinZengWenDang->setObjectName(QStringLiteral("N_XinZengWenDang"));
    PopupMenu_NewWenDang = new QMenu(this);
    PopupMenu_NewWenDang->setObjectName(QStringLiteral("PopupMenu_NewWenDang"));
    ui->RzToolButton_NewWenDang->setMenu(PopupMenu_NewWenDang);
    // Hidden until a feature adds a new-document command through MainWindowHost::addMenuAction,
    // which shows both the submenu entry and the button.
    N_XinZengWenDang->menuAction()->setVisible(false);
    ui->RzToolButton_NewWenDang->hide();
    N15 = PopupMenu_WenDangList->addAction(QStringLiteral("当前编辑修改"), this, guardedSlot([this] { N15Click(); }));
    N15->setObjectName(QStringLiteral("N15"));
    N16 = PopupMenu_WenDangList->addAction(QStringLiteral("删除所选文档"), this, guardedSlot([this] { N16Click(); }));
    N16->setObjectName(QStringLiteral("N16"));
    N32 = PopupMenu_WenDangList->addAction(QStringLiteral("删除该分组所有文档"), this, guardedSlot([this] { N32Click(); }));
    N32->setObjectName(QStringLiteral("N32"));
    PopupMenu_WenDangList->addSeparator();
    N_wenDangListYidong = PopupMenu_WenDangList->addMenu(QStringLiteral("所选文档移动到..."));
    N_wenDangListYidong->setObjectName(QStringLiteral("N_wenDangListYidong"));
    N_GaiZuWenJianListYidongdao = PopupMenu_WenDangList->addMenu(QStringLiteral("该组所有文件移动到..."));
    N_GaiZuWenJianListYidongdao->setObjectName(QStringLiteral("N_GaiZuWenJianListYidongdao"));
    // buildMoveMenus fills the two move submenus each time the list menu opens.
    connect(PopupMenu_WenDangList, &QMenu::aboutToShow, this, &TFormshanxian::buildMoveMenus);
    PopupMenu_WenDangList->addSeparator();
    N_ZhanKaiShouQiFenLei = PopupMenu_WenDangList->addAction(QStringLiteral("收起全部分类"));
    N_ZhanKaiShouQiFenLei->setObjectName(QStringLiteral("N_ZhanKaiShouQiFenLei"));
    // Checked means the categories are expanded; the text names what the next click does.
    N_ZhanKaiShouQiFenLei->setCheckable(true);
    N_ZhanKaiShouQiFenLei->setChecked(true);
    connect(N_ZhanKaiShouQiFenLei, &QAction::triggered, this, &TFormshanxian::N_ZhanKaiShouQiFenLeiClick);
    connect(cxGrid_wenjiliebiao, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu_WenDangList->popup(cxGrid_wenjiliebiao->viewport()->mapToGlobal(pos)); });

    // The tray's menu: what features put there, then the main menu's entries.
    PopupMenu_Tray = new QMenu(this);
    PopupMenu_Tray->setObjectName(QStringLiteral("PopupMenu_Tray"));
    connect(PopupMenu_Tray, &QMenu::aboutToShow, this, [this] {
        // The menu is rebuilt each time it opens. The entries from index trayOwnActions on are
        // what the last opening copied in, so they are removed; the first trayOwnActions entries
        // are the features' own. A separator follows only when features added something, and then
        // the main menu's current entries are appended.
        const QList<QAction*> actions = PopupMenu_Tray->actions();
        for (int i = trayOwnActions; i < actions.size(); ++i)
            PopupMenu_Tray->removeAction(actions.at(i));
        if (trayOwnActions > 0)
            PopupMenu_Tray->addSeparator();
        PopupMenu_Tray->addActions(PopupMenu1->actions());
    });

    RzTrayIcon1 = new QSystemTrayIcon(this);
    RzTrayIcon1->setObjectName(QStringLiteral("RzTrayIcon1"));
    RzTrayIcon1->setToolTip(QStringLiteral("rudu"));
    RzTrayIcon1->setIcon(host::glyphIcon(QStringLiteral("app")));
    RzTrayIcon1->setContextMenu(PopupMenu_Tray);
    connect(RzTrayIcon1, &QSystemTrayIcon::activated, this, &TFormshanxian::RzTrayIcon1Activated);
}

// ---------------------------------------------------------------------------
// Creation

bool TFormshanxian::FormCreate()
{
    // The flags start over each time FormCreate runs. A false return means that the settings row,
    // the group data or the documents could not be read.
    FirstActivationDone = false;
    SystemLocked = false;
    m_suppressDepth = 0;
    BulkDelete = false;
    DisplayReady = false;
    EditingDocument = false;

    try {
        settings = storage::SettingsRow::read(*ADODataSet1.connection());
        ADODataSet_Leibie.open();
        ADODataSet_filelist.open();
    } catch (const Error&) {
        ShowMessBox(MB_ICONERROR, QStringLiteral("本地数据初始化错误!"), kCaption, MB_OK);
        return false;
    }
    PlaylistPaneWidth = 180;

    // Makes the update folder when it is missing; mkpath does nothing when it already exists.
    QDir().mkpath(ProgramPath(QStringLiteral("update")));
    options = SystemOptions::read();
    // Idle locking needs both a login password and the option.
    idleLockOn = passwordEnabled() && options.ZiDongSuoDingShiFou;

    try {
        // A failure here only warns, and start-up goes on with the addresses as they are.
        fixDocumentFolder();
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("更新文档中的文件地址出现错误:"), e.message());
    }

    try {
        // The first list is group 1, ordered by second-level group and then by order;
        // FormActivate's reloadFirstGroup later loads the first group through loadGroup.
        ADODataSet1.setCommandText(documentSelect() + QStringLiteral("WHERE FEILEI=:@FL ORDER BY FENLEI1,PAIXU"));
        ADODataSet1.setParam(QStringLiteral("@fl"), 1);
        ADODataSet1.open();
        actchangjianzb();
    } catch (const Error&) {
        ShowMessBox(MB_ICONERROR, QStringLiteral("本地数据初始化错误!"), kCaption, MB_OK);
        return false;
    }
    refreshRecordPosition();
    limitEditorsToColumns();
    dhtmlsf1->navigate(ProgramPath(QStringLiteral("index.htm")));

    applySettingsRow();

    ui->dbedttimu->setReadOnly(true);
    ui->dbedttimu->hide();
    ui->RzDBLabel_TiMu->show();
    ui->lbl_timu->hide();
    ui->DBEdit1->setReadOnly(true);
    ui->RzPanel_erjifenlei->hide();
    ui->RzPanel_UrlToolS->hide();
    ui->RzPanelweb->hide();
    ui->RzPanelKZMB->hide();

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the size is chosen for 1024×768 and the window is not moved.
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
    ui->DBText0->setText(settings.mainTitle);
    // Each title is shown twice, by a label and by its shadow, which gets the same text and white
    // text colour.
    ui->DBText2->setText(ui->DBText0->text());
    ui->DBText3->setText(settings.subTitle);
    ui->DBText1->setText(ui->DBText3->text());
    ui->DBText5->setText(settings.englishTitle);
    ui->DBText4->setText(ui->DBText5->text());
    for (QLabel* shadow : {ui->DBText2, ui->DBText1, ui->DBText4}) {
        QPalette pal = shadow->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        shadow->setPalette(pal);
    }

    // A skin stored in the settings row wins; otherwise the current skinStart and skinStop are
    // applied again.
    if (const auto colours = settings.skinColours())
        applySkin(colours->first, colours->second);
    else
        applySkin(skinStart, skinStop);

    setLabelFont(ui->DBText0, ui->DBText2, settings.mainTitleFont);
    setLabelFont(ui->DBText3, ui->DBText1, settings.subTitleFont);
    setLabelFont(ui->DBText5, ui->DBText4, settings.englishTitleFont);
}

void TFormshanxian::applySkin(WinColor start, WinColor stop)
{
    skinStart = start;
    skinStop = stop;
    // The status bar runs from stop-20 to stop+20 top to bottom. The progress chunk runs from
    // stop+20 to stop-20 left to right, with a stop-50 border on a start-coloured background. The
    // list's selected rows take the start colour, as in SkinMapping.
    ui->dxNavBar_ZongFenLei->setSkinColours(start, stop);
    const QString s = htmlColorFromWin(start);
    ui->RzStatusBar1->setStyleSheet(
        QStringLiteral("#RzStatusBar1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }")
            .arg(htmlColorFromWin(ShadeColor(stop, -20)), htmlColorFromWin(ShadeColor(stop, 20))));
    ui->RzProgressBar_WebJinDu->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: 1px solid %2; text-align: center; }"
                       " QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %3, stop:1 %4); }")
            .arg(s, htmlColorFromWin(ShadeColor(stop, -50)), htmlColorFromWin(ShadeColor(stop, 20)),
                 htmlColorFromWin(ShadeColor(stop, -20))));
    cxGrid_wenjiliebiao->setStyleSheet(QStringLiteral("QTreeView::item:selected { background: %1; color: black; }")
                                           .arg(s));
    // Message boxes take their colours from the list styles.
    const WinColor m = ShadeColor(ShadeColor(start, -30), 15);
    // M is (start-30)+15, the second box colour is M+20, and the highlight is stop-50.
    BoxColour = m;
    BoxSecondColour = ShadeColor(m, 20);
    BoxHighlight = ShadeColor(stop, -50);
    update();
    // applySkin can run before the host exists, so the signal goes out only once the host does.
    if (m_host)
        Q_EMIT m_host->skinChanged();
}

void TFormshanxian::fixDocumentFolder()
{
    const QString p = ProgramFolder();
    const QString q = settings.programFolder.trimmed();
    // There is nothing to do when the stored folder is the current one.
    if (p == q)
        return;
    storage::Connection* c = ADODataSet1.connection();
    // An empty stored folder skips the rewrite but still stores the current folder, so the next
    // start compares against it.
    if (!q.isEmpty()) {
        const QString oldPrefix = fileUrlPrefix(q);
        const QString newPrefix = fileUrlPrefix(p);
        // One statement for all documents; bodies without the old prefix stay untouched.
        c->run(QStringLiteral("update \"QMSX_xiaohua\" set HTML = replace(HTML, ?, ?) where position(? in HTML) > 0"),
               {oldPrefix, newPrefix, oldPrefix});
    }
    storage::SettingsRow changed = settings;
    changed.programFolder = p;
    changed.write(*c);
    settings = changed;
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
    // Paints a vertical gradient behind the whole window, from skinStart at the top to skinStop at
    // the bottom.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, colorFromWin(skinStart));
    g.setColorAt(1, colorFromWin(skinStop));
    p.fillRect(rect(), g);
}

void TFormshanxian::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first-show work waits while the system is locked: m_firstShowDone stays false, so the
    // work runs at the first show after unlocking.
    if (SystemLocked || m_firstShowDone)
        return;
    m_firstShowDone = true;

    const QPixmap picture = decodeStoredPicture(settings.picture, settings.pictureType);
    if (!picture.isNull())
        ui->Image1->setPixmap(picture);
    const QString title = settings.mainTitle;
    QApplication::setApplicationDisplayName(title);
    setWindowTitle(title);
    RzTrayIcon1->setToolTip(title);
    // The tray icon is shown only when a tray can take it.
    if (trayAvailable())
        RzTrayIcon1->show();

    // DisplayReady goes true before the first ADODataSet1AfterScroll shows the current row.
    DisplayReady = true;
    ADODataSet1AfterScroll();
    Timer_LiuShi.start();
    // FormActivate runs on the next turn of the event loop, after the window is on screen.
    QTimer::singleShot(0, this, guardedSlot([this] { FormActivate(); }));
}

void TFormshanxian::FormActivate()
{
    if (FirstActivationDone)
        return;
    FirstActivationDone = true;
    reloadFirstGroup();
    const int width = ui->RzSplitter_ZhuLiuLanANDYinYue->width();
    // The playlist pane takes PlaylistPaneWidth (180 from FormCreate) from the right, so a width
    // of 1000 splits into 820 and 180; when the pane is hidden it gets 0.
    if (options.XianShiYiYueList)
        ui->RzSplitter_ZhuLiuLanANDYinYue->setSizes({width - PlaylistPaneWidth, PlaylistPaneWidth});
    else
        ui->RzSplitter_ZhuLiuLanANDYinYue->setSizes({width, 0});
    // The session start-up entry follows the system option.
    runGuarded([this] { startup::Action_KaiJiZiDongQiDong(options.KaiJiQiDong); }, false);
    if (qEnvironmentVariableIsSet("RUDU_TEST_EDIT_TITLE"))
        QTimer::singleShot(0, this, guardedSlot([this] { startTestEdit(); }));
}

void TFormshanxian::refreshRecordPosition()
{
    // A count of 12 with the current row third in the list shows 3/12. When the model gives no
    // place (0), the data set's record number stands in, and an empty or closed set shows 0/0.
    const int count = ADODataSet1.isActive() ? ADODataSet1.recordCount() : 0;
    // The place as the list shows it (by second-level group, then by order).
    int place = count == 0 ? 0 : listModel->listPosition(ADODataSet1.currentRow());
    if (count > 0 && place == 0)
        place = ADODataSet1.recNo();
    ui->RzStatusPane_JiLuShuLiang->setText(count == 0 ? QStringLiteral("0/0")
                                                      : QStringLiteral("%1/%2").arg(place).arg(count));
}

// ---------------------------------------------------------------------------
// Groups

void TFormshanxian::actchangjianzb()
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    // The silent tag keeps the clearing and adding of groups from loading any of them; it is reset
    // on the way out, also when an error is rethrown.
    nav->setTag(kSilentTag);
    try {
        nav->clearGroups();
        ADODataSet_Leibie.isActive() ? ADODataSet_Leibie.requery() : ADODataSet_Leibie.open();
        // Groups come in ADODataSet_Leibie's PAIXU order and are tagged with their BIHAO; the
        // all-documents group is added after them.
        for (ADODataSet_Leibie.first(); !ADODataSet_Leibie.eof(); ADODataSet_Leibie.next()) {
            const int bihao = ADODataSet_Leibie.field(QStringLiteral("BIHAO")).asInteger();
            nav->addGroup(ADODataSet_Leibie.field(QStringLiteral("NAME")).asString(), bihao, groupIcon(bihao));
        }
        nav->addGroup(QStringLiteral("全部记录"), kAllDocumentsTag, groupIcon(0));
    } catch (...) {
        nav->setTag(0);
        throw;
    }
    nav->setTag(0);
    cxGrid_wenjiliebiao->expandAll();
}

void TFormshanxian::reloadFirstGroup()
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    // With one group or none there is only the all-documents group (or nothing), and no first
    // group to load.
    if (nav->groupCount() <= 1)
        return;
    nav->setTag(kSilentTag);
    // Moving silently to 1 and then to 0 makes the second move a real change, so
    // activeGroupChanged loads group 0. When the navigator is still on 0 after the silent move,
    // there is no change to signal, so loadGroup is called directly.
    nav->setActiveIndex(1);
    nav->setTag(0);
    if (nav->activeIndex() == 0)
        loadGroup(0);
    else
        nav->setActiveIndex(0);
}

void TFormshanxian::dxNavBar_ZongFenLeiActiveGroupChanging(int index)
{
    if (ui->dxNavBar_ZongFenLei->tag() == kSilentTag)
        return;
    loadGroup(index);
}

void TFormshanxian::loadGroup(int index)
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    const int tag = nav->groupTag(index);
    // When the edit cannot be resolved, the navigator is put back silently on the group still
    // loaded, provided that index still exists.
    if (!resolvePendingEdit(QStringLiteral("文集处于编辑状态,要保存吗？"))) {
        // The edit could not be saved: the list stays on its group.
        if (m_loadedGroupIndex != index && m_loadedGroupIndex < nav->groupCount()) {
            nav->setTag(kSilentTag);
            nav->setActiveIndex(m_loadedGroupIndex);
            nav->setTag(0);
        }
        return;
    }
    // The shown document is left before the list changes, and m_loadedGroupIndex records the new
    // group.
    leaveCurrentDocument();
    m_loadedGroupIndex = index;
    ShowBusyIndicator();
    processPendingMessages();
    // The guard closes the busy indicator and sets DisplayReady on every way out, the error return
    // included.
    struct Guard
    {
        ~Guard()
        {
            CloseBusyIndicator();
            TFormshanxian::DisplayReady = true;
        }
    } guard;

    DisplayReady = false;
    // Events stay suppressed while ADODataSet1 is reopened; the suppression ends before a failure
    // is reported and before ADODataSet1AfterScroll shows the new row.
    std::optional<host::EventSuppression> suppression = suppressEvents();
    try {
        ADODataSet1.close();
        if (tag == kAllDocumentsTag) {
            ADODataSet1.setCommandText(documentSelect() + QStringLiteral("ORDER BY PAIXU"));
            ADODataSet1.open();
        } else {
            ADODataSet1.setCommandText(documentSelect() + QStringLiteral("WHERE FEILEI=:@FL ORDER BY PAIXU"));
            // The group's tag is passed as text.
            ADODataSet1.setParam(QStringLiteral("@fl"), QString::number(tag));
            ADODataSet1.open();
            // Only a single group's list is set to group by second-level category; the
            // all-documents list keeps whatever grouping it had.
            listModel->setGrouped(true);
        }
    } catch (const Error& e) {
        suppression.reset();
        ShowFailure(MB_ICONERROR, QStringLiteral("读取文档出现错误:"), e.message());
        return;
    }
    DisplayReady = true;
    suppression.reset();
    ADODataSet1AfterScroll();
    refreshRecordPosition();
    cxGrid_wenjiliebiao->expandAll();
}

void TFormshanxian::dxNavBar_ZongFenLeiEndDrag()
{
    try {
        ADODataSet_Leibie.isActive() ? ADODataSet_Leibie.requery() : ADODataSet_Leibie.open();
        // One group or none leaves nothing to order.
        if (ADODataSet_Leibie.recordCount() <= 1)
            return;
        NavBar* nav = ui->dxNavBar_ZongFenLei;
        storage::TransactionScope transaction(*ADODataSet_Leibie.connection());
        // PAIXU becomes the navigator position, so the group at index 2 gets PAIXU 2. Rows already
        // right are skipped, a null PAIXU is always written, and the all-documents tag has no row
        // and is passed over. All the writes commit together.
        for (int i = 0; i < nav->groupCount(); ++i) {
            if (ADODataSet_Leibie.locate(QStringLiteral("BIHAO"), nav->groupTag(i))) {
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

void TFormshanxian::N19Click()
{
    TForm_ZengJiaXiuGaiFenZu dialog(TForm_ZengJiaXiuGaiFenZu::Mode::NewGroups, skinStart, skinStop, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    const QStringList names = dialog.newNames();
    // New groups go right after the right-clicked one, in the order given: right-clicking index 2
    // and adding three names puts them at 3, 4 and 5. With no valid right-clicked group, they stay
    // where addGroup put them.
    const int after = RightClickedGroup;
    try {
        for (int i = 0; i < names.size(); ++i) {
            ADODataSet_Leibie.append();
            ADODataSet_Leibie.setValue(QStringLiteral("NAME"), names.at(i));
            ADODataSet_Leibie.post();
            const int bihao = ADODataSet_Leibie.field(QStringLiteral("BIHAO")).asInteger();
            nav->setTag(kSilentTag);
            const int added = nav->addGroup(names.at(i), bihao, groupIcon(bihao));
            if (after >= 0 && after < nav->groupCount())
                nav->moveGroup(added, after + i + 1);
            nav->setTag(0);
        }
    } catch (const Error& e) {
        nav->setTag(0);
        // On failure the unsaved row is cancelled, while the groups added before it stay.
        ADODataSet_Leibie.cancel();
        ShowFailure(MB_ICONWARNING, QStringLiteral("数据保存出现错误！"), e.message());
    }
    // The order is stored in every case, through the same routine a drag uses.
    dxNavBar_ZongFenLeiEndDrag();
}

void TFormshanxian::N22Click()
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    // RightClickedGroup is -1 until a group is right-clicked, and again after a deletion.
    if (RightClickedGroup < 0 || RightClickedGroup >= nav->groupCount()) {
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("请选择分组(鼠标经过时会颜色会变成淡黄色)！"), kCaption, MB_OK);
        return;
    }
    TForm_ZengJiaXiuGaiFenZu dialog(TForm_ZengJiaXiuGaiFenZu::Mode::Rename, skinStart, skinStop, this);
    dialog.setCurrentName(nav->caption(RightClickedGroup));
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        // The name changes in the data and on the navigator only when the group's row is found.
        if (ADODataSet_Leibie.locate(QStringLiteral("BIHAO"), nav->groupTag(RightClickedGroup))) {
            ADODataSet_Leibie.edit();
            ADODataSet_Leibie.setValue(QStringLiteral("NAME"), dialog.newName());
            ADODataSet_Leibie.post();
            nav->setCaption(RightClickedGroup, dialog.newName());
        }
    } catch (const Error& e) {
        ADODataSet_Leibie.cancel();
        ShowFailure(MB_ICONWARNING, QStringLiteral("数据保存出现错误！"), e.message());
    }
}

void TFormshanxian::N26Click()
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    if (RightClickedGroup < 0 || RightClickedGroup >= nav->groupCount()) {
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("请选择分组(鼠标经过时会颜色会变成淡黄色)！"), kCaption, MB_OK);
        return;
    }
    bool deleted = false;
    DisplayReady = false;
    // Events are suppressed for the deletion, and beforeDelete asks its questions within it.
    std::optional<host::EventSuppression> suppression = suppressEvents();
    try {
        if (!ADODataSet_Leibie.isActive())
            ADODataSet_Leibie.open();
        if (ADODataSet_Leibie.locate(QStringLiteral("BIHAO"), nav->groupTag(RightClickedGroup)))
            deleted = ADODataSet_Leibie.deleteRecord();
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("删除分组出现错误:"), e.message());
    }
    DisplayReady = true;
    suppression.reset();
    // A refused or failed deletion leaves the groups as they are; otherwise they are rebuilt and
    // the first one is loaded.
    if (!deleted)
        return;
    RightClickedGroup = -1;
    actchangjianzb();
    reloadFirstGroup();
}

void TFormshanxian::N_ZhanKaiShouQiFenLeiClick()
{
    // The check state has already flipped by the time triggered arrives.
    if (!N_ZhanKaiShouQiFenLei->isChecked()) {
        cxGrid_wenjiliebiao->collapseAll();
        N_ZhanKaiShouQiFenLei->setText(QStringLiteral("展开全部分类"));
    } else {
        cxGrid_wenjiliebiao->expandAll();
        N_ZhanKaiShouQiFenLei->setText(QStringLiteral("收起全部分类"));
    }
}

// ---------------------------------------------------------------------------
// Search

void TFormshanxian::on_cxTextEdit_ChaZhao_returnPressed()
{
    runGuarded([this] {
        listModel->setGrouped(false);
        searchDocuments();
    });
}

bool TFormshanxian::eventFilter(QObject* watched, QEvent* event)
{
    // A right press on the search button is consumed here and never reaches the button; it lists
    // all documents instead.
    if (watched == ui->RzToolButton_ChaZhao && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        listModel->setGrouped(false);
        runGuarded([this] { listAllDocuments(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
// A keyword for LIKE with "\" as the escape character: "%", "_" and "\" match themselves.
QString likePattern(const QString& word)
{
    // 50%_off becomes %50\%\_off%, matching the escape clause that searchDocuments writes.
    QString escaped;
    for (QChar c : word) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}
} // namespace

void TFormshanxian::searchDocuments()
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    if (!resolvePendingEdit(QStringLiteral("文集处于编辑状态,要保存吗？")))
        return;
    // The navigator stays silent and DisplayReady stays false until finish, which every way out
    // calls.
    nav->setTag(kSilentTag);
    DisplayReady = false;
    const QString keywords = ui->cxTextEdit_ChaZhao->text().trimmed();
    auto finish = [this, nav] {
        nav->setTag(0);
        DisplayReady = true;
        ADODataSet1AfterScroll();
        cxGrid_wenjiliebiao->expandAll();
    };
    // Empty keywords change nothing, so the list stays as it was.
    if (keywords.isEmpty()) {
        finish();
        return;
    }
    // Space-separated words are ORed on the title: "a b" gives TIMU like :@K0 … or TIMU like :@K1
    // …, and chop(2) drops the last "or".
    const QStringList words = keywords.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString where = QStringLiteral("Where ");
    for (int i = 0; i < words.size(); ++i)
        where += QStringLiteral(" TIMU like :@K%1 escape '\\' or").arg(i);
    where.chop(2);
    where += QStringLiteral(" Order By PAIXU");

    leaveCurrentDocument();
    // The results take the all-documents group's place under a results caption; listAllDocuments
    // gives that group its own caption back.
    const int all = nav->indexOfTag(kAllDocumentsTag);
    nav->setActiveIndex(all);
    m_loadedGroupIndex = all;
    nav->setCaption(all, QStringLiteral("查询结果"));
    try {
        ADODataSet1.close();
        ADODataSet1.setCommandText(documentSelect() + where);
        for (int i = 0; i < words.size(); ++i)
            ADODataSet1.setParam(QStringLiteral("@K%1").arg(i), likePattern(words.at(i)));
        {
            // The suppression covers only the opening of the data set.
            const host::EventSuppression suppression = suppressEvents();
            ADODataSet1.open();
        }
        ADODataSet1.first();
    } catch (const Error& e) {
        finish();
        ShowFailure(MB_ICONERROR, QStringLiteral("查询出现错误:"), e.message());
        return;
    }
    finish();
}

void TFormshanxian::listAllDocuments()
{
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    if (!resolvePendingEdit(QStringLiteral("文集处于编辑状态,要保存吗？")))
        return;
    leaveCurrentDocument();
    nav->setTag(kSilentTag);
    DisplayReady = false;
    // The search box is cleared so the box and the list agree.
    ui->cxTextEdit_ChaZhao->clear();
    const int all = nav->indexOfTag(kAllDocumentsTag);
    nav->setActiveIndex(all);
    m_loadedGroupIndex = all;
    nav->setCaption(all, QStringLiteral("全部记录"));
    try {
        ADODataSet1.close();
        ADODataSet1.setCommandText(documentSelect() + QStringLiteral("ORDER BY PAIXU"));
        {
            const host::EventSuppression suppression = suppressEvents();
            ADODataSet1.open();
        }
        ADODataSet1.first();
    } catch (const Error& e) {
        ShowFailure(MB_ICONERROR, QStringLiteral("查询出现错误:"), e.message());
    }
    nav->setTag(0);
    DisplayReady = true;
    ADODataSet1AfterScroll();
    cxGrid_wenjiliebiao->expandAll();
}

// ---------------------------------------------------------------------------
// Lock and tray

bool TFormshanxian::passwordEnabled()
{
    return settings.passwordEnabled;
}

void TFormshanxian::checkIdleLock()
{
    // The decision comes from startup::decideIdleLock, given a snapshot of the state; trayTag 1
    // means the window was sent to the tray.
    startup::IdleLockState state;
    state.passwordEnabled = passwordEnabled();
    state.idleLockOn = idleLockOn;
    state.minutes = options.ZiDongSuoDingTime;
    state.locked = SystemLocked;
    state.inTray = trayTag == 1;
    state.idleMs = idleTimer.idleMs();
    const startup::IdleLockDecision decision = startup::decideIdleLock(state);
    if (!decision.lock)
        return;
    lockSystem();
    if (decision.hideWindow)
        hideLocked();
}

void TFormshanxian::hideLocked()
{
    hide();
    // Without a tray nothing would bring the window back: the password is asked at once.
    if (!trayAvailable())
        QTimer::singleShot(0, this, guardedSlot([this] { unlockFromTray(); }));
}

void TFormshanxian::lockSystem()
{
    // The document being edited is kept (posted as a row switch posts it) and
    // office edits are stored before the window goes away.
    resolvePendingEdit();
    leaveCurrentDocument();
    // SystemLocked goes true only after the pending edit and the current document have been dealt
    // with.
    SystemLocked = true;
    Q_EMIT m_host->locked();
}

void TFormshanxian::on_RzGlyphStatus2_clicked()
{
    runGuarded([this] {
        if (!passwordEnabled()) {
            // Without a login password the user may set one now. The check is repeated after the
            // signal's handlers have run, and locking goes ahead only if a password is now on.
            if (ShowMessBox(MB_ICONQUESTION,
                            QStringLiteral("要锁定系统，必须在“登录密码”中“启用登录密码”！\r现在就进行设置吗？"),
                            kCaption, MB_YESNO) != IDSHI)
                return;
            Q_EMIT m_host->passwordSettingsRequested();
            if (!passwordEnabled())
                return;
        }
        lockSystem();
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("系统已经锁定，恢复需要登录密码！"), kCaption, MB_OK);
        hideLocked();
    });
}

void TFormshanxian::on_RzGlyphStatus_denglumima_clicked()
{
    Q_EMIT m_host->passwordSettingsRequested();
}

void TFormshanxian::reloadSettings()
{
    // Options and the idle-lock flag are read again, and the titles, the document picture and the
    // window title are refreshed from the settings row in memory.
    options = SystemOptions::read();
    idleLockOn = passwordEnabled() && options.ZiDongSuoDingShiFou;
    ui->DBText0->setText(settings.mainTitle);
    ui->DBText2->setText(settings.mainTitle);
    ui->DBText3->setText(settings.subTitle);
    ui->DBText1->setText(settings.subTitle);
    ui->DBText5->setText(settings.englishTitle);
    ui->DBText4->setText(settings.englishTitle);
    showDocumentPicture();
    const QString title = settings.mainTitle;
    QApplication::setApplicationDisplayName(title);
    setWindowTitle(title);
    RzTrayIcon1->setToolTip(title);
}

void TFormshanxian::minimizeToTray()
{
    if (trayAvailable()) {
        hide();
        // trayTag 1 tells checkIdleLock that the window is in the tray; without a tray the window
        // is only minimised.
        trayTag = 1;
    } else {
        showMinimized();
    }
}

void TFormshanxian::restoreFromTray()
{
    showNormal();
    raise();
    activateWindow();
    trayTag = 0;
}

void TFormshanxian::unlockFromTray()
{
    // Returns when the system is unlocked, when a password dialog is already open (m_unlockDialog)
    // or when the window has closed, so a double-click and a timer cannot open two dialogs.
    if (!SystemLocked || m_unlockDialog || m_closed)
        return;
    if (isVisible())
        hide();
    startup::TForm_SystemJieSuo dialog(skinStart, skinStop);
    // While the dialog runs, bringToFront raises it instead of opening another.
    m_unlockDialog = &dialog;
    const bool unlocked = dialog.exec() == QDialog::Accepted;
    m_unlockDialog = nullptr;
    // The program may have been closed from outside while the dialog was open.
    if (m_closed)
        return;
    if (!unlocked) {
        // Without a tray the task bar entry (or a second start) brings the password back.
        if (!trayAvailable())
            showMinimized();
        return;
    }
    showNormal();
    raise();
    activateWindow();
    // SystemLocked clears only after the window is back, and ADODataSet1AfterScroll then shows the
    // current row again.
    SystemLocked = false;
    Q_EMIT m_host->unlocked();
    ADODataSet1AfterScroll();
}

void TFormshanxian::bringToFront()
{
    if (m_closed)
        return;
    // A locked window never comes back directly: the open password dialog is raised, or one is
    // opened on the next turn.
    if (SystemLocked) {
        if (m_unlockDialog) {
            m_unlockDialog->show();
            m_unlockDialog->raise();
            m_unlockDialog->activateWindow();
        } else {
            QTimer::singleShot(0, this, guardedSlot([this] { unlockFromTray(); }));
        }
        return;
    }
    restoreFromTray();
}

void TFormshanxian::RzTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a double-click acts; after a successful unlock the window no longer counts as being in
    // the tray.
    if (reason != QSystemTrayIcon::DoubleClick)
        return;
    runGuarded([this] {
        if (SystemLocked) {
            unlockFromTray();
            if (!SystemLocked)
                trayTag = 0;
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
    // Minimising sends the window to the tray on the next turn of the event loop, except while
    // locked or without a tray.
    if ((windowState() & Qt::WindowMinimized) && !(change->oldState() & Qt::WindowMinimized)) {
        if (trayAvailable() && !SystemLocked)
            QTimer::singleShot(0, this, &TFormshanxian::minimizeToTray);
    } else if (!(windowState() & Qt::WindowMinimized) && (change->oldState() & Qt::WindowMinimized) && SystemLocked &&
               !trayAvailable()) {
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
    // Installs itself in place of the answerer in effect and puts that one back when it goes out
    // of scope.
    QuietMessBox() : m_previous(messBoxAnswerer()) { setMessBoxAnswerer(this); }
    ~QuietMessBox() override { setMessBoxAnswerer(m_previous); }
    int answer(const MessBoxCall& call) override
    {
        if (m_previous)
            return m_previous->answer(call);
        qWarning("%s", qPrintable(call.text));
        // With no earlier answerer, an OK-only box gets IDQUEDING and any other box gets IDFOU.
        return call.buttons == MB_OK ? IDQUEDING : IDFOU;
    }

private:
    MessBoxAnswerer* m_previous;
};
} // namespace

void TFormshanxian::closeEvent(QCloseEvent* event)
{
    // After the closing sequence a close is accepted at once; while the sequence runs, a further
    // close is ignored.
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
        if (ADODataSet1.isActive() && ADODataSet1.isEditing()) {
            // "是" saves; a save that fails keeps the program (and the edit) open.
            if (!resolvePendingEdit(QStringLiteral("正在编辑状态,要保存吗？")))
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
        // Features may veto the close, in which case the busy indicator closes and the window
        // stays.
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
    // The application quits on the next turn of the event loop, after the close event has been
    // handled.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TFormshanxian::closeWithoutQuestions()
{
    if (m_closed || m_closing)
        return;
    // The quiet answerer stays in place for both steps below.
    QuietMessBox quiet;
    runGuarded([this] {
        // The row-switch rule: the edit is posted without a question.
        if (ADODataSet1.isActive() && ADODataSet1.isEditing() && !postDocument())
            qWarning("the document being edited could not be stored");
    }, false);
    // Non-interactive, so there is no exit notice, no tray message and no backup.
    runGuarded([this] { runClosingSequence(false); }, false);
    // m_closed makes later close events pass at once and makes bringToFront do nothing.
    m_closed = true;
    hide();
    QCoreApplication::exit(0);
}

void TFormshanxian::closeAfterLostDisplay()
{
    if (m_closed)
        return;
    QuietMessBox quiet;
    // m_closing is set first, so any close event arriving now is ignored.
    m_closing = true;
    runGuarded([this] {
        if (!ADODataSet1.isActive() || !ADODataSet1.isEditing())
            return;
        // A rich-text document's text is taken from the editor into NEIRONG before the post.
        if (host::documentKind(currentKind()).viewer == host::ViewerKind::RichText)
            ADODataSet1.setValue(QStringLiteral("NEIRONG"), writeRtfText(*ui->dbredt_ZW->document()));
        // Posted without the events: they would wait for the page.
        const host::EventSuppression suppression = suppressEvents();
        ADODataSet1.post();
    }, false);
    runGuarded([this] {
        // An office document that is not in edit, has changed in its container and has an existing
        // working copy is stored under its ID; after that, the pending copies are stored.
        if (ADODataSet1.isActive() && !ADODataSet1.isEmpty() && !ADODataSet1.isEditing() &&
            host::documentKind(currentKind()).viewer == host::ViewerKind::Office && OleContainer_ZWNR->modified() &&
            QFileInfo::exists(officeCopyPath()))
            storeOfficeCopy(ADODataSet1.field(QStringLiteral("ID")).asInteger(), officeCopyPath());
        storePendingOfficeCopies(true);
    }, false);
    runGuarded([] {
        if (storage::TDataModule_SJMK* dm = storage::TDataModule_SJMK::instance())
            dm->ADOConnection_BenDi.disconnect();
    }, false);
    // No closing sequence runs here: the data sets are left as they are and only the connection is
    // ended.
    m_closed = true;
}

void TFormshanxian::runClosingSequence(bool interactive)
{
    m_closing = true;
    // Features hear closing before anything is torn down, and the idle timer stops so no lock can
    // start midway.
    Q_EMIT m_host->closing();
    Timer_LiuShi.stop();
    const QString notice = QStringLiteral(
        "正在整理数据到系统中，并完成数据库的整理和备份，为了数据安全请您耐心等待，不要强制关闭系统...");
    ui->RzStatusPane_TiShi->setText(notice);
    if (RzTrayIcon1)
        RzTrayIcon1->setToolTip(notice);
    startup::ExitNotice* exitNotice = nullptr;
    // Only an interactive close shows the notice and moves the window to the tray;
    // processPendingMessages lets them paint before the long work starts.
    if (interactive) {
        exitNotice = new startup::ExitNotice(this);
        exitNotice->placeAndShow();
        // The window goes to the tray, which tells what is happening for 10 s
        // (the backup then shows its progress in a notice of its own).
        if (trayAvailable() && RzTrayIcon1) {
            hide();
            trayTag = 1;
            RzTrayIcon1->showMessage(windowTitle(), notice, QSystemTrayIcon::Information, 10000);
        }
        processPendingMessages();
    }

    // Office edits are stored; a copy that cannot be stored stays in MyDocuments.
    runGuarded([this] { leaveCurrentDocument(); }, false);
    runGuarded([this] { storePendingOfficeCopies(true); }, false);
    QStringList kept;
    for (const PendingOfficeCopy& copy : m_pendingOfficeCopies)
        kept << QFileInfo(copy.path).absoluteFilePath();
    // Every file under MyDocuments is removed except the copies still pending and the files
    // starting with '.' whose name contains a kept copy's name, so keeping a.docx also keeps
    // .~a.docx.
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

    // The data sets close and the connection ends before the backup runs.
    for (storage::DataSet* ds : {&ADODataSet1, &ADODataSet_Leibie, &ADODataSet_filelist,
                                 &ADODataSet_EJLeiBie, &ADODataSet_Temp})
        ds->close();
    if (storage::TDataModule_SJMK* dm = storage::TDataModule_SJMK::instance()) {
        dm->ADODataSet_WenJiOLEFileNeiRong.close();
        dm->ADOConnection_BenDi.disconnect();
    }
    // The exit backup as the system options ask for it (it tells the user
    // when it fails); a program ended from outside makes none.
    if (interactive)
        runGuarded([&] { startup::RunExitBackup(options.TuiChuBackup, exitNotice); }, false);
    if (RzTrayIcon1)
        RzTrayIcon1->hide();
    CloseBusyIndicator();
    // m_closed is set last, after which closeEvent accepts at once.
    m_closed = true;
}

void TFormshanxian::on_Image_xialacadan_clicked()
{
    // The main menu drops down from the button's bottom-left corner.
    PopupMenu1->popup(ui->Image_xialacadan->mapToGlobal(QPoint(0, ui->Image_xialacadan->height())));
}

} // namespace rudu::window
