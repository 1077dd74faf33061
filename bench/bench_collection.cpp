// A large collection: start, group switch, search, a big favorites document
// and the exit backup.
//
// A generated collection of 100,000 documents in 1,000 groups: group 2 holds
// 10,000 documents with 50 KB of HTML each, the other 90,000 are spread over
// the other groups with short bodies; one more document of group 3 is a file
// favorites document of 1 GiB (1,024 stored files of 1 MiB, incompressible).
// Measured, each against a baseline run in the same process:
//   - the start to the main window (the start-up service, the window's
//     creation with its features, until it has shown itself; the login
//     dialog's fixed 2-second wait is not part of it), against connecting and
//     reading the group list and the settings row directly;
//   - switching the main window to group 2 (end to end: the data set, the
//     list, the record position and the display of the first document),
//     against a plain indexed engine query that reads the same list columns;
//     and to a group of about 90 documents, against the same query for it;
//   - a two-keyword title search through the window, against the same LIKE
//     query run directly;
//   - opening the favorites document in the main window (its file list
//     shown), against the query of its stored files;
//   - the checked exit backup of the whole database, against cp of the file.
// The collection is generated into a temporary folder with the engine's
// forced writes off (they are switched on again before measuring).
// Usage: bench_collection [folder]  (the generated database is kept there and
// reused by later runs; default: a temporary folder)
#include "favorites/FavoritesStore.h"
#include "favorites/InstallFavorites.h"
#include "startup/ExitBackup.h"
#include "startup/StartupService.h"
#include "storage/Command.h"
#include "common/MyFun.h"
#include "storage/SettingsRow.h"
#include "window/DocumentList.h"
#include "common/ProgramFolder.h"
#include "storage/Schema.h"
#include "common/Unit_MessBoX.h"
#include "storage/Unit_SJMK.h"
#include "window/Unitshanxian.h"
#include "window/web/WebBrowser.h"
#include "window/widgets/NavBar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace rudu;

