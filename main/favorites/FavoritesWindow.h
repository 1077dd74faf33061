#pragma once

// The file favorites window: the stored files of the current "WJSCJ" document
// one folder level at a time, shown in the document pane of the main window.

#include "favorites/FavoritesStore.h"

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace rudu::host {
class WindowHost;
}

namespace rudu::favorites {

class TForm_WenJianShouCangJia : public QWidget
{
    Q_OBJECT

public:
    // What an entry of the list is (kept in the entry, not read from its type text).
    enum EntryKind
    {
        FileEntry,
        FolderEntry,
        UpEntry
    };
    enum Column
    {
        NameColumn,
        SizeColumn,
        TypeColumn,
        IdColumn
    };

    explicit TForm_WenJianShouCangJia(host::WindowHost& host, QWidget* parent = nullptr);

    // Shows the document: empty path, depth 0, the root listed.
    void FormShow(int documentId);
    int documentId() const { return m_documentId; }
    QString currentPath() const;
    int depth() const { return m_depth; }

    void ListLevel(const QString& path);
    static EntryKind kindOf(const QTreeWidgetItem* item);
    // True when the listed level has an entry of that caption (without regard to case).
    bool hasEntry(const QString& caption) const;

    // Controls (names as in the window's form).
    QToolButton* cxButton_ShangYiCeng;
    QLineEdit* cxTextEdit_DangQianPath;
    QToolButton* RzToolButton_tianjia;
    QToolButton* RzToolButton_shifang;
    QToolButton* RzToolButton_chakan;
    QToolButton* RzToolButton_shanchu;
    QTreeWidget* ListView1;
    QLabel* RzStatusPanetishi;
    QLabel* RzStatusPane_dangqiantishi;
    QWidget* RzPanel_JinDuTiao;
    QProgressBar* cxProgressBar1;
    QProgressBar* cxProgressBar2;
    QMenu* PopupMenu_ShouCangJia;
    QAction* N1;                             // 全部选定
    QAction* N_TianJia;                      // 添加文件
    QAction* Action_ShiFangXuanZhongWenJian; // 释放选中的文件到指定文件夹
    QAction* Action_QuanBuShiFangWenJian;    // 释放全部文件到指定文件夹
    QAction* N_ShanChuXuanZHongwj;           // 删除选中的文件
    QAction* N_ShanChuQuanBuWenJian;         // 删除全部文件
    QAction* N8;                             // 重命名文件
    QAction* N_ChaKan;                       // 查看文件

public Q_SLOTS:
    void cxButton_ShangYiCengClick();
    void ListView1DblClick();
    void ListView1SelectItem();
    void N8Click();
    void N1Click();
    void N_ShanChuXuanZHongwjClick();
    void N_ShanChuQuanBuWenJianClick();
    void RzToolButton_shanchuClick();
    void RzToolButton_shifangClick();
    void Action_ShiFangXuanZhongWenJianExecute();
    void Action_QuanBuShiFangWenJianExecute();
    void RzToolButton_tianjiaClick();

    // End of a caption edit (old caption restored unless the rename is made).
    void ListView1Edited(QTreeWidgetItem* item, const QString& newText);

private:
    void applySkin();
    void updateSelectionPane();
    QString documentTitle() const;
    void setPath(const QString& path);
    struct ReleaseRun;
    bool startRelease(ReleaseRun& run);
    // Releases the rows; a row that fails is counted and reported, the others go on.
    void releaseRows(ReleaseRun& run, const QVector<FavoritesReader::Row>& rows,
                     const QString& overwriteCaption, QProgressBar* bar,
                     const QString& errorQuestion, int errorIcon, QProgressBar* bar2 = nullptr);
    void finishRelease(ReleaseRun& run);

    host::WindowHost& m_host;
    int m_documentId = -1;
    int m_depth = 0;
    bool m_deleteAllMarked = false;
};

} // namespace rudu::favorites
