// The exit backup of a large collection database against `cp` of the same file.
//
// A collection database is grown with stored files (1 MiB blobs) to the asked
// size, then, alternating, the same file is copied into "DataBackup" with
// `cp` over the previous copy (alone, and followed by `sync` of the copy,
// which puts it on the disk as the backup does) and backed up with
// MakeCheckedBackup (copy with the source's digest, flush, the copy read back
// from the disk and its digest compared, engine check, rotation that drops
// the older backup; from the third run on two backups are there). The
// backup's aim: at most 1.5 times `cp` + `sync`. Medians and best runs are printed, with the
// ratios against both baselines (on a shared disk the best runs are the steadier figure). Usage:
// bench_backup [--size-mib N] [--runs N] [--dir FOLDER]
//   defaults: 1024 MiB, 3 runs, a temporary folder (the database is kept in
//   FOLDER and reused when it is large enough).
#include "common/core/ProgramFolder.h"
#include "startup/ExitBackup.h"
#include "storage/Connection.h"
#include "storage/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace rudu;

namespace {

void grow(const QString& database, qint64 bytes)
{
    storage::Connection c(QStringLiteral("bench"));
    c.setDatabaseName(database);
    c.connect();
    QByteArray blob(1 << 20, '\0');
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char((i * 2654435761u) >> 24); // not compressible, not all zero
    int id = 1; // after the rows of an earlier, cut short growth
    {
        QSqlQuery last = c.run(QStringLiteral("select coalesce(max(ID), 0) from \"FileList\""));
        if (last.next())
            id = last.value(0).toInt() + 1;
    }
    while (QFileInfo(database).size() < bytes) {
        c.beginTransaction();
        auto q = std::make_unique<QSqlQuery>(c.database());
        q->prepare(QStringLiteral(
            "insert into \"FileList\" (ID, LEIBIE, PAIXU, NEIRONG) values (?, 'WJSCJ', ?, ?)"));
        for (int n = 0; n < 64; ++n, ++id) {
            blob[0] = char(id);
            blob[1] = char(id >> 8);
            q->addBindValue(id);
            q->addBindValue(id);
            q->addBindValue(blob);
            if (!q->exec())
                qFatal("insert failed: %s", qPrintable(storage::errorText(q->lastError())));
        }
        q.reset();
        c.commit();
        std::printf("\r  %lld MiB", QFileInfo(database).size() >> 20);
        std::fflush(stdout);
    }
    std::printf("\n");
    c.disconnect();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void syncAll()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

// cp over a copy of the same size that is there already: a backup that keeps
// two copies drops one each time, and freeing it costs the same either way.
double timeCp(const QString& source, const QString& target, bool withSync)
{
    if (QFileInfo(target).size() != QFileInfo(source).size() &&
        QProcess::execute(QStringLiteral("cp"), {source, target}) != 0)
        qFatal("cp failed");
    syncAll();
    QElapsedTimer t;
    t.start();
    if (QProcess::execute(QStringLiteral("cp"), {source, target}) != 0)
        qFatal("cp failed");
    if (withSync && QProcess::execute(QStringLiteral("sync"), {target}) != 0)
        qFatal("sync failed");
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 sizeMiB = 1024;
    int runs = 3;
    QString folder;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--size-mib"))
            sizeMiB = args.at(i + 1).toLongLong();
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--dir"))
            folder = QDir(args.at(i + 1)).absolutePath();
    }
    QTemporaryDir temp;
    if (folder.isEmpty())
        folder = temp.path();
    QDir().mkpath(folder);
    setProgramFolderForTesting(folder);

    const QString database = QDir(folder).filePath(QStringLiteral("QMSX.FDB"));
    const qint64 bytes = sizeMiB << 20;
    if (!QFileInfo::exists(database))
        storage::createCollectionDatabase(database, QString());
    if (QFileInfo(database).size() < bytes) {
        std::printf("growing the collection database to %lld MiB...\n", sizeMiB);
        grow(database, bytes);
    }
    const qint64 size = QFileInfo(database).size();
    const QString backups = startup::backupFolder(folder);
    QDir().mkpath(backups);
    const QString cpTarget = QDir(backups).filePath(QStringLiteral("cp.FDB"));

    std::vector<double> cpPlain, cpSynced, backup, copyOnly, checkOnly;
    for (int run = 0; run < runs; ++run) {
        cpPlain.push_back(timeCp(database, cpTarget, false));
        cpSynced.push_back(timeCp(database, cpTarget, true));
        syncAll();
        QElapsedTimer t;
        t.start();
        const startup::BackupResult r = startup::MakeCheckedBackup(folder);
        backup.push_back(t.nsecsElapsed() / 1e9);
        if (!r.ok)
            qFatal("backup failed: %s", qPrintable(r.error));
        // The parts of the backup: the synced copy and the engine's check.
        syncAll();
        t.restart();
        const QString copyTarget = QDir(backups).filePath(QStringLiteral("copy.FDB"));
        startup::copyFileToDisk(database, copyTarget);
        copyOnly.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        if (!startup::checkDatabaseFile(copyTarget).isEmpty())
            qFatal("check failed");
        checkOnly.push_back(t.nsecsElapsed() / 1e9);
        QFile::remove(copyTarget);
        std::printf(
            "run %d: cp %.3f s, cp+sync %.3f s, backup %.3f s (copy %.3f s, check %.3f s)\n",
            run + 1, cpPlain.back(), cpSynced.back(), backup.back(), copyOnly.back(),
            checkOnly.back());
    }
    const double mib = size / 1048576.0;
    std::printf("database %.1f MiB, %d runs     median            best\n", mib, runs);
    auto line = [&](const char* what, const std::vector<double>& v) {
        const double m = median(v), best = *std::min_element(v.begin(), v.end());
        std::printf("  %-16s %7.3f s %5.0f MiB/s  %7.3f s %5.0f MiB/s\n", what, m, mib / m, best,
                    mib / best);
    };
    line("cp", cpPlain);
    line("cp + sync", cpSynced);
    line("checked backup", backup);
    line("  its copy", copyOnly); // to a new file, read back and compared
    line("  its check", checkOnly);
    const double bestBackup = *std::min_element(backup.begin(), backup.end());
    std::printf("ratio backup / (cp + sync): median %.2f, best %.2f (aim: at most 1.50)\n",
                median(backup) / median(cpSynced),
                bestBackup / *std::min_element(cpSynced.begin(), cpSynced.end()));
    std::printf("ratio backup / cp:          median %.2f, best %.2f\n",
                median(backup) / median(cpPlain),
                bestBackup / *std::min_element(cpPlain.begin(), cpPlain.end()));
    QFile::remove(cpTarget);
    return 0;
}
