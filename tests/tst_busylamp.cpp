#include "common/core/BusyIndicatorProtocol.h"
#include "common/widgets/MainWindowRegistry.h"
#include "common/widgets/MyFun.h"
#include "common/core/ProgramFolder.h"
#include "TestSupport.h"
#include "common/platform/ProcessList.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QtTest>

using namespace rudu;

namespace {
// The indicator's copy in a program folder of the test's own: it watches the
// main program of that folder only and listens on that installation's socket.
struct Installation
{
    QTemporaryDir dir;
    QProcess fakeMain; // a process running the folder's main program file

    QString folder() const { return dir.path() + "/"; }
    QString program(const QString& base) const { return folder() + programFileName(base); }

    bool prepare()
    {
        return QFile::copy(test::buildProgramDir() + "/" + programFileName("busylamp"), program("busylamp")) &&
               QFile::copy(QStandardPaths::findExecutable("sleep"), program("qmsx"));
    }
    int lamps() const { return int(platform::processesRunningProgram(program("busylamp")).size()); }
};

// "visible <0|1> <x> <y> <looks>" from the running indicator of a program folder; empty when none
// answers.
QList<QByteArray> indicatorState(const QString& folder)
{
    QLocalSocket socket;
    socket.connectToServer(busy::serverName(folder));
    if (!socket.waitForConnected(500))
        return {};
    socket.write(busy::stateCommand());
    socket.flush();
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(2000))
            return {};
    return socket.readLine().trimmed().split(' ');
}

// How often an indicator looks whether its main program still runs.
constexpr int kWatchIntervalMs = 500;

bool waitUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (condition())
            return true;
        QTest::qWait(50);
    }
    return condition();
}
} // namespace

class TestBusyLamp : public QObject
{
    Q_OBJECT

    Installation m_a;
    Installation m_b; // another installation on the same machine

    void startFakeMain(Installation& i)
    {
        i.fakeMain.start(i.program("qmsx"), {"120"});
        QVERIFY(i.fakeMain.waitForStarted());
        QVERIFY(waitUntil([&] { return !platform::processesRunningProgram(i.program("qmsx")).isEmpty(); }, 2000));
    }
    QList<QByteArray> state() { return indicatorState(m_a.folder()); }
    int runningCount() { return m_a.lamps(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_a.prepare());
        QVERIFY(m_b.prepare());
        setProgramFolderForTesting(m_a.folder());
    }
    void cleanup()
    {
        for (Installation* i : {&m_b, &m_a}) {
            setProgramFolderForTesting(i->folder());
            CloseBusyIndicator();
            i->fakeMain.kill();
            i->fakeMain.waitForFinished();
            waitUntil([i] { return i->lamps() == 0; }, 3000);
        }
    }

    // Two installations side by side: each indicator answers on its own
    // socket and ends with its own main program only.
    void installationsAreApart()
    {
        startFakeMain(m_a);
        startFakeMain(m_b);
        // Where the request puts it (no main window: the screen's centre less 86, 38).
        const QSize screen = QGuiApplication::primaryScreen()->size();
        const QByteArray left = QByteArray::number(screen.width() / 2 - 86);
        for (Installation* i : {&m_a, &m_b}) {
            setProgramFolderForTesting(i->folder());
            ShowBusyIndicator();
            // The request reached it (so no request of this folder is left pending).
            QVERIFY(waitUntil([&] { return indicatorState(i->folder()).value(2) == left; }, 15000));
        }
        QCOMPARE(m_a.lamps(), 1);
        QCOMPARE(m_b.lamps(), 1);
        // The other folder's main program keeps no indicator of this one alive.
        m_a.fakeMain.kill();
        m_a.fakeMain.waitForFinished();
        QVERIFY(waitUntil([this] { return m_a.lamps() == 0; }, 3000));
        // Were the other indicator watching this main program, it would end
        // at its next look at the main program: it makes one more look that
        // starts after the kill and keeps running.
        const qint64 looks = indicatorState(m_b.folder()).value(4).toLongLong();
        QVERIFY(
            waitUntil([&] { return indicatorState(m_b.folder()).value(4).toLongLong() > looks; },
                      10 * kWatchIntervalMs));
        QCOMPARE(m_b.lamps(), 1);
        QCOMPARE(indicatorState(m_b.folder()).value(1), QByteArray("1"));
        setProgramFolderForTesting(m_b.folder());
        CloseBusyIndicator();
        QVERIFY(waitUntil([this] { return m_b.lamps() == 0; }, 3000));
        setProgramFolderForTesting(m_a.folder());
    }

    void showsMovesAndCloses()
    {
        startFakeMain(m_a);
        QCOMPARE(runningCount(), 0);
        ShowBusyIndicator();
        QVERIFY(waitUntil([this] { return !state().isEmpty(); }, 5000));
        QCOMPARE(state().value(1), QByteArray("1"));

        // A second call moves the window to the main window's centre; no second copy starts.
        QWidget main;
        main.setGeometry(100, 120, 800, 600);
        setMainWindow(&main);
        ShowBusyIndicator();
        QVERIFY(waitUntil([this] { return state().value(2) == "414"; }, 3000)); // 100 + 400 - 86
        QCOMPARE(state().value(3), QByteArray("382"));                      // 120 + 300 - 38
        setMainWindow(nullptr);
        QCOMPARE(runningCount(), 1);

        CloseBusyIndicator();
        QVERIFY(waitUntil([this] { return runningCount() == 0; }, 3000));
        CloseBusyIndicator(); // a second close finds nothing and does nothing
        QCOMPARE(runningCount(), 0);
    }

    // Requests that come while the indicator is still starting: two shows
    // start one copy, and a close that comes before it listens still closes it.
    void requestsWhileStarting()
    {
        startFakeMain(m_a);
        ShowBusyIndicator();
        ShowBusyIndicator();
        CloseBusyIndicator(); // long before busylamp listens
        // A start returns once the program runs, so every copy the shows
        // started is running now.
        QCOMPARE(runningCount(), 1);
        QVERIFY(waitUntil([this] { return runningCount() == 0; }, 8000));
        QVERIFY(state().isEmpty());
    }

    void endsWhenTheMainProgramIsGone()
    {
        startFakeMain(m_a);
        ShowBusyIndicator();
        // Shown (a loaded machine starts it slowly): no request is left pending.
        QVERIFY(waitUntil([this] { return state().value(1) == "1"; }, 15000));
        m_a.fakeMain.kill();
        m_a.fakeMain.waitForFinished();
        QVERIFY(waitUntil([this] { return runningCount() == 0; }, 2000));
    }

    void endsAtOnceWithoutAMainProgram()
    {
        QElapsedTimer t;
        t.start();
        QProcess lamp;
        lamp.start(m_a.program("busylamp"), {});
        QVERIFY(lamp.waitForFinished(5000));
        QCOMPARE(lamp.exitStatus(), QProcess::NormalExit);
        QVERIFY(t.elapsed() < 3000);
    }
};

QTEST_MAIN(TestBusyLamp)
#include "tst_busylamp.moc"
