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
// reused by later runs; default: a temporary folder). BENCH_RUNS=n sets the
// number of runs of each measurement (default 7). About a minute and a half
// with the generation; 2 GiB of disk.
#include "bench/BenchCollection.h"
#include "common/core/ProgramFolder.h"
#include "common/widgets/MessageBox.h"
#include "documents/pane/DocumentList.h"
#include "favorites/FavoritesStore.h"
#include "favorites/InstallFavorites.h"
#include "shell/MainWindow.h"
#include "shell/widgets/NavBar.h"
#include "startup/ExitBackup.h"
#include "startup/StartupService.h"
#include "storage/Command.h"
#include "storage/DataModule.h"
#include "storage/Schema.h"
#include "storage/SettingsRow.h"
#include "viewers/web/WebEngineBrowser.h"

#include <algorithm>
#include <cstdio>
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
#include <QWindow>

using namespace rudu;

using namespace rudu::bench;

namespace {
const int kRuns = runs();

// The times of the starts of one collection, in new processes (ms): the
// whole start without the login's wait, and after the login (the end of the
// start-up service) to the window made, on screen and its page viewer ready.
struct StartTimes
{
    QVector<double> whole, prepare, create, onScreen, pageReady;
};

void reportStart(const StartTimes& tiny, const StartTimes& big)
{
    const double ts = median(tiny.whole), bst = median(big.whole);
    report("baseline: start with a collection of one document", ts, ts);
    report("start to the main window (no login wait)", bst, ts);
    std::printf("%-46s %8.1f ms\n", "  of it: connect, upgrade, settings", median(big.prepare));
    std::printf("%-46s %8.1f ms\n", "  of it: the window made, its lists filled",
                median(big.create));
    std::printf("%-46s %8.1f ms\n", "  more than the one-document start", bst - ts);
    const double tinyShown = median(tiny.onScreen), bigShown = median(big.onScreen);
    std::printf("%-46s %8.1f ms   (%.1f ms to its page viewer)\n",
                "login end to window on screen, one document", tinyShown, median(tiny.pageReady));
    std::printf("%-46s %8.1f ms   (%.1f ms to its page viewer)\n",
                "login end to window on screen, collection", bigShown, median(big.pageReady));
    std::printf("%-46s %8.1f ms   %s\n", "  aim: on screen <= 500 ms after the login",
                std::max(tinyShown, bigShown),
                std::max(tinyShown, bigShown) <= 500 ? "met" : "NOT met");
}
} // namespace

