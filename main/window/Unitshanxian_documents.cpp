// The document pane of the main window: the events of the document data set
// (insert, edit, post, cancel, delete, leaving a row), the display of the
// current document by its kind, and the list commands that edit, delete,
// move and reorder documents.
#include "window/Unitshanxian.h"

#include "window/MainWindowHost.h"
#include "window/DocumentList.h"
#include "common/FileDialogs.h"
#include "storage/Command.h"
#include "common/MyFun.h"
#include "common/ProgramFolder.h"
#include "common/StoredPicture.h"
#include "common/Unit_MessBoX.h"
#include "storage/Unit_SJMK.h"
#include "window/ole/OleContainer.h"
#include "window/rtf/RtfDocument.h"
#include "window/editing/toolbars/BrowserKeyForwarder.h"
#include "window/editing/toolbars/RichTextToolbar.h"
#include "window/editing/Unit_qianrudaima.h"
#include "ui_Unitshanxian.h"
#include "window/web/WebBrowser.h"
#include "window/widgets/NavBar.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace rudu::window {

namespace {
// Title of the information, question and warning boxes that the list commands show.
const QString kCaption = QStringLiteral("系统提示");
// Navigator group tag of the group that lists every document. A document inserted while that group
// is active goes into group 1, not into the data set's @fl group.
constexpr int kAllDocumentsTag = 99999;

// The built-in picture shown when neither the document nor the collection has one.
QPixmap builtInPicture()
{
    // A 160 x 107 pixmap with a vertical light-blue gradient and bold 28-pixel text centred on it.
    // setupDocumentPane keeps it in m_defaultPicture as the last fallback of showDocumentPicture.
    QPixmap pm(160, 107);
    QLinearGradient g(0, 0, 0, 107);
    g.setColorAt(0, QColor(0xee, 0xf4, 0xfb));
    g.setColorAt(1, QColor(0xc9, 0xdc, 0xf0));
    QPainter p(&pm);
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(0x5b, 0x7d, 0xa8));
    QFont f;
    f.setPixelSize(28);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("文集"));
    return pm;
}
} // namespace

QString TFormshanxian::currentKind()
{
    // Returns an empty string when the data set is closed, or when it is empty and not editing.
    // The editing case lets a row being inserted into an empty list still report its kind.
    if (!ADODataSet1.isActive() || (ADODataSet1.isEmpty() && !ADODataSet1.isEditing()))
        return QString();
    return ADODataSet1.field(QStringLiteral("WENJIANLEIXING")).asString();
}

QString TFormshanxian::documentTitle()
{
    return ui->dbedttimu->text();
}

void TFormshanxian::setBackgroundColour(std::optional<WinColor> colour)
{
    // Writes only while a row is in edit or insert state. std::nullopt stores a null value, which
    // applyPageBackground then skips.
    if (ADODataSet1.isEditing())
        ADODataSet1.setValue(QStringLiteral("BEIJINGCOLOR"), colour ? QVariant(qint64(*colour)) : QVariant());
}

void TFormshanxian::setBackgroundPicture(std::optional<QString> address)
{
    // Same rule as the colour: ignored unless editing, and std::nullopt stores null.
    if (ADODataSet1.isEditing())
        ADODataSet1.setValue(QStringLiteral("BEIJINGTUPIAN"), address ? QVariant(*address) : QVariant());
}

QString TFormshanxian::officeCopyPath()
{
    // FILENAME is stored relative to the program folder, for example "MyDocuments\Report.doc", and
    // is resolved through ProgramPath.
    return ProgramPath(ADODataSet1.field(QStringLiteral("FILENAME")).asString());
}

