// Loading a group and searching titles in a large collection.
//
// A generated collection of 100,000 documents: group 2 holds 10,000 documents
// with 50 KB of HTML each, the other 90,000 are spread over eight groups with
// short bodies. Measured, each as the median of several runs:
//   - switching the main window to group 2 (end to end: the data set, the
//     list, the record position and the display of the first document),
//     against a plain indexed engine query that reads the same list columns;
//   - a two-keyword title search through the window, against the same LIKE
//     query run directly.
// Usage: bench_collection [folder]  (the generated database is kept there and
// reused by later runs; default: a temporary folder)
#include "storage/Command.h"
#include "window/documentpane/DocumentList.h"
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
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace rudu;

namespace {
constexpr int kDocuments = 100000;
constexpr int kBigGroup = 2;
constexpr int kBigGroupDocuments = 10000;
constexpr int kBodyBytes = 50 * 1024;
constexpr int kRuns = 7;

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
    std::printf("generating %d documents (this takes a while once)...\n", kDocuments);
    std::fflush(stdout);
    QRandomGenerator rng(2026);
    for (int g = 2; g <= 10; ++g)
        storage::Command::execute(c, "insert into \"QMSX_leibie\" (BIHAO, NAME, PAIXU) values (:B, :N, :B)",
                                  {{"B", g}, {"N", QStringLiteral("分组%1").arg(g)}});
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
        const int group = big ? kBigGroup : 3 + (id % 8);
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
    const bool fresh = !QFile::exists(database);
    if (fresh)
        storage::createCollectionDatabase(database, QString());

    storage::TDataModule_SJMK dm;
    dm.setCollectionConnection(folder);
    dm.ADOConnection_BenDi.connect();
    storage::Connection& c = dm.ADOConnection_BenDi;
    if (fresh)
        generate(c);
    storage::RunDatabaseUpgrade(c);

    ScriptedMessBox quiet; // the bench answers every question with its default

    // Baseline 1: the list columns of the group, read with a plain indexed query.
    QVector<double> base, load, baseSearch, search;
    for (int i = 0; i < kRuns; ++i) {
        base << timeMs([&] {
            QSqlQuery q = c.run("select ID, TIMU, FENLEI1, PAIXU, WENJIANLEIXING, FEILEI, XIUGAISHIJIAN from "
                                "\"QMSX_xiaohua\" where FEILEI=? order by PAIXU",
                                {kBigGroup});
            int n = 0;
            while (q.next()) {
                for (int f = 0; f < 7; ++f)
                    q.value(f);
                ++n;
            }
            if (n != kBigGroupDocuments)
                qFatal("unexpected row count %d", n);
        });
        baseSearch << timeMs([&] {
            QSqlQuery q = c.run("select ID, TIMU, PAIXU from \"QMSX_xiaohua\" where TIMU like ? or TIMU like ? "
                                "order by PAIXU",
                                {QStringLiteral("%春秋%"), QStringLiteral("%山水%")});
            while (q.next()) {
                q.value(0);
                q.value(1);
            }
        });
    }

    window::TFormshanxian win;
    if (!win.FormCreate())
        return 1;
    win.show();
    while (!win.FirstActivationDone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    window::NavBar* nav = win.findChild<rudu::window::NavBar*>(QStringLiteral("dxNavBar_ZongFenLei"));
    const int big = nav->indexOfTag(kBigGroup);
    const int other = nav->indexOfTag(3);

    for (int i = 0; i < kRuns; ++i) {
        nav->setActiveIndex(other);
        QCoreApplication::processEvents();
        load << timeMs([&] { nav->setActiveIndex(big); });
        if (win.documentsForTesting().recordCount() != kBigGroupDocuments)
            qFatal("the window lists %d documents", win.documentsForTesting().recordCount());
        QCoreApplication::processEvents();
        win.findChild<QLineEdit*>(QStringLiteral("cxTextEdit_ChaZhao"))->setText(QStringLiteral("春秋 山水"));
        search << timeMs([&] { win.searchDocuments(); });
        QCoreApplication::processEvents();
    }

    std::printf("\ncollection: %d documents; group of %d documents with %d KB bodies; median of %d runs\n\n",
                kDocuments, kBigGroupDocuments, kBodyBytes / 1024, kRuns);
    const double b = median(base), l = median(load), bs = median(baseSearch), s = median(search);
    report("baseline: indexed query of the group's list", b, b);
    report("switch the main window to the group", l, b);
    report("baseline: two-keyword LIKE query", bs, bs);
    report("two-keyword title search in the main window", s, bs);
    std::printf("\nsearch found %d documents\n", win.documentsForTesting().recordCount());

    quiet.queue(IDSHI);
    win.close();
    return 0;
}
