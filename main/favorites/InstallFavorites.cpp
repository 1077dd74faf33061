#include "favorites/InstallFavorites.h"

#include "favorites/FavoritesStore.h"
#include "favorites/FavoritesWindow.h"
#include "host/WindowHost.h"

#include <QPointer>

namespace rudu::favorites {

namespace {
QPointer<TForm_WenJianShouCangJia> g_window;

class FavoritesViewer : public QObject, public host::DocumentViewer
{
public:
    explicit FavoritesViewer(host::WindowHost& host)
        : QObject(&host), m_window(new TForm_WenJianShouCangJia(host))
    {
        g_window = m_window;
    }
    ~FavoritesViewer() override
    {
        // The pane may still hold the widget as a child; it then frees it.
        if (m_window && !m_window->parent())
            delete m_window;
    }
    QWidget* widget() override { return m_window; }
    void showDocument(int documentId) override
    {
        if (m_window)
            m_window->FormShow(documentId);
    }
    bool leaveDocument() override { return true; }

private:
    QPointer<TForm_WenJianShouCangJia> m_window;
};
} // namespace

void installFavorites(host::WindowHost& host)
{
    auto* viewer = new FavoritesViewer(host);
    host.setDocumentViewer(kFavoritesKind, viewer);
}

TForm_WenJianShouCangJia* installedFavoritesWindow()
{
    return g_window;
}

} // namespace rudu::favorites