void TFormshanxian::setupDocumentPane()
{
    // Kept as a member so showDocumentPicture can fall back to it without drawing it again.
    m_defaultPicture = builtInPicture();
    ui->Image1->setPixmap(m_defaultPicture);
    ui->img1->hide();
    ui->dbredt_ZW->setReadOnly(true);
    // The rich-text editor starts read-only; setEditorsWritable unlocks it only while a document
    // is being edited.
    ui->dbredt_ZW->setStyleSheet(QStringLiteral("QTextEdit { background: %1; }").arg(htmlColorFromWin(16710887)));

    // The office preview box: its toolbar over the container.
    OleContainer_ZW = new QWidget(ui->rzpnlWEN);
    OleContainer_ZW->setObjectName(QStringLiteral("OleContainer_ZW"));
    OleContainer_ZW->setStyleSheet(QStringLiteral("#OleContainer_ZW { background: white; }"));
    OleContainer_ZW->setAttribute(Qt::WA_StyledBackground);
    auto* boxLayout = new QVBoxLayout(OleContainer_ZW);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    boxLayout->setSpacing(1);
    RzPanel_OLEToolS = new QWidget(OleContainer_ZW);
    RzPanel_OLEToolS->setObjectName(QStringLiteral("RzPanel_OLEToolS"));
    auto* tools = new QHBoxLayout(RzPanel_OLEToolS);
    tools->setContentsMargins(0, 0, 0, 0);
    RzToolButton_Open = new QToolButton(RzPanel_OLEToolS);
    RzToolButton_Open->setObjectName(QStringLiteral("RzToolButton_Open"));
    RzToolButton_Open->setText(QStringLiteral("打开"));
    RzToolButton_Open->setToolTip(QStringLiteral("打开此文档"));
    RzToolButton_EditOLE = new QToolButton(RzPanel_OLEToolS);
    RzToolButton_EditOLE->setObjectName(QStringLiteral("RzToolButton_EditOLE"));
    RzToolButton_EditOLE->setText(QStringLiteral("编辑"));
    RzToolButton_EditOLE->setToolTip(QStringLiteral("修改此文档"));
    auto* note = new QLabel(
        QStringLiteral("此页为预览页,点击按钮或右键菜单的\"打开\"、\"编辑\",浏览全部内容或进行文档编辑。"),
        RzPanel_OLEToolS);
    note->setObjectName(QStringLiteral("Label_OLETiShi"));
    tools->addWidget(RzToolButton_Open);
    tools->addWidget(RzToolButton_EditOLE);
    tools->addWidget(note, 1);
    // The container fills the box under its toolbar (stretch 1). The whole box stays hidden until
    // an office document is shown.
    OleContainer_ZWNR = createOleContainer(OleContainer_ZW);
    OleContainer_ZWNR->setObjectName(QStringLiteral("OleContainer_ZWNR"));
    OleContainer_ZWNR->setAccessibleName(QStringLiteral("文档预览"));
    OleContainer_ZWNR->setContextMenuPolicy(Qt::CustomContextMenu);
    boxLayout->addWidget(RzPanel_OLEToolS);
    boxLayout->addWidget(OleContainer_ZWNR, 1);
    ui->layoutViewer->addWidget(OleContainer_ZW);
    OleContainer_ZW->hide();

    // The two editing toolbars, and the editing keys of the page kept for the page.
    htmlToolbar = new HtmlToolbar(dhtmlsf1, this, ui->RzPanelweb);
    auto* webLayout = new QVBoxLayout(ui->RzPanelweb);
    webLayout->setContentsMargins(0, 0, 0, 0);
    webLayout->addWidget(htmlToolbar);
    richTextToolbar = new RichTextToolbar(ui->dbredt_ZW, ui->RzPanelKZMB);
    auto* richLayout = new QVBoxLayout(ui->RzPanelKZMB);
    richLayout->setContentsMargins(0, 0, 0, 0);
    richLayout->addWidget(richTextToolbar);
    new BrowserKeyForwarder(dhtmlsf1, this);
    TForm_QUDM::instance(this);

    // Errors from the open verb are reported in a warning box instead of escaping the click
    // handler.
    auto openVerb = [this] {
        try {
            OleContainer_ZWNR->doVerb(OleContainer::VerbOpen);
        } catch (const Error& e) {
            ShowFailure(MB_ICONWARNING, QStringLiteral("打开文档失败！错误信息:"), e.message());
        }
    };
    // Tries the primary (edit) verb first. If that throws, it falls back to opening, which reports
    // its own failure.
    auto editVerb = [this, openVerb] {
        try {
            OleContainer_ZWNR->doVerb(OleContainer::VerbPrimary);
        } catch (const Error&) {
            openVerb();
        }
    };
    connect(RzToolButton_Open, &QToolButton::clicked, this, openVerb);
    connect(RzToolButton_EditOLE, &QToolButton::clicked, this, editVerb);
    PopupMenu_OLE = new QMenu(this);
    PopupMenu_OLE->setObjectName(QStringLiteral("PopupMenu_OLE"));
    PopupMenu_OLE->addAction(QStringLiteral("打开文档"), this, openVerb);
    PopupMenu_OLE->addAction(QStringLiteral("编辑文档"), this, editVerb);
    connect(OleContainer_ZWNR, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu_OLE->popup(OleContainer_ZWNR->mapToGlobal(pos)); });

    // The editable picture of a document being edited.
    PopupMenu_img1 = new QMenu(this);
    PopupMenu_img1->setObjectName(QStringLiteral("PopupMenu_img1"));
    PopupMenu_img1->addAction(QStringLiteral("载入图片"), this, &TFormshanxian::loadDocumentPicture);
    ui->img1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->img1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu_img1->popup(ui->img1->mapToGlobal(pos)); });

    // The navigator bar of the pane.
    connect(ui->RzDBNavigator1_Delete, &QToolButton::clicked, this, [this] {
        // Guards against an empty or closed list, where there is no current row to delete.
        if (ADODataSet1.isActive() && !ADODataSet1.isEmpty())
            deleteCurrentDocument();
    });
    connect(ui->RzDBNavigator1_Edit, &QToolButton::clicked, this, [this] {
        if (ADODataSet1.isActive() && !ADODataSet1.isEmpty())
            ADODataSet1.edit();
    });
    connect(ui->RzDBNavigator1_Post, &QToolButton::clicked, this, [this] {
        if (!ADODataSet1.isEditing())
            return;
        // A failed post is reported and the row stays in edit state, so what the user typed is not
        // lost.
        try {
            ADODataSet1.post();
        } catch (const Error& e) {
            ShowFailure(MB_ICONWARNING, QStringLiteral("数据保存出现错误！"), e.message());
        }
    });
    connect(ui->RzDBNavigator1_Cancel, &QToolButton::clicked, this, [this] {
        if (ADODataSet1.isEditing())
            ADODataSet1.cancel();
    });

    // The list: drag to reorder.
    connect(cxGrid_wenjiliebiao, &DocumentListView::dragStarted, this, [this](const QVector<int>& rows) {
        // Events are suppressed for the whole drag so that row moves in the list do not redisplay
        // documents. The IDs are captured now because row numbers change once the drop writes new
        // positions.
        SuppressEvents = true;
        DraggedIds.clear();
        for (int row : rows)
            DraggedIds << ADODataSet1.valueAt(row, ADODataSet1.fieldIndex(QStringLiteral("ID"))).toInt();
    });
    connect(cxGrid_wenjiliebiao, &DocumentListView::rowsDropped, this, &TFormshanxian::dropDocuments);
    // Clears the suppression even when no drop happened; dropDocuments clears it as well.
    connect(cxGrid_wenjiliebiao, &DocumentListView::dragEnded, this, [this] { SuppressEvents = false; });

    // The editors must be bound before the data set handlers are installed, since AfterInsert and
    // AfterEdit fill the editors through loadEditors.
    bindEditors();

    ADODataSet1.beforeInsert = [this](storage::DataSet&) { ADODataSet1BeforeInsert(); };
    ADODataSet1.afterInsert = [this](storage::DataSet&) { ADODataSet1AfterInsert(); };
    ADODataSet1.beforeEdit = [this](storage::DataSet&) { ADODataSet1BeforeEdit(); };
    ADODataSet1.afterEdit = [this](storage::DataSet&) { ADODataSet1AfterEdit(); };
    ADODataSet1.beforePost = [this](storage::DataSet&) { ADODataSet1BeforePost(); };
    ADODataSet1.afterPost = [this](storage::DataSet&) { ADODataSet1AfterPost(); };
    // A cancel ends editing like a post: the same handler hides the editing panels and makes the
    // editors read-only again.
    ADODataSet1.afterCancel = [this](storage::DataSet&) { ADODataSet1AfterPost(); };
    ADODataSet1.beforeCancel = [this](storage::DataSet&) { ADODataSet1BeforeCancel(); };
    ADODataSet1.beforeDelete = [this](storage::DataSet&) { ADODataSet1BeforeDelete(); };
    ADODataSet1.afterDelete = [this](storage::DataSet&) { ADODataSet1AfterDelete(); };
    ADODataSet1.beforeScroll = [this](storage::DataSet&) { ADODataSet1BeforeScroll(); };
}

// The record editor works on the current row: every change of an editor goes
// into the row being edited.
void TFormshanxian::bindEditors()
{
    // textEdited fires only for user typing, not for setText, so loadEditors does not echo values
    // back into the row. The m_loadingEditors check covers the combo boxes below.
    auto bind = [this](QLineEdit* edit, const QString& field) {
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            if (!m_loadingEditors && ADODataSet1.isEditing())
                ADODataSet1.setValue(field, text);
        });
    };
    bind(ui->dbedttimu, QStringLiteral("TIMU"));
    bind(ui->DBEdit1, QStringLiteral("ZUOZHE"));
    bind(ui->cxDBTextEdit_Url, QStringLiteral("FILENAME"));
    // activated fires only on a user choice and stores the item data, the group's BIHAO, rather
    // than its name.
    connect(ui->RzDBLookupComboBox1, &QComboBox::activated, this, [this](int index) {
        if (!m_loadingEditors && ADODataSet1.isEditing())
            ADODataSet1.setValue(QStringLiteral("FEILEI"), ui->RzDBLookupComboBox1->itemData(index));
    });
    // currentTextChanged also fires on clear, addItem and setCurrentText. That is why loadEditors
    // raises m_loadingEditors while it fills this box.
    connect(ui->cxDBLookupComboBox1, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (!m_loadingEditors && ADODataSet1.isEditing())
            ADODataSet1.setValue(QStringLiteral("FENLEI1"), text);
    });
    // Pressing Enter in the address field acts like clicking the go button.
    connect(ui->cxDBTextEdit_Url, &QLineEdit::returnPressed, ui->RzToolButton_GoAndOpen, &QToolButton::click);
    connect(ui->RzToolButton_GoAndOpen, &QToolButton::clicked, this, [this] {
        // Only a Url document navigates from the address field; for office kinds the same button
        // is hidden.
        if (currentKind() != QStringLiteral("Url"))
            return;
        try {
            // Design mode is switched off before navigating. A failure there is ignored so the
            // navigation still happens.
            if (dhtmlsf1->designMode()) {
                dhtmlsf1->setDesignMode(QStringLiteral("off"));
                dhtmlsf1->waitForReady();
            }
        } catch (const Error&) {
        }
        dhtmlsf1->navigate(ui->cxDBTextEdit_Url->text());
    });
}

