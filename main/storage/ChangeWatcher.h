#pragma once

#include <QObject>
#include <QTimer>

namespace rudu::storage {

class Connection;

// Follows the engine's events that the triggers of a server collection post
// when a connection commits a change of documents, groups or stored files
// (ensureChangeEvents), and tells of them at most every quarter second: a
// burst of changes gives one signal of each kind.
class ChangeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ChangeWatcher(Connection& connection, QObject* parent = nullptr);
    ~ChangeWatcher() override;

    // Subscribes to the events on the connection as it is now (again after
    // a reconnection). False when the connection or its driver cannot.
    bool start();
    void stop();
    bool isWatching() const { return m_watching; }

Q_SIGNALS:
    void documentsChanged();
    void groupsChanged();
    void filesChanged();

private:
    void received(const QString& name);
    void deliver();

    Connection& m_connection;
    QTimer m_gather;
    bool m_watching = false;
    bool m_wanted = false; // watching was asked for (kept over a reconnection)
    bool m_documents = false, m_groups = false, m_files = false;
};

} // namespace rudu::storage
