/*
 * Imports external files as stored documents of a group in the "QMSX_xiaohua" table, and provides
 * the tab page that collects, checks and imports a list of such files. importExternalFile reads a
 * file's bytes unchanged and checks them against the extension. In one transaction it then either
 * updates the group's document that already has the same "MyDocuments\" file name, after the user
 * agrees, or inserts a new row. replaceOfficeFile swaps an existing document's stored file for a
 * chosen one, writing the on-disk copy before the row. ImportPage keeps a checkable list of paths;
 * its import button runs runImport, which calls importExternalFile for each checked row, marks the
 * row with an outcome icon and blocks closing the window until the loop ends.
 */
#include "transfer/ImportFiles.h"

#include "common/widgets/Accessibility.h"
#include "common/widgets/FileDialogs.h"
#include "common/widgets/MyFun.h"
#include "common/core/ProgramFolder.h"
#include "common/core/RuduError.h"
#include "common/widgets/MessageBox.h"
#include "storage/Connection.h"
#include "storage/DataModule.h"
#include "transfer/TransferFormats.h"
#include "transfer/TransferIcons.h"
#include "host/WindowHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QSaveFile>
#include <QSqlQuery>
#include <QToolButton>
#include <QVBoxLayout>

namespace rudu::transfer {

namespace {
const QString kCaption = QStringLiteral("系统提示");
const QChar CR = QLatin1Char('\r');
// Prefix of every stored FILENAME. Documents are matched on this prefix plus the bare file name,
// so the same name taken from two different folders maps to one document of a group.
const QString kMyDocuments = QStringLiteral("MyDocuments\\");

// Every query in this file goes through the data module's local connection.
storage::Connection& connection()
{
    return storage::TDataModule_SJMK::instance()->ADOConnection_BenDi;
}

// Turns an exception into message-box text: the program's own Error keeps its message, bad_alloc
// becomes "内存不足", and any other exception uses what() decoded in the local 8-bit encoding.
QString messageOf(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const Error*>(&error))
        return e->message();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("内存不足");
    return QString::fromLocal8Bit(error.what());
}

// Returns all bytes or throws Error. A folder can get past the open call, so it is rejected
// separately. The error check after readAll catches a read that stopped part way.
QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取文件: ") + file.errorString());
    if (QFileInfo(path).isDir())
        throw Error(QStringLiteral("这是一个文件夹，不是文件"));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("无法读取文件: ") + file.errorString());
    return bytes;
}

// The document of the group that holds a file of this name (FILENAME compared without regard to
// case).
int documentWithFileName(storage::Connection& c, int group, const QString& fileName)
{
    // Scans every row of the group and compares in C++, so a trimmed stored name matches without
    // regard to case. For example, stored " MyDocuments\A.DOC " matches "MyDocuments\a.doc". The
    // first match in query order wins; -1 means none.
    QSqlQuery q =
        c.run(QStringLiteral("select ID, FILENAME from \"QMSX_xiaohua\" where FEILEI=?"), {group});
    while (q.next())
        if (q.value(1).toString().trimmed().compare(fileName, Qt::CaseInsensitive) == 0)
            return q.value(0).toInt();
    return -1;
}

// The group caption is used only in the replace question; it is empty when no group row has that
// BIHAO.
QString nameOfGroup(storage::Connection& c, int group)
{
    QSqlQuery q = c.run(QStringLiteral("select NAME from \"QMSX_leibie\" where BIHAO=?"), {group});
    return q.next() ? q.value(0).toString() : QString();
}

// Sub-category given to new documents: the FENLEI1 of the current document. It is "..." when there
// is no current document (negative id), no such row, or a null value.
QString subCategoryOf(storage::Connection& c, int documentId)
{
    if (documentId < 0)
        return QStringLiteral("...");
    QSqlQuery q =
        c.run(QStringLiteral("select FENLEI1 from \"QMSX_xiaohua\" where ID=?"), {documentId});
    if (q.next() && !q.value(0).isNull())
        return q.value(0).toString();
    return QStringLiteral("...");
}

