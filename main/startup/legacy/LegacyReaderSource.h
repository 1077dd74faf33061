#pragma once

#include "startup/legacy/LegacyTableSource.h"

#include <functional>

namespace rudu::startup {

struct LegacyReaderOptions
{
    // The reader program; empty: DefaultLegacyReaderProgram().
    QString program;
    // A reader that sends nothing for this long is stopped and the read fails.
    int timeLimitMs = 60000;
    // Called while waiting, so that the windows keep painting.
    std::function<void()> letMessagesRun;
};

// The reader program in the program folder.
QString DefaultLegacyReaderProgram();

// The old data file read through the separate reader process
// (LegacyReaderMain.cpp): one run for the table names and one per table, each
// under the time limit; the reader's error output is discarded. A reader that
// overruns is killed. Throws LegacyFileUnreadable when the reader finds no
// data file of the old format, rudu::Error for every other failure (a damaged
// file, a timeout, a crash, an answer that is not complete).
class LegacyReaderSource : public LegacyTableSource
{
public:
    LegacyReaderSource(const QString& path, LegacyReaderOptions options = {});

    QStringList tableNames() override;
    QVector<QVariantMap> rows(const QString& table) override;

private:
    QByteArray run(const QStringList& arguments);

    QString m_path;
    LegacyReaderOptions m_options;
    QStringList m_names;
    bool m_haveNames = false;
};

} // namespace rudu::startup
