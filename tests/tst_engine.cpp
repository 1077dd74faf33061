// The embedded engine of one installation: its own lock area, private to the
// user, used by the program, the tools and the engine's utilities alike; and
// an exit that an engine stuck in its detach cannot hold up.

#include "storage/Connection.h"
#include "storage/EngineProcess.h"

#include "common/widgets/MyFun.h"
#include "common/platform/Installation.h"
#include "common/core/SystemIni.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace rudu;

namespace {

// The files of the engine this process has mapped (its lock table, mapping and
// monitoring files live in the lock area).
QStringList mappedEngineFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash));
        if (QFileInfo(path).fileName().startsWith(QStringLiteral("fb_")) && !files.contains(path))
            files << path;
    }
    return files;
}

QString validate(const QString& database, const QString& lockArea)
{
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    if (gfix.isEmpty())
        return QStringLiteral("gfix (package firebird3.0-utils) is needed");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lockArea);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(gfix, {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-n"),
                   QStringLiteral("-user"), QStringLiteral("SYSDBA"), database});
    if (!p.waitForFinished(60000))
        return QStringLiteral("gfix did not end");
    const QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
    if (p.exitCode() != 0 || !out.isEmpty())
        return QStringLiteral("gfix %1: %2").arg(p.exitCode()).arg(out);
    return QString();
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs first: the engine of this process starts here.
    void engineUsesTheLockAreaOfItsFolder()
    {
        // The engine's library is loaded with the program; the area is chosen
        // after that and before the engine first starts.
        QTemporaryDir installation;
        const QString area = storage::useEngineLockArea(installation.path());
        QCOMPARE(area, storage::engineLockArea(installation.path()));
        QVERIFY2(area.endsWith(QStringLiteral("/rudu-fblock-") +
                               platform::installationKey(installation.path())),
                 qPrintable(area));
        QVERIFY(!area.startsWith(QStringLiteral("/tmp/firebird")));
        struct stat info
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(area).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(int(info.st_mode & 0777), 0700);
        QCOMPARE(info.st_uid, ::getuid());
        QCOMPARE(qEnvironmentVariable("FIREBIRD_LOCK"), area);

        test::TempProgramFolder folder;
        storage::Connection c;
        c.setDatabaseName(folder.databasePath());
        c.setPassword(secrets::databasePassword());
        c.connect();
        QVERIFY(test::scalar(c, QStringLiteral("select count(*) from RDB$RELATIONS")).toInt() > 0);
        const QStringList files = mappedEngineFiles();
        QVERIFY2(!files.isEmpty(), "the engine mapped no lock file");
        for (const QString& file : files)
            QVERIFY2(file.startsWith(area + QLatin1Char('/')), qPrintable(files.join(' ')));
        c.disconnect();
        // Chosen once: another folder does not move a running engine.
        test::TempProgramFolder other;
        QCOMPARE(storage::useEngineLockArea(other.path()), area);
    }

    // Two installations never share a lock area; the tool for the engine's
    // utilities names the same one the program uses, and refuses a folder of
    // that name that is not the user's own private one.
    void lockAreaTool_data()
    {
        QTest::addColumn<QString>("prepared");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("new") << "" << true;
        QTest::newRow("made before") << "private" << true;
        QTest::newRow("open to others") << "open" << false;
        QTest::newRow("a link") << "link" << false;
    }
    void lockAreaTool()
    {
        QFETCH(QString, prepared);
        QFETCH(bool, accepted);
        QTemporaryDir a, b, elsewhere;
        const QString area = storage::engineLockArea(a.path());
        QVERIFY(area != storage::engineLockArea(b.path()));
        QCOMPARE(storage::engineLockArea(a.path() + QStringLiteral("/")), area);
        QDir().rmdir(area);
        QFile::remove(area);
        if (prepared == QStringLiteral("private"))
            QCOMPARE(::mkdir(QFile::encodeName(area).constData(), 0700), 0);
        if (prepared == QStringLiteral("open")) {
            QCOMPARE(::mkdir(QFile::encodeName(area).constData(), 0700), 0);
            QCOMPARE(::chmod(QFile::encodeName(area).constData(), 0777), 0);
        }
        if (prepared == QStringLiteral("link"))
            QVERIFY(QFile::link(elsewhere.path(), area));

        QProcess tool;
        tool.start(QStringLiteral(RUDU_LOCKAREA_TOOL), {a.path()});
        QVERIFY(tool.waitForFinished(10000));
        const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
        if (accepted) {
            QCOMPARE(tool.exitCode(), 0);
            QCOMPARE(out, area);
            QVERIFY(QFileInfo(area).isDir());
        } else {
            QCOMPARE(tool.exitCode(), 1);
            QVERIFY(out.isEmpty());
            QVERIFY(!tool.readAllStandardError().isEmpty());
        }
        QFile::remove(area); // the link
        QDir().rmdir(area);
    }

    // SIGTERM to a program whose engine never returns from its detach (or its
    // shutdown): the edit is stored, the process still ends with code 0
    // within five seconds, and the database validates afterwards with the
    // installation's lock area.
    void stuckEngineCannotHoldTheExit_data()
    {
        QTest::addColumn<QString>("hang");
        QTest::newRow("detach") << "detach";
        QTest::newRow("shutdown") << "shutdown";
    }
    void stuckEngineCannotHoldTheExit()
    {
        QFETCH(QString, hang);
        test::TempProgramFolder folder;
        {
            storage::Connection c;
            c.setDatabaseName(folder.databasePath());
            c.setPassword(secrets::databasePassword());
            c.connect();
            c.run("insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, FENLEI1, WENJIANLEIXING, "
                  "HTML) "
                  "values (1, 'before', 1, 1, '...', 'HtmlN', '<p>body</p>')");
        }
        const QString program = folder.path() + "qmsx";
        QVERIFY(QFile::copy(test::testQmsx(), program));
        const QString ready = folder.path() + "editing";
        const QString hanging = folder.path() + "hanging";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RUDU_TEST_MESSAGE_LOG", folder.path() + "messages.log");
        env.insert("RUDU_TEST_EDIT_TITLE", QStringLiteral("引擎卡住前的编辑"));
        env.insert("RUDU_TEST_EDIT_READY", ready);
        env.insert("LD_PRELOAD", QStringLiteral(RUDU_ENGINE_HANG_LIBRARY));
        env.insert("RUDU_TEST_ENGINE_HANG", hang);
        env.insert("RUDU_TEST_ENGINE_HANG_MARK", hanging);
        // A sanitizer build: the stand-in comes before the sanitizer's runtime.
        env.insert("ASAN_OPTIONS",
                   env.value("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
        p.setProcessEnvironment(env);
        p.start(program, {});
        QVERIFY(p.waitForStarted());
        QVERIFY(QTest::qWaitFor(
            [&] { return QFileInfo::exists(ready) || p.state() != QProcess::Running; }, 60000));
        QVERIFY2(QFileInfo::exists(ready), p.readAllStandardError().constData());

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::kill(pid_t(p.processId()), SIGTERM), 0);
        QVERIFY(p.waitForFinished(15000));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(QFileInfo::exists(hanging), "the engine call did not hang");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardError().contains("did not let go in time"));
        QVERIFY(test::readMessageLog(folder.path() + "messages.log").isEmpty());

        const QString problems =
            validate(folder.databasePath(), storage::engineLockArea(folder.path()));
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QVERIFY(!IsFileLocked(folder.databasePath()));
        storage::Connection c;
        c.setDatabaseName(folder.databasePath());
        c.setPassword(secrets::databasePassword());
        c.connect();
        QCOMPARE(test::scalar(c, "select TIMU from \"QMSX_xiaohua\" where ID=1").toString(),
                 QStringLiteral("引擎卡住前的编辑"));
    }
};

QTEST_MAIN(TestEngine)
#include "tst_engine.moc"
