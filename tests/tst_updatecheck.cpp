// The main program's side of the online update: version and manifest rules,
// the transfers against local servers, the network settings dialog, the check
// window, the update commands and the updater swap.
#include "common/widgets/Accessibility.h"
#include "common/net/FileVersion.h"
#include "common/net/Manifest.h"
#include "NetServers.h"
#include "common/net/NetworkSettings.h"
#include "common/core/ProgramFolder.h"
#include "common/core/RuduError.h"
#include "TestSupport.h"
#include "TestWindowHost.h"
#include "common/net/Transfer.h"
#include "common/widgets/MessageBox.h"
#include "update/NetworkSettingsDialog.h"
#include "update/UpdateCommands.h"
#include "update/UpdateMain.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

using namespace rudu;

namespace {

QStringList texts(const ScriptedMessBox& box)
{
    QStringList t;
    for (const auto& c : box.calls())
        t << QString::number(c.icon) + QLatin1Char(' ') + c.text;
    return t;
}

QString manifest(const QString& filesList)
{
    return QStringLiteral(
               "[Version Info]\nMainChengXu=2.1.0.3\nMainNane=qmsx\n[WWW]\nURL=x\n[FilesList]\n") +
           filesList;
}

// Receives the files the desktop is asked to open.
class OpenedFiles : public QObject
{
    Q_OBJECT
public:
    QStringList files;
public Q_SLOTS:
    void open(const QUrl& url) { files << url.toLocalFile(); }
};

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

