// The generated collection the benchmarks share: 100,000 documents in 1,000
// groups (group 2 holds 10,000 documents with 50 KB of HTML each, the other
// 90,000 have short bodies spread over the other groups) and one file
// favorites document of 1 GiB in group 3; and the timing helpers.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QVector>

namespace rudu::storage {
class Connection;
}

namespace rudu::bench {
constexpr int kDocuments = 100000;
constexpr int kGroups = 1000;
constexpr int kBigGroup = 2;
constexpr int kSmallGroup = 3;
constexpr int kFavoritesId = kDocuments + 1;
constexpr int kFavoriteFiles = 1024;
constexpr int kFavoriteFileBytes = 1 << 20;
constexpr int kBigGroupDocuments = 10000;
constexpr int kBodyBytes = 50 * 1024;

// The number of runs of each measurement: BENCH_RUNS, else 7.
int runs();

// Makes the collection database in the folder (with its "update" folder and
// an "index.htm") unless a QMSX.FDB is already there; prints what it does.
void ensureCollection(const QString& folder);

// The collection's documents and its favorites document, into an open
// connection on an empty collection.
void generate(storage::Connection& c);
void generateFavorites(storage::Connection& c, const QString& folder);
void setForcedWrites(const QString& database, bool on);

double median(QVector<double> v);
void report(const char* what, double ms, double baseline);

template <typename F> double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}
} // namespace rudu::bench
