#include "NetServers.h"
#include "PrivateFirebird.h"
#include "TestSupport.h"

#include "common/core/IniDocument.h"
#include "common/core/SystemIni.h"
#include "common/widgets/MessageBox.h"
#include "startup/LoginDialog.h"
#include "startup/StartupService.h"
#include "storage/CollectionLocation.h"
#include "storage/DataModule.h"
#include "storage/SettingsRow.h"

#include <QtTest>
#include <QtWidgets>

using rudu::test::scalar;
using namespace rudu;
using namespace rudu::storage;

class TestServer : public QObject
{
    Q_OBJECT

    test::PrivateFirebird m_server;
    std::unique_ptr<test::TempProgramFolder> m_folder;
    std::unique_ptr<TDataModule_SJMK> m_dm;
    std::unique_ptr<ScriptedMessBox> m_box;
    int m_databases = 0;

    // A new empty database on the server, with the options file pointing at it.
    QString newServerCollection()
    {
        const QString name = QStringLiteral("c%1.fdb").arg(++m_databases);
        if (!m_server.createEmptyDatabase(name))
            qWarning("cannot create %s: %s", qPrintable(name), qPrintable(m_server.error()));
        CollectionLocation location{m_server.address(name), test::PrivateFirebird::user(),
                                    test::PrivateFirebird::password()};
        if (!location.save())
            qWarning("cannot save the location");
        return location.address;
    }

    // A started-up collection through the start-up service, as the login does.
    startup::StartupService::Result prepare()
    {
        startup::StartupService service(m_folder->path());
        return service.prepare();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    }
    void init()
    {
        QVERIFY(m_server.start());
        m_folder = std::make_unique<test::TempProgramFolder>();
        m_dm = std::make_unique<TDataModule_SJMK>();
        m_box = std::make_unique<ScriptedMessBox>();
    }
    void cleanup()
    {
        m_box.reset();
        m_dm.reset();
        m_folder.reset();
    }

    void locationIsStoredWithThePasswordEncrypted()
    {
        // The embedded file unless the options file names a server.
        QVERIFY(!CollectionLocation::read().isServer());
        const QByteArray before = test::readFile(updateIniPath());
        CollectionLocation location{QStringLiteral("files.example/3051:wenji"), QStringLiteral("reader"),
                                    QStringLiteral("Pa55=密码")};
        QVERIFY(location.save());
        const CollectionLocation back = CollectionLocation::read();
        QCOMPARE(back.address, location.address);
        QCOMPARE(back.userName, location.userName);
        QCOMPARE(back.password, location.password);
        const QByteArray after = test::readFile(updateIniPath());
        QVERIFY(!after.contains("Pa55"));
        // The rest of the file stays as it was, the new section after it.
        QVERIFY(after.startsWith(before));
        QVERIFY(after.contains("[WenJiWeiZhi]"));
    }

