/*
 * Runs the start-up login dialog. The constructor wires three data sets to the shared local
 * connection and lays out the frameless panel, and the first show queues FormActivate once.
 * FormActivate connects the collection database and lets Action_RunUpdateBD import an old data
 * file and upgrade the database. It then opens the settings row, which showCollection turns into
 * titles, description, colours and a picture. After that, either the password panel waits for "登录"
 * or a two-second timer presses it. Fatal steps in FormActivate and the retry limit end through
 * terminateProgram, whose m_terminated flag makes later handlers return.
 */
#include "startup/Unit_denglu_wj.h"

#include "common/AAText.h"
#include "startup/FileGuard.h"
#include "common/FontText.h"
#include "common/MyFun.h"
#include "startup/PasswordEntry.h"
#include "common/ProgramFolder.h"
#include "common/StoredPicture.h"
#include "common/SystemIni.h"
#include "common/Unit_MessBoX.h"
#include "storage/Unit_SJMK.h"
#include "startup/legacy/LegacyMigration.h"
#include "ui_Unit_denglu_wj.h"

#include "common/Accessibility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

namespace rudu::startup {

namespace {
const QString kCaption = QStringLiteral("系统提示");

// A function-local static, so the starter exists on first use whatever the static initialization
// order. It stays empty until setUpdateCheckStarter is called, and the login handler tests it
// before calling.
std::function<void()>& updateCheckStarter()
{
    static std::function<void()> starter;
    return starter;
}

// Shown until showCollection finds a non-blank BYMEMO1. The first line is the same markup header
// that showCollection puts before the memo lines.
const QStringList& defaultDescription()
{
    static const QStringList lines{
        QStringLiteral("<Title1><Left>"),
        QStringLiteral("这里可以添加文字，描述此文及的摘要和主题说明等。。"),
        QStringLiteral("登录系统后，在“主菜单”中选择“设置”->“基本信息”中"),
        QStringLiteral("在文集描述中填写内容。"),
        QStringLiteral("。。。。。。"),
    };
    return lines;
}

// Sets both the font and the text colour from one stored font description. When the text does not
// parse, it throws Error before touching the label.
void applyFontText(QLabel* label, const QString& text)
{
    const std::optional<FontText> font = parseFontText(text);
    if (!font)
        throw Error(QStringLiteral("字体描述无效"));
    label->setFont(font->font());
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, font->color());
    label->setPalette(pal);
}

// Only WindowText changes; the label's other palette roles stay as they were.
void setLabelColour(QLabel* label, const QColor& colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}
} // namespace

// Stores the callback that the login handler invokes when reminders are automatic; an empty
// function turns it off.
void TForm_denglu_WJ::setUpdateCheckStarter(std::function<void()> starter)
{
    updateCheckStarter() = std::move(starter);
}

