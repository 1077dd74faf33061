#pragma once

// The page "新建文件收藏夹" of the new-document dialog: a list of files and
// folders to store, with the name of a new favorites document (Insert) or
// adding into the favorites document shown in the favorites window (Edit).

#include "favorites/FavoritesIcons.h"
#include "host/NewDocumentPages.h"

#include <functional>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QToolButton;

namespace rudu::host {
class WindowHost;
}

namespace rudu::favorites {

enum class SCJMode
{
    Insert,
    Edit
};

// What the storing loop tells the list it works from.
class StoreObserver
{
public:
    virtual ~StoreObserver() = default;
    // The list item with exactly this path (if any) gets the mark; a folder
    // item keeps FolderFailed once it has it.
    virtual void markItem(const QString& path, ItemMark mark) = 0;
    virtual void progress(int position, int maximum) = 0;
};

struct StoreSummary
{
    int total = 0;
    int stored = 0;
    bool stopped = false; // the user ended it after an error
};

// Stores the files and folders (full paths, in order) into the favorites
// document: every file of a folder goes below the folder's own name, with
// `prefix` (a stored folder path ending in "\", or empty) in front. Shows the
// question after a failing file and the summary "文件导入完成！" at the end;
// what was stored is committed, also when the user stops. In Edit mode a
// stored file of the same name is replaced. Throws rudu::Error only when the
// run cannot start (the database).
StoreSummary storeIntoFavorites(host::WindowHost& host, int documentId, const QStringList& items,
                                const QString& prefix, SCJMode mode,
                                StoreObserver* observer = nullptr);

// The checks before a new favorites document is made; each refusal shows its
// message. Name is trimmed by the caller.
enum class NewFavoritesCheck
{
    Ok,
    NoGroup,
    EmptyName,
    NameTaken
};
NewFavoritesCheck checkNewFavorites(host::WindowHost& host, const QString& name);

// Creates the favorites document "name" in the active group through the
// host's documents (it becomes current) and stores the items into it.
// The new document's ID, or -1 when a check refused or the insertion failed.
int storeNewFavorites(host::WindowHost& host, const QString& name, const QStringList& items,
                      StoreObserver* observer = nullptr);

// Tells favorites windows that a document's stored files changed.
class FavoritesSignals : public QObject
{
    Q_OBJECT
public:
    static FavoritesSignals* instance();
Q_SIGNALS:
    void filesChanged(int documentId);
};

class FavoritesPage : public QWidget, public StoreObserver, public host::NewDocumentPage
{
    Q_OBJECT

public:
    explicit FavoritesPage(host::WindowHost& host, QWidget* parent = nullptr);

    // Insert (a new document) is the mode after creation.
    SCJMode mode() const { return m_mode; }
    // Edit: adds into the document, below `prefix` (the favorites window's
    // current path); levelHasEntry tells whether the window's list shows an
    // entry of that caption (without regard to case).
    void setEditTarget(int documentId, const QString& title, const QString& prefix,
                       std::function<bool(const QString&)> levelHasEntry);

    // True while the storing runs (window messages run meanwhile): the dialog
    // holding the page must not close then.
    bool isStoring() const { return m_storing; }
    QWidget* widget() override { return this; }
    bool busy() const override { return m_storing; }

    // Paths of the list and their ticks, for the dialog and the tests.
    QStringList items() const;

    // The controls (names as in the dialog's form).
    QLineEdit* cxTextEdit_SCJName;
    QListWidget* cxCheckListBox_SCJList;
    QToolButton* RzToolButton_SCJQuanXuan;
    QToolButton* RzToolButton_SCJCheXiao;
    QToolButton* RzToolButton_SCJQingkongList;
    QToolButton* RzToolButton_SCJTianJiaWenJian;
    QToolButton* RzToolButton_SCJTianJiaWenJianJia;
    QToolButton* RzToolButton_SCJDaoRu;
    QProgressBar* cxProgressBar2;

    // StoreObserver
    void markItem(const QString& path, ItemMark mark) override;
    void progress(int position, int maximum) override;

public Q_SLOTS:
    void RzToolButton_SCJTianJiaWenJianClick();
    void RzToolButton_SCJTianJiaWenJianJiaClick();
    void RzToolButton_SCJQuanXuanClick();
    void RzToolButton_SCJCheXiaoClick();
    void RzToolButton_SCJQingkongListClick();
    void RzToolButton_SCJDaoRuClick();

Q_SIGNALS:
    // The storing ended (the summary was shown): the dialog closes and the
    // main window shows the current document again.
    void storingFinished(int documentId);

private:
    QListWidgetItem* findItem(const QString& path) const;
    void appendItem(const QString& path, bool folder);
    void updateExtent();
    void setButtonsEnabled(bool enabled);
    void runStoring();

    host::WindowHost& m_host;
    SCJMode m_mode = SCJMode::Insert;
    int m_documentId = -1;
    QString m_prefix;
    std::function<bool(const QString&)> m_levelHasEntry;
    bool m_storing = false;
};

} // namespace rudu::favorites
