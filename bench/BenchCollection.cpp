/*
 * Builds the collection the benchmarks share and holds their timing helpers. ensureCollection
 * always makes the "update" folder and "index.htm", and only when no QMSX.FDB exists it creates
 * the database, turns the engine's forced writes off, fills it through one connection (generate,
 * then generateFavorites), disconnects and turns forced writes on again. Titles and file bytes
 * come from seeded generators, so each generation gives the same data.
 */
#include "bench/BenchCollection.h"

#include "common/core/ProgramFolder.h"
#include "favorites/FavoritesStore.h"
#include "storage/Command.h"
#include "storage/Connection.h"
#include "storage/Schema.h"

#include <cstdio>
#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace rudu::bench {
namespace {
const QStringList& words()
{
    static const QStringList w{
        QStringLiteral("春"), QStringLiteral("夏"), QStringLiteral("秋"), QStringLiteral("冬"),
        QStringLiteral("山"), QStringLiteral("水"), QStringLiteral("花"), QStringLiteral("月"),
        QStringLiteral("诗"), QStringLiteral("文"), QStringLiteral("风"), QStringLiteral("雨"),
        QStringLiteral("记"), QStringLiteral("游"), QStringLiteral("思"), QStringLiteral("乡")};
    return w;
}

QString title(QRandomGenerator& rng)
{
    QString t;
    // n is 3 to 8 characters, since bounded(6) yields 0 to 5.
    const int n = 3 + int(rng.bounded(6));
    for (int i = 0; i < n; ++i)
        t += words().at(int(rng.bounded(words().size())));
    return t;
}

} // namespace

int runs()
{
    const int n = qEnvironmentVariableIntValue("BENCH_RUNS");
    // Unset, unparsable, zero or negative values all read as 0 or less here and fall back to 7.
    return n > 0 ? n : 7;
}

void generate(storage::Connection& c)
{
    std::printf("generating %d documents in %d groups...\n", kDocuments, kGroups);
    std::fflush(stdout);
    QRandomGenerator rng(2026);
    c.beginTransaction();
    // Only groups 2 to kGroups are inserted, each with PAIXU equal to its number.
    for (int g = 2; g <= kGroups; ++g)
        storage::Command::execute(
            c, "insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (:B, :N, :B)",
            {{"B", g}, {"N", QStringLiteral("分组%1").arg(g)}});
    c.commit();
    // Each repetition is 6 characters, 18 bytes in UTF-8, so 51200 / 18 = 2844 repetitions give
    // 51,192 bytes, about 50 KiB.
    const QString bigBody = QStringLiteral("<p>") +
                            QString(QStringLiteral("文集正文内容")).repeated(kBodyBytes / 18) +
                            QStringLiteral("</p>");
    const QString smallBody = QStringLiteral("<p>短文</p>");
    const QString insert = QStringLiteral(
        "insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, FENLEI1, PAIXU, WENJIANLEIXING, HTML, "
        "ZUOZHE, "
        "CHUANGJIANSHIJIAN) values (?, ?, ?, ?, ?, 'HtmlN', ?, 'bench', current_timestamp)");
    c.beginTransaction();
    // A statement prepared in one transaction is prepared again in the next.
    auto q = std::make_unique<QSqlQuery>(c.database());
    q->prepare(insert);
    for (int id = 1; id <= kDocuments; ++id) {
        const bool big = id <= kBigGroupDocuments;
        // Ids 1 to 10,000 go to group 2; later ids cycle over groups 3 to 1000 by id % 998. For
        // example, id 10001 gives 10001 % 998 = 21, so group 24.
        const int group = big ? kBigGroup : kSmallGroup + (id % (kGroups - kSmallGroup + 1));
        q->addBindValue(id);
        q->addBindValue(title(rng));
        q->addBindValue(group);
        q->addBindValue(QStringLiteral("分类%1").arg(id % 5));
        q->addBindValue(id);
        q->addBindValue(big ? bigBody : smallBody);
        if (!q->exec())
            qFatal("insert failed: %s", qPrintable(storage::errorText(q->lastError())));
        // Every 5,000 rows the transaction is committed and a new one begun, with a progress line
        // printed.
        if (id % 5000 == 0) {
            q.reset();
            c.commit();
            c.beginTransaction();
            q = std::make_unique<QSqlQuery>(c.database());
            q->prepare(insert);
            std::printf("  %d\n", id);
            std::fflush(stdout);
        }
    }
    // The last batch still needs its commit. With 100,000 documents it is empty, but the open
    // transaction must be closed.
    q.reset();
    c.commit();
}