    void addressForms_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("service");
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("host and path") << "srv:/data/wenji.fdb" << true << "srv:service_mgr";
        QTest::newRow("port and alias") << "192.168.1.5/3051:wenji" << true << "192.168.1.5/3051:service_mgr";
        QTest::newRow("ipv6") << "[::1]/3050:wenji" << true << "[::1]/3050:service_mgr";
        QTest::newRow("plain path") << "/data/wenji.fdb" << false << "";
        QTest::newRow("no path") << "srv:" << false << "";
        QTest::newRow("blank in host") << "my srv:wenji" << false << "";
        QTest::newRow("letters as port") << "srv/abc:wenji" << false << "";
    }
    void addressForms()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QFETCH(QString, service);
        QCOMPARE(CollectionLocation::isValidAddress(address), valid);
        QCOMPARE(CollectionLocation::serviceAddress(address), service);
    }

    void firstConnectionCreatesTheSchema()
    {
        const QString address = newServerCollection();
        const auto result = prepare();
        QCOMPARE(int(result.failure), int(startup::StartupService::Failure::None));
        Connection& c = m_dm->ADOConnection_BenDi;
        QVERIFY(c.isServer());
        QCOMPARE(c.databaseName(), address);
        QCOMPARE(scalar(c, "select count(*) from \"QMSX_leibie\" where BIHAO=1").toInt(), 1);
        QCOMPARE(scalar(c, "select count(*) from \"QMSX_gongyong\"").toInt(), 1);
        QCOMPARE(scalar(c, "select VISTION from \"MyVistion\"").toString(), QString::number(kDatabaseVersion));
        // A second start finds the tables and keeps the rows.
        test::addDocument(c, {.title = QStringLiteral("第一篇")});
        c.disconnect();
        QCOMPARE(int(prepare().failure), int(startup::StartupService::Failure::None));
        QCOMPARE(scalar(c, "select count(*) from \"QMSX_xiaohua\"").toInt(), 1);
        QCOMPARE(scalar(c, "select count(*) from \"QMSX_leibie\"").toInt(), 1);
    }

    void connectionErrorsCarryTheEngineText_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("engineText");
        QTest::newRow("wrong password") << "password" << "user name and password";
        QTest::newRow("no server") << "port" << "Unable to complete network request";
        QTest::newRow("wrong path") << "path" << "No such file or directory";
    }
    void connectionErrorsCarryTheEngineText()
    {
        QFETCH(QString, what);
        QFETCH(QString, engineText);
        newServerCollection();
        CollectionLocation location = CollectionLocation::read();
        if (what == QStringLiteral("password"))
            location.password = QStringLiteral("not-it");
        else if (what == QStringLiteral("port"))
            location.address = QStringLiteral("127.0.0.1/%1:%2")
                                   .arg(test::freeLoopbackPort())
                                   .arg(m_server.databasePath(QStringLiteral("c1.fdb")));
        else
            location.address = m_server.address(QStringLiteral("missing/none.fdb"));
        QVERIFY(location.save());
        const auto result = prepare();
        QCOMPARE(int(result.failure), int(startup::StartupService::Failure::Connect));
        QCOMPARE(result.server, location.address);
        QVERIFY2(result.message.contains(engineText, Qt::CaseInsensitive), qPrintable(result.message));
        QVERIFY(!m_dm->ADOConnection_BenDi.isConnected());
    }

    void loginAsksAndStartsWithTheLocalCollection()
    {
        newServerCollection();
        CollectionLocation location = CollectionLocation::read();
        location.password = QStringLiteral("not-it");
        QVERIFY(location.save());
        m_box->queue(IDSHI); // try again: the same failure
        m_box->queue(IDFOU); // then the local collection
        startup::TForm_denglu_WJ dlg;
        dlg.show();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.ActivatedOnce, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(dlg.result(), int(QDialog::Accepted), 10000);
        QCOMPARE(m_box->calls().size(), 2);
        const MessBoxCall& call = m_box->calls().first();
        QCOMPARE(call.buttons, int(MB_YESNOCANCEL));
        QCOMPARE(call.caption, QStringLiteral("系统提示"));
        QVERIFY(call.text.startsWith(QStringLiteral("无法连接文集服务器 ") + location.address));
        QVERIFY2(call.text.contains(QStringLiteral("user name and password")), qPrintable(call.text));
        Connection& c = m_dm->ADOConnection_BenDi;
        QVERIFY(c.isConnected());
        QVERIFY(!c.isServer());
        QCOMPARE(c.databaseName(), m_folder->databasePath());
        // The options file still names the server for the next start.
        QCOMPARE(CollectionLocation::read().address, location.address);
    }

    void loginRetriesUntilTheServerAnswers()
    {
        const QString address = newServerCollection();
        m_server.stop();
        m_box->onMessage = [this](const MessBoxCall&) { m_server.start(); };
        m_box->queue(IDSHI);
        startup::TForm_denglu_WJ dlg;
        dlg.show();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.ActivatedOnce, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(dlg.result(), int(QDialog::Accepted), 10000);
        QCOMPARE(m_box->calls().size(), 1);
        QVERIFY2(m_box->calls().first().text.contains(QStringLiteral("Unable to complete network request")),
                 qPrintable(m_box->calls().first().text));
        QCOMPARE(m_dm->ADOConnection_BenDi.databaseName(), address);
        QVERIFY(m_dm->ADOConnection_BenDi.isConnected());
    }

    void loginQuitsWhenAsked()
    {
        newServerCollection();
        m_server.stop();
        m_box->queue(IDQUXIAO);
        startup::TForm_denglu_WJ dlg;
        dlg.show();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.ActivatedOnce, 20000);
        QTRY_VERIFY(dlg.terminated());
        QCOMPARE(m_box->calls().size(), 1);
        QVERIFY(!m_dm->ADOConnection_BenDi.isConnected());
    }

    void twoDataModulesShareOneCollection()
    {
        newServerCollection();
        QCOMPARE(int(prepare().failure), int(startup::StartupService::Failure::None));
        TDataModule_SJMK other;
        other.setCollectionConnection(m_folder->path());
        other.ADOConnection_BenDi.connect();
        const int id = test::addDocument(m_dm->ADOConnection_BenDi, {.title = QStringLiteral("甲机写的")});
        QCOMPARE(scalar(other.ADOConnection_BenDi, "select TIMU from \"QMSX_xiaohua\" where ID=?", {id}).toString(),
                 QStringLiteral("甲机写的"));
        test::addDocument(other.ADOConnection_BenDi, {.title = QStringLiteral("乙机写的")});
        QCOMPARE(scalar(m_dm->ADOConnection_BenDi, "select count(*) from \"QMSX_xiaohua\"").toInt(), 2);
    }
};

QTEST_MAIN(TestServer)
#include "tst_server.moc"