TForm_denglu_WJ::TForm_denglu_WJ(const QStringList& arguments, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(new Ui::TForm_denglu_WJ)
{
    ui->setupUi(this);
    // The data module may be absent, and the data sets then get a null connection. FormActivate
    // reports that case and ends before any of them is opened.
    storage::TDataModule_SJMK* dm = storage::TDataModule_SJMK::instance();
    storage::Connection* connection = dm ? &dm->ADOConnection_BenDi : nullptr;
    // All three data sets are parented to the dialog and share the local connection, which
    // FormActivate points at the collection later.
    for (storage::DataSet* ds : {&ds_gongyong, &ADODataSet_filelist, &ADODataSet1}) {
        ds->setParent(this);
        ds->setConnection(connection);
    }
    ds_gongyong.setObjectName(QStringLiteral("ds_gongyong"));
    ds_gongyong.setCommandText(QStringLiteral("select * from \"QMSX_gongyong\""));
    ADODataSet_filelist.setObjectName(QStringLiteral("ADODataSet_filelist"));
    ADODataSet_filelist.setCommandText(
        QStringLiteral("select * from \"FileList\" where LEIBIE='yinyuelist' order by PAIXU"));
    ADODataSet_filelist.setCacheSize(1000);
    // A new FileList row uses the next ID as its sort order too; a row given ID 7, for example,
    // also gets PAIXU 7.
    ADODataSet_filelist.afterInsert = [](storage::DataSet& ds) {
        const int id = storage::NextNumber(QStringLiteral("FileList"), QStringLiteral("ID"));
        ds.setValue(QStringLiteral("ID"), id);
        ds.setValue(QStringLiteral("PAIXU"), id);
    };
    ADODataSet1.setObjectName(QStringLiteral("ADODataSet1"));
    // Only rows that name a music file are loaded; Action_yinyuehedui clears YINYUE when that file
    // is gone.
    ADODataSet1.setCommandText(
        QStringLiteral("select ID,YINYUE from \"QMSX_xiaohua\" where  coalesce(YINYUE,'')<>''"));

    // A borderless window: only the rounded panel shows.
    setAttribute(Qt::WA_TranslucentBackground);
    // The dialog is sized to the panel at its origin, so with the translucent background nothing
    // outside the panel is drawn.
    ui->RzPanel2->move(0, 0);
    setFixedSize(ui->RzPanel2->size());
    ui->dxfbckgrnd_main->setRadius(12);
    ui->dxfbckgrnd_main->setBorderColour(2621440);
    // The background and both sub-panels stay hidden until FormActivate has loaded the collection.
    // FormActivate then shows the background and, if needed, the login panel; Action_RunUpdateBD
    // shows the progress panel.
    ui->dxfbckgrnd_main->hide();
    ui->dxfbckgrnd_main->lower();
    ui->RzPanel_denglu->hide();
    ui->RzPanel_JinDuTiao->hide();

    // Designed look of the titles and the description.
    QFont f0(QStringLiteral("黑体"));
    f0.setPixelSize(29);
    ui->DBText0->setFont(f0);
    setLabelColour(ui->DBText0, colorFromWin(kWinMaroon));
    QFont f3(QStringLiteral("黑体"));
    f3.setPixelSize(24);
    ui->DBText3->setFont(f3);
    setLabelColour(ui->DBText3, colorFromWin(kWinNavy));
    QFont f5(QStringLiteral("Monotype Corsiva"));
    f5.setPixelSize(21);
    f5.setBold(true);
    f5.setItalic(true);
    ui->DBText5->setFont(f5);
    // A placeholder until showCollection replaces it with the stored memo.
    ui->CnAAText1->setText(renderAATextMarkup(defaultDescription()));

    // Pressing the mouse on the panel, its background, the titles, the
    // picture or the description drags the dialog.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->RzPanel2, ui->dxfbckgrnd_main, ui->DBText0, ui->DBText3,
                                                      ui->DBText5, ui->Panel1, ui->Image3, ui->CnAAText1})
        w->installEventFilter(this);

    // Enter in the password edit presses "登录"; no button takes Enter by itself.
    for (QPushButton* b : {ui->RzBitBtn_DengLu, ui->RzBitBtn1})
        b->setAutoDefault(false);

    // FormActivate starts it only when no password is needed, and two seconds later it presses
    // "登录" for the user. The login paths stop it.
    Timer_ZiDongQiDong.setInterval(2000);
    Timer_ZiDongQiDong.setSingleShot(true);
    connect(&Timer_ZiDongQiDong, &QTimer::timeout, this, &TForm_denglu_WJ::Timer_ZiDongQiDongTimer);

    // With the first argument "WDL" the dialog runs almost unseen: opacity is 12/255 and x is just
    // past the primary screen's right edge, while y stays where it is.
    if (arguments.value(0).trimmed() == QStringLiteral("WDL")) {
        // Shown nearly transparent and off the screen.
        setWindowOpacity(12.0 / 255.0);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().width() + 10, y());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // rect().center() is in local coordinates, so subtracting it from the screen centre places
        // the dialog's centre there.
        move(screen->geometry().center() - rect().center());
    }

    // The update folder is made at every start. The reminder mode defaults to "ZiDongTiXing", the
    // one value that lets the login handler start the update check.
    QDir().mkpath(ProgramPath(QStringLiteral("update")));
    UpdateReminderMode = readIniValue(QStringLiteral("XiTongSheZhi"), QStringLiteral("RuanJianGengXin"),
                                      QStringLiteral("ZiDongTiXing"))
                             .toString();
    applyAccessibleNames(this);
}

TForm_denglu_WJ::~TForm_denglu_WJ()
{
    delete ui;
}

// A left press on any watched widget starts a system move and is consumed, so those widgets never
// see it. While the dialog is maximised, the press passes on.
bool TForm_denglu_WJ::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        !isMaximized()) {
        if (QWindow* w = windowHandle())
            w->startSystemMove();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_denglu_WJ::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormActivate is queued rather than called, so the window is fully shown before the database
    // work and message boxes start. ActivatedOnce stops later shows from queuing it again.
    if (!ActivatedOnce)
        QTimer::singleShot(0, this, &TForm_denglu_WJ::FormActivate);
}

// Marks the dialog as ended before rejecting, so a queued FormActivate or a later "登录" press
// returns at once. Stopping the timer keeps it from pressing the button after the reject.
void TForm_denglu_WJ::terminateProgram()
{
    m_terminated = true;
    Timer_ZiDongQiDong.stop();
    reject();
}