    QString m_httpRoot;
    QTemporaryDir m_serverDir;
    test::LocalServer m_http;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_http.port()); }
    void serveManifest(const QString& text)
    {
        test::writeFile(m_serverDir.filePath("qmsxkeeper/QMSXUpdate.txt"), text.toUtf8());
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("GSETTINGS_BACKEND", "memory"); // the desktop proxy setting is "none"
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "all_proxy"})
            qunsetenv(name);
        QVERIFY(m_http.startScript({QStringLiteral("http"), m_serverDir.path()}));
    }

    // ----- rules -----------------------------------------------------------

    void versionRules_data()
    {
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("local");
        QTest::addColumn<bool>("check");   // the main program's rule
        QTest::addColumn<bool>("updater"); // the updater's rule
        QTest::addColumn<bool>("greater"); // the per-file rule
        QTest::newRow("last part") << "1.0.0.10"
                                   << "1.0.0.9" << true << true << true;
        QTest::newRow("older third part") << "1.0.0.10"
                                          << "1.0.1.0" << false << false << true;
        QTest::newRow("fewer parts") << "1.0.0.10"
                                     << "1.0.0" << false << false << false;
        QTest::newRow("first part decides") << "2.0.0.0"
                                            << "1.9.9.9" << true << false << true;
        QTest::newRow("equal") << "2.1.0.3"
                               << "2.1.0.3" << false << false << false;
        QTest::newRow("empty parts dropped") << "2..1"
                                             << "2.0" << true << true << true;
        QTest::newRow("dll 1.9.9.9 over 2.0.0.0") << "1.9.9.9"
                                                  << "2.0.0.0" << false << false << true;
    }
    void versionRules()
    {
        QFETCH(QString, manifest);
        QFETCH(QString, local);
        QFETCH(bool, check);
        QFETCH(bool, updater);
        QFETCH(bool, greater);
        QCOMPARE(net::isNewerForCheck(manifest, local), check);
        QCOMPARE(net::isNewerForUpdater(manifest, local), updater);
        QCOMPARE(net::hasGreaterPart(manifest, local), greater);
        QVERIFY_THROWS_EXCEPTION(Error, net::isNewerForCheck("1.a.0", "1.0.0"));
    }

    void manifestLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("parts"); // name, path, version, rest, digest
        const QString d = QString(64, QLatin1Char('a'));
        QTest::newRow("plain") << "qmsx.exe=qmsx.exe[2.1.0.3]"
                               << QStringList{"qmsx.exe", "qmsx.exe", "2.1.0.3", "", ""};
        QTest::newRow("folder and rest")
            << "a.dll=Bin\\Sub\\a.dll[1.0]note"
            << QStringList{"a.dll", "Bin\\Sub\\a.dll", "1.0", "note", ""};
        QTest::newRow("digest with name") << "a=a[1]sha256=" + d.toUpper()
                                          << QStringList{"a", "a", "1", "sha256=" + d.toUpper(), d};
        QTest::newRow("digest alone") << "a=a[1] " + d << QStringList{"a", "a", "1", " " + d, d};
        QTest::newRow("short hex is no digest")
            << "a=a[1]abc" << QStringList{"a", "a", "1", "abc", ""};
    }
    void manifestLines()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, parts);
        const net::ManifestLine m = net::splitManifestLine(line);
        QCOMPARE((QStringList{m.name, m.path, m.version, m.rest, m.sha256}), parts);
    }

    void unsafePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("safe");
        QTest::newRow("bare") << "qmsx.exe" << true;
        QTest::newRow("folder") << "Bin\\a.dll" << true;
        QTest::newRow("parent") << "..\\a.dll" << false;
        QTest::newRow("inner parent") << "Bin\\..\\..\\a.dll" << false;
        QTest::newRow("absolute") << "/usr/bin/a" << false;
        QTest::newRow("root backslash") << "\\Windows\\a.dll" << false;
        QTest::newRow("drive") << "C:\\a.dll" << false;
        QTest::newRow("home") << "~/a" << false;
        QTest::newRow("empty segment") << "Bin\\\\a" << false;
    }
    void unsafePaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, safe);
        QCOMPARE(net::isSafeRelativePath(path), safe);
    }

    void fileVersions()
    {
        QTemporaryDir dir;
        test::writeFile(dir.filePath("v"), test::versionedProgram(2, 1, 0, 65534));
        test::writeFile(dir.filePath("text"), "no program");
        QCOMPARE(net::fileVersionText(dir.filePath("v")), QStringLiteral("2.1.0.65534"));
        QCOMPARE(net::fileVersionText(dir.filePath("text")),
                 QStringLiteral("65535.65535.65535.65535"));
        QCOMPARE(net::fileVersionText(dir.filePath("missing")),
                 QStringLiteral("65535.65535.65535.65535"));
        QCOMPARE(net::fileVersionText(QStandardPaths::findExecutable("ls")),
                 QStringLiteral("65535.65535.65535.65535"));
        // The programs of the build carry the project's version.
        for (const char* program : {"qmsx", "Update", "busylamp", "KRWJUninstall"})
            QCOMPARE(net::fileVersionText(test::buildProgramDir() + "/" + programFileName(program)),
                     QStringLiteral("1.0.0.0"));
    }

    void desktopProxyText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("http entry and another") << "http=proxy.lan:8080;ftp=other:21"
                                                << "proxy.lan"
                                                << "8080";
        QTest::newRow("host and port") << "proxy.lan:3128"
                                       << "proxy.lan"
                                       << "3128";
        QTest::newRow("http entry alone") << "http=proxy.lan:8080"
                                          << "proxy.lan"
                                          << "8080";
        QTest::newRow("host only") << " proxy.lan "
                                   << "proxy.lan"
                                   << "0";
    }
    void desktopProxyText()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(QString, port);
        const net::DesktopProxySetting s = net::parseProxyText(text);
        QCOMPARE(s.host, host);
        QCOMPARE(s.port, port);
    }

    void desktopProxyFromEnvironment()
    {
        QCOMPARE(net::desktopProxy().host, QString());
        QCOMPARE(net::desktopProxy().port, QStringLiteral("0"));
        qputenv("http_proxy", "http://someone:secret@proxy.lan:3128/");
        qputenv("no_proxy", "localhost");
        const net::DesktopProxySetting s = net::desktopProxy();
        qunsetenv("http_proxy");
        qunsetenv("no_proxy");
        QCOMPARE(s.host, QStringLiteral("proxy.lan"));
        QCOMPARE(s.port, QStringLiteral("3128"));
        QCOMPARE(s.exceptions, QStringLiteral("localhost"));
    }

    // The proxy password is stored protected, an older plain one is taken over once.
    void proxyPasswordProtected()
    {
        test::TempProgramFolder folder(test::TempProgramFolder::WithoutDatabase);
        const QString ini = folder.file("update/Update.ini");
        net::NetworkSettings s;
        s.LeiXing = 1;
        s.DiZhi = "proxy.lan";
        s.DuanKou = "8080";
        s.UserName = "pu";
        s.Password = " p@ss 密码 ";
        s.write();
        QVERIFY(!test::readFile(ini).contains("p@ss"));
        QCOMPARE(net::NetworkSettings::read(0).Password, s.Password);
        QSettings(ini, QSettings::IniFormat).remove("WangLuoSheZhi/PasswordMiWen");
        QSettings(ini, QSettings::IniFormat).setValue("WangLuoSheZhi/Password", "old-plain");
        QCOMPARE(net::NetworkSettings::read(0).Password, QStringLiteral("old-plain"));
        QVERIFY(!test::readFile(ini).contains("old-plain"));
        QCOMPARE(net::NetworkSettings::read(0).Password, QStringLiteral("old-plain"));
    }

    // ----- transfers -------------------------------------------------------

    void transfers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("works");
        QTest::addColumn<QString>("reason"); // the Chinese reason a failure leads with
        QTest::newRow("http") << "http" << true << "";
        QTest::newRow("http proxy with login") << "proxy" << true << "";
        QTest::newRow("http proxy wrong password")
            << "proxy-wrong" << false << "服务器拒绝访问"; // the local proxy answers 401
        QTest::newRow("socks5 with login") << "socks5" << true << "";
        QTest::newRow("socks5 wrong password") << "socks5-wrong" << false << "代理服务器出错";
        QTest::newRow("ftp with login") << "ftp" << true << "";
        QTest::newRow("ftp wrong password") << "ftp-wrong" << false << "登录被拒绝";
        QTest::newRow("https self-signed is refused") << "https" << false << "安全连接失败";
        QTest::newRow("missing file") << "404" << false << "服务器上没有这个文件";
        QTest::newRow("no server") << "closed" << false << "无法连接到服务器";
    }
    void transfers()
    {
        QFETCH(QString, how);
        QFETCH(bool, works);
        QFETCH(QString, reason);
        const QByteArray body = QByteArray(100000, 'r') + "end";
        test::writeFile(m_serverDir.filePath("qmsxkeeper/body.bin"), body);
        test::LocalServer server;
        net::Transfer t;
        QString url = base() + "qmsxkeeper/body.bin";
        if (how.startsWith("proxy")) {
            QVERIFY(server.startProxy("pu", "proxy-secret"));
            t.setProxy({net::ProxyKind::Http, "127.0.0.1", server.port(), "pu",
                        how == "proxy" ? "proxy-secret" : "nope"});
        } else if (how.startsWith("socks5")) {
            QVERIFY(server.startScript({"socks5", "su", "socks-secret"}));
            t.setProxy({net::ProxyKind::Socks5, "127.0.0.1", server.port(), "su",
                        how == "socks5" ? "socks-secret" : "nope"});
        } else if (how.startsWith("ftp")) {
            QVERIFY(server.startScript({"ftp", m_serverDir.path(), "rudu", "ftp-secret"}));
            url = QStringLiteral("ftp://127.0.0.1:%1/qmsxkeeper/body.bin").arg(server.port());
            t.setLogin("rudu", how == "ftp" ? "ftp-secret" : "nope");
        } else if (how == "https") {
            QTemporaryDir keys;
            QProcess openssl;
            openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                                      "/CN=127.0.0.1", "-days", "1", "-keyout",
                                      keys.filePath("k.pem"), "-out", keys.filePath("c.pem")});
            QVERIFY(openssl.waitForFinished(30000));
            QVERIFY(server.startScript(
                {"https", m_serverDir.path(), keys.filePath("c.pem"), keys.filePath("k.pem")}));
            url = QStringLiteral("https://127.0.0.1:%1/qmsxkeeper/body.bin").arg(server.port());
        } else if (how == "404") {
            url = base() + "qmsxkeeper/none.bin";
        } else if (how == "closed") {
            quint16 port = 0;
            {
                QTcpServer gone; // a port nobody listens on any more
                QVERIFY(gone.listen(QHostAddress::LocalHost));
                port = gone.serverPort();
            }
            url = QStringLiteral("http://127.0.0.1:%1/body.bin").arg(port);
        }
        qint64 last = 0;
        t.onProgress = [&last](qint64 received, qint64) { last = received; };
        if (works) {
            QCOMPARE(t.get(url), body);
            QCOMPARE(last, qint64(body.size()));
        } else {
            try {
                t.get(url);
                QFAIL("the transfer must fail");
            } catch (const Error& e) {
                // A short reason in Chinese, then the client's own text.
                QVERIFY2(e.message().startsWith(reason + QStringLiteral("：")) &&
                             e.message().size() > reason.size() + 1,
                         qPrintable(e.message()));
            }
        }
    }

    void transferCancelAndDrop()
    {
        QTemporaryDir root;
        test::writeFile(root.filePath("slow.bin"), QByteArray(300 * 1024, 's'));
        test::writeFile(root.filePath("drop.bin"), QByteArray(300 * 1024, 'd'));
        test::LocalServer slow, drop;
        QVERIFY(slow.startScript({"http", root.path(), "--slow", "slow.bin"}));
        QVERIFY(drop.startScript({"http", root.path(), "--drop", "drop.bin"}));
        net::Transfer t;
        t.onProgress = [&t](qint64 received, qint64) {
            if (received > 10000)
                t.cancel();
        };
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(
            Error, t.get(QStringLiteral("http://127.0.0.1:%1/slow.bin").arg(slow.port())));
        QVERIFY(t.cancelRequested());
        QVERIFY(timer.elapsed() < 10000);
        net::Transfer t2;
        try {
            t2.get(QStringLiteral("http://127.0.0.1:%1/drop.bin").arg(drop.port()));
            QFAIL("a dropped connection must fail");
        } catch (const Error& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("连接被中断：")) &&
                         e.message().contains("transfer closed"),
                     qPrintable(e.message()));
        }
    }

    // ----- network settings dialog ------------------------------------------

    void networkDialogTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("fieldsEnabled");
        QTest::addColumn<QString>("port");
        QTest::newRow("none") << 0 << false << "0";
        QTest::newRow("http") << 1 << true << "80";
        QTest::newRow("socks5") << 2 << true << "0";
        QTest::newRow("desktop") << 3 << false << "3128";
    }
    void networkDialogTypes()
    {
        QFETCH(int, type);
        QFETCH(bool, fieldsEnabled);
        QFETCH(QString, port);
        test::TempProgramFolder folder(test::TempProgramFolder::WithoutDatabase);
        QSettings(folder.file("update/Update.ini"), QSettings::IniFormat)
            .setValue("WangLuoSheZhi/LeiXing", type == 0 ? 1 : 0);
        qputenv("http_proxy", "http://desk.lan:3128");
        update::TForm_WangLuoSheZhi d;
        QVERIFY(!test::control<QPushButton>(&d, "cxButton_QueDing")->isEnabled());
        test::control<QLineEdit>(&d, "cxTextEdit_DiZhi")->setText("old");
        test::control<QComboBox>(&d, "cxComboBox_LeiXing")->setCurrentIndex(type);
        qunsetenv("http_proxy");
        QCOMPARE(test::control<QPushButton>(&d, "cxButton_QueDing")->isEnabled(), true);
        QCOMPARE(test::control<QLineEdit>(&d, "cxTextEdit_DiZhi")->isEnabled(), fieldsEnabled);
        QCOMPARE(test::control<QLineEdit>(&d, "cxTextEdit_username")->isEnabled(), fieldsEnabled);
        QCOMPARE(test::control<QLineEdit>(&d, "cxTextEdit_DiZhi")->text(),
                 type == 3 ? QStringLiteral("desk.lan") : QString());
        QCOMPARE(test::control<QLineEdit>(&d, "cxTextEdit_DuanKou")->text(), port);
        QVERIFY(test::control<QPushButton>(&d, "btn_CeShi")->isEnabled());
        QCOMPARE(controlsWithoutAccessibleName(&d), QStringList());
    }

    void networkDialogSaveAndTest()
    {
        test::TempProgramFolder folder(test::TempProgramFolder::WithoutDatabase);
        QSettings(folder.file("update/Update.ini"), QSettings::IniFormat)
            .setValue("WWW/URL", base());
        serveManifest(manifest(""));
        test::LocalServer proxy;
        QVERIFY(proxy.startProxy("pu", "proxy-secret"));
        ScriptedMessBox box;
        {
            update::TForm_WangLuoSheZhi d;
            QCOMPARE(test::control<QComboBox>(&d, "cxComboBox_LeiXing")->currentIndex(),
                     3); // nothing stored
            test::control<QComboBox>(&d, "cxComboBox_LeiXing")->setCurrentIndex(1);
            test::control<QLineEdit>(&d, "cxTextEdit_DiZhi")->setText("127.0.0.1");
            test::control<QLineEdit>(&d, "cxTextEdit_DuanKou")
                ->setText(QString::number(proxy.port()));
            test::control<QLineEdit>(&d, "cxTextEdit_username")->setText("pu");
            test::control<QLineEdit>(&d, "cxTextEdit_Password")->setText("proxy-secret");
            test::control<QPushButton>(&d, "btn_CeShi")->click();
            test::control<QLineEdit>(&d, "cxTextEdit_Password")->setText("wrong");
            test::control<QPushButton>(&d, "btn_CeShi")->click();
            test::control<QLineEdit>(&d, "cxTextEdit_DuanKou")->setText("");
            test::control<QPushButton>(&d, "btn_CeShi")->click();
            test::control<QComboBox>(&d, "cxComboBox_LeiXing")->setCurrentIndex(0);
            test::control<QPushButton>(&d, "btn_CeShi")->click();
            test::control<QComboBox>(&d, "cxComboBox_LeiXing")->setCurrentIndex(1);
            test::control<QLineEdit>(&d, "cxTextEdit_DiZhi")->setText("proxy.lan");
            test::control<QLineEdit>(&d, "cxTextEdit_Password")->setText("stored-secret");
            test::control<QPushButton>(&d, "cxButton_QueDing")->click();
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        QCOMPARE(texts(box).size(), 4);
        QCOMPARE(texts(box)[0], QStringLiteral("64 测试连接成功！"));
        QVERIFY2(texts(box)[1].startsWith("48 测试连接失败！\r") &&
                     (texts(box)[1].contains("401") || texts(box)[1].contains("407")),
                 qPrintable(texts(box)[1]));
        QVERIFY(texts(box)[2].startsWith("48 测试连接失败！\r“”不是有效的整数"));
        QCOMPARE(texts(box)[3], QStringLiteral("64 测试连接成功！"));
        QVERIFY(proxy.log().contains("GET " + base() + "qmsxkeeper/QMSXUpdate.txt"));
        const net::NetworkSettings s = net::NetworkSettings::read(3);
        QCOMPARE(
            (QStringList{QString::number(s.LeiXing), s.DiZhi, s.DuanKou, s.UserName, s.Password}),
            (QStringList{"1", "proxy.lan", "80", "", "stored-secret"}));
        QVERIFY(!test::readFile(folder.file("update/Update.ini")).contains("stored-secret"));
    }

    void networkDialogEmbedded()
    {
        test::TempProgramFolder folder(test::TempProgramFolder::WithoutDatabase);
        QWidget settings;
        QWidget tab(&settings);
        auto* d = new update::TForm_WangLuoSheZhi;
        d->embedInto(&tab);
        settings.show();
        QCOMPARE(d->parentWidget(), &tab);
        QCOMPARE(test::control<QPushButton>(d, "cxButton_QueDing")->text(), QStringLiteral("保存"));
        QVERIFY(test::control<QPushButton>(d, "cxButton_QueDing")->geometry().left() >
                test::control<QPushButton>(d, "btn_CeShi")->geometry().right());
        QVERIFY(test::control<QPushButton>(d, "cxButton_quxiao")->isHidden());
        test::control<QComboBox>(d, "cxComboBox_LeiXing")->setCurrentIndex(1);
        test::control<QLineEdit>(d, "cxTextEdit_DiZhi")->setText("proxy.lan");
        test::control<QPushButton>(d, "cxButton_QueDing")->click();
        QVERIFY(d->isVisible()); // saving does not close the settings dialog
        QVERIFY(!test::control<QPushButton>(d, "cxButton_QueDing")->isEnabled());
        test::control<QLineEdit>(d, "cxTextEdit_DuanKou")->setText("8080");
        QVERIFY(d->saveIfPending()); // the settings dialog closes with unsaved changes
        QCOMPARE(net::NetworkSettings::read(3).DuanKou, QStringLiteral("8080"));

        // A proxy password the stored form cannot hold is refused, not stored changed.
        ScriptedMessBox box;
        test::control<QLineEdit>(d, "cxTextEdit_Password")->setText(QStringLiteral("비밀abc"));
        QVERIFY(!d->saveIfPending());
        QCOMPARE(texts(box), QStringList{QStringLiteral("48 代理密码含有不能保存的字符，请重新填写！")});
        QVERIFY(test::control<QPushButton>(d, "cxButton_QueDing")->isEnabled());
        QCOMPARE(net::NetworkSettings::read(3).Password, QString());
        test::control<QLineEdit>(d, "cxTextEdit_Password")->setText(QStringLiteral("密码abc"));
        QVERIFY(d->saveIfPending());
        QCOMPARE(net::NetworkSettings::read(3).Password, QStringLiteral("密码abc"));
    }

    // ----- check window ------------------------------------------------------

    void checkWindow_data()
    {
        QTest::addColumn<QString>("filesList");
        QTest::addColumn<QStringList>("localList");
        QTest::addColumn<QString>("localVer");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>(
            "expected"); // Panel1, Label_fubiaotitext, Label3, button shown, messages
        const QStringList nothing{"已经是最新版本!", "没有发现需要更新的程序,本次不需升级！", "",
                                  "0", ""};
        QTest::newRow("empty list") << "" << QStringList{"a=a[1.0]"} << "2.0.0.0" << 0 << nothing;
        QTest::newRow("nothing newer")
            << "a=a[1.0.0.9]\nb=b[1.0]" << QStringList{"a=a[1.0.0.9]", "b=b[1.0]"} << "2.0.0.0" << 0
            << nothing;
        QTest::newRow("newer and new") << "a=a[1.0.0.10]\nb=b[1.0]\nc=c[1.0]"
                                       << QStringList{"a=a[1.0.0.9]", "b=b[1.0]"} << "2.0.0.0" << 0
                                       << QStringList{"系统将从【2.0.0.0】升级到【2.1.0.3】", "",
                                                      "此次升级的文件数量为：2", "1", ""};
        QTest::newRow("legacy file always offered")
            << "qmsx.myw=qmsx.myw[1.0]" << QStringList{"qmsx.myw=qmsx.myw[1.0]", "b=b[1.0]"}
            << "65535.0.0.0" << 0
            << QStringList{"系统将升级到【2.1.0.3】版本", "", "此次升级的文件数量为：1", "1", ""};
        QTest::newRow("no record, yes")
            << "a=a[1.0]\nb=b[1.0]" << QStringList{} << "0.0.0.0" << int(IDSHI)
            << QStringList{"系统将从【0.0.0.0】升级到【2.1.0.3】", "", "此次升级的文件数量为：2",
                           "1", "32 没有发现升级记录，是否重新下载所有程序？"};
        QTest::newRow("no record, no")
            << "a=a[1.0]" << QStringList{} << "0.0.0.0" << int(IDFOU)
            << QStringList{"升级程序", "", "", "1", "32 没有发现升级记录，是否重新下载所有程序？"};
    }
    void checkWindow()
    {
        QFETCH(QString, filesList);
        QFETCH(QStringList, localList);
        QFETCH(QString, localVer);
        QFETCH(QStringList, expected);
        QFETCH(int, answer);
        test::TempProgramFolder folder(test::TempProgramFolder::WithoutDatabase);
        {
            QSettings ini(folder.file("update/Update.ini"), QSettings::IniFormat);
            ini.setValue("WWW/URL", base());
            ini.setValue("WWW/LocalVerStr", localVer);
            for (const QString& l : localList)
                ini.setValue("OleDownList/" + l.section('=', 0, 0), l.section('=', 1));
        }
        serveManifest(manifest(filesList));
        ScriptedMessBox box;
        box.queue(answer);
        QPointer<update::TForm_UpdateMain> w = new update::TForm_UpdateMain(nullptr, false);
        QVERIFY(w->FormShow());
        QCOMPARE((QStringList{w->Panel1->text(), w->Label_fubiaotitext->text(), w->Label3->text(),
                              w->btn_Update->isVisibleTo(w) ? "1" : "0", texts(box).join("|")}),
                 expected);
        QVERIFY(!QSettings(folder.file("update/Update.ini"), QSettings::IniFormat)
                     .contains("OleDownList/qmsx.myw"));
        QCOMPARE(controlsWithoutAccessibleName(w), QStringList());
        delete w;
    }

    // With no type stored the check window takes the desktop's proxy.
    void checkThroughDesktopProxy()
    {
        test::TempProgramFolder folder(test::TempProgramFolder::WithoutDatabase);
        QSettings(folder.file("update/Update.ini"), QSettings::IniFormat)
            .setValue("WWW/URL", base());
        serveManifest(manifest("a=a[1.0]"));
        test::LocalServer proxy;
        QVERIFY(proxy.startProxy(QString(), QString()));
        qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1/").arg(proxy.port()).toUtf8());
        ScriptedMessBox box;
        box.queue(IDSHI);
        QPointer<update::TForm_UpdateMain> w = new update::TForm_UpdateMain(nullptr, false);
        const bool shown = w->FormShow();
        qunsetenv("http_proxy");
        QVERIFY(shown);
        QCOMPARE(w->Label3->text(), QStringLiteral("此次升级的文件数量为：1"));
        QVERIFY2(proxy.log().contains("GET " + base() + "qmsxkeeper/QMSXUpdate.txt"),
                 qPrintable(proxy.log()));
        delete w;
    }

    void checkWindowFailure_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("interactive") << false;
        QTest::newRow("silent") << true;
    }
    void checkWindowFailure()
    {
        QFETCH(bool, silent);
        test::TempProgramFolder folder(test::TempProgramFolder::WithoutDatabase);
        QSettings(folder.file("update/Update.ini"), QSettings::IniFormat)
            .setValue("WWW/URL", base());
        serveManifest("[Version Info]\nMainChengXu=x.y\n[FilesList]\na=a[1]\n");
        const QByteArray iniBefore = test::readFile(folder.file("update/Update.ini"));
        ScriptedMessBox box;
        QPointer<update::TForm_UpdateMain> w = new update::TForm_UpdateMain(nullptr, silent);
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 30000); // closed and freed
        QCOMPARE(texts(box), silent ? QStringList{}
                                    : QStringList{"48 "
                                                  "获取升级配置文件失败，请检查网络设置，正确设置代"
                                                  "理模式，梢候重试！\r\r“x.y”不是有效的数值"});
        QVERIFY(test::readFile(folder.file("Error.Log"))
                    .contains("获取升级配置文件失败，错误信息如下:“x.y”不是有效的数值"));
        QCOMPARE(test::readFile(folder.file("update/Update.ini")), iniBefore);
    }

    void silentCheckFollowsTheOption()
    {
        test::TempProgramFolder folder(test::TempProgramFolder::WithoutDatabase);
        QSettings(folder.file("update/Update.ini"), QSettings::IniFormat)
            .setValue("WWW/URL", base());
        serveManifest(manifest(""));
        ScriptedMessBox box;
        QSettings(folder.file("update/Update.ini"), QSettings::IniFormat)
            .setValue("XiTongSheZhi/RuanJianGengXin", "ShouDong");
        QVERIFY(!update::runSilentUpdateCheck());
        QSettings(folder.file("update/Update.ini"), QSettings::IniFormat)
            .setValue("XiTongSheZhi/RuanJianGengXin", "ZiDongTiXing");
        QPointer<update::TForm_UpdateMain> w = update::runSilentUpdateCheck();
        QVERIFY(w && w->silent());
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 30000); // nothing to update: it closes by itself
        QCOMPARE(texts(box), QStringList{});
    }

    void startTheUpdater()
    {
        test::TempProgramFolder folder(test::TempProgramFolder::WithoutDatabase);
        ScriptedMessBox box;
        int terminated = 0;
        update::TForm_UpdateMain::setApplicationTerminator([&terminated] { ++terminated; });
        QPointer<update::TForm_UpdateMain> w = new update::TForm_UpdateMain(nullptr, false);
        w->btn_Update->click();
        QCOMPARE(texts(box), QStringList{"48 没有找到升级程序:Update.exe,不能进行升级！"});
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 30000);
        QCOMPARE(terminated, 0);

        test::writeFile(folder.file("Update"),
                        "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started.txt\"\n");
        QFile::setPermissions(folder.file("Update"),
                              QFile::permissions(folder.file("Update")) | QFile::ExeOwner);
        w = new update::TForm_UpdateMain(nullptr, false);
        w->btn_Update->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder.file("started.txt")), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(test::readFile(folder.file("started.txt")), QByteArray("CXDL\n"),
                                  30000);
        QCOMPARE(terminated, 1);
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 30000);
        update::TForm_UpdateMain::setApplicationTerminator({});
    }

    // ----- commands and the swap -------------------------------------------

    void commands()
    {
        test::TempProgramFolder folder(test::TempProgramFolder::WithoutDatabase);
        QSettings(folder.file("update/Update.ini"), QSettings::IniFormat)
            .setValue("WWW/URL", base());
        serveManifest(manifest("a=a[1.0]"));
        test::TestWindowHost host;
        update::installUpdate(host);
        QWidget& main = host.window;
        QMenu& mainMenu = *host.menu(host::MenuPlace::MainMenu);
        QMenu& trayMenu = *host.menu(host::MenuPlace::TrayMenu);
        auto* n11 = main.findChild<QAction*>("N11");
        QVERIFY(n11 && mainMenu.actions().contains(n11));
        QCOMPARE(n11->text(), QStringLiteral("检查更新..."));
        QStringList tray;
        for (QAction* a : trayMenu.actions())
            tray << a->objectName() + ":" + a->text();
        QCOMPARE(tray, (QStringList{"N_WangLuoSheZhi:网络设置", "N_GengXinRiZhi:更新日志"}));

        ScriptedMessBox box;
        box.queue(IDFOU); // no record: do not download everything
        n11->trigger();
        QPointer<update::TForm_UpdateMain> w = update::currentUpdateWindow();
        QVERIFY(w);
        QVERIFY(!n11->isEnabled());
        QCOMPARE(w->parentWidget(), &main);
        QTRY_COMPARE_WITH_TIMEOUT(
            texts(box), QStringList{"32 没有发现升级记录，是否重新下载所有程序？"}, 30000);
        w->Btn_Cancel->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 30000);
        QVERIFY(n11->isEnabled());

        // The history opens with the desktop's program; a missing one is reported.
        OpenedFiles opened;
        QDesktopServices::setUrlHandler("file", &opened, "open");
        box.clear();
        main.findChild<QAction*>("N_GengXinRiZhi")->trigger();
        QCOMPARE(texts(box).size(), 1);
        test::writeFile(folder.file("update/升级日志.TXT"), "history");
        main.findChild<QAction*>("N_GengXinRiZhi")->trigger();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(opened.files, QStringList{folder.file("update/升级日志.TXT")});

        // "确定" starts the updater and asks the window to end for the hand-over.
        test::writeFile(folder.file("Update"), "#!/bin/sh\n");
        QFile::setPermissions(folder.file("Update"),
                              QFile::permissions(folder.file("Update")) | QFile::ExeOwner);
        box.clear();
        box.queue(IDSHI); // no record: download everything
        n11->trigger();
        w = update::currentUpdateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w && w->btn_Update->isVisible(), 30000);
        w->btn_Update->click();
        QCOMPARE(host.handOvers, 1);
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 30000);

        // The network settings open modally, owned by the main window.
        test::onNextModal<update::TForm_WangLuoSheZhi>([&main](update::TForm_WangLuoSheZhi* d) {
            QCOMPARE(d->parentWidget(), &main);
            test::control<QPushButton>(d, "cxButton_quxiao")->click();
        });
        main.findChild<QAction*>("N_WangLuoSheZhi")->trigger();
    }

    void swap_data()
    {
        QTest::addColumn<QByteArray>("fresh");
        QTest::addColumn<bool>("oldUpdater");
        QTest::addColumn<bool>("swapped");
        QTest::newRow("versioned replaces") << test::versionedProgram(2, 1, 0, 3) << true << true;
        QTest::newRow("versioned, no updater yet")
            << test::versionedProgram(2, 1, 0, 3) << false << true;
        QTest::newRow("no version: left alone") << QByteArray("not a program") << true << false;
    }
    void swap()
    {
        QFETCH(QByteArray, fresh);
        QFETCH(bool, oldUpdater);
        QFETCH(bool, swapped);
        test::TempProgramFolder folder(test::TempProgramFolder::WithoutDatabase);
        test::writeFile(folder.file("NewUpdate"), fresh);
        if (oldUpdater)
            test::writeFile(folder.file("Update"), "old updater");
        QCOMPARE(update::swapNewUpdater(), swapped);
        QCOMPARE(QFileInfo::exists(folder.file("NewUpdate")), !swapped);
        QCOMPARE(test::readFile(folder.file("Update")),
                 swapped ? fresh : (oldUpdater ? QByteArray("old updater") : QByteArray()));
        QVERIFY(!update::swapNewUpdater());
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