// Empty text becomes a null string QVariant, so "coalesce(?, WENJIANLEIXING)" keeps the stored
// kind when the extension maps to no kind.
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}
} // namespace

// Shared by the add-to-list dialog and the replace dialog; the first entry is the filter the
// dialogs start with.
QString importFileFilter()
{
    return QStringLiteral(
        "所有Word,Excel文档 (*.doc *.docx *.xls *.xlsx);;Word文档 (*.doc *.docx);;"
        "Excel文档 (*.xls *.xlsx);;文本和RTF文档 (*.txt *.rtf *.wps);;"
        "网页文件 (*.htm *.html *.mht *.mhtml);;所有文件 (*)");
}

// Returns Missing with no message when the trimmed path does not exist. It returns Declined when
// the user refuses to replace, and Failed after a warning for any exception. documentId is written
// only on Imported.
ImportOutcome importExternalFile(storage::Connection& c, const QString& rawPath,
                                 const ImportTarget& target, int* documentId)
{
    const QString path = rawPath.trimmed();
    const QString ext = lowerExtension(rawPath);
    const QFileInfo info(path);
    if (!info.exists())
        return ImportOutcome::Missing;
    try {
        const QString fileName = kMyDocuments + info.fileName();
        const int existing = documentWithFileName(c, target.group, fileName);
        if (existing >= 0) {
            CloseBusyIndicator();
            // Any answer but IDSHI, including closing the box, counts as no, and nothing is read
            // or written.
            if (ShowMessBox(MB_ICONQUESTION,
                            QStringLiteral("文件:") + path + CR +
                                QStringLiteral("已经存在于本系统的“") + target.groupCaption +
                                QStringLiteral("”分组中！") + CR + QStringLiteral("是否替换？"),
                            kCaption, MB_YESNO) != IDSHI)
                return ImportOutcome::Declined;
        }
        BusyIndicatorGuard busy;
        // The file's bytes, unchanged.
        const QByteArray stored = readWholeFile(path);
        // An exception from reading or checking reaches the catch below before the transaction is
        // opened, so the table is not touched for that file.
        checkImportContent(stored, ext);
        const QString kind = kindForExtension(ext);
        const QDateTime now = QDateTime::currentDateTime();
        storage::TransactionScope transaction(c);
        int id = existing;
        if (existing >= 0) {
            // Keeps the stored kind when the new one is null and keeps FENLEI1 when it is already
            // set. Both the creation time and the modification time are reset to now.
            c.run(QStringLiteral("update \"QMSX_xiaohua\" set WENJIANLEIXING=coalesce(?, "
                                 "WENJIANLEIXING), TIMU=?, "
                                 "FILENAME=?, CHUANGJIANSHIJIAN=?, XIUGAISHIJIAN=?, FEILEI=?, "
                                 "FENLEI1=coalesce(FENLEI1, ?), OLEFILENEIRONG=? where ID=?"),
                  {textOrNull(kind), baseNameOf(info.fileName()), fileName, now, now, target.group,
                   target.subCategory, stored, existing});
        } else {
            // The new ID is max(ID)+1, or 1 on an empty table; for example, a max of 41 gives 42.
            // PAIXU takes the same value. finish() releases the select before the insert runs on
            // the same connection.
            QSqlQuery q = c.run(QStringLiteral("select max(ID) from \"QMSX_xiaohua\""));
            id = q.next() && !q.value(0).isNull() ? q.value(0).toInt() + 1 : 1;
            q.finish();
            c.run(QStringLiteral(
                      "insert into \"QMSX_xiaohua\" (ID, PAIXU, WENJIANLEIXING, TIMU, FILENAME, "
                      "CHUANGJIANSHIJIAN, XIUGAISHIJIAN, FEILEI, FENLEI1, OLEFILENEIRONG) "
                      "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, id, textOrNull(kind), baseNameOf(info.fileName()), fileName, now, now,
                   target.group, target.subCategory, stored});
        }
        // commit is reached only after the update or insert returned without throwing.
        transaction.commit();
        if (documentId)
            *documentId = id;
        return ImportOutcome::Imported;
    } catch (const std::exception& error) {
        CloseBusyIndicator();
        ShowMessBox(MB_ICONWARNING,
                    path + CR + QStringLiteral("该文件在导入过程中出现错误!") + CR +
                        messageOf(error),
                    kCaption, MB_OK);
        return ImportOutcome::Failed;
    }
}