// When AlreadyRunning is set, errors routed here are replaced by one "already running" notice and
// the description is cleared. Otherwise the given icon and text are shown.
void TForm_denglu_WJ::alreadyRunningOr(int icon, const QString& text)
{
    if (AlreadyRunning) {
        ui->CnAAText1->clear();
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("系统已经运行！"), kCaption, MB_OK);
    } else {
        ShowMessBox(icon, text, kCaption, MB_OK);
    }
}

void TForm_denglu_WJ::FormActivate()
{
    if (ActivatedOnce || m_terminated)
        return;
    ActivatedOnce = true;
    // Kept in a member because Action_RunUpdateBD uses it for the old file and the login handler
    // uses it as the installer's working folder.
    ProgramFolder = rudu::ProgramFolder();

    // The database driver: without it the connection below fails and says so.
    storage::TDataModule_SJMK* dm = storage::TDataModule_SJMK::instance();
    if (!dm) {
        alreadyRunningOr(MB_ICONERROR, QStringLiteral("系统数据初始化错误!"));
        terminateProgram();
        return;
    }

    // Connect the collection database.
    try {
        // The connection is closed first, so setCollectionConnection re-points it while it is not
        // open.
        dm->ADOConnection_BenDi.disconnect();
        dm->setCollectionConnection(ProgramFolder);
        dm->ADOConnection_BenDi.connect();
    } catch (const Error&) {
        alreadyRunningOr(MB_ICONERROR, QStringLiteral("系统数据初始化错误!"));
        terminateProgram();
        return;
    }

    // Migration of an old installation, the display page and the upgrade.
    try {
        // False means the user declined to start without the old data; Action_RunUpdateBD has
        // already called terminateProgram then.
        if (!Action_RunUpdateBD())
            return;
    } catch (const LegacyMigrationError& e) {
        // The migration's busy indicator may still be showing, so it is closed before any message.
        CloseBusyIndicator();
        // Header and open failures are shown through alreadyRunningOr, while copy and width
        // failures show the migration's own message. After the switch the program ends in every
        // case.
        switch (e.stage()) {
        case LegacyStage::HeaderGuard:
            alreadyRunningOr(MB_ICONWARNING, QStringLiteral("bktfalse错误！"));
            break;
        case LegacyStage::Open:
            alreadyRunningOr(MB_ICONERROR, QStringLiteral("系统数据初始化错误!"));
            break;
        case LegacyStage::Copy:
        case LegacyStage::ValueTooWide:
            ShowFailure(MB_ICONWARNING, QStringLiteral("系统升级中出现错误:"), e.message());
            break;
        }
        terminateProgram();
        return;
    } catch (const Error& e) {
        ShowFailure(MB_ICONERROR, QStringLiteral("数据库升级出现错误:"), e.message());
        terminateProgram();
        return;
    }

    try {
        // Requery covers a data set that is already open, since open would not reload it.
        if (ds_gongyong.isActive())
            ds_gongyong.requery();
        else
            ds_gongyong.open();
    } catch (const Error&) {
        alreadyRunningOr(MB_ICONERROR, QStringLiteral("系统数据初始化错误!"));
        terminateProgram();
        return;
    }
    showCollection();

    ui->dxfbckgrnd_main->show();
    // The retry counter starts at zero for each activation; the login handler compares it with 3.
    RetryCount = 0;
    if (passwordEnabled()) {
        ui->RzPanel_denglu->show();
        Timer_ZiDongQiDong.stop();
        ui->RzEdit_MiMa->setFocus();
    } else {
        ui->RzPanel_denglu->hide();
        Timer_ZiDongQiDong.start();
    }
    // Made whether or not a migration ran; the migration also makes this folder itself when it
    // moves the old file.
    QDir().mkpath(ProgramPath(QStringLiteral("DataBackup")));
}

