// The updater against real local servers: HTTP, FTP with a login, an HTTP
// proxy with authentication, a server that drops the connection mid-file.
#include "common/widgets/Accessibility.h"
#include "common/core/IniDocument.h"
#include "common/net/FileVersion.h"
#include "common/platform/NamedLock.h"
#include "common/platform/ProcessList.h"
#include "common/platform/StartProgram.h"
#include "common/core/ProgramFolder.h"
#include "common/widgets/MessageBox.h"
#include "NetServers.h"
#include "storage/Connection.h"
#include "TestSupport.h"
#include "update/UpdateCommands.h"
#include "updater/UpdateMain.h"

#include <QCryptographicHash>
#include <QScreen>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

using namespace rudu;

namespace {

const QString kUpdateLog = QStringLiteral("版本 2.1.0.3\n修正了若干问题。\n");
const QByteArray kOldMain = "#!/bin/sh\necho old\n";
const QByteArray kNewMain = "#!/bin/sh\necho \"restarted $PWD\" > restarted.txt\n";

QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

struct Run
{
    int exitCode = -1;
    QStringList messages; // "<icon> <text>"
};

// A program folder with the updater and an options file, and a server folder
// with "qmsxkeeper/".
struct Site
{
    QTemporaryDir program;
    QTemporaryDir server;

    QString file(const QString& rel) const { return program.filePath(rel); }
    QString served(const QString& rel) const
    {
        return server.filePath(QStringLiteral("qmsxkeeper/") + rel);
    }

    void serve(const QString& rel, const QByteArray& bytes) const
    {
        test::writeFile(served(rel), bytes);
    }
    void serveManifest(const QString& baseUrl, const QString& filesList,
                       const QString& extra = QString()) const
    {
        serve(QStringLiteral("QMSXUpdate.txt"),
              QStringLiteral(
                  "[Version Info]\r\nMainChengXu=2.1.0.3\r\nMainNane=qmsx\r\n[WWW]\r\nURL=%1\r\n"
                  "[SQL]\r\nSQLCount=15\r\n[Exe FileList]\r\nqmsx=qmsx\r\n[FilesList]\r\n%2\r\n%3")
                  .arg(baseUrl, filesList, extra)
                  .toUtf8());
        serve(QStringLiteral("UpdateLog.txt"), kUpdateLog.toUtf8());
    }
    // "Section/key" of the options file, read and written as the programs do.
    void setIni(const QString& key, const QVariant& value) const
    {
        const QString path = file(QStringLiteral("update/Update.ini"));
        IniDocument ini;
        QVERIFY(IniDocument::load(path, &ini));
        QVERIFY(ini.setValue(key.section('/', 0, 0), key.section('/', 1), value.toString()));
        QVERIFY(ini.save(path));
    }
    QVariant ini(const QString& key) const
    {
        IniDocument ini;
        if (!IniDocument::load(file(QStringLiteral("update/Update.ini")), &ini) ||
            !ini.contains(key.section('/', 0, 0), key.section('/', 1)))
            return QVariant();
        return ini.value(key.section('/', 0, 0), key.section('/', 1));
    }
    void prepare(const QString& baseUrl) const
    {
        QDir(program.path()).mkpath(QStringLiteral("update"));
        QFile::copy(test::distFile(QStringLiteral("Update.ini")),
                    file(QStringLiteral("update/Update.ini")));
        QFile::setPermissions(file(QStringLiteral("update/Update.ini")),
                              QFile::ReadOwner | QFile::WriteOwner);
        setIni(QStringLiteral("WWW/URL"), baseUrl);
        setIni(QStringLiteral("WWW/LocalVerStr"), QStringLiteral("2.0.0.0"));
    }