void TFormshanxian::loadEditors()
{
    // While this flag is set, the change handlers of bindEditors write nothing into the row.
    m_loadingEditors = true;
    ui->dbedttimu->setText(ADODataSet1.field(QStringLiteral("TIMU")).asString());
    ui->DBEdit1->setText(ADODataSet1.field(QStringLiteral("ZUOZHE")).asString());
    ui->cxDBTextEdit_Url->setText(ADODataSet1.field(QStringLiteral("FILENAME")).asString());

    ui->RzDBLookupComboBox1->clear();
    if (ADODataSet_Leibie.isActive())
        for (int r = 0; r < ADODataSet_Leibie.recordCount(); ++r)
            ui->RzDBLookupComboBox1->addItem(
                ADODataSet_Leibie.valueAt(r, ADODataSet_Leibie.fieldIndex(QStringLiteral("NAME"))).toString(),
                ADODataSet_Leibie.valueAt(r, ADODataSet_Leibie.fieldIndex(QStringLiteral("BIHAO"))));
    // findData gives -1 when FEILEI matches no group, which leaves the combo box with no
    // selection.
    ui->RzDBLookupComboBox1->setCurrentIndex(
        ui->RzDBLookupComboBox1->findData(ADODataSet1.field(QStringLiteral("FEILEI")).asInteger()));

    ui->cxDBLookupComboBox1->clear();
    if (ADODataSet_EJLeiBie.isActive())
        for (int r = 0; r < ADODataSet_EJLeiBie.recordCount(); ++r)
            ui->cxDBLookupComboBox1->addItem(ADODataSet_EJLeiBie.valueAt(r, 0).toString());
    ui->cxDBLookupComboBox1->setCurrentText(ADODataSet1.field(QStringLiteral("FENLEI1")).asString());
    m_loadingEditors = false;
}

void TFormshanxian::setEditorsWritable(bool writable)
{
    ui->dbedttimu->setReadOnly(!writable);
    ui->DBEdit1->setReadOnly(!writable);
    ui->dbredt_ZW->setReadOnly(!writable);
    // While editing, the editable title and its caption label replace the read-only title label;
    // after a post or cancel they swap back.
    ui->dbedttimu->setVisible(writable);
    ui->RzDBLabel_TiMu->setVisible(!writable);
    ui->lbl_timu->setVisible(writable);
}

// Shows the browser in the viewer panel and hides both other viewers: the office box and the
// rich-text editor.
void TFormshanxian::browserLayout()
{
    ui->rzpnlWEN->show();
    dhtmlsf1->show();
    OleContainer_ZW->hide();
    ui->dbredt_ZW->hide();
}

// ---------------------------------------------------------------------------
// Events of the document data set

void TFormshanxian::layoutEditorFor(const QString& kind, bool inserting)
{
    // The editable picture img1 is laid exactly over the display picture Image1 and raised above
    // it.
    ui->img1->setGeometry(ui->Image1->geometry());
    ui->img1->raise();
    // Insert, HtmlN and a blank kind all edit HTML in the display page index.htm. A blank kind is
    // turned into HtmlN by AfterInsert or AfterEdit.
    if (inserting || kind == QStringLiteral("HtmlN") || kind.isEmpty()) {
        // A new document is written into the display page, never into a web page on show.
        const QString index = ProgramPath(QStringLiteral("index.htm"));
        // Comparing QFileInfo objects matches the same file even when the path is spelled
        // differently, so an already loaded display page is not reloaded.
        if (!dhtmlsf1->url().isLocalFile() || QFileInfo(dhtmlsf1->url().toLocalFile()) != QFileInfo(index)) {
            dhtmlsf1->navigate(index);
            dhtmlsf1->waitForReady();
        }
        dhtmlsf1->setDesignMode(QStringLiteral("On"));
        dhtmlsf1->waitForReady();
        // A new document starts from an empty body, not from the body of the document shown before
        // it.
        if (inserting)
            dhtmlsf1->setBodyInnerHtml(QString());
        ui->RzPanelKZMB->hide();
        ui->RzPanel_UrlToolS->hide();
        browserLayout();
        ui->RzPanelweb->show();
    } else if (kind == QStringLiteral("TextN")) {
        ui->RzPanelweb->hide();
        ui->RzPanelKZMB->show();
        ui->rzpnlWEN->hide();
        ui->dbredt_ZW->show();
    } else if (kind == QStringLiteral("Url")) {
        // A Url document being edited shows the display page with design mode off while the
        // address itself is edited in the field.
        dhtmlsf1->stop();
        dhtmlsf1->navigate(ProgramPath(QStringLiteral("index.htm")));
        dhtmlsf1->waitForReady();
        dhtmlsf1->setDesignMode(QStringLiteral("Off"));
        ui->RzPanelKZMB->hide();
        ui->Label_UrlToolS->setText(QStringLiteral("网址"));
        ui->cxDBTextEdit_Url->setReadOnly(false);
        ui->RzToolButton_GoAndOpen->setToolTip(QStringLiteral("点击访问该网址"));
        ui->RzToolButton_GoAndOpen->setAccessibleName(QStringLiteral("点击访问该网址"));
        ui->RzToolButton_GoAndOpen->show();
        ui->RzPanel_UrlToolS->show();
        ui->RzPanelweb->hide();
        browserLayout();
    } else if (kind == QStringLiteral("WJSCJ")) {
        ui->RzPanelKZMB->hide();
        ui->RzPanel_UrlToolS->hide();
        ui->RzPanelweb->hide();
        ui->rzpnlWEN->show();
        dhtmlsf1->hide();
        OleContainer_ZW->hide();
        ui->dbredt_ZW->hide();
    } else if (kind == QStringLiteral("DOC") || kind == QStringLiteral("XLS")) {
        ui->RzPanelKZMB->hide();
        ui->Label_UrlToolS->setText(QStringLiteral("文件"));
        ui->cxDBTextEdit_Url->setReadOnly(true);
        ui->RzToolButton_GoAndOpen->setToolTip(QStringLiteral("浏览文件"));
        ui->RzToolButton_GoAndOpen->setAccessibleName(QStringLiteral("浏览文件"));
        // Replacing the stored file comes with the import of external files.
        ui->RzToolButton_GoAndOpen->hide();
        ui->RzPanel_UrlToolS->show();
        ui->RzPanelweb->hide();
        ui->rzpnlWEN->show();
        dhtmlsf1->hide();
        OleContainer_ZW->show();
        ui->dbredt_ZW->hide();
    }

    // Step 2 for every kind: the second-level groups, the editors, the picture.
    try {
        // Reloads the second-level groups for the combo box. A failure is ignored so editing can
        // still begin, with whatever list the box held.
        ADODataSet_EJLeiBie.isActive() ? ADODataSet_EJLeiBie.requery() : ADODataSet_EJLeiBie.open();
    } catch (const Error&) {
    }
    ui->RzPanel_erjifenlei->show();
    // Every kind ends writable with the picture editor visible; ADODataSet1AfterPost undoes both.
    setEditorsWritable(true);
    ui->img1->show();
}