// Returns false only when the old file held a value too wide to import and the user chose not to
// start. Other migration failures and upgrade errors leave as exceptions for FormActivate. Without
// an old file, it only widens columns, writes index.htm if missing and runs the upgrade.
bool TForm_denglu_WJ::Action_RunUpdateBD()
{
    storage::TDataModule_SJMK* dm = storage::TDataModule_SJMK::instance();
    // Older databases hold shorter texts than the old file can bring.
    storage::WidenTextColumns(dm->ADOConnection_BenDi);
    // The progress panel replaces Panel1, and processPendingMessages paints it before the long
    // copy begins.
    if (QFileInfo::exists(LegacyFilePath(ProgramFolder))) {
        ui->RzPanel_JinDuTiao->show();
        ui->Panel1->hide();
        processPendingMessages();
        LegacyCopyProgress progress;
        // A table with no rows would give a maximum of 0, which a QProgressBar shows as a busy
        // bar, so the maximum is at least 1.
        progress.setRowMaximum = [this](int max) { ui->cxProgressBar1->setMaximum(std::max(max, 1)); };
        progress.setRowValue = [this](int v) { ui->cxProgressBar1->setValue(v); };
        // A new table count also resets both bars to zero.
        progress.setTableMaximum = [this](int max) {
            ui->cxProgressBar1->setValue(0);
            ui->cxProgressBar2->setValue(0);
            ui->cxProgressBar2->setMaximum(max);
        };
        progress.setTableValue = [this](int v) { ui->cxProgressBar2->setValue(v); };
        progress.letMessagesRun = [] { processPendingMessages(); };
        progress.setBusy = [](bool shown) {
            if (shown)
                ShowBusyIndicator();
            else
                CloseBusyIndicator();
        };
        try {
            MigrateLegacyFile(ProgramFolder, dm->ADOConnection_BenDi, progress);
        } catch (const LegacyMigrationError& e) {
            // Only the too-wide case gets a choice; every other stage is rethrown to FormActivate.
            if (e.stage() != LegacyStage::ValueTooWide)
                throw;
            // Nothing was copied and the old file stays; the user may start
            // with the collection as it is rather than be kept out.
            CloseBusyIndicator();
            const int answer = ShowMessBox(
                MB_ICONQUESTION,
                QStringLiteral("旧数据文件无法导入:") + QLatin1Char('\r') + e.message() +
                    QLatin1Char('\r') + QStringLiteral("旧数据文件保持不变。是否不导入旧数据，直接启动？"),
                kCaption, MB_YESNO);
            // Any answer other than IDSHI ends the program.
            if (answer != IDSHI) {
                terminateProgram();
                return false;
            }
        }
        // Reached both after a completed migration and after the user chose to start without it,
        // and both cases restore Panel1.
        CloseBusyIndicator();
        ui->RzPanel_JinDuTiao->hide();
        ui->Panel1->show();
    }

    // An empty page is written only when none exists; a failed open is passed over silently.
    const QString index = ProgramPath(QStringLiteral("index.htm"));
    if (!QFileInfo::exists(index)) {
        QFile file(index);
        if (file.open(QIODevice::WriteOnly))
            file.write("<html></html>\r\n");
    }

    // Runs on every start, after the migration step.
    storage::RunDatabaseUpgrade(dm->ADOConnection_BenDi);
    return true;
}

// Fills the dialog from the current row of ds_gongyong, and each visual setting is optional. A
// blank memo keeps the default description, and colours that do not parse keep the designed
// background. A bad font description stops the fonts after it, and an empty picture keeps the
// designed image.
void TForm_denglu_WJ::showCollection()
{
    ui->DBText0->setText(ds_gongyong.field(QStringLiteral("wjnamez")).asString());
    ui->DBText3->setText(ds_gongyong.field(QStringLiteral("wjnamef")).asString());
    ui->DBText5->setText(ds_gongyong.field(QStringLiteral("yingwen")).asString());

    const QString memo = ds_gongyong.field(QStringLiteral("BYMEMO1")).asString();
    if (!memo.trimmed().isEmpty()) {
        QStringList lines{QStringLiteral("<Title1><Left>")};
        // Any of CRLF, CR or LF ends a line; for example "a\r\nb\rc" gives a, b and c after the
        // markup header.
        lines << memo.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        ui->CnAAText1->setText(renderAATextMarkup(lines));
    }

    bool startOk = false, stopOk = false;
    // Both colours must parse as whole numbers or neither is used; a blank field in either leaves
    // the designed colours.
    const qint64 start = ds_gongyong.field(QStringLiteral("formcolorstar")).asString().trimmed().toLongLong(&startOk);
    const qint64 stop = ds_gongyong.field(QStringLiteral("formcolorstop")).asString().trimmed().toLongLong(&stopOk);
    if (startOk && stopOk)
        ui->dxfbckgrnd_main->setColours(start, stop);

    // Applied in order inside one try block, so titles before a bad description keep their stored
    // font.
    try {
        applyFontText(ui->DBText0, ds_gongyong.field(QStringLiteral("zhubiaotiZT")).asString());
        applyFontText(ui->DBText3, ds_gongyong.field(QStringLiteral("fubiaotiZT")).asString());
        applyFontText(ui->DBText5, ds_gongyong.field(QStringLiteral("yingwenbiaotiZT")).asString());
    } catch (const Error&) {
        // the remaining titles keep their designed fonts
    }

    const QPixmap picture = decodeStoredPicture(ds_gongyong.field(QStringLiteral("TUPIANE")).asBytes(),
                                                ds_gongyong.field(QStringLiteral("TUPIANTYPE")).asString());
    if (!picture.isNull())
        ui->Image3->setPixmap(picture);
}

