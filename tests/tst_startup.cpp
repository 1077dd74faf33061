#include "storage/Connection.h"
#include "startup/StartupChecks.h"
#include "common/widgets/MyFun.h"
#include "TestSupport.h"
#include "common/platform/Installation.h"
#include "common/platform/NamedLock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <sys/types.h>
#include <QSqlQuery>
#include <QtTest>

using namespace rudu;

namespace {
struct Run
{
    int exitCode = -1;
    QList<test::LoggedMessage> messages;
};

// Runs the built main program from a program folder, its message boxes
// answered and logged.
Run runQmsx(const QString& folder, const QString& fileName, const QString& path = qEnvironmentVariable("PATH"))
{
    const QString program = folder + fileName;
    QFile::remove(program);
    if (!QFile::copy(test::testQmsx(), program))
        qFatal("cannot copy qmsx");
    const QString log = folder + "messages.log";
    QFile::remove(log);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("RUDU_TEST_MESSAGE_LOG", log);
    env.insert("PATH", path);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QDir::tempPath()); // never the program folder
    p.start(program, {});
    Run run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    run.messages = test::readMessageLog(log);
    return run;
}

QStringList texts(const Run& run)
{
    QStringList t;
    for (const auto& m : run.messages)
        t << QString::number(m.icon) + " " + m.text;
    return t;
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("qmsx") << "/opt/rudu/qmsx" << true;
        QTest::newRow("upper") << "/opt/rudu/QMSX" << true;
        QTest::newRow("qmsx1") << "/opt/rudu/qmsx1" << false;
        QTest::newRow("copy") << "/opt/rudu/copy" << false;
        QTest::newRow("folder named qmsx") << "/opt/qmsx/other" << false;
    }
    void programFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(startup::programFileNameAccepted(name), accepted);
    }

    // The programs users run read no test settings: the hooks live only in
    // the test builds of the programs (tests/program).
    void shippedProgramsHaveNoTestHooks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasTestBuild");
        QTest::newRow("main program") << "qmsx" << true;
        QTest::newRow("updater") << "Update" << true;
        QTest::newRow("uninstaller") << "KRWJUninstall" << true;
        QTest::newRow("busy indicator") << "busylamp" << false;
    }
    void shippedProgramsHaveNoTestHooks()
    {
        QFETCH(QString, name);
        QFETCH(bool, hasTestBuild);
        QFile shipped(test::buildProgramDir() + "/" + name);
        QVERIFY2(shipped.open(QIODevice::ReadOnly), qPrintable(shipped.fileName()));
        QVERIFY(!shipped.readAll().contains("RUDU_TEST_"));
        if (!hasTestBuild)
            return;
        QFile testBuild(test::testProgramDir() + "/" + name);
        QVERIFY2(testBuild.open(QIODevice::ReadOnly), qPrintable(testBuild.fileName()));
        QVERIFY(testBuild.readAll().contains("RUDU_TEST_MESSAGE_LOG"));
    }

    void engineFilesAreFoundInTheFolderOrTheSystem()
    {
        QTemporaryDir dir;
        QVERIFY(startup::fbclientAvailable(dir.path())); // the system's library
        QVERIFY(!startup::findGbak(dir.path()).isEmpty()); // on the search path
        QFile gbak(dir.filePath(startup::gbakFileName()));
        QVERIFY(gbak.open(QIODevice::WriteOnly));
        gbak.close();
        QCOMPARE(startup::findGbak(dir.path()), dir.filePath(startup::gbakFileName()));
    }

    void startsAndKeepsRunning()
    {
        // The program logs in by itself and keeps its main window open; it is
        // stopped from outside once the window has come up.
        test::TempProgramFolder folder;
        const QString program = folder.path() + "qmsx";
        QVERIFY(QFile::copy(test::testQmsx(), program));
        const QString ready = folder.path() + "window";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RUDU_TEST_MESSAGE_LOG", folder.path() + "messages.log");
        env.insert("RUDU_TEST_WINDOW_READY", ready);
        p.setProcessEnvironment(env);
        p.start(program, {});
        QVERIFY(p.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return IsFileLocked(folder.databasePath()); }, 20000));
        // The automatic login after two seconds, then the main window.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(ready) || p.state() != QProcess::Running; }, 60000));
        QVERIFY2(QFileInfo::exists(ready), p.readAllStandardError().constData());
        QCOMPARE(p.state(), QProcess::Running);
        QVERIFY(test::readMessageLog(folder.path() + "messages.log").isEmpty());
        // Ended in order: what the engine still holds in its cache reaches the
        // file (a kill right after the window shows can lose the upgrade's
        // last writes).
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);

        storage::Connection c;
        c.setDatabaseName(folder.databasePath());
        c.connect();
        QSqlQuery q = c.run("select VISTION from \"MyVistion\" where WENJIANNAME='DateBaseVis'");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("6"));
        QVERIFY(QFileInfo(folder.file("DataBackup")).isDir());
    }

    // SIGTERM to a running program with a document being edited: the edit is
    // stored, the engine lets go of the database and the process ends with
    // code 0 within five seconds.
    void terminationStoresTheEditAndEndsInOrder_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void terminationStoresTheEditAndEndsInOrder()
    {
        QFETCH(int, signalNumber);
        test::TempProgramFolder folder;
        {
            storage::Connection c;
            c.setDatabaseName(folder.databasePath());
            c.connect();
            c.run("insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, FENLEI1, WENJIANLEIXING, HTML) "
                  "values (1, 'before', 1, 1, '...', 'HtmlN', '<p>body</p>')");
        }
        const QString program = folder.path() + "qmsx";
        QVERIFY(QFile::copy(test::testQmsx(), program));
        const QString ready = folder.path() + "editing";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RUDU_TEST_MESSAGE_LOG", folder.path() + "messages.log");
        env.insert("RUDU_TEST_EDIT_TITLE", QStringLiteral("信号前的编辑"));
        env.insert("RUDU_TEST_EDIT_READY", ready);
        p.setProcessEnvironment(env);
        p.start(program, {});
        QVERIFY(p.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 60000));

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::kill(pid_t(p.processId()), signalNumber), 0);
        QVERIFY(p.waitForFinished(10000));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QStringList messages;
        for (const auto& m : test::readMessageLog(folder.path() + "messages.log"))
            messages << m.text;
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(" | ")));

        // The database is free again and holds the edit.
        QVERIFY(!IsFileLocked(folder.databasePath()));
        storage::Connection c;
        c.setDatabaseName(folder.databasePath());
        c.connect();
        QSqlQuery q = c.run("select TIMU, HTML from \"QMSX_xiaohua\" where ID=1");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("信号前的编辑"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("<p>body</p>"));
    }

    // The display goes away under a running program (a logout): it stores the
    // edit, lets go of the database and ends with code 0 within five seconds.
    void lostDisplayStoresTheEditAndEndsInOrder()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed");
        test::TempProgramFolder folder;
        {
            storage::Connection c;
            c.setDatabaseName(folder.databasePath());
            c.connect();
            c.run("insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, FENLEI1, WENJIANLEIXING, HTML) "
                  "values (1, 'before', 1, 1, '...', 'HtmlN', '<p>body</p>')");
        }
        const QString display = QStringLiteral(":%1").arg(90 + QCoreApplication::applicationPid() % 100);
        QProcess server;
        // The server writes its display number once it takes connections.
        server.start(xvfb, {display, "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        QVERIFY(server.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return server.canReadLine() || server.state() != QProcess::Running; }, 20000));
        QCOMPARE(server.state(), QProcess::Running);
        QCOMPARE(server.readLine().trimmed(), display.mid(1).toUtf8());

        const QString program = folder.path() + "qmsx";
        QVERIFY(QFile::copy(test::testQmsx(), program));
        const QString ready = folder.path() + "editing";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display);
        env.remove("WAYLAND_DISPLAY");
        env.insert("RUDU_TEST_MESSAGE_LOG", folder.path() + "messages.log");
        env.insert("RUDU_TEST_EDIT_TITLE", QStringLiteral("显示断开前的编辑"));
        env.insert("RUDU_TEST_EDIT_READY", ready);
        p.setProcessEnvironment(env);
        p.start(program, {});
        QVERIFY(p.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(ready) || p.state() != QProcess::Running; }, 60000));
        QVERIFY2(QFileInfo::exists(ready), p.readAllStandardError().constData());

        QElapsedTimer clock;
        clock.start();
        server.kill();
        server.waitForFinished();
        QVERIFY(p.waitForFinished(10000));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        QVERIFY(!IsFileLocked(folder.databasePath()));
        storage::Connection c;
        c.setDatabaseName(folder.databasePath());
        c.connect();
        QSqlQuery q = c.run("select TIMU, HTML from \"QMSX_xiaohua\" where ID=1");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("显示断开前的编辑"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("<p>body</p>"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("expected");
        const QString missingGbak = QStringLiteral("48 系统缺少文件:%1！,将退出系统！").arg(startup::gbakFileName());
        // An upper-case name passes the name check and reaches the file checks.
        QTest::newRow("upper-case name passes") << "QMSX" << "nodb" << QStringList{"48 系统缺少文件:QMSX.FDB！,将退出系统！BB"};
        QTest::newRow("renamed") << "qmsx1" << "" << QStringList{"16 系统文件名被更改，系统将退出！"};
        QTest::newRow("other name") << "copy" << "" << QStringList{"16 系统文件名被更改，系统将退出！"};
        QTest::newRow("database open elsewhere, first of all") << "copy" << "hold" << QStringList{"64 系统已经运行！"};
        QTest::newRow("read-only database") << "qmsx" << "readonly" << QStringList{"64 系统已经运行！"};
        QTest::newRow("no backup tool") << "qmsx" << "nogbak" << QStringList{missingGbak};
        QTest::newRow("only the first missing file") << "qmsx" << "nogbak,nodb" << QStringList{missingGbak};
        QTest::newRow("backup tool in the folder") << "qmsx" << "nogbak,localgbak,nodb"
                                                   << QStringList{"48 系统缺少文件:QMSX.FDB！,将退出系统！BB"};
        QTest::newRow("no database") << "qmsx" << "nodb" << QStringList{"48 系统缺少文件:QMSX.FDB！,将退出系统！BB"};
        QTest::newRow("unreadable database") << "qmsx" << "garbage" << QStringList{"16 系统数据初始化错误!"};
        QTest::newRow("unreadable database, another copy running") << "qmsx" << "garbage,mutex"
                                                                     << QStringList{"64 系统已经运行！"};
        // Another installation's running copy is not this one.
        QTest::newRow("unreadable database, another installation running")
            << "qmsx" << "garbage,othermutex" << QStringList{"16 系统数据初始化错误!"};
    }
    void refusals()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, setup);
        QFETCH(QStringList, expected);
        test::TempProgramFolder folder;
        const QStringList steps = setup.split(',', Qt::SkipEmptyParts);

        std::unique_ptr<storage::Connection> holder;
        std::unique_ptr<platform::NamedLock> otherCopy;
        QString path = qEnvironmentVariable("PATH");
        for (const QString& step : steps) {
            if (step == "hold") {
                holder = std::make_unique<storage::Connection>();
                holder->setDatabaseName(folder.databasePath());
                holder->connect();
            } else if (step == "readonly") {
                QFile::setPermissions(folder.databasePath(), QFile::ReadOwner);
            } else if (step == "nogbak") {
                path = folder.path() + "no-such-folder";
            } else if (step == "localgbak") {
                QFile gbak(folder.file(startup::gbakFileName()));
                QVERIFY(gbak.open(QIODevice::WriteOnly));
            } else if (step == "nodb") {
                QFile::remove(folder.databasePath());
            } else if (step == "garbage") {
                QFile db(folder.databasePath());
                QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
                db.write(QByteArray(8192, 'x'));
            } else if (step == "mutex") {
                otherCopy = std::make_unique<platform::NamedLock>(platform::installationName("qmsx", folder.path()));
            } else if (step == "othermutex") {
                otherCopy = std::make_unique<platform::NamedLock>(
                    platform::installationName("qmsx", folder.path() + "elsewhere/"));
            }
        }
        const Run run = runQmsx(folder.path(), fileName, path);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(texts(run), expected);
        for (const auto& m : run.messages) {
            QCOMPARE(m.caption, QStringLiteral("系统提示"));
            QCOMPARE(m.buttons, 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