// Returns nullopt, after a warning where one applies, in these cases: the document row is missing,
// the dialog is cancelled, a row of the same group already has that exact FILENAME, or any step
// throws. Otherwise it returns the values the caller shows.
std::optional<OfficeReplacement> replaceOfficeFile(host::WindowHost& host, int documentId,
                                                   const std::function<void()>& releaseViewer)
{
    storage::Connection& c = connection();
    QString chosen;
    try {
        QSqlQuery q =
            c.run(QStringLiteral("select FEILEI from \"QMSX_xiaohua\" where ID=?"), {documentId});
        if (!q.next())
            throw Error(QStringLiteral("文档不存在"));
        const QVariant group = q.value(0);
        q.finish();
        chosen = FileDialogs::getOpenFileName(host.mainWidget(), QStringLiteral("打开"), QString(),
                                              importFileFilter());
        if (chosen.isEmpty())
            return std::nullopt;
        const QFileInfo info(chosen);
        const QString ext = lowerExtension(chosen);
        const QString fileName = kMyDocuments + info.fileName();
        QSqlQuery same =
            c.run(QStringLiteral("select ID from \"QMSX_xiaohua\" where FILENAME=? and FEILEI=?"),
                  {fileName, group});
        // Unlike documentWithFileName, this is a plain SQL equality, so stored spacing and case
        // must match exactly.
        if (same.next()) {
            ShowMessBox(MB_ICONWARNING,
                        QStringLiteral("文件:") + info.fileName() + CR +
                            QStringLiteral("已经存在该分组中，不能修改！"),
                        kCaption, MB_OK);
            return std::nullopt;
        }
        same.finish();
        const QByteArray stored = readWholeFile(chosen);
        checkImportContent(stored, ext);
        // The viewer is released only after the file has been read and checked, just before its
        // on-disk copy is overwritten. A cancelled or rejected choice therefore leaves the viewer
        // untouched.
        if (releaseViewer)
            releaseViewer();
        // The copy the viewer shows: written whole or not at all.
        const QString copyPath = ProgramPath(fileName);
        // QSaveFile does not create missing folders, so the folder is made first.
        if (!QDir().mkpath(QFileInfo(copyPath).absolutePath()))
            throw Error(QStringLiteral("无法创建文件夹: ") + QFileInfo(copyPath).absolutePath());
        QSaveFile copy(copyPath);
        // A short write counts as failure. Without commit the temporary file is discarded, leaving
        // any earlier copy in place.
        if (!copy.open(QIODevice::WriteOnly) || copy.write(stored) != stored.size() ||
            !copy.commit())
            throw Error(QStringLiteral("写入文件失败: ") + copy.errorString());

        OfficeReplacement result;
        const QString kind = kindForExtension(ext);
        result.title = baseNameOf(info.fileName());
        result.fileName = fileName;
        result.modified = QDateTime::currentDateTime();
        // The disk copy is replaced before the row. Reading the kind back inside the same
        // transaction gives the value after coalesce: the new file's kind, or the earlier kind
        // when the extension maps to none.
        storage::TransactionScope transaction(c);
        c.run(QStringLiteral("update \"QMSX_xiaohua\" set OLEFILENEIRONG=?, "
                             "WENJIANLEIXING=coalesce(?, WENJIANLEIXING), "
                             "TIMU=?, FILENAME=?, XIUGAISHIJIAN=? where ID=?"),
              {stored, textOrNull(kind), result.title, fileName, result.modified, documentId});
        QSqlQuery k = c.run(
            QStringLiteral("select WENJIANLEIXING from \"QMSX_xiaohua\" where ID=?"), {documentId});
        result.kind = k.next() ? k.value(0).toString() : kind;
        k.finish();
        transaction.commit();
        return result;
    } catch (const std::exception& error) {
        CloseBusyIndicator();
        ShowMessBox(MB_ICONWARNING,
                    chosen + CR + QStringLiteral("该文件在导入过程中出现错误!") + CR +
                        messageOf(error),
                    kCaption, MB_OK);
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------

namespace {
// The caption doubles as the accessible name, and strong focus lets the buttons be reached from
// the keyboard.
QToolButton* pageButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint, const QIcon& icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAccessibleName(caption);
    b->setIcon(icon);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}
} // namespace

// Builds the toolbar row, the checkable path list and a hidden progress bar. The import button
// starts disabled and is enabled by adding files or by selecting all.
ImportPage::ImportPage(host::WindowHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("TabSheet_WaiBuWenJian"));
    setAccessibleName(QStringLiteral("外部文件嵌入"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    RzToolButton_QuanXuan =
        pageButton(this, "RzToolButton_QuanXuan", QStringLiteral("全选"),
                   QStringLiteral("全部选择"), transferIcon(QStringLiteral("select-all")));
    RzToolButton_CheXiao =
        pageButton(this, "RzToolButton_CheXiao", QStringLiteral("撤销"),
                   QStringLiteral("全部取消选择"), transferIcon(QStringLiteral("unselect")));
    RzToolButton_QingKong =
        pageButton(this, "RzToolButton_QingKong", QStringLiteral("清空"),
                   QStringLiteral("清空列表"), transferIcon(QStringLiteral("clear")));
    RzToolButton_TianJia =
        pageButton(this, "RzToolButton_TianJia", QStringLiteral("添加"),
                   QStringLiteral("添加文档到列表"), transferIcon(QStringLiteral("add-file")));
    RzToolButton_DaoRu = pageButton(this, "RzToolButton_DaoRu", QStringLiteral("导入"),
                                    QStringLiteral("将选中的文档导入到系统"),
                                    transferIcon(QStringLiteral("import")));
    RzToolButton_DaoRu->setEnabled(false);
    for (QToolButton* b : {RzToolButton_QuanXuan, RzToolButton_CheXiao, RzToolButton_QingKong,
                           RzToolButton_TianJia, RzToolButton_DaoRu})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    cxCheckListBox_WaiBuwenJianList = new QListWidget(this);
    cxCheckListBox_WaiBuwenJianList->setObjectName(
        QStringLiteral("cxCheckListBox_WaiBuwenJianList"));
    cxCheckListBox_WaiBuwenJianList->setAccessibleName(QStringLiteral("外部文件列表"));
    cxCheckListBox_WaiBuwenJianList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(cxCheckListBox_WaiBuwenJianList);
    cxProgressBar1 = new QProgressBar(this);
    cxProgressBar1->setObjectName(QStringLiteral("cxProgressBar1"));
    cxProgressBar1->setAccessibleName(QStringLiteral("导入进度"));
    cxProgressBar1->hide();
    layout->addWidget(cxProgressBar1);

    connect(RzToolButton_TianJia, &QToolButton::clicked, this,
            &ImportPage::RzToolButton_TianJiaClick);
    connect(RzToolButton_QuanXuan, &QToolButton::clicked, this,
            &ImportPage::RzToolButton_QuanXuanClick);
    connect(RzToolButton_CheXiao, &QToolButton::clicked, this,
            &ImportPage::RzToolButton_CheXiaoClick);
    connect(RzToolButton_QingKong, &QToolButton::clicked, this,
            &ImportPage::RzToolButton_QingKongClick);
    connect(RzToolButton_DaoRu, &QToolButton::clicked, this, &ImportPage::RzToolButton_DaoRuClick);
}

// Every listed path in list order, checked or not.
QStringList ImportPage::items() const
{
    QStringList out;
    for (int i = 0; i < cxCheckListBox_WaiBuwenJianList->count(); ++i)
        out.append(cxCheckListBox_WaiBuwenJianList->item(i)->text());
    return out;
}

// A cancelled dialog changes nothing; an exception is shown as a warning instead of leaving the
// slot.
void ImportPage::RzToolButton_TianJiaClick()
{
    try {
        const QStringList paths = FileDialogs::getOpenFileNames(
            this, QStringLiteral("添加文档到列表"), QString(), importFileFilter());
        if (paths.isEmpty())
            return;
        addFiles(paths);
    } catch (const std::exception& error) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("添加文件出现错误:"), messageOf(error));
    }
}