// True only when the data set is open and ShiFouDengLuPass is exactly 1; any other value means no
// password.
bool TForm_denglu_WJ::passwordEnabled()
{
    return ds_gongyong.isActive() && ds_gongyong.field(QStringLiteral("ShiFouDengLuPass")).asInteger() == 1;
}

// Both the button and the auto-start timer end here. The guards make a press after termination, or
// before FormActivate opened the settings, do nothing.
void TForm_denglu_WJ::on_RzBitBtn_DengLu_clicked()
{
    if (m_terminated || !ds_gongyong.isActive())
        return;
    if (passwordEnabled()) {
        // The limit is checked before this entry is compared: once RetryCount exceeds 3, the next
        // press shows the limit message and ends the program instead.
        if (RetryCount > 3) {
            ShowMessBox(MB_ICONERROR, QStringLiteral("重试超过四次，系统退出！"), kCaption, MB_OK);
            terminateProgram();
            return;
        }
        // A rejected entry returns and leaves the dialog open for another try.
        if (!AcceptPasswordEntry(ui->RzEdit_MiMa, ds_gongyong.field(QStringLiteral("PASSWORD")).value(), RetryCount))
            return;
    }
    Timer_ZiDongQiDong.stop();

    // An installer beside the program, if present, is started detached in the program folder, and
    // its result is not checked.
    const QString installer = ProgramPath(programFileName(QStringLiteral("TemplateInstall")));
    if (QFileInfo::exists(installer))
        QProcess::startDetached(installer, {}, ProgramFolder);

    // A failed reconciliation is reported but does not stop the login.
    try {
        Action_yinyuehedui();
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("数据保存出现错误！"), e.message());
    }

    // The update check runs only in automatic reminder mode and only when a starter was
    // registered.
    if (UpdateReminderMode == QStringLiteral("ZiDongTiXing") && updateCheckStarter())
        updateCheckStarter()();
    accept();
}

// Matches stored music names against files in the MyMiuce folder and does nothing when the folder
// is absent. FileList rows whose file is missing are deleted, and rows of QMSX_xiaohua whose file
// is missing get YINYUE cleared.
void TForm_denglu_WJ::Action_yinyuehedui()
{
    const QString music = ProgramPath(QStringLiteral("MyMiuce/"));
    if (!QFileInfo(music).isDir())
        return;
    ADODataSet_filelist.isActive() ? ADODataSet_filelist.requery() : ADODataSet_filelist.open();
    // Rows whose file is gone are deleted; after deleting the last row the
    // walk looks at the new last row once more, which is harmless.
    ADODataSet_filelist.first();
    while (!ADODataSet_filelist.eof()) {
        if (!QFileInfo::exists(music + ADODataSet_filelist.field(QStringLiteral("FILENAME")).asString()))
            ADODataSet_filelist.deleteRecord();
        else
            ADODataSet_filelist.next();
    }

    // Rows here are only edited, never removed, so the loop advances with next on every row.
    ADODataSet1.isActive() ? ADODataSet1.requery() : ADODataSet1.open();
    for (ADODataSet1.first(); !ADODataSet1.eof(); ADODataSet1.next()) {
        if (!QFileInfo::exists(music + ADODataSet1.field(QStringLiteral("YINYUE")).asString())) {
            ADODataSet1.edit();
            ADODataSet1.setValue(QStringLiteral("YINYUE"), QString());
            ADODataSet1.post();
        }
    }
}

// Rejects without setting m_terminated.
void TForm_denglu_WJ::on_RzBitBtn1_clicked()
{
    Timer_ZiDongQiDong.stop();
    reject();
}

// Enter goes through the button, so it passes the same guards as a click.
void TForm_denglu_WJ::on_RzEdit_MiMa_returnPressed()
{
    ui->RzBitBtn_DengLu->click();
}

// The timer presses the button rather than calling the handler, so the auto start takes the
// click's path and guards.
void TForm_denglu_WJ::Timer_ZiDongQiDongTimer()
{
    Timer_ZiDongQiDong.stop();
    ui->RzBitBtn_DengLu->click();
}

} // namespace rudu::startup