    // Runs the built updater from the program folder, messages answered from `answers`.
    Run runUpdater(const QStringList& arguments, const QString& answers = QString()) const
    {
        const QString updater = file(programFileName(QStringLiteral("Update")));
        QFile::remove(updater);
        if (!QFile::copy(test::testProgramDir() + QLatin1Char('/') +
                             programFileName(QStringLiteral("Update")),
                         updater))
            qFatal("cannot copy the updater");
        const QString log = file(QStringLiteral("messages.log"));
        QFile::remove(log);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("RUDU_TEST_MESSAGE_LOG"), log);
        env.insert(QStringLiteral("RUDU_TEST_MESSAGE_ANSWERS"), answers);
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ftp_proxy", "all_proxy"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::tempPath());
        p.start(updater, arguments);
        Run run;
        if (!p.waitForFinished(90000)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        for (const auto& m : test::readMessageLog(log))
            run.messages << QString::number(m.icon) + QLatin1Char(' ') + m.text;
        return run;
    }
};

bool waitForFile(const QString& path, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(path) && t.elapsed() < ms)
        QTest::qWait(50);
    return QFileInfo::exists(path);
}

QStringList partFiles(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

QStringList texts(const ScriptedMessBox& box)
{
    QStringList t;
    for (const auto& c : box.calls())
        t << QString::number(c.icon) + QLatin1Char(' ') + c.text;
    return t;
}

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A whole update started by the main program ("CXDL"), over HTTP directly
    // and over FTP with a login through an HTTP proxy with a login.
    void fullUpdate_data()
    {
        QTest::addColumn<bool>("ftpThroughProxy");
        QTest::newRow("http") << false;
        QTest::newRow("ftp through proxy") << true;
    }
    void fullUpdate()
    {
        QFETCH(bool, ftpThroughProxy);
        Site site;
        test::LocalServer server;
        test::LocalServer proxy;
        QString base;
        if (ftpThroughProxy) {
            QVERIFY(server.startScript({QStringLiteral("ftp"), site.server.path(),
                                        QStringLiteral("rudu"), QStringLiteral("ftp-secret")}));
            QVERIFY(proxy.startProxy(QStringLiteral("pu"), QStringLiteral("proxy-secret")));
            base = QStringLiteral("ftp://rudu:ftp-secret@127.0.0.1:%1/").arg(server.port());
        } else {
            QVERIFY(server.startScript({QStringLiteral("http"), site.server.path()}));
            base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
        }
        site.prepare(base);
        if (ftpThroughProxy) {
            site.setIni(QStringLiteral("WangLuoSheZhi/LeiXing"), 1);
            site.setIni(QStringLiteral("WangLuoSheZhi/DiZhi"), QStringLiteral("127.0.0.1"));
            site.setIni(QStringLiteral("WangLuoSheZhi/DuanKou"), QString::number(proxy.port()));
            site.setIni(QStringLiteral("WangLuoSheZhi/UserName"), QStringLiteral("pu"));
            site.setIni(QStringLiteral("WangLuoSheZhi/Password"),
                        QStringLiteral("proxy-secret")); // an older plain value
        }
        // Installed files.
        test::writeFile(site.file("qmsx"), kOldMain);
        QFile::setPermissions(site.file("qmsx"),
                              QFile::permissions(site.file("qmsx")) | QFile::ExeOwner);
        test::writeFile(site.file("data.txt"), "old data");
        test::writeFile(site.file("keep.ini"), "user's own settings");
        test::writeFile(site.file("lib.dll"), test::versionedProgram(2, 0, 0, 0));
        test::writeFile(site.file("same.dll"), test::versionedProgram(3, 0, 0, 0));
        test::writeFile(site.file("Plugins/a/deep.txt"), "old deep");
        site.setIni(QStringLiteral("OleDownList/keep.ini"), QStringLiteral("keep.ini[0.0]"));
        // The release.
        const QByteArray newUpdater = test::versionedProgram(2, 1, 0, 3);
        site.serve("qmsx", kNewMain);
        site.serve("data.txt", "new data");
        site.serve("keep.ini", "server's settings");
        site.serve("new.txt", "a new file");
        site.serve("update", newUpdater);
        site.serve("lib.dll", test::versionedProgram(1, 9, 9, 9));
        site.serve("same.dll", test::versionedProgram(3, 0, 0, 0) + "server");
        site.serve("a/deep.txt", "new deep");
        site.serveManifest(
            base,
            QStringList{"qmsx=qmsx[2.1.0.3]sha256=" + sha(kNewMain), "data.txt=data.txt[2.1.0.3]",
                        "keep.ini=keep.ini[1.0]", "new.txt=Sub\\new.txt[1.0]",
                        "update=update[2.1.0.3] " + sha(newUpdater), "lib.dll=lib.dll[1.9.9.9]",
                        "same.dll=same.dll[3.0.0.0]", "deep.txt=Plugins\\a\\deep.txt[1.0]"}
                .join("\r\n"),
            "[PaiChuWenJianList]\r\nKeep.ini=keep.ini\r\n");

        const Run run = site.runUpdater({QStringLiteral("CXDL")}, QStringLiteral("2"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.messages, (QStringList{"32 same.dll 已经是最新版本，是否进行覆盖升级？",
                                            "64 成功升级到最新版本!"}));

        QCOMPARE(test::readFile(site.file("qmsx")), kNewMain);
        QVERIFY(QFileInfo(site.file("qmsx")).isExecutable());
        QCOMPARE(test::readFile(site.file("data.txt")), QByteArray("new data"));
        QCOMPARE(test::readFile(site.file("keep.ini")), QByteArray("user's own settings"));
        QCOMPARE(test::readFile(site.file("Sub/new.txt")), QByteArray("a new file"));
        QCOMPARE(test::readFile(site.file("NewUpdate")), newUpdater);
        QCOMPARE(net::fileVersionText(site.file("NewUpdate")), QStringLiteral("2.1.0.3"));
        QCOMPARE(test::readFile(site.file("lib.dll")), test::versionedProgram(1, 9, 9, 9));
        QCOMPARE(test::readFile(site.file("same.dll")), test::versionedProgram(3, 0, 0, 0));
        QCOMPARE(test::readFile(site.file("Plugins/a/deep.txt")), QByteArray("new deep"));
        QCOMPARE(test::readFile(site.file("Backup/qmsx")), kOldMain);
        QCOMPARE(test::readFile(site.file("Backup/Plugins/a/deep.txt")), QByteArray("old deep"));
        QCOMPARE(partFiles(site.program.path()), QStringList());

        QCOMPARE(site.ini("WWW/LocalVerStr").toString(), QStringLiteral("2.1.0.3"));
        QCOMPARE(site.ini("WWW/URL").toString(), base);
        QCOMPARE(site.ini("OleDownList/keep.ini").toString(), QStringLiteral("keep.ini[1.0]"));
        QCOMPARE(site.ini("OleDownList/new.txt").toString(), QStringLiteral("Sub\\new.txt[1.0]"));
        QCOMPARE(site.ini("OleDownList/same.dll").toString(), QStringLiteral("same.dll[3.0.0.0]"));
        QCOMPARE(QString::fromUtf8(test::readFile(site.file("update/升级日志.TXT"))), kUpdateLog);

        // The main program named by MainNane was started from the program folder.
        QVERIFY(waitForFile(site.file("restarted.txt"), 10000));
        QCOMPARE(test::readFile(site.file("restarted.txt")).trimmed(),
                 QByteArray("restarted ") + QDir(site.program.path()).canonicalPath().toUtf8());
        // At its next start the main program puts the new updater in place.
        QVERIFY(QFileInfo(site.file("NewUpdate")).isExecutable());
        setProgramFolderForTesting(site.program.path());
        const bool swapped = update::swapNewUpdater();
        setProgramFolderForTesting(QString());
        QVERIFY(swapped);
        QCOMPARE(test::readFile(site.file("Update")), newUpdater);
        QVERIFY(QFileInfo(site.file("Update")).isExecutable());
        QVERIFY(!QFileInfo::exists(site.file("NewUpdate")));
        if (ftpThroughProxy) {
            QVERIFY2(
                proxy.log().contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(server.port())),
                qPrintable(proxy.log()));
            // The plain proxy password was read, and is not written back in clear.
            QVERIFY(!test::readFile(site.file("update/Update.ini")).contains("proxy-secret"));
        }
    }

    // A second run finds nothing newer; a manual start asks before a full download.
    void nothingNewAndManualStart()
    {
        Site site;
        test::LocalServer server;
        QVERIFY(server.startScript({QStringLiteral("http"), site.server.path()}));
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
        site.prepare(base);
        site.serve("data.txt", "new data");
        site.serveManifest(base, QStringLiteral("data.txt=data.txt[2.1.0.3]"));
        site.setIni(QStringLiteral("OleDownList/data.txt"), QStringLiteral("data.txt[2.1.0.3]"));
        Run run = site.runUpdater({});
        QCOMPARE(run.messages, QStringList{"64 已经是最新版本!"});
        QVERIFY(!QFileInfo::exists(site.file("data.txt")));

        QSettings(site.file("update/Update.ini"), QSettings::IniFormat)
            .remove(QStringLiteral("OleDownList"));
        run = site.runUpdater({}, QStringLiteral("2"));
        QCOMPARE(run.messages, QStringList{"32 没有发现升级记录，是否重新下载所有程序？"});
        QVERIFY(!QFileInfo::exists(site.file("data.txt")));

        // A second manual start while one runs is refused.
        platform::NamedLock running(QStringLiteral("Update"));
        run = site.runUpdater({});
        QCOMPARE(run.messages, QStringList{"16 系统正在运行！"});
    }

    // Any failure puts every replaced file back byte for byte, removes what
    // the update created, leaves no temporary file and keeps the record.
    void rollback_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("dropped connection") << "drop";
        QTest::newRow("digest mismatch") << "digest";
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("write failure") << "write";
    }
    void rollback()
    {
        QFETCH(QString, failure);
        Site site;
        test::LocalServer server;
        QStringList args{QStringLiteral("http"), site.server.path()};
        if (failure == QLatin1String("drop"))
            args << QStringLiteral("--drop") << QStringLiteral("big.bin");
        if (failure == QLatin1String("cancel"))
            args << QStringLiteral("--slow") << QStringLiteral("big.bin");
        QVERIFY(server.startScript(args));
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
        site.prepare(base);
        test::writeFile(site.file("data.txt"), "old data");
        test::writeFile(site.file("big.bin"), "old big");
        test::writeFile(site.file("NewUpdate"), "an older stored updater");
        QByteArray big(200 * 1024, 'x');
        site.serve("data.txt", "new data");
        site.serve("fresh.txt", "created by the update");
        site.serve("update", test::versionedProgram(2, 1, 0, 3));
        site.serve("big.bin", big);
        const QString digest =
            failure == QLatin1String("digest") ? sha("something else") : sha(big);
        site.serveManifest(
            base, QStringList{"data.txt=data.txt[2.1.0.3]", "fresh.txt=Fresh\\fresh.txt[1.0]",
                              "update=update[2.1.0.3]", "big.bin=big.bin[1.0]sha256:" + digest}
                      .join("\r\n"));
        const QByteArray iniBefore = test::readFile(site.file("update/Update.ini"));
        const auto before = test::folderSnapshot(site.program.path());

        setProgramFolderForTesting(site.program.path());
        ScriptedMessBox box;
        updater::TForm_UpdateMain window(true);
        window.show();
        // A window without an owner opens in the middle of the screen.
        const QPoint screenCentre = window.screen()->availableGeometry().center();
        QVERIFY2((window.geometry().center() - screenCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(window.x()).arg(window.y())));
        QVERIFY(window.FormShow());
        window.Timer1.stop();
        QCOMPARE(controlsWithoutAccessibleName(&window), QStringList());
        if (failure == QLatin1String("cancel")) {
            box.queue(IDSHI); // "升级过程还没有完成，确认要中断升级吗？"
            // The user interrupts while the last file is arriving.
            auto* watch = new QTimer(&window);
            connect(watch, &QTimer::timeout, &window, [&window, watch] {
                if (window.Label3->text().contains(QStringLiteral("big.bin")) &&
                    window.PB_Cur->value() > 0) {
                    watch->stop();
                    window.Btn_Cancel->click();
                }
            });
            watch->start(20);
        }
        // A write failure as on a full disk: files may not grow beyond 100 KB
        // while the update runs (the backups and records here are smaller).
        rlimit oldLimit{};
        getrlimit(RLIMIT_FSIZE, &oldLimit);
        if (failure == QLatin1String("write")) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit small{100 * 1024, oldLimit.rlim_max};
            setrlimit(RLIMIT_FSIZE, &small);
        }
        window.runUpdate();
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        setProgramFolderForTesting(QString());

        const auto after = test::folderSnapshot(
            site.program.path(), {QStringLiteral("Backup/"), QStringLiteral("Error.Log")});
        QCOMPARE(after.keys(), before.keys());
        QVERIFY(after == before);
        QCOMPARE(test::readFile(site.file("update/Update.ini")), iniBefore);
        QVERIFY(!QFileInfo::exists(site.file("Fresh/fresh.txt")));
        QCOMPARE(partFiles(site.program.path()), QStringList());
        const QString errorLog = QString::fromUtf8(test::readFile(site.file("Error.Log")));
        if (failure == QLatin1String("cancel")) {
            QVERIFY2(texts(box) == QStringList{"32 升级过程还没有完成，确认要中断升级吗？"},
                     qPrintable(texts(box).join("|")));
            QVERIFY(errorLog.contains(QStringLiteral(": 升级过程中用户进行了人为中断操作。")));
            QVERIFY(window.finished());
        } else {
            QCOMPARE(box.calls().size(), 1);
            QVERIFY2(texts(box).first().startsWith(QStringLiteral("48 升级过程中出现错误：\r\r")),
                     qPrintable(texts(box).first()));
            if (failure == QLatin1String("write"))
                QVERIFY(texts(box).first().contains(QStringLiteral("写入文件失败")));
            QVERIFY(errorLog.contains(QStringLiteral(": 升级过程中出现错误：")));
            QVERIFY(!window.finished());
            QVERIFY(window.btn_Update->isEnabled());
            // The status line no longer says that a file is being downloaded.
            QCOMPARE(window.Label3->text(), QStringLiteral("升级失败，原有的程序文件已恢复"));
        }
    }

    // An FTP server that cannot be reached for a file: the file is left out
    // without a message and kept out of the record (offered again next time);
    // a blank MainNane starts no program.
    void ftpServerGone()
    {
        Site site;
        auto server = std::make_unique<test::LocalServer>();
        QVERIFY(server->startScript({QStringLiteral("ftp"), site.server.path(),
                                     QStringLiteral("rudu"), QStringLiteral("pw")}));
        const QString base = QStringLiteral("ftp://rudu:pw@127.0.0.1:%1/").arg(server->port());
        site.prepare(base);
        test::writeFile(site.file("data.txt"), "old data");
        site.serve("data.txt", "new data");
        site.serve("QMSXUpdate.txt",
                   QStringLiteral("[Version Info]\nMainChengXu=2.1.0.3\nMainNane=\n[WWW]\nURL=%1\n"
                                  "[FilesList]\ndata.txt=data.txt[2.1.0.3]\n")
                       .arg(base)
                       .toUtf8());
        site.serve("UpdateLog.txt", "notes");

        setProgramFolderForTesting(site.program.path());
        ScriptedMessBox box;
        updater::TForm_UpdateMain window(true);
        QVERIFY(window.FormShow());
        window.Timer1.stop();
        server.reset(); // the server goes away
        QVERIFY(window.runUpdate());
        setProgramFolderForTesting(QString());
        QCOMPARE(texts(box), QStringList{"64 成功升级到最新版本!"});
        QCOMPARE(test::readFile(site.file("data.txt")), QByteArray("old data"));
        QVERIFY(!site.ini("OleDownList/data.txt").isValid());
        QCOMPARE(site.ini("WWW/LocalVerStr").toString(), QStringLiteral("2.1.0.3"));
        QCOMPARE(partFiles(site.program.path()), QStringList());
    }

    // The update touches no file while the main program of its folder runs:
    // it waits for it to end, and when it does not end in time it says so
    // and installs nothing.
    void waitsForTheMainProgram_data()
    {
        QTest::addColumn<int>("mainRunsSeconds");
        QTest::addColumn<bool>("updated");
        QTest::newRow("ends while the updater waits") << 2 << true;
        QTest::newRow("does not end") << 60 << false;
    }
    void waitsForTheMainProgram()
    {
        QFETCH(int, mainRunsSeconds);
        QFETCH(bool, updated);
        Site site;
        test::LocalServer server;
        QVERIFY(server.startScript({QStringLiteral("http"), site.server.path()}));
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
        site.prepare(base);
        test::writeFile(site.file("data.txt"), "old data");
        site.serve("data.txt", "new data");
        site.serveManifest(base, QStringLiteral("data.txt=data.txt[2.1.0.3]"));
        // The main program of this folder, still running (any program file will do).
        QVERIFY(QFile::copy(QStandardPaths::findExecutable("sleep"), site.file("qmsx")));
        QProcess main;
        main.start(site.file("qmsx"), {QString::number(mainRunsSeconds)});
        QVERIFY(main.waitForStarted());
        // Another installation's main program does not count.
        QTemporaryDir other;
        QVERIFY(QFile::copy(QStandardPaths::findExecutable("sleep"), other.filePath("qmsx")));
        QProcess otherMain;
        otherMain.start(other.filePath("qmsx"), {QStringLiteral("60")});
        QVERIFY(otherMain.waitForStarted());
        const auto before = test::folderSnapshot(site.program.path());

        setProgramFolderForTesting(site.program.path());
        updater::TForm_UpdateMain::setMainProgramWaitForTesting(updated ? 20000 : 1500);
        ScriptedMessBox box;
        updater::TForm_UpdateMain window(true);
        QVERIFY(window.FormShow());
        window.Timer1.stop();
        QElapsedTimer clock;
        clock.start();
        window.runUpdate();
        updater::TForm_UpdateMain::setMainProgramWaitForTesting(0);
        setProgramFolderForTesting(QString());
        otherMain.kill();
        otherMain.waitForFinished();

        if (updated) {
            QCOMPARE(main.state(), QProcess::NotRunning);
            QVERIFY(clock.elapsed() >= 1000);
            QCOMPARE(texts(box), QStringList{"64 成功升级到最新版本!"});
            QCOMPARE(test::readFile(site.file("data.txt")), QByteArray("new data"));
        } else {
            QCOMPARE(main.state(), QProcess::Running);
            main.kill();
            main.waitForFinished();
            QCOMPARE(texts(box), QStringList{"48 主程序仍在运行，不能进行升级！\r\r"
                                             "请退出主程序后，再点击“升级”。"});
            QCOMPARE(window.Label3->text(), QStringLiteral("主程序没有退出，本次没有升级"));
            QVERIFY(window.btn_Update->isEnabled());
            QVERIFY(!window.finished());
            // Not a file was touched: no backup, no download, no record.
            QVERIFY(test::folderSnapshot(site.program.path(), {QStringLiteral("Error.Log")}) ==
                    before);
        }
    }

    // A program started for the user or by another of ours gets none of our
    // open files (the engine keeps the database open without close-on-exec).
    void startedProgramsGetNoOpenFiles()
    {
        QTemporaryDir dir;
        const QString held = dir.filePath("QMSX.FDB");
        test::writeFile(held, "collection");
        const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR); // inherited by default
        QVERIFY(fd >= 0);
        const QString script = dir.filePath("list-files");
        test::writeFile(script, "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > "
                                "\"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QString error;
        QVERIFY(platform::startProgram(script, {dir.filePath("open.txt")}, dir.path(), &error));
        ::close(fd);
        QVERIFY(waitForFile(dir.filePath("open.txt"), 10000));
        const QByteArray open = test::readFile(dir.filePath("open.txt"));
        QVERIFY2(!open.contains("QMSX.FDB"), open.constData());
        QVERIFY(!platform::startProgram(dir.filePath("missing"), {}, dir.path(), &error));
        QVERIFY(!error.isEmpty());
    }

    // The hand-over with the real programs: the running main program, with a
    // document being edited, accepts the offer of its check window; it ends
    // through its closing sequence without a question (the edit stored, the
    // backup the option asks for made), the updater waits for it, installs
    // the new main program and starts it, and the new one runs.
    void handOverFromRunningMainProgram()
    {
        test::TempProgramFolder folder;
        {
            storage::Connection c;
            c.setDatabaseName(folder.databasePath());
            c.connect();
            c.run("insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, FENLEI1, "
                  "WENJIANLEIXING, HTML) values (1, 'before', 1, 1, '...', 'HtmlN', '<p>b</p>')");
        }
        QTemporaryDir serverRoot;
        test::LocalServer server;
        QVERIFY(server.startScript({QStringLiteral("http"), serverRoot.path()}));
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
        const QString built = test::testProgramDir() + QLatin1Char('/');
        for (const char* program : {"qmsx", "Update"})
            QVERIFY(QFile::copy(built + program, folder.file(program)));
        // The release: the main program with a mark of its own, and a version above ours.
        const QByteArray release = test::readFile(built + "qmsx") + "\nrudu-release-2.1.0.3\n";
        test::writeFile(serverRoot.filePath("qmsxkeeper/qmsx"), release);
        test::writeFile(serverRoot.filePath("qmsxkeeper/UpdateLog.txt"), kUpdateLog.toUtf8());
        test::writeFile(serverRoot.filePath("qmsxkeeper/QMSXUpdate.txt"),
                        QStringLiteral("[Version Info]\r\nMainChengXu=2.1.0.3\r\nMainNane=qmsx\r\n"
                                       "[WWW]\r\nURL=%1\r\n[FilesList]\r\nqmsx=qmsx[9.0.0.0]\r\n")
                            .arg(base)
                            .toUtf8());
        {
            QSettings ini(folder.file("update/Update.ini"), QSettings::IniFormat);
            ini.setValue("WWW/URL", base);
            ini.setValue("WWW/LocalVerStr", "2.0.0.0");
            ini.setValue("OleDownList/qmsx", "qmsx[1.0.0.0]");
            ini.setValue("XiTongSheZhi/RuanJianGengXin", "ZiDongTiXing");
            ini.setValue("XiTongSheZhi/TuiChuBackup", "TiXingBeiFen");
        }

        const QString log = folder.file("messages.log");
        const QString ready = folder.file("editing");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RUDU_TEST_MESSAGE_LOG", log);
        env.insert("RUDU_TEST_EDIT_TITLE", QStringLiteral("交接前的编辑"));
        env.insert("RUDU_TEST_EDIT_READY", ready);
        env.insert("RUDU_TEST_ACCEPT_UPDATE", "1");
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ftp_proxy", "all_proxy"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QDir::tempPath());
        p.start(folder.file("qmsx"), {});
        QVERIFY(p.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 60000));
        QFile::remove(ready);
        // The check after login finds the release and its "确定" is pressed:
        // the main program ends by itself.
        QVERIFY2(p.waitForFinished(60000), qPrintable(test::readFile(log)));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        // The updater installs the release and starts it; the new main
        // program logs in and opens its window.
        QVERIFY2(
            QTest::qWaitFor([&] { return test::readFile(folder.file("qmsx")) == release; }, 60000),
            qPrintable(QString::fromUtf8(test::readFile(log))));
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 60000),
                 qPrintable(QString::fromUtf8(test::readFile(log))));
        const QList<qint64> restarted = platform::processesRunningProgram(folder.file("qmsx"));
        QCOMPARE(restarted.size(), 1);
        QCOMPARE(::kill(pid_t(restarted.first()), SIGTERM), 0);
        QVERIFY(QTest::qWaitFor(
            [&] { return platform::processesRunningProgram(folder.file("qmsx")).isEmpty(); },
            20000));

        QStringList messages;
        for (const auto& m : test::readMessageLog(log))
            messages << QString::number(m.icon) + QLatin1Char(' ') + m.text;
        QCOMPARE(messages, QStringList{"64 成功升级到最新版本!"});
        QCOMPARE(QSettings(folder.file("update/Update.ini"), QSettings::IniFormat)
                     .value("WWW/LocalVerStr")
                     .toString(),
                 QStringLiteral("2.1.0.3"));
        // The edit was stored at the hand-over, and the backup was made without a question.
        QVERIFY(QFileInfo::exists(folder.file("DataBackup/QMSX.FDB")));
        storage::Connection c;
        c.setDatabaseName(folder.databasePath());
        c.connect();
        QCOMPARE(test::scalar(c, "select TIMU from \"QMSX_xiaohua\" where ID=1").toString(),
                 QStringLiteral("交接前的编辑"));
    }

    // Manifests that cannot be used end with the messages and change nothing.
    void malformedManifest_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("message");
        const QByteArray head =
            "[Version Info]\r\nMainChengXu=2.1.0.3\r\nMainNane=qmsx\r\n[WWW]\r\nURL=x\r\n";
        const QString failed =
            "48 获取升级配置文件失败，请检查网络设置，正确设置代理模式，梢候重试！\r\r";
        QTest::newRow("no version section")
            << QByteArray("[FilesList]\r\ndata.txt=data.txt[1.0]\r\n")
            << failed + "“”不是有效的数值";
        QTest::newRow("version not a number")
            << QByteArray("[Version Info]\r\nMainChengXu=v2.1\r\n[FilesList]\r\na=a[1]\r\n")
            << failed + "“v2.”不是有效的数值";
        QTest::newRow("version part not a number")
            << head + "[FilesList]\r\ndata.txt=data.txt[1.x.0]\r\n"
            << failed + "“x”不是有效的整数";
        QTest::newRow("truncated line")
            << head + "[FilesList]\r\ndata.txt=data.txt[1.0"
            << failed + "升级配置文件中的文件行格式不正确：data.txt=data.txt[1.0";
        QTest::newRow("parent folder") << head + "[FilesList]\r\nevil=..\\evil[1.0]\r\n"
                                       << failed + "升级配置文件中的路径不安全：..\\evil";
        QTest::newRow("absolute path") << head + "[FilesList]\r\nevil=/tmp/evil[1.0]\r\n"
                                       << failed + "升级配置文件中的路径不安全：/tmp/evil";
        QTest::newRow("drive letter") << head + "[FilesList]\r\nevil=C:\\evil[1.0]\r\n"
                                      << failed + "升级配置文件中的路径不安全：C:\\evil";
        QTest::newRow("name with a folder") << head + "[FilesList]\r\n../evil=evil[1.0]\r\n"
                                            << failed + "升级配置文件中的文件名不正确：../evil";
        QTest::newRow("no files section") << head << "64 已经是最新版本!";
        QTest::newRow("no manifest")
            << QByteArray()
            << failed + "服务器上没有这个文件：The requested URL returned error: 404";
    }
    void malformedManifest()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, message);
        Site site;
        test::LocalServer server;
        QVERIFY(server.startScript({QStringLiteral("http"), site.server.path()}));
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
        site.prepare(base);
        test::writeFile(site.file("data.txt"), "old data");
        site.serve("data.txt", "new data");
        site.serve("UpdateLog.txt", "notes");
        if (!manifest.isEmpty())
            site.serve("QMSXUpdate.txt", manifest);
        const auto before = test::folderSnapshot(site.program.path());

        setProgramFolderForTesting(site.program.path());
        ScriptedMessBox box;
        updater::TForm_UpdateMain window(true);
        QVERIFY(!window.FormShow());
        QVERIFY(window.finished());
        setProgramFolderForTesting(QString());
        QCOMPARE(texts(box), QStringList{message});
        QVERIFY(test::folderSnapshot(site.program.path(), {QStringLiteral("Error.Log")}) == before);
        if (message.startsWith(QLatin1String("48")))
            QVERIFY(QString::fromUtf8(test::readFile(site.file("Error.Log")))
                        .contains(QStringLiteral("获取升级配置文件失败，错误信息如下:")));
    }
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