// One start of the program's main window on the folder, as the program makes
// it after the login; prints the times (ms) at the end of the start-up
// service (the login's work: the login ends there), of the window's creation,
// of the window on screen (exposed, painted, its lists filled) and of its
// page viewer ready (the web engine started and the first page shown).
int startOnly(const QString& folder)
{
    setProgramFolderForTesting(folder);
    storage::TDataModule_SJMK dm;
    dm.setCollectionConnection(folder);
    ScriptedMessBox quiet;
    QElapsedTimer clock;
    clock.start();
    double prepared = 0, created = 0, shown = 0, pageReady = 0;
    {
        startup::StartupService service(folder);
        if (service.prepare().failure != startup::StartupService::Failure::None)
            return 1;
        prepared = clock.nsecsElapsed() / 1e6;
        window::TFormshanxian win;
        if (!win.FormCreate())
            return 1;
        favorites::installFavorites(win.host());
        created = clock.nsecsElapsed() / 1e6;
        win.show();
        // Exposure paints the window in the same step: once it is exposed
        // with its first activation done, the window is on screen.
        while (!win.firstActivationDone() || !win.windowHandle() ||
               !win.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        shown = clock.nsecsElapsed() / 1e6;
        const auto* page = win.findChild<WebEngineBrowser*>(QStringLiteral("dhtmlsf1"));
        if (!page)
            return 1;
        while (!page->isEngineReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pageReady = clock.nsecsElapsed() / 1e6;
        win.closeWithoutQuestions();
    }
    dm.ADOConnection_BenDi.disconnect();
    std::printf("%.1f %.1f %.1f %.1f\n", prepared, created, shown, pageReady);
    std::fflush(stdout);
    storage::Connection::shutdownEngine();
    return 0;
}

int main(int argc, char** argv)
{
    prepareWebEngine();
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--start")
        return startOnly(QDir(QString::fromLocal8Bit(argv[2])).absolutePath());
    QTemporaryDir temp;
    const QString folder =
        argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : temp.path();
    ensureCollection(folder);
    setProgramFolderForTesting(folder);
    const QString database = folder + "/QMSX.FDB";
    storage::TDataModule_SJMK dm;
    dm.setCollectionConnection(folder);
    storage::Connection& c = dm.ADOConnection_BenDi;

    ScriptedMessBox quiet; // the bench answers every question with its default

    // The start, in new processes as the program starts: against the start of
    // a collection of one document (which pays the same for the toolkit and
    // the browser engine), alternately, median of three each.
    QTemporaryDir tinyDir;
    const QString tiny = tinyDir.path();
    QDir().mkpath(tiny + "/update");
    QFile::copy(folder + "/index.htm", tiny + "/index.htm");
    storage::createCollectionDatabase(tiny + "/QMSX.FDB", QString());
    {
        storage::Connection t(QStringLiteral("tiny"));
        t.setDatabaseName(tiny + "/QMSX.FDB");
        t.setUserName(QStringLiteral("SYSDBA"));
        t.connect();
        storage::Command::execute(
            t, "insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, WENJIANLEIXING, HTML) "
               "values (1, '文', 1, 1, 'HtmlN', '<p>短文</p>')");
        t.disconnect();
    }
    // Each start: its times after the login (the end of the start-up
    // service) to the window made, to the window on screen and to the page
    // viewer ready, and the whole start without the login's wait.
    StartTimes tinyStart, bigStart;
    for (int i = 0; i < 3; ++i)
        for (const QString& f : {tiny, folder}) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start"), f});
            if (!p.waitForFinished(120000) || p.exitCode() != 0)
                qFatal("the start in a new process failed: %s",
                       p.readAllStandardError().constData());
            const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
            if (v.size() != 4)
                qFatal("unexpected start output");
            StartTimes& t = f == tiny ? tinyStart : bigStart;
            const double loginEnd = v.at(0).toDouble();
            t.whole << v.at(2).toDouble();
            t.prepare << loginEnd;
            t.create << v.at(1).toDouble() - loginEnd;
            t.onScreen << v.at(2).toDouble() - loginEnd;
            t.pageReady << v.at(3).toDouble() - loginEnd;
        }
    if (qEnvironmentVariableIsSet("BENCH_START_ONLY")) {
        reportStart(tinyStart, bigStart);
        return 0;
    }

    // The window for the rest, started the same way in this process.
    std::unique_ptr<window::TFormshanxian> winPtr;
    startup::StartupService service(folder);
    if (service.prepare().failure != startup::StartupService::Failure::None)
        qFatal("the start-up service failed");
    winPtr = std::make_unique<window::TFormshanxian>();
    window::TFormshanxian& win = *winPtr;
    if (!win.FormCreate())
        return 1;
    favorites::installFavorites(win.host());
    win.show();
    while (!win.firstActivationDone())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // Baselines: the list columns of a group read with a plain indexed query,
    // and the search's LIKE query.
    QVector<double> base, load, smallBase, smallLoad, baseSearch, search, favBase, favOpen;
    const auto listQuery = [&](int group, int expected) {
        QSqlQuery q =
            c.run("select ID, TIMU, FENLEI1, PAIXU, WENJIANLEIXING, FEILEI, XIUGAISHIJIAN from "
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
            QSqlQuery q = c.run(
                "select ID, TIMU, PAIXU from \"QMSX_xiaohua\" where TIMU like ? or TIMU like ? "
                "order by PAIXU",
                {QStringLiteral("%春秋%"), QStringLiteral("%山水%")});
            while (q.next()) {
                q.value(0);
                q.value(1);
            }
        });
        favBase << timeMs([&] {
            QSqlQuery q = c.run(
                "select ID, FILENAME, LONGTH from \"FileList\" where LEIBIE='WJSCJ' and FILEID=?",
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

    window::NavBar* nav =
        win.findChild<rudu::window::NavBar*>(QStringLiteral("dxNavBar_ZongFenLei"));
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
        favOpen << timeMs([&] {
            if (!documents.moveTo(kFavoritesId))
                qFatal("cannot open the favorites document");
            QCoreApplication::processEvents();
        });
        if (documents.currentDocument() != kFavoritesId)
            qFatal("the favorites document is not current");
        win.findChild<QLineEdit*>(QStringLiteral("cxTextEdit_ChaZhao"))
            ->setText(QStringLiteral("春秋 山水"));
        search << timeMs([&] { win.searchDocuments(); });
        QCoreApplication::processEvents();
    }
    const int found = win.documentsForTesting().recordCount();

    quiet.queue(IDSHI);
    win.closeWithoutQuestions();
    winPtr.reset();
    c.disconnect();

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

    std::printf("\ncollection: %d documents in %d groups; group of %d documents with %d KB bodies; "
                "favorites document of %d MiB; database %.0f MiB; median of %d runs\n\n",
                kDocuments, kGroups, kBigGroupDocuments, kBodyBytes / 1024,
                int(qint64(kFavoriteFiles) * kFavoriteFileBytes >> 20),
                QFileInfo(database).size() / 1048576.0, kRuns);
    const double b = median(base), l = median(load), sb = median(smallBase), sl = median(smallLoad),
                 bs = median(baseSearch), s = median(search), fb = median(favBase),
                 fo = median(favOpen), cb = median(cpRuns), bk = median(backupRuns);
    reportStart(tinyStart, bigStart);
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
    std::printf("targets: start <= 1000 ms; window on screen <= 500 ms after the login; group "
                "switch <= 100 ms and <= 3x; search <= 150 ms and "
                "<= 1.2x\n");
    return 0;
}