void TFormshanxian::ADODataSet1BeforeInsert()
{
    // Under suppression, for example an insert done by code, no editing layout is set up.
    if (SuppressEvents)
        return;
    layoutEditorFor(QString(), true);
    // EditingDocument blocks ADODataSet1BeforeScroll and ADODataSet1AfterScroll until the post or
    // cancel clears it.
    EditingDocument = true;
}

void TFormshanxian::ADODataSet1AfterInsert()
{
    // The key and the sort position are set even under suppression, so rows inserted by code also
    // get them. For example, a next number of 57 gives ID 57 and PAIXU 57, which places the new
    // document last.
    const int id = storage::NextNumber(QStringLiteral("QMSX_xiaohua"), QStringLiteral("ID"));
    ADODataSet1.setValue(QStringLiteral("ID"), id);
    ADODataSet1.setValue(QStringLiteral("PAIXU"), id);
    if (SuppressEvents)
        return;
    // Values the inserting code already set are kept; only a blank title or kind gets its default.
    if (ADODataSet1.field(QStringLiteral("TIMU")).asString().trimmed().isEmpty())
        ADODataSet1.setValue(QStringLiteral("TIMU"), QStringLiteral("新建文档"));
    if (ADODataSet1.field(QStringLiteral("WENJIANLEIXING")).asString().trimmed().isEmpty())
        ADODataSet1.setValue(QStringLiteral("WENJIANLEIXING"), QStringLiteral("HtmlN"));
    ADODataSet1.setValue(QStringLiteral("CHUANGJIANSHIJIAN"), QDateTime::currentDateTime());
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    // The group of the new document is 1 in the all-documents group. Otherwise it is the data
    // set's @fl parameter, read as a string and converted, so a non-numeric value becomes 0.
    const bool allDocuments = nav->groupTag(nav->activeIndex()) == kAllDocumentsTag;
    ADODataSet1.setValue(QStringLiteral("FEILEI"),
                         allDocuments ? 1 : ADODataSet1.param(QStringLiteral("@fl")).toString().toInt());
    if (currentKind() == QStringLiteral("HtmlN"))
        dhtmlsf1->setBodyInnerHtml(QString());
    loadEditors();
}

void TFormshanxian::ADODataSet1BeforeEdit()
{
    if (SuppressEvents)
        return;
    layoutEditorFor(currentKind(), false);
    EditingDocument = true;
}

void TFormshanxian::ADODataSet1AfterEdit()
{
    if (SuppressEvents)
        return;
    // A row with a blank kind is treated as HTML from here on, matching the layout that
    // layoutEditorFor chose for it.
    if (currentKind().trimmed().isEmpty())
        ADODataSet1.setValue(QStringLiteral("WENJIANLEIXING"), QStringLiteral("HtmlN"));
    // The change time is stamped when editing begins, not when the post happens.
    ADODataSet1.setValue(QStringLiteral("XIUGAISHIJIAN"), QDateTime::currentDateTime());
    loadEditors();
    if (currentKind() == QStringLiteral("HtmlN")) {
        // The stored HTML is loaded into the page that layoutEditorFor switched to design mode, so
        // the user edits the stored body.
        dhtmlsf1->setBodyInnerHtml(ADODataSet1.field(QStringLiteral("HTML")).asString());
        applyPageBackground();
    }
}

