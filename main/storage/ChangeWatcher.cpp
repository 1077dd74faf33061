/*
 * Turns the engine's event notifications into at most one signal of each kind per 250 ms window.
 * start subscribes the connection's driver to the three event names and routes its notification
 * signal to received. received sets a flag and starts the single-shot timer, and deliver then
 * clears the flags and emits. A reconnection callback calls start again while watching is still
 * wanted.
 */
#include "storage/ChangeWatcher.h"

#include "storage/CollectionLocation.h"
#include "storage/Connection.h"

#include <QPointer>
#include <QSqlDriver>

#include <utility>

namespace rudu::storage {

ChangeWatcher::ChangeWatcher(Connection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
    m_gather.setSingleShot(true);
    m_gather.setInterval(250);
    connect(&m_gather, &QTimer::timeout, this, &ChangeWatcher::deliver);
    // A new link has no subscriptions: they are made again on it.
    m_connection.onReconnected([self = QPointer<ChangeWatcher>(this)] {
        if (self && self->m_wanted)
            self->start();
    });
}

ChangeWatcher::~ChangeWatcher()
{
    stop();
}

bool ChangeWatcher::start()
{
    // stop clears m_wanted, so it is set afterwards. It stays set even when start fails, so a
    // later reconnection tries again.
    stop();
    m_wanted = true;
    if (!m_connection.isConnected())
        return false;
    QSqlDriver* driver = m_connection.database().driver();
    if (!driver || !driver->hasFeature(QSqlDriver::EventNotifications))
        return false;
    bool all = true;
    // Every name is tried even after a failure. The result is false if any subscription failed,
    // yet watching still begins.
    for (const char* name : {kDocumentsChanged, kGroupsChanged, kFilesChanged})
        all = driver->subscribeToNotification(QString::fromLatin1(name)) && all;
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString& name, QSqlDriver::NotificationSource, const QVariant&) {
                received(name);
            });
    m_watching = true;
    return all;
}

void ChangeWatcher::stop()
{
    // Cleared here so that after an explicit stop or destruction no reconnection restarts
    // watching.
    m_wanted = false;
    if (!m_watching)
        return;
    m_watching = false;
    m_gather.stop();
    if (!m_connection.isConnected())
        return;
    QSqlDriver* driver = m_connection.database().driver();
    disconnect(driver, nullptr, this, nullptr);
    for (const QString& name : driver->subscribedToNotifications())
        driver->unsubscribeFromNotification(name);
}

void ChangeWatcher::received(const QString& name)
{
    if (name == QLatin1String(kDocumentsChanged))
        m_documents = true;
    else if (name == QLatin1String(kGroupsChanged))
        m_groups = true;
    else if (name == QLatin1String(kFilesChanged))
        m_files = true;
    else
        return;
    // The first event opens the window; later ones within it do not extend it.
    if (!m_gather.isActive())
        m_gather.start();
}

void ChangeWatcher::deliver()
{
    const bool documents = std::exchange(m_documents, false);
    const bool groups = std::exchange(m_groups, false);
    const bool files = std::exchange(m_files, false);
    // Within one window the signals come in this order: groups, then documents, then files.
    if (groups)
        Q_EMIT groupsChanged();
    if (documents)
        Q_EMIT documentsChanged();
    if (files)
        Q_EMIT filesChanged();
}

} // namespace rudu::storage
