#pragma once

#include "fulltext/DocumentText.h"
#include "host/FullTextSearch.h"

#include <atomic>
#include <functional>
#include <memory>
#include <QObject>
#include <QString>
#include <QThread>

namespace rudu::fulltext {

class IndexWorker;

// The full-text index of one collection database, kept up to it by a thread
// of its own with its own connection: at start it catches up or rebuilds
// (progress through rebuildProgress), then it follows the change log. A
// failure of the index stays here: it is logged, search is not ready, and
// the next change tries again. Searches run in the caller's thread on the
// last commit and take a few milliseconds.
class FullTextService : public QObject, public host::FullTextSearch
{
    Q_OBJECT

public:
    struct Settings
    {
        QString databasePath; // "QMSX.FDB"; the index is "QMSX.idx" beside it
        QString password;
        // The text of an office file; `stop` is set when the service stops.
        std::function<QString(const QByteArray& bytes, const QString& extension,
                              const std::atomic_bool& stop)>
            office;
        int pollMs = 1000; // how often the log is looked at
    };

    explicit FullTextService(Settings settings, QObject* parent = nullptr);
    ~FullTextService() override;

    void start();
    // Stops the thread (an unfinished rebuild is left for the next start).
    void stop();

    bool isReady() const override { return m_ready.load(); }
    Result search(const QString& text) override;
    QString indexFolder() const { return m_folder; }

Q_SIGNALS:
    void rebuildProgress(int percent); // 0..100; -1 when it ended
    void readyChanged(bool ready);
    void synced(); // after each catch-up or rebuild that changed the index

private:
    Settings m_settings;
    QString m_folder;
    QThread m_thread;
    IndexWorker* m_worker = nullptr;
    std::atomic_bool m_ready{false};
    std::atomic_bool m_stop{false};
    std::atomic_bool m_recheck{false};
    friend class IndexWorker;
};

} // namespace rudu::fulltext