void TFormshanxian::ADODataSet1BeforePost()
{
    if (SuppressEvents)
        return;
    const QString kind = currentKind();
    if (kind == QStringLiteral("HtmlN")) {
        // A body that cannot be read fails the post instead of storing nothing.
        ADODataSet1.setValue(QStringLiteral("HTML"), dhtmlsf1->bodyInnerHtml());
        // The background fields are applied again so the page keeps showing them after the body
        // was read back.
        applyPageBackground();
        // NEIRONG is filled from the page text only when blank, so existing text content is kept.
        if (ADODataSet1.field(QStringLiteral("NEIRONG")).asString().trimmed().isEmpty())
            ADODataSet1.setValue(QStringLiteral("NEIRONG"), dhtmlsf1->bodyInnerText());
        // Design mode is left here, inside the post, before the read-only display takes over.
        dhtmlsf1->setDesignMode(QStringLiteral("off"));
        dhtmlsf1->waitForReady();
    } else if (kind == QStringLiteral("TextN")) {
        // For TextN, NEIRONG holds RTF. HTML is filled with the plain text only when it is blank.
        ADODataSet1.setValue(QStringLiteral("NEIRONG"), writeRtfText(*ui->dbredt_ZW->document()));
        if (ADODataSet1.field(QStringLiteral("HTML")).asString().trimmed().isEmpty())
            ADODataSet1.setValue(QStringLiteral("HTML"), ui->dbredt_ZW->toPlainText());
    } else if (kind == QStringLiteral("DOC") || kind == QStringLiteral("XLS")) {
        // The office file is named after the title. For example, FILENAME "MyDocuments\old.doc"
        // with title " Report " becomes "MyDocuments\Report.doc"; without a suffix no dot is
        // added.
        const QString fileName = ADODataSet1.field(QStringLiteral("FILENAME")).asString();
        const QString suffix = QFileInfo(toLocalSeparators(fileName)).suffix();
        const QString renamed = QStringLiteral("MyDocuments\\") +
                                ADODataSet1.field(QStringLiteral("TIMU")).asString().trimmed() +
                                (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        // The case-insensitive comparison leaves FILENAME untouched when only letter case differs.
        if (renamed.compare(fileName, Qt::CaseInsensitive) != 0)
            ADODataSet1.setValue(QStringLiteral("FILENAME"), renamed);
        // The container is closed and pending events run before the file is read, so the office
        // program's edits are in the copy that gets stored.
        if (QFileInfo::exists(officeCopyPath())) {
            if (OleContainer_ZWNR->isActive())
                OleContainer_ZWNR->close();
            processPendingMessages();
            writeOfficeFileBack();
            ADODataSet1.setValue(QStringLiteral("XIUGAISHIJIAN"), QDateTime::currentDateTime());
        } else if (OleContainer_ZWNR->isActive()) {
            OleContainer_ZWNR->close();
        }
    }
    // A blank second-level group is stored as "...".
    if (ADODataSet1.field(QStringLiteral("FENLEI1")).asString().trimmed().isEmpty())
        ADODataSet1.setValue(QStringLiteral("FENLEI1"), QStringLiteral("..."));
}

storage::DataSet& TFormshanxian::openOfficeFileRow()
{
    // The stored office file of the current document, read only through this data set.
    storage::DataSet& ds = storage::TDataModule_SJMK::instance()->ADODataSet_WenJiOLEFileNeiRong;
    // The same shared data set of the data module is closed and reopened for @ID each time. A
    // later call replaces the row a caller still holds.
    if (ds.isActive())
        ds.close();
    ds.setParam(QStringLiteral("@ID"), ADODataSet1.field(QStringLiteral("ID")).value());
    ds.open();
    return ds;
}

void TFormshanxian::writeOfficeFileBack()
{
    // An unreadable copy throws, so a post in progress fails instead of storing nothing.
    QFile file(officeCopyPath());
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取文件 %1").arg(officeCopyPath()));
    storage::DataSet& ds = openOfficeFileRow();
    // The file row is only updated here, never inserted.
    if (ds.isEmpty())
        return; // a new document: its row does not exist yet
    ds.edit();
    ds.setValue(QStringLiteral("OLEFILENEIRONG"), file.readAll());
    ds.post();
    // Clearing the modified flag stops ADODataSet1BeforeScroll from writing the same edits back a
    // second time.
    OleContainer_ZWNR->setUnmodified();
}

// Runs after a post and also after a cancel. It turns the pane back from editing to display.
void TFormshanxian::ADODataSet1AfterPost()
{
    if (SuppressEvents)
        return;
    // Calls refreshRecordPosition before the pane is rearranged below.
    refreshRecordPosition();
    const QString kind = currentKind();
    if (kind == QStringLiteral("HtmlN") || kind == QStringLiteral("Url") || kind.trimmed().isEmpty()) {
        ui->RzPanelweb->hide();
        // A Url document opens its stored address at once; an HTML page only leaves design mode.
        if (kind == QStringLiteral("Url"))
            dhtmlsf1->navigate(ADODataSet1.field(QStringLiteral("FILENAME")).asString());
        else
            dhtmlsf1->setDesignMode(QStringLiteral("off"));
    } else if (kind == QStringLiteral("TextN")) {
        ui->RzPanelKZMB->hide();
    } else if (kind == QStringLiteral("DOC") || kind == QStringLiteral("XLS")) {
        // The office preview is rebuilt from the stored file, which BeforePost has just written
        // back.
        showOlePreview();
    }
    ui->RzPanelweb->hide();
    ui->RzPanelKZMB->hide();
    ui->RzPanel_erjifenlei->hide();
    ui->RzPanel_UrlToolS->hide();
    setEditorsWritable(false);
    ui->RzDBLabel_TiMu->setText(ADODataSet1.field(QStringLiteral("TIMU")).asString());
    showDocumentPicture();
    ui->img1->hide();
    // Clearing EditingDocument lets row changes display documents again.
    EditingDocument = false;
}

void TFormshanxian::ADODataSet1BeforeCancel()
{
    if (SuppressEvents)
        return;
    // Only an edited HtmlN row has a stored body to restore, so the page drops what was typed. A
    // failure is ignored so the cancel goes on.
    if (currentKind() == QStringLiteral("HtmlN") && ADODataSet1.state() == storage::DataSetState::Edit) {
        try {
            dhtmlsf1->setBodyInnerHtml(ADODataSet1.field(QStringLiteral("HTML")).asString());
        } catch (const Error&) {
        }
    }
    // Inserts always edit in the display page's design mode, whatever the kind, so design mode is
    // left for them too.
    if (currentKind() == QStringLiteral("HtmlN") || ADODataSet1.state() == storage::DataSetState::Insert) {
        dhtmlsf1->setDesignMode(QStringLiteral("off"));
        dhtmlsf1->waitForReady();
    }
}

void TFormshanxian::ADODataSet1BeforeDelete()
{
    // A single delete asks first. Declining throws storage::DataSet::Abort, which stops the delete
    // before anything changes.
    if (!BulkDelete) {
        if (ShowMessBox(MB_ICONQUESTION, QStringLiteral("您确认要删除吗？"), QStringLiteral("删除确认"), MB_YESNO) !=
            IDSHI)
            storage::DataSet::Abort();
        // The cache size and the suppression set here are undone by ADODataSet1AfterDelete, or by
        // deleteCurrentDocument when the delete fails.
        SavedCacheSize = ADODataSet1.cacheSize();
        ADODataSet1.setCacheSize(1);
        SuppressEvents = true;
    }
    // The file rows go through the document set's own connection, so they fall inside the
    // transaction that deleteCurrentDocument opens.
    if (currentKind() == QStringLiteral("WJSCJ")) {
        // The stored files of a favorites folder go with it (same transaction).
        storage::Command::execute(*ADODataSet1.connection(),
                                  QStringLiteral(" delete from \"FileList\" where LEIBIE='WJSCJ'and FILEID=:@ID"),
                                  {{QStringLiteral("@ID"), ADODataSet1.field(QStringLiteral("ID")).asString()}});
    }
}

void TFormshanxian::ADODataSet1AfterDelete()
{
    // A bulk delete restores its own cache size and suppression once all rows are gone.
    if (BulkDelete)
        return;
    ADODataSet1.setCacheSize(SavedCacheSize);
    SuppressEvents = false;
    // Shows whatever row became current after the delete.
    ADODataSet1AfterScroll();
}

bool TFormshanxian::deleteCurrentDocument()
{
    // The suppression state from before the call is kept so it can be put back when the delete
    // does not happen.
    const bool wasSuppressed = SuppressEvents;
    try {
        storage::TransactionScope transaction(*ADODataSet1.connection());
        const bool deleted = ADODataSet1.deleteRecord();
        // The transaction is committed only when deleteRecord reports a delete.
        if (deleted)
            transaction.commit();
        // When nothing was deleted, the suppression that BeforeDelete may have set is undone here,
        // because AfterDelete did not run.
        if (!deleted && !BulkDelete)
            SuppressEvents = wasSuppressed;
        return deleted;
    } catch (const Error& e) {
        // On a failure outside a bulk delete, the cache size and suppression are restored before
        // the error is shown.
        if (!BulkDelete) {
            ADODataSet1.setCacheSize(SavedCacheSize);
            SuppressEvents = wasSuppressed;
        }
        ShowFailure(MB_ICONWARNING, QStringLiteral("删除文档出现错误:"), e.message());
        return false;
    }
}

void TFormshanxian::ADODataSet1BeforeScroll()
{
    // Nothing is left behind while events are suppressed, before the first display, or while a
    // document is being edited.
    if (SuppressEvents || !DisplayReady || EditingDocument)
        return;
    m_host->leaveViewer();
    const QString kind = currentKind();
    if (kind == QStringLiteral("DOC") || kind == QStringLiteral("XLS")) {
        // The modified flag is read before the container is closed.
        const bool modified = OleContainer_ZWNR->modified();
        if (OleContainer_ZWNR->isActive())
            OleContainer_ZWNR->close();
        if (modified && QFileInfo::exists(officeCopyPath())) {
            // The edit and post run under suppression so the edit and post handlers do not lay out
            // the editor. A failed store cancels that edit and is not reported.
            SuppressEvents = true;
            try {
                ADODataSet1.edit();
                writeOfficeFileBack();
                ADODataSet1.setValue(QStringLiteral("XIUGAISHIJIAN"), QDateTime::currentDateTime());
                ADODataSet1.post();
            } catch (const Error&) {
                ADODataSet1.cancel();
            }
            SuppressEvents = false;
        }
        // The written-out copy is deleted whether or not its edits were stored.
        removeOfficeCopy();
    } else if (kind == QStringLiteral("WEBDR")) {
        removeOfficeCopy();
    } else if (kind == QStringLiteral("Url")) {
        // A web address is stopped and replaced by the display page so loading does not go on
        // behind the next document.
        dhtmlsf1->stop();
        dhtmlsf1->navigate(ProgramPath(QStringLiteral("index.htm")));
        dhtmlsf1->waitForReady();
    }
    SuppressEvents = false;
}

void TFormshanxian::removeOfficeCopy()
{
    // The object is destroyed before the file is removed. A blank FILENAME is skipped, because
    // ProgramPath of it would name the program folder.
    OleContainer_ZWNR->destroyObject();
    const QString fileName = ADODataSet1.field(QStringLiteral("FILENAME")).asString();
    if (!fileName.trimmed().isEmpty())
        QFile::remove(officeCopyPath());
}

// ---------------------------------------------------------------------------
// The display routine

void TFormshanxian::showDocumentPicture()
{
    QPixmap picture;
    // The document's picture comes first, then the collection's picture from the settings row,
    // then the built-in one. A row being inserted counts as present.
    if (ADODataSet1.isActive() && (!ADODataSet1.isEmpty() || ADODataSet1.isEditing())) {
        const QByteArray bytes = ADODataSet1.field(QStringLiteral("TUPIANE")).asBytes();
        if (!bytes.isEmpty())
            picture = decodeStoredPicture(bytes, ADODataSet1.field(QStringLiteral("TUPIANTYPE")).asString());
    }
    if (picture.isNull()) {
        const QByteArray& bytes = settings.picture;
        if (!bytes.isEmpty())
            picture = decodeStoredPicture(bytes, settings.pictureType);
    }
    ui->Image1->setPixmap(picture.isNull() ? m_defaultPicture : picture);
}

void TFormshanxian::applyPageBackground()
{
    const QVariant colour = ADODataSet1.field(QStringLiteral("BEIJINGCOLOR")).value();
    // A null colour leaves the page colour as it is.
    if (!colour.isNull())
        dhtmlsf1->setBodyBackgroundColor(colour.toLongLong());
    const QString picture = ADODataSet1.field(QStringLiteral("BEIJINGTUPIAN")).asString().trimmed();
    // The picture is used only when the file exists under the program folder; the stored relative
    // value is passed to the page.
    if (!picture.isEmpty() && QFileInfo::exists(ProgramPath(picture)))
        dhtmlsf1->setBodyBackground(ADODataSet1.field(QStringLiteral("BEIJINGTUPIAN")).asString());
}

void TFormshanxian::ADODataSet1AfterScroll()
{
    // Uses the same guards as ADODataSet1BeforeScroll, so suppressed moves, startup and editing
    // show nothing.
    if (SuppressEvents || !DisplayReady || EditingDocument)
        return;
    refreshRecordPosition();
    // With no row, the labels are cleared and the fallback picture is shown, and documentShown is
    // still signalled.
    if (!ADODataSet1.isActive() || ADODataSet1.isEmpty()) {
        ui->RzDBLabel_TiMu->clear();
        ui->DBEdit1->clear();
        ui->RzDBLabel_ShiJian->clear();
        showDocumentPicture();
        documentShown();
        return;
    }
    ui->RzDBLabel_TiMu->setText(ADODataSet1.field(QStringLiteral("TIMU")).asString());
    ui->DBEdit1->setText(ADODataSet1.field(QStringLiteral("ZUOZHE")).asString());
    const QDateTime created = ADODataSet1.field(QStringLiteral("CHUANGJIANSHIJIAN")).asDateTime();
    const QDateTime changed = ADODataSet1.field(QStringLiteral("XIUGAISHIJIAN")).asDateTime();
    // Each part appears only when its time is valid, formatted yyyy-MM-dd hh:mm. The change part
    // starts with two spaces, so with no creation time the text begins with them.
    QString times;
    if (created.isValid())
        times += QStringLiteral("创建: ") + created.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    if (changed.isValid())
        times += QStringLiteral("  修改: ") + changed.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    ui->RzDBLabel_ShiJian->setText(times);
    showDocumentPicture();
    documentShown();

    // Every exit from here clears the event suppression and closes the busy indicator, including
    // exits by an exception that the catch below does not take.
    struct Guard
    {
        TFormshanxian* w;
        ~Guard()
        {
            w->SuppressEvents = false;
            CloseBusyIndicator();
        }
    } guard{this};

    const QString kind = currentKind();
    try {
        if (kind == QStringLiteral("HtmlN")) {
            browserLayout();
            const QString index = ProgramPath(QStringLiteral("index.htm"));
            // The page stays loaded between documents; only its body and background change.
            const bool loaded = dhtmlsf1->url().isLocalFile() &&
                                QFileInfo(dhtmlsf1->url().toLocalFile()) == QFileInfo(index) &&
                                dhtmlsf1->readyState() == WebBrowser::Complete;
            // The page is reloaded only if it is not already the display page, fully loaded.
            // Otherwise the previous document's background is cleared before the new body goes in.
            if (!loaded) {
                dhtmlsf1->navigate(index);
                dhtmlsf1->waitForReady();
            } else {
                dhtmlsf1->clearBodyBackgroundColor();
                dhtmlsf1->clearBodyBackground();
            }
            dhtmlsf1->setBodyInnerHtml(ADODataSet1.field(QStringLiteral("HTML")).asString());
            // The view scrolls to the top so it does not keep the previous document's scroll
            // position.
            dhtmlsf1->scrollTo(0, 0);
            applyPageBackground();
        } else if (kind == QStringLiteral("TextN")) {
            ui->rzpnlWEN->hide();
            readRtf(ADODataSet1.field(QStringLiteral("NEIRONG")).asString(), ui->dbredt_ZW->document());
            ui->dbredt_ZW->show();
        } else if (kind == QStringLiteral("Url")) {
            browserLayout();
            dhtmlsf1->navigate(ADODataSet1.field(QStringLiteral("FILENAME")).asString());
        } else if (kind == QStringLiteral("WJSCJ")) {
            ShowBusyIndicator();
            dhtmlsf1->hide();
            ui->rzpnlWEN->show();
            OleContainer_ZW->hide();
            ui->dbredt_ZW->hide();
            // A favorites folder is shown by the viewer that the host has installed for its kind,
            // given the document ID.
            m_host->showViewer(kind, ADODataSet1.field(QStringLiteral("ID")).asInteger());
            CloseBusyIndicator();
        } else if (kind == QStringLiteral("DOC") || kind == QStringLiteral("XLS")) {
            showOlePreview();
        } else if (kind == QStringLiteral("WEBDR")) {
            // An imported web file: written out like an office file and shown in the browser.
            QDir().mkpath(ProgramPath(QStringLiteral("MyDocuments")));
            // An imported web file goes through the same file row as office documents. If the copy
            // cannot be opened, nothing is written and the browser still navigates to the path.
            storage::DataSet& ds = openOfficeFileRow();
            QFile copy(officeCopyPath());
            if (copy.open(QIODevice::WriteOnly))
                copy.write(ds.field(QStringLiteral("OLEFILENEIRONG")).asBytes());
            copy.close();
            browserLayout();
            dhtmlsf1->navigate(officeCopyPath());
        }
    } catch (const Error& e) {
        // Display failures go to the status pane rather than a message box.
        ui->RzStatusPane_TiShi->setText(e.message());
    }
}

void TFormshanxian::showOlePreview()
{
    ShowBusyIndicator();
    ui->rzpnlWEN->show();
    dhtmlsf1->hide();
    OleContainer_ZW->show();
    ui->dbredt_ZW->hide();
    // An object left from the previous document is destroyed before the new copy is written over
    // the path.
    if (OleContainer_ZWNR->isActive())
        OleContainer_ZWNR->destroyObject();
    try {
        QDir().mkpath(ProgramPath(QStringLiteral("MyDocuments")));
        storage::DataSet& ds = openOfficeFileRow();
        const QString copyPath = officeCopyPath();
        // The folder of the copy is created as well, since FILENAME may name a subfolder below
        // MyDocuments.
        QDir().mkpath(QFileInfo(copyPath).absolutePath());
        QFile copy(copyPath);
        // Failing to open the copy, or a write error, ends the preview with the failure message.
        if (!copy.open(QIODevice::WriteOnly) || copy.write(ds.field(QStringLiteral("OLEFILENEIRONG")).asBytes()) < 0)
            throw Error(QStringLiteral("无法写入文件 %1").arg(copyPath));
        copy.close();
        // Pending events are processed before the container links to the freshly written copy.
        processPendingMessages();
        OleContainer_ZWNR->createLinkToFile(copyPath);
        OleContainer_ZWNR->doVerb(OleContainer::VerbHide);
        OleContainer_ZWNR->run();
    } catch (const Error& e) {
        CloseBusyIndicator();
        ShowFailure(MB_ICONWARNING, QStringLiteral("创建OLE失败！错误信息:"), e.message());
        OleContainer_ZWNR->destroyObject();
        // Suppression is cleared so a failed preview does not leave the data set's events switched
        // off.
        SuppressEvents = false;
    }
    // Both the success and the failure path end with the view at its top-left corner and the busy
    // indicator closed.
    OleContainer_ZWNR->scrollToTopLeft();
    CloseBusyIndicator();
}

// ---------------------------------------------------------------------------
// List commands

void TFormshanxian::N15Click()
{
    // Editing from the list needs exactly one selected row: none and several each get their own
    // message.
    const int selected = int(cxGrid_wenjiliebiao->selectedDataSetRows().size());
    if (selected == 0) {
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("还没有选中文档列表项目！"), kCaption, MB_OK);
        return;
    }
    if (selected > 1) {
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("只能选中一条记录进行修改！"), kCaption, MB_OK);
        return;
    }
    ADODataSet1.edit();
}