// Rejects a path equal to a listed one without regard to case, or one with the same file name as a
// listed path. Both would be stored under the same "MyDocuments\" name in the group: "C:\a\x.doc"
// after "D:\b\x.doc" is refused. Each new row starts checked; it gets an icon only when its
// extension maps to a kind.
void ImportPage::addFiles(const QStringList& paths)
{
    QListWidget* list = cxCheckListBox_WaiBuwenJianList;
    for (const QString& path : paths) {
        bool skip = false;
        for (int i = 0; i < list->count() && !skip; ++i) {
            const QString other = list->item(i)->text();
            if (other.compare(path, Qt::CaseInsensitive) == 0) {
                ShowMessBox(MB_ICONWARNING, path + CR + QStringLiteral("已经存在于列表中！"),
                            kCaption, MB_OK);
                skip = true;
            } else if (fileNameOf(other) == fileNameOf(path)) {
                ShowMessBox(
                    MB_ICONWARNING,
                    QStringLiteral("要加入的文件:") + path + CR + QStringLiteral("列表中的文件:") +
                        other + CR +
                        QStringLiteral("两个文件虽然路径不同，但文件名相同，不能加入列表！"),
                    kCaption, MB_OK);
                skip = true;
            }
        }
        if (skip)
            continue;
        auto* item = new QListWidgetItem(path, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        const QString kind = kindForExtension(lowerExtension(path));
        if (!kind.isEmpty())
            item->setIcon(kindIcon(kind));
    }
    RzToolButton_DaoRu->setEnabled(true);
}

void ImportPage::RzToolButton_QuanXuanClick()
{
    for (int i = 0; i < cxCheckListBox_WaiBuwenJianList->count(); ++i)
        cxCheckListBox_WaiBuwenJianList->item(i)->setCheckState(Qt::Checked);
    RzToolButton_DaoRu->setEnabled(true);
}

void ImportPage::RzToolButton_CheXiaoClick()
{
    for (int i = 0; i < cxCheckListBox_WaiBuwenJianList->count(); ++i)
        cxCheckListBox_WaiBuwenJianList->item(i)->setCheckState(Qt::Unchecked);
    // Unchecking all disables import; toggling single rows does not change the button.
    RzToolButton_DaoRu->setEnabled(false);
}

void ImportPage::RzToolButton_QingKongClick()
{
    // The list is cleared only on an explicit yes.
    if (ShowMessBox(MB_ICONQUESTION, QStringLiteral("确认要清空列表吗？"), kCaption, MB_YESNO) !=
        IDSHI)
        return;
    cxCheckListBox_WaiBuwenJianList->clear();
    RzToolButton_DaoRu->setEnabled(false);
}

bool ImportPage::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed on the top-level window only while an import runs. It swallows Close
    // and Escape so the window cannot go away while processPendingMessages lets events through the
    // loop.
    if (m_importing && watched == window()) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ImportPage::RzToolButton_DaoRuClick()
{
    // Because the loop processes pending events, a second click can arrive during an import; this
    // guard returns early.
    if (m_importing)
        return;
    // Sets the flag and installs the filter on construction, and undoes both on destruction, so
    // they are restored even when runImport throws.
    struct Importing
    {
        ImportPage* page;
        explicit Importing(ImportPage* p) : page(p)
        {
            page->m_importing = true;
            page->window()->installEventFilter(page);
        }
        ~Importing()
        {
            page->window()->removeEventFilter(page);
            page->m_importing = false;
        }
    };
    bool finished = false;
    {
        Importing importing(this);
        try {
            finished = runImport();
        } catch (const std::exception& error) {
            CloseBusyIndicator();
            m_host.showProgress(-1);
            cxProgressBar1->hide();
            ShowFailure(MB_ICONWARNING, QStringLiteral("导入文件出现错误:"), messageOf(error));
        }
    }
    // importFinished is emitted only when runImport ran to its end, not on an early return or an
    // exception.
    if (finished)
        Q_EMIT importFinished();
}

bool ImportPage::runImport()
{
    QListWidget* list = cxCheckListBox_WaiBuwenJianList;
    if (list->count() == 0) {
        CloseBusyIndicator();
        ShowMessBox(MB_ICONWARNING, QStringLiteral("没有可以导入的文件！"), kCaption, MB_OK);
        return false;
    }
    const int group = m_host.documents().activeGroup();
    // An import needs a real group: a negative value or 99999 is refused before anything is
    // touched.
    if (group < 0 || group == 99999) {
        CloseBusyIndicator();
        ShowMessBox(MB_ICONWARNING, QStringLiteral("请选择一个分组。"), kCaption, MB_OK);
        return false;
    }
    storage::Connection& c = connection();
    ImportTarget target;
    target.group = group;
    target.groupCaption = nameOfGroup(c, group);
    target.subCategory = subCategoryOf(c, m_host.documents().currentDocument());

    int imported = 0;
    {
        // The suppression lasts only for the loop and ends before the document list is refreshed
        // below.
        host::EventSuppression suppression = m_host.suppressEvents();
        for (QToolButton* b : {RzToolButton_QuanXuan, RzToolButton_CheXiao, RzToolButton_QingKong,
                               RzToolButton_TianJia, RzToolButton_DaoRu})
            b->setEnabled(false);
        // The folder for stored copies is created before the first file.
        QDir().mkpath(ProgramPath(QStringLiteral("MyDocuments")));
        cxProgressBar1->setMaximum(list->count());
        cxProgressBar1->setValue(0);
        cxProgressBar1->show();
        // Unchecked rows only advance the progress. The host's percentage uses integer division:
        // with 3 rows, the second gives 2*100/3 = 66.
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            if (item->checkState() == Qt::Checked) {
                m_host.showHint(QStringLiteral("正在导入:") + item->text().trimmed());
                switch (importExternalFile(c, item->text(), target)) {
                case ImportOutcome::Imported:
                    item->setIcon(transferIcon(QStringLiteral("stored")));
                    ++imported;
                    break;
                case ImportOutcome::Missing:
                    item->setIcon(transferIcon(QStringLiteral("missing")));
                    continue;
                case ImportOutcome::Declined:
                    item->setIcon(transferIcon(QStringLiteral("declined")));
                    break;
                case ImportOutcome::Failed:
                    item->setIcon(transferIcon(QStringLiteral("failed")));
                    break;
                }
            }
            cxProgressBar1->setValue(i + 1);
            m_host.showProgress((i + 1) * 100 / list->count());
            // Keeps the page painting between files, which is why the close and Escape filter is
            // needed.
            processPendingMessages();
        }
    }
    cxProgressBar1->hide();
    m_host.showProgress(-1);
    CloseBusyIndicator();
    m_host.documents().refresh();
    // The total counts every row in the list, checked or not, while the success count is only the
    // Imported outcomes.
    ShowMessBox(MB_ICONINFORMATION,
                QStringLiteral("文件导入完成！") + CR + CR + QStringLiteral("导入的总数量:") +
                    QString::number(list->count()) + CR + QStringLiteral("导入成功数量:") +
                    QString::number(imported),
                kCaption, MB_OK);
    m_host.showHint(QString());
    return true;
}

} // namespace rudu::transfer
