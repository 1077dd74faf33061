// The real main program where it meets other installations and requests from
// outside: each installation has its own identity (the named lock, the
// "come forward" socket), a second start brings the unlock dialog of its own
// installation to the front, and SIGTERM ends the program in every state.
// No tray icon exists here, as on a desktop without one.
#include "common/widgets/MyFun.h"
#include "common/core/PasswordCodec.h"
#include "common/core/SystemIni.h"
#include "storage/Connection.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace rudu;

namespace {
// One installation: a program folder with its database and its own copy of qmsx.
struct Installation
{
    test::TempProgramFolder folder;
    std::unique_ptr<QProcess> running;

    QString program() const { return folder.path() + "qmsx"; }
    QString frontLog() const { return folder.file("front.log"); }

    void prepare()
    {
        QVERIFY(QFile::copy(test::testQmsx(), program()));
        storage::Connection c;
        c.setDatabaseName(folder.databasePath());
        c.connect();
        c.run(
            "insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, FENLEI1, WENJIANLEIXING, HTML) "
            "values (1, 'before', 1, 1, '...', 'HtmlN', '<p>body</p>')");
    }

    QProcessEnvironment environment(const QString& log) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RUDU_TEST_MESSAGE_LOG", log);
        env.insert("RUDU_TEST_FRONT_LOG", frontLog());
        env.remove("USER"); // the identity never depends on it
        return env;
    }

    // Starts the program, editing the first document's title; `lock` has it lock itself then.
    void start(const QString& title, bool lock)
    {
        QFile::remove(folder.file("editing"));
        QProcessEnvironment env = environment(folder.file("messages.log"));
        env.insert("RUDU_TEST_EDIT_TITLE", title);
        env.insert("RUDU_TEST_EDIT_READY", folder.file("editing"));
        if (lock)
            env.insert("RUDU_TEST_LOCK", "1");
        running = std::make_unique<QProcess>();
        running->setProcessEnvironment(env);
        running->setWorkingDirectory(QDir::tempPath());
        running->start(program(), {});
        QVERIFY(running->waitForStarted());
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(folder.file("editing")); }, 60000),
                 running->readAllStandardError().constData());
        if (lock)
            QVERIFY(QTest::qWaitFor([&] { return fronts().contains("dialog"); }, 20000));
    }

    // A second start of the same installation: it says that the program runs and ends.
    void startAgain()
    {
        const QString log = folder.file("second.log");
        QFile::remove(log);
        QProcess p;
        p.setProcessEnvironment(environment(log));
        p.start(program(), {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QList<test::LoggedMessage> messages = test::readMessageLog(log);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text, QStringLiteral("系统已经运行！"));
    }

    QStringList fronts() const
    {
        QFile f(frontLog());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // SIGTERM: the process ends within five seconds with code 0 and lets go of the database.
    void terminate()
    {
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::kill(pid_t(running->processId()), SIGTERM), 0);
        QVERIFY(running->waitForFinished(10000));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(running->exitStatus(), QProcess::NormalExit);
        QCOMPARE(running->exitCode(), 0);
        QVERIFY(!IsFileLocked(folder.databasePath()));
    }

    QString storedTitle() const
    {
        storage::Connection c;
        c.setDatabaseName(folder.databasePath());
        c.connect();
        QSqlQuery q = c.run("select TIMU from \"QMSX_xiaohua\" where ID=1");
        return q.next() ? q.value(0).toString() : QString();
    }
};
} // namespace

class TestLockout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two installations on one machine: one locked, the other not. A second
    // start of each brings forward its own installation's unlock dialog or
    // window and nothing of the other; ending one leaves the other alone.
    void installationsSideBySide()
    {
        Installation a, b;
        a.prepare();
        b.prepare();
        a.start(QStringLiteral("锁定前的编辑"), true);
        b.start(QStringLiteral("另一个安装"), false);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(a.fronts(), QStringList{"dialog"});
        QCOMPARE(b.fronts(), QStringList{});

        for (int round = 1; round <= 2; ++round) { // every time
            a.startAgain();
            QTRY_COMPARE(a.fronts().size(), 1 + round);
            QCOMPARE(a.fronts().last(), QStringLiteral("dialog"));
            b.startAgain();
            QTRY_COMPARE(b.fronts().size(), round);
            QCOMPARE(b.fronts().last(), QStringLiteral("window"));
        }
        QCOMPARE(a.fronts().count("window"), 0);

        // SIGTERM ends the locked one, its unlock dialog open; the lock had
        // stored the edit. The other runs on and still answers a second start.
        a.terminate();
        QCOMPARE(a.storedTitle(), QStringLiteral("锁定前的编辑"));
        QCOMPARE(b.running->state(), QProcess::Running);
        b.startAgain();
        QTRY_COMPARE(b.fronts().size(), 3);

        // Started again, the ended one runs beside the other.
        a.start(QStringLiteral("再次启动"), false);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(b.running->state(), QProcess::Running);
        a.terminate();
        b.terminate();
        QCOMPARE(a.storedTitle(), QStringLiteral("再次启动"));
        QCOMPARE(b.storedTitle(), QStringLiteral("另一个安装"));
    }

    // SIGTERM while a message box waits for an answer: a second start's
    // "系统已经运行！" shown for real.
    void terminationDuringAMessage()
    {
        Installation a;
        a.prepare();
        a.start(QStringLiteral("第一个"), false);
        QVERIFY(!QTest::currentTestFailed());
        QProcess second;
        QProcessEnvironment env = a.environment(QString());
        env.remove("RUDU_TEST_MESSAGE_LOG");
        second.setProcessEnvironment(env);
        second.start(a.program(), {});
        QVERIFY(second.waitForStarted());
        QTest::qWait(3000);
        QCOMPARE(second.state(), QProcess::Running); // the box waits
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::kill(pid_t(second.processId()), SIGTERM), 0);
        QVERIFY(second.waitForFinished(10000));
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        a.terminate();
        QCOMPARE(a.storedTitle(), QStringLiteral("第一个"));
    }

    // SIGTERM while the login dialog waits for the password.
    void terminationDuringLogin()
    {
        Installation a;
        a.prepare();
        {
            storage::Connection c;
            c.setDatabaseName(a.folder.databasePath());
            c.connect();
            c.run("update \"QMSX_gongyong\" set SHIFOUDENGLUPASS=1, PASSWORD=?",
                  {DigitEncode(EncryptText("Open4Me!", secrets::loginPasswordKey()))});
        }
        a.running = std::make_unique<QProcess>();
        a.running->setProcessEnvironment(a.environment(a.folder.file("messages.log")));
        a.running->start(a.program(), {});
        QVERIFY(a.running->waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return IsFileLocked(a.folder.databasePath()); }, 60000));
        // Past the automatic login's two seconds: the dialog waits for the password.
        QTest::qWait(3000);
        QCOMPARE(a.running->state(), QProcess::Running);
        a.terminate();
        QVERIFY(test::readMessageLog(a.folder.file("messages.log")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLockout)
#include "tst_lockout.moc"