void TFormshanxian::loadDocumentPicture()
{
    // A picture can only go into a row that is in edit or insert state.
    if (!ADODataSet1.isEditing()) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("不是编辑状态，不能载入图像!"), kCaption, MB_OK);
        return;
    }
    const QString file = FileDialogs::getOpenFileName(
        this, QStringLiteral("载入图片"), QString(),
        QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.ico *.emf *.wmf);;所有文件 (*)"));
    if (file.isEmpty())
        return;
    // The stored type follows the file's extension. An extension with no picture type is refused
    // before the file is read.
    const QString type = pictureTypeForExtension(QLatin1Char('.') + QFileInfo(file).suffix());
    if (type.isEmpty()) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("不是图片文件，请重新载入图片！"), kCaption, MB_OK);
        return;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("无法读取图片文件:") + QLatin1Char('\r') + file, kCaption, MB_OK);
        return;
    }
    const QByteArray bytes = f.readAll();
    ADODataSet1.setValue(QStringLiteral("TUPIANTYPE"), type);
    ADODataSet1.setValue(QStringLiteral("TUPIANE"), bytes);
    // The editable picture shows the loaded picture at once; Image1 shows it after the post,
    // through showDocumentPicture.
    ui->img1->setPixmap(decodeStoredPicture(bytes, type));
}

