#pragma once

// Import of external files: each file becomes one document of the chosen
// group whose file content lives in the database (OLEFILENEIRONG), and the
// page "外部文件嵌入" of the new-document dialog that lists and imports them.

#include "host/NewDocumentPages.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QToolButton;

namespace rudu::host {
class WindowHost;
}
namespace rudu::storage {
class Connection;
}

namespace rudu::transfer {

// The file dialog's filter of the import and of the file button.
QString importFileFilter();

// Where an import puts its documents.
struct ImportTarget
{
    int group = -1; // FEILEI
    QString groupCaption;
    QString subCategory; // FENLEI1 of new documents
};

enum class ImportOutcome
{
    Imported,
    Missing,
    Declined,
    Failed
};

// Imports one file: a new document, or (after the question "是否替换？") the
// document of the group that already holds a file of this name. Content,
// kind, title, file name, times, group and sub-category are written in one
// transaction, so a file that fails leaves nothing behind. A failure shows
// path + "该文件在导入过程中出现错误!" + the reason. `documentId` receives
// the document's ID on success.
ImportOutcome importExternalFile(storage::Connection& connection, const QString& path,
                                 const ImportTarget& target, int* documentId = nullptr);

// The values of a document whose office file was replaced through the file
// button; the window puts them into the record being edited (they are already
// stored) and shows ProgramPath(fileName), which holds the new file.
struct OfficeReplacement
{
    QString kind;       // WENJIANLEIXING
    QString title;      // TIMU
    QString fileName;   // FILENAME, "MyDocuments\" + file name
    QDateTime modified; // XIUGAISHIJIAN
};

// The file button of a "DOC" or "XLS" document (hint "浏览文件"): asks for a
// file, refuses a name the document's group already holds ("已经存在该分组中，
// 不能修改！"), calls `releaseViewer` (the window lets go of the shown copy),
// writes the file to ProgramFolder/MyDocuments and stores content, kind,
// title, file name and time in one transaction. Empty when cancelled,
// refused or failed (the message has been shown).
std::optional<OfficeReplacement> replaceOfficeFile(host::WindowHost& host, int documentId,
                                                   const std::function<void()>& releaseViewer = {});

// The page "外部文件嵌入" (TabSheet_WaiBuWenJian) of the new-document dialog.
class ImportPage : public QWidget, public host::NewDocumentPage
{
    Q_OBJECT

public:
    explicit ImportPage(host::WindowHost& host, QWidget* parent = nullptr);

    // True while the import runs (window messages run meanwhile): the dialog
    // holding the page must not close then. The page itself refuses the
    // dialog's close event and Esc meanwhile.
    bool isImporting() const { return m_importing; }
    QWidget* widget() override { return this; }
    bool busy() const override { return m_importing; }

    // Adds the paths as "添加" does with the file dialog's answer.
    void addFiles(const QStringList& paths);
    QStringList items() const;

    QListWidget* cxCheckListBox_WaiBuwenJianList;
    QToolButton* RzToolButton_QuanXuan;
    QToolButton* RzToolButton_CheXiao;
    QToolButton* RzToolButton_QingKong;
    QToolButton* RzToolButton_TianJia;
    QToolButton* RzToolButton_DaoRu;
    QProgressBar* cxProgressBar1;

public Q_SLOTS:
    void RzToolButton_TianJiaClick();
    void RzToolButton_QuanXuanClick();
    void RzToolButton_CheXiaoClick();
    void RzToolButton_QingKongClick();
    void RzToolButton_DaoRuClick();

Q_SIGNALS:
    // The import ended (the summary was shown): the dialog shows the current
    // document again and closes, as its "关闭" button does.
    void importFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool runImport(); // true when it ran to its summary
    host::WindowHost& m_host;
    bool m_importing = false;
};

} // namespace rudu::transfer