// The favorites document: the same 1 MiB of random bytes stored under 1,024
// names, through the program's own storing path.
void generateFavorites(storage::Connection& c, const QString& folder)
{
    std::printf("storing a favorites document of %d files of %d KiB...\n", kFavoriteFiles,
                kFavoriteFileBytes / 1024);
    std::fflush(stdout);
    const QString source = folder + "/favorite-source.bin";
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(source));
        QRandomGenerator rng(7);
        QByteArray bytes(kFavoriteFileBytes, Qt::Uninitialized);
        // 1 MiB divides by 4, so filling size / 4 words of 32 bits covers every byte.
        rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        f.write(bytes);
    }
    storage::Command::execute(
        c,
        "insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, FENLEI1, PAIXU, WENJIANLEIXING) "
        "values (:ID, :T, :G, '收藏', :ID, 'WJSCJ')",
        {{"ID", kFavoritesId}, {"T", QStringLiteral("大文件收藏夹")}, {"G", kSmallGroup}});
    favorites::FavoritesWriter writer(c, kFavoritesId, false);
    for (int i = 0; i < kFavoriteFiles; ++i)
        writer.storeFile(source, QStringLiteral("资料%1\\文件%2.bin").arg(i / 64).arg(i));
    writer.commit();
    QFile::remove(source);
}

void setForcedWrites(const QString& database, bool on)
{
    // A start failure of gfix also gives a nonzero result, so it aborts too.
    if (QProcess::execute(QStringLiteral("gfix"),
                          {QStringLiteral("-write"),
                           on ? QStringLiteral("sync") : QStringLiteral("async"),
                           QStringLiteral("-user"), QStringLiteral("SYSDBA"), database}) != 0)
        qFatal("gfix -write failed");
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    // For an even count the upper middle value is taken. For example, 4 values give index 2.
    return v.at(v.size() / 2);
}

void report(const char* what, double ms, double baseline)
{
    // When a baseline is reported against itself, the ratio shows 1.00x.
    std::printf("%-46s %8.1f ms   %5.2fx baseline\n", what, ms, ms / baseline);
}

void ensureCollection(const QString& folder)
{
    QDir().mkpath(folder + "/update");
    {
        QFile page(folder + "/index.htm");
        // An index.htm that already exists is left as it is.
        if (!page.exists() && page.open(QIODevice::WriteOnly))
            page.write("<html></html>");
    }
    const QString database = folder + "/QMSX.FDB";
    // An existing database is reused whatever it holds; only the folder and page above are
    // ensured.
    if (QFile::exists(database))
        return;
    QElapsedTimer generation;
    generation.start();
    storage::createCollectionDatabase(database, QString());
    setForcedWrites(database, false);
    {
        storage::Connection c(QStringLiteral("bench-generate"));
        c.setDatabaseName(database);
        c.setUserName(QStringLiteral("SYSDBA"));
        c.connect();
        generate(c);
        generateFavorites(c, folder);
        c.disconnect();
    }
    setForcedWrites(database, true);
    std::printf("generated in %.0f s: %.0f MiB\n", generation.elapsed() / 1000.0,
                QFileInfo(database).size() / 1048576.0);
}
} // namespace rudu::bench
