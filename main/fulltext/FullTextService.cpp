#include "fulltext/FullTextService.h"

#include "fulltext/IndexSync.h"
#include "fulltext/TextIndex.h"
#include "storage/ChangeLog.h"
#include "storage/Connection.h"

#include <QDebug>
#include <QTimer>
#include <QUuid>

namespace rudu::fulltext {

// Lives in the service's thread: the connection, the timer and every write.
class IndexWorker : public QObject
{
public:
    explicit IndexWorker(FullTextService* service)
        : m_service(service), m_connection(QStringLiteral("fulltext-") +
                                           QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_keeper(service->m_folder)
    {
    }

    void begin()
    {
        m_timer = new QTimer(this);
        m_timer->setInterval(m_service->m_settings.pollMs);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] { poll(); });
        sync(true);
        m_timer->start();
    }

    // Ends in this thread when it finishes: the index and the connection go.
    ~IndexWorker() override
    {
        m_keeper.close();
        try {
            m_connection.disconnect();
        } catch (const std::exception&) {
            // the engine is going away anyway
        }
    }

private:
    void poll()
    {
        if (m_service->m_stop.load())
            return;
        // A search that could not read the index asks for a fresh look.
        const bool recheck = m_service->m_recheck.exchange(false);
        if (recheck)
            m_keeper.close();
        try {
            // Nothing new since the last look (after a failure too: a
            // rebuild that failed waits for the next change).
            if (!recheck && m_connection.isConnected() &&
                storage::changeLogGeneration(m_connection) == m_lastGeneration)
                return;
        } catch (const std::exception& e) {
            qWarning("full-text index: %s", e.what());
            m_connection.disconnect();
        }
        sync(recheck || !m_service->isReady());
    }

    void sync(bool checkCount)
    {
        try {
            if (!m_connection.isConnected()) {
                m_connection.setDatabaseName(m_service->m_settings.databasePath);
                m_connection.setPassword(m_service->m_settings.password);
                m_connection.connect();
            }
            SyncOptions options;
            if (m_service->m_settings.office)
                options.office = [this](const QByteArray& bytes, const QString& extension) {
                    return m_service->m_settings.office(bytes, extension, m_service->m_stop);
                };
            options.stop = &m_service->m_stop;
            options.checkCount = checkCount;
            bool rebuilding = false;
            options.progress = [this, &rebuilding](int percent) {
                rebuilding = true;
                Q_EMIT m_service->rebuildProgress(percent);
            };
            m_lastGeneration = storage::changeLogGeneration(m_connection);
            const SyncOutcome outcome = m_keeper.sync(m_connection, options);
            if (rebuilding)
                Q_EMIT m_service->rebuildProgress(-1);
            if (outcome == SyncOutcome::Stopped)
                return;
            setReady(true);
            if (outcome != SyncOutcome::UpToDate)
                Q_EMIT m_service->synced();
        } catch (const std::exception& e) {
            // The index waits for the next change; the title search serves.
            qWarning("full-text index: %s", e.what());
            Q_EMIT m_service->rebuildProgress(-1);
            setReady(false);
        }
    }

    void setReady(bool ready)
    {
        if (m_service->m_ready.exchange(ready) != ready)
            Q_EMIT m_service->readyChanged(ready);
    }

    FullTextService* m_service;
    storage::Connection m_connection;
    IndexKeeper m_keeper;
    QTimer* m_timer = nullptr;
    qint64 m_lastGeneration = -1;
};

FullTextService::FullTextService(Settings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)),
      m_folder(indexFolderFor(m_settings.databasePath))
{
    m_thread.setObjectName(QStringLiteral("fulltext"));
}

FullTextService::~FullTextService()
{
    stop();
}

void FullTextService::start()
{
    if (m_worker)
        return;
    m_stop = false;
    m_worker = new IndexWorker(this);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start(QThread::LowPriority);
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->begin(); }, Qt::QueuedConnection);
}

void FullTextService::stop()
{
    if (!m_worker)
        return;
    // A rebuild stops at its next document, an office conversion at once;
    // the worker ends with the thread's loop and lets go of the index and
    // the connection in its own thread.
    m_stop = true;
    m_thread.quit();
    m_thread.wait();
    m_worker = nullptr;
    m_ready = false;
}

host::FullTextSearch::Result FullTextService::search(const QString& text)
{
    Result result;
    if (!isReady())
        return result;
    try {
        const SearchResult found = searchIndex(m_folder, text);
        result.ids = found.ids;
        result.words = found.words;
    } catch (const std::exception& e) {
        // The title search serves until the index's thread has looked again
        // (and rebuilt it when it is damaged or gone).
        qWarning("full-text search: %s", e.what());
        if (m_ready.exchange(false))
            Q_EMIT readyChanged(false);
        m_recheck = true;
    }
    return result;
}

} // namespace rudu::fulltext
