#include "common/BusyIndicatorProtocol.h"
#include "common/MainWindowRegistry.h"
#include "common/MyFun.h"
#include "common/ProgramFolder.h"
#include "TestSupport.h"
#include "common/platform/ProcessList.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QtTest>

using namespace rudu;

namespace {
int runningCount(const QString& name)
{
    return int(platform::runningExecutableNames().count(name));
}

// "visible <0|1> <x> <y>" from the running indicator; empty when none answers.
QList<QByteArray> indicatorState()
{
    QLocalSocket socket;
    socket.connectToServer(busy::serverName());
    if (!socket.waitForConnected(500))
        return {};
    socket.write(busy::stateCommand());
    socket.flush();
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(2000))
            return {};
    return socket.readLine().trimmed().split(' ');
}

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

    QTemporaryDir m_dir;
    QProcess m_fakeMain; // a process named like the main program

    void startFakeMain()
    {
        const QString fake = m_dir.filePath(programFileName("qmsx"));
        if (!QFileInfo::exists(fake))
            QVERIFY(QFile::copy(QStandardPaths::findExecutable("sleep"), fake));
        m_fakeMain.start(fake, {"120"});
        QVERIFY(m_fakeMain.waitForStarted());
        QVERIFY(waitUntil([] { return platform::isProcessRunning(programFileName("qmsx")); }, 2000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!platform::isProcessRunning(programFileName("qmsx")), "a main program runs on this machine");
        setProgramFolderForTesting(test::buildProgramDir());
    }
    void cleanup()
    {
        CloseBusyIndicator();
        m_fakeMain.kill();
        m_fakeMain.waitForFinished();
        waitUntil([] { return runningCount("busylamp") == 0; }, 3000);
    }

    void showsMovesAndCloses()
    {
        startFakeMain();
        QCOMPARE(runningCount("busylamp"), 0);
        ShowBusyIndicator();
        QVERIFY(waitUntil([] { return !indicatorState().isEmpty(); }, 5000));
        QCOMPARE(indicatorState().value(1), QByteArray("1"));

        // A second call moves the window to the main window's centre; no second copy starts.
        QWidget main;
        main.setGeometry(100, 120, 800, 600);
        setMainWindow(&main);
        ShowBusyIndicator();
        QVERIFY(waitUntil([] { return indicatorState().value(2) == "414"; }, 3000)); // 100 + 400 - 86
        QCOMPARE(indicatorState().value(3), QByteArray("382"));                      // 120 + 300 - 38
        setMainWindow(nullptr);
        QCOMPARE(runningCount("busylamp"), 1);

        CloseBusyIndicator();
        QVERIFY(waitUntil([] { return runningCount("busylamp") == 0; }, 3000));
        CloseBusyIndicator(); // a second close finds nothing and does nothing
        QCOMPARE(runningCount("busylamp"), 0);
    }

    // Requests that come while the indicator is still starting: two shows
    // start one copy, and a close that comes before it listens still closes it.
    void requestsWhileStarting()
    {
        startFakeMain();
        ShowBusyIndicator();
        ShowBusyIndicator();
        CloseBusyIndicator(); // long before busylamp listens
        QVERIFY(waitUntil([] { return runningCount("busylamp") >= 1; }, 3000));
        QTest::qWait(300);
        QVERIFY(runningCount("busylamp") <= 1);
        QVERIFY(waitUntil([] { return runningCount("busylamp") == 0; }, 8000));
        QVERIFY(indicatorState().isEmpty());
    }

    void endsWhenTheMainProgramIsGone()
    {
        startFakeMain();
        ShowBusyIndicator();
        QVERIFY(waitUntil([] { return !indicatorState().isEmpty(); }, 15000)); // a loaded machine starts it slowly
        m_fakeMain.kill();
        m_fakeMain.waitForFinished();
        QVERIFY(waitUntil([] { return runningCount("busylamp") == 0; }, 2000));
    }

    void endsAtOnceWithoutAMainProgram()
    {
        QElapsedTimer t;
        t.start();
        QProcess lamp;
        lamp.start(test::buildProgramDir() + "/" + programFileName("busylamp"), {});
        QVERIFY(lamp.waitForFinished(5000));
        QCOMPARE(lamp.exitStatus(), QProcess::NormalExit);
        QVERIFY(t.elapsed() < 3000);
    }
};

QTEST_MAIN(TestBusyLamp)
#include "tst_busylamp.moc"
