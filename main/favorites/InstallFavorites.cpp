/*
 * Wires the favorites window into the host. A viewer object, owned by the host, creates one
 * TForm_WenJianShouCangJia, shows it for the favorites document kind and records it in a
 * file-level pointer that installedFavoritesWindow() returns. A second object, parented to the
 * viewer, serves the host's FavoritesFiles: it reads all stored rows of a document up front and
 * releases them by index. The new-document page is registered once the host provides
 * NewDocumentPages, with the viewer as the context of that wait.
 */
#include "favorites/InstallFavorites.h"

#include "favorites/FavoritesPage.h"
#include "favorites/FavoritesStore.h"
#include "favorites/FavoritesWindow.h"
#include "host/FavoritesFiles.h"
#include "host/NewDocumentPages.h"
#include "host/WindowHost.h"
#include "storage/Command.h"
#include "storage/DataModule.h"

#include <QPointer>

namespace rudu::favorites {

namespace {
// A QPointer, so it reads as null once the window is destroyed, whether the viewer or the pane
// holding it deleted it.
QPointer<TForm_WenJianShouCangJia> g_window;

class FavoritesViewer : public QObject, public host::DocumentViewer
{
public:
    // The host is the QObject parent, so the viewer dies with the host; the window starts without
    // a parent until the pane takes it.
    explicit FavoritesViewer(host::WindowHost& host)
        : QObject(&host), m_window(new TForm_WenJianShouCangJia(host))
    {
        g_window = m_window;
    }
    // m_window is a QPointer, so a window already freed by its parent reads as null here and is
    // not deleted a second time.
    ~FavoritesViewer() override
    {
        // The pane may still hold the widget as a child; it then frees it.
        if (m_window && !m_window->parent())
            delete m_window;
    }
    QWidget* widget() override { return m_window; }
    // Each showing hands the id to FormShow, which lists the document from its root; once the
    // window is gone the call does nothing.
    void showDocument(int documentId) override
    {
        if (m_window)
            m_window->FormShow(documentId);
    }
    bool leaveDocument() override { return true; }
    // The stored files of a favorites folder go with it (in the delete's transaction).
    void beforeDelete(int documentId) override
    {
        // Runs on the local connection, binding the id as the named parameter @ID; only rows of
        // kind 'WJSCJ' with that FILEID are removed.
        storage::Command::execute(
            storage::TDataModule_SJMK::instance()->ADOConnection_BenDi,
            QStringLiteral(" delete from \"FileList\" where LEIBIE='WJSCJ'and FILEID=:@ID"),
            {{QStringLiteral("@ID"), QString::number(documentId)}});
    }

private:
    QPointer<TForm_WenJianShouCangJia> m_window;
};

// The host's FavoritesFiles: the stored files for the export.
class StoredFiles : public QObject, public host::FavoritesFiles
{
public:
    using QObject::QObject;

    // Every call builds a fresh Reading that has already loaded the document's rows; the caller
    // owns it.
    std::unique_ptr<Release> openRelease(int documentId) override
    {
        return std::make_unique<Reading>(documentId);
    }
    QString safeReleasePath(const QString& storedName) const override
    {
        return favorites::safeReleasePath(storedName);
    }

private:
    class Reading : public Release
    {
    public:
        // m_reader is declared before m_rows, so it is constructed first; m_rows is filled from it
        // once, here.
        explicit Reading(int documentId)
            : m_reader(storage::TDataModule_SJMK::instance()->ADOConnection_BenDi, documentId),
              m_rows(m_reader.allRows())
        {
        }
        // Positions in this list are the indexes releaseFile expects.
        QStringList storedNames() const override
        {
            QStringList names;
            for (const FavoritesReader::Row& row : m_rows)
                names << row.fileName;
            return names;
        }
        void releaseFile(int index, const QString& targetPath,
                         const StreamProgress& progress) override
        {
            // index must be a position from storedNames(); the row is looked up in the list loaded
            // at construction.
            m_reader.releaseRow(m_rows.at(index), targetPath, progress);
        }

    private:
        FavoritesReader m_reader;
        QVector<FavoritesReader::Row> m_rows;
    };
};
} // namespace

void installFavorites(host::WindowHost& host)
{
    auto* viewer = new FavoritesViewer(host);
    host.setDocumentViewer(kFavoritesKind, viewer);
    // Parented to the viewer, so the file service lives exactly as long as the viewer, and through
    // it the host.
    auto* files = new StoredFiles(viewer);
    host.provide<host::FavoritesFiles>(files, files);
    // The page "新建文件收藏夹" of the new-document dialog.
    host.whenProvided<host::NewDocumentPages>(viewer, [](host::NewDocumentPages* pages) {
        pages->addPage({QStringLiteral("TabSheet_WenJianShouCangJia"),
                        QStringLiteral("新建文件收藏夹"), QStringLiteral("N_NewWenJianShouCangJia"),
                        QStringLiteral("新建文件收藏夹"), QStringLiteral("WJSCJ"),
                        [](host::WindowHost& h, QWidget* parent, std::function<void()> finished) {
                            // Each call builds a new page under the given parent; the int from
                            // storingFinished is dropped, and the connection ends when the page is
                            // destroyed.
                            auto* page = new FavoritesPage(h, parent);
                            QObject::connect(page, &FavoritesPage::storingFinished, page,
                                             [finished = std::move(finished)](int) { finished(); });
                            return static_cast<host::NewDocumentPage*>(page);
                        }});
    });
}

// Null before installFavorites() and after the window has been destroyed.
TForm_WenJianShouCangJia* installedFavoritesWindow()
{
    return g_window;
}

} // namespace rudu::favorites