namespace {
constexpr int kDocuments = 100000;
constexpr int kGroups = 1000;
constexpr int kBigGroup = 2;
constexpr int kSmallGroup = 3;
constexpr int kFavoritesId = kDocuments + 1;
constexpr int kFavoriteFiles = 1024;
constexpr int kFavoriteFileBytes = 1 << 20;
constexpr int kBigGroupDocuments = 10000;
constexpr int kBodyBytes = 50 * 1024;
const int kRuns = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 7;

const QStringList& words()
{
    static const QStringList w{QStringLiteral("春"), QStringLiteral("夏"), QStringLiteral("秋"), QStringLiteral("冬"),
                               QStringLiteral("山"), QStringLiteral("水"), QStringLiteral("花"), QStringLiteral("月"),
                               QStringLiteral("诗"), QStringLiteral("文"), QStringLiteral("风"), QStringLiteral("雨"),
                               QStringLiteral("记"), QStringLiteral("游"), QStringLiteral("思"), QStringLiteral("乡")};
    return w;
}

QString title(QRandomGenerator& rng)
{
    QString t;
    const int n = 3 + int(rng.bounded(6));
    for (int i = 0; i < n; ++i)
        t += words().at(int(rng.bounded(words().size())));
    return t;
}

void generate(storage::Connection& c)
{
    std::printf("generating %d documents in %d groups...\n", kDocuments, kGroups);
    std::fflush(stdout);
    QRandomGenerator rng(2026);
    c.beginTransaction();
    for (int g = 2; g <= kGroups; ++g)
        storage::Command::execute(c, "insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (:B, :N, :B)",
                                  {{"B", g}, {"N", QStringLiteral("分组%1").arg(g)}});
    c.commit();
    const QString bigBody = QStringLiteral("<p>") + QString(QStringLiteral("文集正文内容")).repeated(kBodyBytes / 18) +
                            QStringLiteral("</p>");
    const QString smallBody = QStringLiteral("<p>短文</p>");
    const QString insert = QStringLiteral(
        "insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, FENLEI1, PAIXU, WENJIANLEIXING, HTML, ZUOZHE, "
        "CHUANGJIANSHIJIAN) values (?, ?, ?, ?, ?, 'HtmlN', ?, 'bench', current_timestamp)");
    c.beginTransaction();
    // A statement prepared in one transaction is prepared again in the next.
    auto q = std::make_unique<QSqlQuery>(c.database());
    q->prepare(insert);
    for (int id = 1; id <= kDocuments; ++id) {
        const bool big = id <= kBigGroupDocuments;
        const int group = big ? kBigGroup : kSmallGroup + (id % (kGroups - kSmallGroup + 1));
        q->addBindValue(id);
        q->addBindValue(title(rng));
        q->addBindValue(group);
        q->addBindValue(QStringLiteral("分类%1").arg(id % 5));
        q->addBindValue(id);
        q->addBindValue(big ? bigBody : smallBody);
        if (!q->exec())
            qFatal("insert failed: %s", qPrintable(storage::errorText(q->lastError())));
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
    q.reset();
    c.commit();
}

// The favorites document: the same 1 MiB of random bytes stored under 1,024
// names, through the program's own storing path.
void generateFavorites(storage::Connection& c, const QString& folder)
{
    std::printf("storing a favorites document of %d files of %d KiB...\n", kFavoriteFiles, kFavoriteFileBytes / 1024);
    std::fflush(stdout);
    const QString source = folder + "/favorite-source.bin";
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(source));
        QRandomGenerator rng(7);
        QByteArray bytes(kFavoriteFileBytes, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        f.write(bytes);
    }
    storage::Command::execute(c,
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
    if (QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-write"), on ? QStringLiteral("sync") : QStringLiteral("async"),
                                                    QStringLiteral("-user"), QStringLiteral("SYSDBA"), database}) != 0)
        qFatal("gfix -write failed");
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

template <typename F>
double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

void report(const char* what, double ms, double baseline)
{
    std::printf("%-46s %8.1f ms   %5.2fx baseline\n", what, ms, ms / baseline);
}
} // namespace

