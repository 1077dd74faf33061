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
// ratios against both baselines (on a shared disk the best runs are the steadier figure), the
// processor time of each side (on a machine whose cores are all busy the times follow it) and
// a direct read of the database alone (what reading a copy back costs the disk at least). Usage:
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

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    int id = 1;                                  // after the rows of an earlier, cut short growth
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

// Processor time of this process and of the programs it waited for: on a
// shared machine whose cores are all busy the time taken follows this figure
// more than the disk's.
double cpuSeconds()
{
    double seconds = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage use{};
        getrusage(who, &use);
        seconds += double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                   double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

void syncAll()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

// cp over a copy of the same size that is there already: a backup that keeps
// two copies drops one each time, and freeing it costs the same either way.
double timeCp(const QString& source, const QString& target, bool withSync, double* cpu)
{
    if (QFileInfo(target).size() != QFileInfo(source).size() &&
        QProcess::execute(QStringLiteral("cp"), {source, target}) != 0)
        qFatal("cp failed");
    syncAll();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer t;
    t.start();
    if (QProcess::execute(QStringLiteral("cp"), {source, target}) != 0)
        qFatal("cp failed");
    if (withSync && QProcess::execute(QStringLiteral("sync"), {target}) != 0)
        qFatal("sync failed");
    const double seconds = t.nsecsElapsed() / 1e9;
    *cpu = cpuSeconds() - cpuBefore;
    return seconds;
}

// One direct read of the file from the disk, as the backup reads its copy
// back: the least a read-back adds to the copy on a disk whose reads and
// writes share one bandwidth.
double timeDirectRead(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0)
        return 0;
    constexpr size_t step = size_t(16) << 20;
    char* buffer = static_cast<char*>(std::aligned_alloc(4096, step));
    QElapsedTimer t;
    t.start();
    for (off_t at = 0;; at += off_t(step)) {
        const ssize_t n = ::pread(fd, buffer, step, at);
        if (n <= 0)
            break;
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    std::free(buffer);
    ::close(fd);
    return seconds;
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

    // The program has used the engine all along when it backs up at exit: its
    // start in this process is not timed.
    if (const QString problem = startup::checkDatabaseFile(database); !problem.isEmpty())
        qFatal("the database does not open: %s", qPrintable(problem));

    std::vector<double> cpPlain, cpSynced, backup, copyOnly, checkOnly, cpuCp, cpuBackup,
        directRead;
    for (int run = 0; run < runs; ++run) {
        double cpu = 0;
        cpPlain.push_back(timeCp(database, cpTarget, false, &cpu));
        cpSynced.push_back(timeCp(database, cpTarget, true, &cpu));
        cpuCp.push_back(cpu);
        syncAll();
        const double cpuBefore = cpuSeconds();
        QElapsedTimer t;
        t.start();
        const startup::BackupResult r = startup::MakeCheckedBackup(folder);
        backup.push_back(t.nsecsElapsed() / 1e9);
        cpuBackup.push_back(cpuSeconds() - cpuBefore);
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
        syncAll();
        directRead.push_back(timeDirectRead(database));
        std::printf("run %d: cp %.3f s, cp+sync %.3f s (cpu %.3f s), backup %.3f s (cpu %.3f s; "
                    "copy %.3f s, check %.3f s), load %.1f\n",
                    run + 1, cpPlain.back(), cpSynced.back(), cpuCp.back(), backup.back(),
                    cpuBackup.back(), copyOnly.back(), checkOnly.back(), loadAverage());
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
    line("direct read", directRead); // of the database alone, from the disk
    std::printf("  processor time: cp + sync %.3f s, checked backup %.3f s (medians)\n",
                median(cpuCp), median(cpuBackup));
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
