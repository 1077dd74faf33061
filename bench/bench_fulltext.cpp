// The full-text search on the shared 100,000-document collection:
//   - a search of two Chinese words in the index against the engine's bare
//     title LIKE of the same words, measured in the same run (median of runs);
//   - building the index from nothing (MB of document text per second, the
//     index's size against the text it holds, the peak memory over the
//     program's own before it);
//   - catching up one edited 50 KB document (from the post to the index's
//     commit).
// Usage: bench_fulltext [collection folder]
#include "BenchCollection.h"
#include "common/core/ProgramFolder.h"
#include "fulltext/DocumentText.h"
#include "fulltext/IndexSync.h"
#include "fulltext/TextIndex.h"
#include "storage/ChangeLog.h"
#include "storage/Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace rudu;
using namespace rudu::bench;

namespace {
// The process's resident memory now and at its peak, in KiB (from /proc).
qint64 statusKiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// The text the index holds (UTF-8 bytes of the heading and body of every
// document), read the way the index reads it.
qint64 documentTextBytes(storage::Connection& c)
{
    qint64 total = 0;
    QSqlQuery q = c.run(QStringLiteral("select ID, WENJIANLEIXING, TIMU, ZUOZHE, FENLEI1, HTML, "
                                       "NEIRONG, FILENAME from \"QMSX_xiaohua\""));
    while (q.next()) {
        fulltext::DocumentRecord r;
        r.kind = q.value(1).toString().trimmed();
        r.title = q.value(2).toString();
        r.author = q.value(3).toString();
        r.category = q.value(4).toString();
        r.html = q.value(5).toString();
        r.content = q.value(6).toString();
        r.fileName = q.value(7).toString();
        const fulltext::DocumentText text = fulltext::documentText(r);
        total += text.heading.toUtf8().size() + text.body.toUtf8().size();
    }
    return total;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder =
        argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : temp.path();
    ensureCollection(folder);
    setProgramFolderForTesting(folder);
    const QString database = folder + QStringLiteral("/QMSX.FDB");
    const QString index = fulltext::indexFolderFor(database);
    QDir(index).removeRecursively();

    storage::Connection c(QStringLiteral("bench-fulltext"));
    c.setDatabaseName(database);
    c.setUserName(QStringLiteral("SYSDBA"));
    c.connect();
    storage::EnsureChangeLog(c);
    c.run(QStringLiteral("delete from \"QMSX_quanwenlog\""));

    // Building from nothing.
    const qint64 textBytes = documentTextBytes(c);
    const qint64 before = statusKiB("VmRSS:");
    resetPeak();
    fulltext::SyncOptions options;
    fulltext::IndexKeeper keeper(index);
    const double cpuBefore = cpuSeconds();
    const double buildMs = timeMs([&] { keeper.sync(c, options); });
    const double buildCpu = cpuSeconds() - cpuBefore;
    const qint64 peak = statusKiB("VmHWM:");
    const qint64 indexBytes = folderBytes(index);
    std::printf("index build: %.1f MB of text in %.1f s = %.1f MB/s\n", textBytes / 1e6,
                buildMs / 1000, textBytes / 1e6 / (buildMs / 1000));
    std::printf(
        "  (%.1f s of processor time, index and engine threads: %.1f MB/s of processor time)\n",
        buildCpu, textBytes / 1e6 / buildCpu);
    std::printf("index size: %.1f MB = %.2fx the text\n", indexBytes / 1e6,
                double(indexBytes) / double(textBytes));
    std::printf("memory while building: %.1f MiB over the %.1f MiB before\n",
                (peak - before) / 1024.0, before / 1024.0);

    // Two Chinese words: the index against the engine's bare title LIKE.
    const QStringList queries{QStringLiteral("春秋 山水"), QStringLiteral("诗 文")};
    for (const QString& query : queries) {
        const QStringList words = query.split(QLatin1Char(' '));
        QVector<double> fullText;
        QVector<double> like;
        int found = 0;
        int liked = 0;
        for (int i = 0; i < runs(); ++i) {
            fullText << timeMs([&] { found = fulltext::searchIndex(index, query).ids.size(); });
            like << timeMs([&] {
                QSqlQuery q =
                    c.run(QStringLiteral(
                              "select ID from \"QMSX_xiaohua\" where TIMU like ? or TIMU like ?"),
                          {QLatin1Char('%') + words.at(0) + QLatin1Char('%'),
                           QLatin1Char('%') + words.at(1) + QLatin1Char('%')});
                liked = 0;
                while (q.next())
                    ++liked;
            });
        }
        const double base = median(like);
        std::printf("\"%s\": %d documents (best 500 listed); title LIKE %d documents\n",
                    qPrintable(query), found, liked);
        report("  title LIKE (engine, baseline)", base, base);
        report("  full-text search (median)", median(fullText), base);
    }

    // One edited 50 KB document: the post, then the catch-up to the commit.
    QVector<double> update;
    options.checkCount = false;
    for (int i = 0; i < runs(); ++i) {
        const QString body = QStringLiteral("<p>") +
                             QStringLiteral("改过的正文第%1次").arg(i).repeated(kBodyBytes / 27) +
                             QStringLiteral("</p>");
        c.run(QStringLiteral("update \"QMSX_xiaohua\" set HTML=? where ID=?"), {body, 1 + i});
        update << timeMs([&] { keeper.sync(c, options); });
    }
    report("one edited 50 KB document into the index", median(update), median(update));
    return 0;
}