int main(int argc, char** argv)
{
    prepareWebEngine();
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : temp.path();
    QDir().mkpath(folder + "/update");
    setProgramFolderForTesting(folder);
    {
        QFile page(folder + "/index.htm");
        if (!page.exists() && page.open(QIODevice::WriteOnly))
            page.write("<html></html>");
    }
    const QString database = folder + "/QMSX.FDB";
    storage::TDataModule_SJMK dm;
    dm.setCollectionConnection(folder);
    storage::Connection& c = dm.ADOConnection_BenDi;
    if (!QFile::exists(database)) {
        QElapsedTimer generation;
        generation.start();
        storage::createCollectionDatabase(database, QString());
        setForcedWrites(database, false);
        c.connect();
        generate(c);
        generateFavorites(c, folder);
        c.disconnect();
        setForcedWrites(database, true);
        std::printf("generated in %.0f s: %.0f MiB\n", generation.elapsed() / 1000.0,
                    QFileInfo(database).size() / 1048576.0);
    }

    ScriptedMessBox quiet; // the bench answers every question with its default

    // Start: the baseline connects and reads what a start needs at least (the
    // group list and the settings row); the start proper runs the start-up
    // service and creates and shows the main window with its features.
    const double startBase = timeMs([&] {
        c.connect();
        {
            QSqlQuery g = c.run("select BIHAO, NAME, PAIXU from \"QMSX_leibie\" order by PAIXU");
            int n = 0;
            while (g.next())
                ++n;
            if (n != kGroups)
                qFatal("unexpected group count %d", n);
        }
        (void)storage::SettingsRow::read(c);
        c.disconnect(); // every statement has ended: the engine detaches
    });
    std::fprintf(stderr, "DEBUG locked after baseline %d\n", int(rudu::IsFileLocked(database)));
    std::unique_ptr<window::TFormshanxian> winPtr;
    QElapsedTimer startClock;
    startClock.start();
    startup::StartupService service(folder);
    if (service.prepare().failure != startup::StartupService::Failure::None)
        qFatal("the start-up service failed");
    std::fprintf(stderr, "DEBUG prepare %.1f\n", startClock.nsecsElapsed() / 1e6);
    winPtr = std::make_unique<window::TFormshanxian>();
    window::TFormshanxian& win = *winPtr;
    std::fprintf(stderr, "DEBUG constructed %.1f\n", startClock.nsecsElapsed() / 1e6);
    if (!win.FormCreate())
        return 1;
    std::fprintf(stderr, "DEBUG FormCreate %.1f\n", startClock.nsecsElapsed() / 1e6);
    favorites::installFavorites(win.host());
    win.show();
    std::fprintf(stderr, "DEBUG shown %.1f\n", startClock.nsecsElapsed() / 1e6);
    while (!win.FirstActivationDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double start = startClock.nsecsElapsed() / 1e6;
    if (qEnvironmentVariableIsSet("BENCH_START_ONLY")) { std::printf("start %.1f\n", start); std::fflush(stdout); std::_Exit(0); }

    // Baselines: the list columns of a group read with a plain indexed query,
    // and the search's LIKE query.
    QVector<double> base, load, smallBase, smallLoad, baseSearch, search, favBase, favOpen;
    const auto listQuery = [&](int group, int expected) {
        QSqlQuery q = c.run("select ID, TIMU, FENLEI1, PAIXU, WENJIANLEIXING, FEILEI, XIUGAISHIJIAN from "
                            "\"QMSX_xiaohua\" where FEILEI=? order by PAIXU",
                            {group});
        int n = 0;
        while (q.next()) {
            for (int f = 0; f < 7; ++f)
                q.value(f);
            ++n;
        }
        if (expected >= 0 && n != expected)
            qFatal("unexpected row count %d", n);
        return n;
    };
    const int smallCount = listQuery(kSmallGroup, -1);
    for (int i = 0; i < kRuns; ++i) {
        base << timeMs([&] { listQuery(kBigGroup, kBigGroupDocuments); });
        smallBase << timeMs([&] { listQuery(kSmallGroup, smallCount); });
        baseSearch << timeMs([&] {
            QSqlQuery q = c.run("select ID, TIMU, PAIXU from \"QMSX_xiaohua\" where TIMU like ? or TIMU like ? "
                                "order by PAIXU",
                                {QStringLiteral("%春秋%"), QStringLiteral("%山水%")});
            while (q.next()) {
                q.value(0);
                q.value(1);
            }
        });
        favBase << timeMs([&] {
            QSqlQuery q = c.run("select ID, FILENAME, LONGTH from \"FileList\" where LEIBIE='WJSCJ' and FILEID=?",
                                {QString::number(kFavoritesId)});
            int n = 0;
            while (q.next()) {
                q.value(1);
                q.value(2);
                ++n;
            }
            if (n != kFavoriteFiles)
                qFatal("unexpected stored file count %d", n);
        });
    }

    window::NavBar* nav = win.findChild<rudu::window::NavBar*>(QStringLiteral("dxNavBar_ZongFenLei"));
    const int big = nav->indexOfTag(kBigGroup);
    const int small = nav->indexOfTag(kSmallGroup);
    const int other = nav->indexOfTag(kGroups);
    host::DocumentsController& documents = win.host().documents();

    for (int i = 0; i < kRuns; ++i) {
        nav->setActiveIndex(other);
        QCoreApplication::processEvents();
        load << timeMs([&] { nav->setActiveIndex(big); });
        if (win.documentsForTesting().recordCount() != kBigGroupDocuments)
            qFatal("the window lists %d documents", win.documentsForTesting().recordCount());
        QCoreApplication::processEvents();
        smallLoad << timeMs([&] { nav->setActiveIndex(small); });
        if (win.documentsForTesting().recordCount() != smallCount)
            qFatal("the window lists %d documents", win.documentsForTesting().recordCount());
        QCoreApplication::processEvents();
        if (!qEnvironmentVariableIsSet("BENCH_NO_FAV")) favOpen << timeMs([&] {
            if (!documents.moveTo(kFavoritesId))
                qFatal("cannot open the favorites document");
            QCoreApplication::processEvents();
        });
        if (!qEnvironmentVariableIsSet("BENCH_NO_FAV") && documents.currentDocument() != kFavoritesId)
            qFatal("the favorites document is not current");
        win.findChild<QLineEdit*>(QStringLiteral("cxTextEdit_ChaZhao"))->setText(QStringLiteral("春秋 山水"));
        search << timeMs([&] { win.searchDocuments(); });
        QCoreApplication::processEvents();
    }
    const int found = win.documentsForTesting().recordCount();

    quiet.queue(IDSHI);
    win.closeWithoutQuestions();
    std::fprintf(stderr, "DEBUG locked after close %d\n", int(rudu::IsFileLocked(database)));
    winPtr.reset();
    c.disconnect();

    for (const QString& n : QSqlDatabase::connectionNames())
        std::fprintf(stderr, "DEBUG connection %s open=%d\n", qPrintable(n), int(QSqlDatabase::database(n, false).isOpen()));
    // The exit backup against cp of the same file (the file is in the page
    // cache for both after the first run).
    QVector<double> cpRuns, backupRuns;
    const QString cpTarget = folder + "/cp-copy.FDB";
    for (int i = 0; i < 3; ++i) {
        cpRuns << timeMs([&] {
            if (QProcess::execute(QStringLiteral("cp"), {database, cpTarget}) != 0)
                qFatal("cp failed");
        });
        QFile::remove(cpTarget);
        backupRuns << timeMs([&] {
            const startup::BackupResult r = startup::MakeCheckedBackup(folder);
            if (!r.ok)
                qFatal("the backup failed: %s", qPrintable(r.error));
        });
    }

    if (favOpen.isEmpty()) favOpen << 0;
    std::printf("\ncollection: %d documents in %d groups; group of %d documents with %d KB bodies; "
                "favorites document of %d MiB; database %.0f MiB; median of %d runs\n\n",
                kDocuments, kGroups, kBigGroupDocuments, kBodyBytes / 1024,
                int(qint64(kFavoriteFiles) * kFavoriteFileBytes >> 20), QFileInfo(database).size() / 1048576.0,
                kRuns);
    const double b = median(base), l = median(load), sb = median(smallBase), sl = median(smallLoad),
                 bs = median(baseSearch), s = median(search), fb = median(favBase), fo = median(favOpen),
                 cb = median(cpRuns), bk = median(backupRuns);
    report("baseline: connect, group list, settings row", startBase, startBase);
    report("start to the main window (no login wait)", start, startBase);
    report("baseline: indexed query of the big group's list", b, b);
    report("switch the main window to the big group", l, b);
    report("baseline: indexed query of a small group's list", sb, sb);
    report("switch the main window to a small group", sl, sb);
    report("baseline: two-keyword LIKE query", bs, bs);
    report("two-keyword title search in the main window", s, bs);
    report("baseline: query of the stored files", fb, fb);
    report("open the favorites document", fo, fb);
    report("baseline: cp of the database", cb, cb);
    report("checked exit backup", bk, cb);
    std::printf("\nsearch found %d documents; the small group holds %d\n", found, smallCount);
    std::printf("targets: start <= 1000 ms; group switch <= 100 ms and <= 3x; search <= 150 ms and <= 1.2x\n");
    return 0;
}