void TFormshanxian::N16Click()
{
    // BulkDelete is set first so ADODataSet1BeforeDelete asks no question per row. It is reset on
    // every path out.
    BulkDelete = true;
    const QVector<int> rows = cxGrid_wenjiliebiao->selectedDataSetRows();
    if (rows.isEmpty()) {
        ShowMessBox(MB_ICONINFORMATION,
                    QStringLiteral("还没有选中文档列表项目！") + QLatin1Char('\r') + QStringLiteral("按住Shift可进行多选。"),
                    kCaption, MB_OK);
        BulkDelete = false;
        return;
    }
    if (ShowMessBox(MB_ICONQUESTION, QStringLiteral("确认要删除选中的文档吗？"), kCaption, MB_YESNO) == IDSHI)
        deleteSelectedDocuments(rows);
    BulkDelete = false;
}

void TFormshanxian::N32Click()
{
    BulkDelete = true;
    if (ShowMessBox(MB_ICONQUESTION, QStringLiteral("确认要删除该分组下的所有文档吗？"), kCaption, MB_YESNO) == IDSHI) {
        // Deleting a whole group is selecting all rows and deleting them as a selection.
        cxGrid_wenjiliebiao->selectAllDocuments();
        deleteSelectedDocuments(cxGrid_wenjiliebiao->selectedDataSetRows());
    }
    BulkDelete = false;
}

void TFormshanxian::deleteSelectedDocuments(const QVector<int>& rows)
{
    // The IDs are collected before anything is deleted, because every delete shifts the row
    // numbers after it.
    QVector<int> ids;
    const int idField = ADODataSet1.fieldIndex(QStringLiteral("ID"));
    for (int row : rows)
        ids << ADODataSet1.valueAt(row, idField).toInt();
    const int savedCache = ADODataSet1.cacheSize();
    // The cache size is lowered to 1 for the deletes and restored on both paths out.
    ADODataSet1.setCacheSize(1);
    SuppressEvents = true;
    try {
        storage::TransactionScope transaction(*ADODataSet1.connection());
        // Each document is found again by ID; an ID no longer present is skipped.
        for (int id : ids)
            if (ADODataSet1.locate(QStringLiteral("ID"), id))
                ADODataSet1.deleteRecord();
        transaction.commit();
    } catch (const Error& e) {
        ADODataSet1.setCacheSize(savedCache);
        SuppressEvents = false;
        ShowFailure(MB_ICONWARNING, QStringLiteral("删除文档出现错误:"), e.message());
        // After a failure the list is reloaded from the database and the current row displayed
        // again.
        ADODataSet1.requery();
        ADODataSet1AfterScroll();
        return;
    }
    ADODataSet1.setCacheSize(savedCache);
    SuppressEvents = false;
    ADODataSet1AfterScroll();
}

