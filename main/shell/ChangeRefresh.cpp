#include "shell/ChangeRefresh.h"

#include "common/widgets/SlotGuard.h"
#include "host/WindowHost.h"
#include "storage/ChangeWatcher.h"
#include "storage/Connection.h"

#include <QApplication>
#include <QTimer>

namespace rudu::shell {

namespace {
class ChangeRefresh : public QObject
{
public:
    ChangeRefresh(host::WindowHost& host, storage::Connection& connection)
        : QObject(&host), m_host(host), m_watcher(connection, this)
    {
        m_retry.setSingleShot(true);
        m_retry.setInterval(400);
        connect(&m_retry, &QTimer::timeout, this, guardedSlot([this] { apply(); }));
        connect(&m_watcher, &storage::ChangeWatcher::documentsChanged, this, guardedSlot([this] {
            m_documents = true;
            apply();
        }));
        connect(&m_watcher, &storage::ChangeWatcher::groupsChanged, this, guardedSlot([this] {
            m_groups = true;
            apply();
        }));
        m_watcher.start();
        // Nothing is reloaded while the window is still being made and shown
        // (its page and browser start then); what arrived meanwhile follows.
        QTimer::singleShot(1500, this, guardedSlot([this] {
                               m_ready = true;
                               apply();
                           }));
    }

private:
    void apply()
    {
        if (!m_ready || (!m_documents && !m_groups))
            return;
        if (m_host.documents().isEditing() || m_host.isLocked() ||
            QApplication::activeModalWidget()) {
            m_retry.start(); // after the edit, the dialog or the lock
            return;
        }
        const bool groups = std::exchange(m_groups, false);
        m_documents = false;
        if (groups)
            m_host.documents().reloadGroups(); // the list of the group shown comes with it
        else
            m_host.documents().refresh();
    }

    host::WindowHost& m_host;
    storage::ChangeWatcher m_watcher;
    QTimer m_retry;
    bool m_documents = false;
    bool m_groups = false;
    bool m_ready = false;
};
} // namespace

void installChangeRefresh(host::WindowHost& host, storage::Connection& connection)
{
    if (connection.isServer())
        new ChangeRefresh(host, connection);
}

} // namespace rudu::shell