void TFormshanxian::buildMoveMenus()
{
    N_wenDangListYidong->clear();
    N_GaiZuWenJianListYidongdao->clear();
    try {
        // If the groups cannot be loaded, both menus stay empty.
        ADODataSet_Leibie.isActive() ? ADODataSet_Leibie.requery() : ADODataSet_Leibie.open();
    } catch (const Error&) {
        return;
    }
    NavBar* nav = ui->dxNavBar_ZongFenLei;
    const int active = nav->groupTag(nav->activeIndex());
    const int nameField = ADODataSet_Leibie.fieldIndex(QStringLiteral("NAME"));
    const int bihaoField = ADODataSet_Leibie.fieldIndex(QStringLiteral("BIHAO"));
    for (int r = 0; r < ADODataSet_Leibie.recordCount(); ++r) {
        const int bihao = ADODataSet_Leibie.valueAt(r, bihaoField).toInt();
        // The active navigator group is left out, so documents cannot be moved into the group they
        // are listed under.
        if (bihao == active)
            continue;
        const QString name = ADODataSet_Leibie.valueAt(r, nameField).toString();
        QAction* selected = N_wenDangListYidong->addAction(name, this, [this, bihao] { MoveSelectedToGroup(bihao); });
        selected->setData(bihao);
        QAction* all = N_GaiZuWenJianListYidongdao->addAction(name, this, [this, bihao] { MoveAllToGroup(bihao); });
        all->setData(bihao);
    }
}

void TFormshanxian::MoveSelectedToGroup(int bihao)
{
    const QVector<int> rows = cxGrid_wenjiliebiao->selectedDataSetRows();
    if (rows.isEmpty()) {
        ShowMessBox(MB_ICONINFORMATION,
                    QStringLiteral("还没有选中文档列表项目！") + QLatin1Char('\r') + QStringLiteral("按住Shift可进行多选。"),
                    kCaption, MB_OK);
        return;
    }
    QVector<int> ids;
    const int idField = ADODataSet1.fieldIndex(QStringLiteral("ID"));
    for (int row : rows)
        ids << ADODataSet1.valueAt(row, idField).toInt();
    // All moves run in one transaction under suppression, so the edits and posts do not lay out
    // the editor.
    SuppressEvents = true;
    try {
        storage::TransactionScope transaction(*ADODataSet1.connection());
        for (int id : ids) {
            if (!ADODataSet1.locate(QStringLiteral("ID"), id))
                continue;
            ADODataSet1.edit();
            ADODataSet1.setValue(QStringLiteral("FEILEI"), bihao);
            ADODataSet1.post();
        }
        transaction.commit();
    } catch (const Error& e) {
        // A failure cancels the row left in edit state, and the error is shown.
        ADODataSet1.cancel();
        ShowFailure(MB_ICONWARNING, QStringLiteral("移动文档出现错误:"), e.message());
    }
    try {
        // The list is always reloaded, since moved documents no longer belong to the shown group.
        // A failed reload is ignored.
        ADODataSet1.requery();
    } catch (const Error&) {
    }
    SuppressEvents = false;
    ADODataSet1AfterScroll();
}

void TFormshanxian::MoveAllToGroup(int bihao)
{
    cxGrid_wenjiliebiao->selectAllDocuments();
    if (cxGrid_wenjiliebiao->selectedDataSetRows().isEmpty()) {
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("文档列表为空，不能移动！"), kCaption, MB_OK);
        return;
    }
    MoveSelectedToGroup(bihao);
}

void TFormshanxian::dropDocuments(int targetRow)
{
    const int idField = ADODataSet1.fieldIndex(QStringLiteral("ID"));
    const int orderField = ADODataSet1.fieldIndex(QStringLiteral("PAIXU"));
    const int groupField = ADODataSet1.fieldIndex(QStringLiteral("FENLEI1"));
    const int n = int(DraggedIds.size());
    // An empty drag, or a target row outside the list, only clears the suppression set at drag
    // start.
    if (n == 0 || targetRow < 0 || targetRow >= ADODataSet1.recordCount()) {
        SuppressEvents = false;
        return;
    }
    QHash<int, int> rowOfId;
    for (int r = 0; r < ADODataSet1.recordCount(); ++r)
        rowOfId.insert(ADODataSet1.valueAt(r, idField).toInt(), r);
    // t is the target's position, f and l those of the first and last dragged documents, and up
    // tells whether the drop lands above f.
    int t = ADODataSet1.valueAt(targetRow, orderField).toInt();
    const QString g = ADODataSet1.valueAt(targetRow, groupField).toString();
    const int f = ADODataSet1.valueAt(rowOfId.value(DraggedIds.first()), orderField).toInt();
    const int l = ADODataSet1.valueAt(rowOfId.value(DraggedIds.last()), orderField).toInt();
    const bool up = t < f;

    // The new places: the rows in between shift by n, the dropped rows take
    // the places from the target's on and join its second-level group.
    QHash<int, QPair<int, QString>> changes; // row -> (PAIXU, FENLEI1)
    for (int r = 0; r < ADODataSet1.recordCount(); ++r) {
        const int p = ADODataSet1.valueAt(r, orderField).toInt();
        // Moving up, for example PAIXU 1 to 6 with 4 and 5 dragged onto 2 (n = 2): rows 2 and 3
        // become 4 and 5, and the dragged ones take 2 and 3.
        if (up && t <= p && p < f)
            changes.insert(r, {p + n, ADODataSet1.valueAt(r, groupField).toString()});
        else if (!up && l < p && p <= t)
            changes.insert(r, {p - n, ADODataSet1.valueAt(r, groupField).toString()});
    }
    if (!up)
        t = t - n + 1;
    for (int i = 0; i < n; ++i)
        changes.insert(rowOfId.value(DraggedIds.at(i)), {t + i, g});

    const int currentId = ADODataSet1.field(QStringLiteral("ID")).asInteger();
    try {
        storage::TransactionScope transaction(*ADODataSet1.connection());
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
            const int r = it.key();
            if (ADODataSet1.valueAt(r, orderField).toInt() == it.value().first &&
                ADODataSet1.valueAt(r, groupField).toString() == it.value().second)
                continue; // only rows whose values change are written
            // setRecNo takes a 1-based row number, hence r + 1.
            ADODataSet1.setRecNo(r + 1);
            ADODataSet1.edit();
            ADODataSet1.setValue(QStringLiteral("PAIXU"), it.value().first);
            ADODataSet1.setValue(QStringLiteral("FENLEI1"), it.value().second);
            ADODataSet1.post();
        }
        transaction.commit();
    } catch (const Error& e) {
        if (ADODataSet1.isEditing())
            ADODataSet1.cancel();
        ShowFailure(MB_ICONWARNING, QStringLiteral("文档排序出现错误:"), e.message());
        // After a failure the list is reloaded so it shows the stored order again. A failed reload
        // is ignored.
        try {
            ADODataSet1.requery();
        } catch (const Error&) {
        }
    }
    // The document that was current before the drop becomes current again. Suppression is cleared
    // only after that move, so the reorder displays nothing.
    ADODataSet1.locate(QStringLiteral("ID"), currentId);
    SuppressEvents = false;
}

} // namespace rudu::window
