/*
 * Drives the login dialog, the unlock dialog, the idle-lock decision, the input idle timer and the
 * login password page against a new temporary program folder for every test, with a scripted
 * message box that records each box the code under test shows and answers from a queue. init
 * builds the folder, the data module and the message box in that order, and cleanup destroys them
 * in reverse, so each test starts from the default settings row of a fresh database. Helpers write
 * settings columns straight into the database before a dialog is created, and showLogin waits for
 * the dialog's first activation, where its start-up work and its automatic login timer run.
 */
#include "common/widgets/Accessibility.h"
#include "storage/Command.h"
#include "startup/IdleLock.h"
#include "startup/LoginPasswordPage.h"
#include "startup/StartupChecks.h"
#include "storage/SettingsRow.h"
#include "common/core/PasswordCodec.h"
#include "common/core/SystemIni.h"
#include "TestSupport.h"
#include "common/widgets/MessageBox.h"
#include "storage/DataModule.h"
#include "startup/UnlockDialog.h"
#include "startup/LoginDialog.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QSqlQuery>
#include <QtTest>
#include <QtWidgets>
#include "common/widgets/GradientPanel.h"

using rudu::test::scalar;
using namespace rudu;
using namespace rudu::startup;

namespace {
// Builds a stored password in the form the login code reads: the text is encrypted with the login
// key, then passed through DigitEncode; tests write the result into PASSWORD with setSettings.
QString encoded(const QString& password)
{
    return DigitEncode(EncryptText(password, secrets::loginPasswordKey()));
}
} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempProgramFolder> m_folder;
    // Owns the collection connection ADOConnection_BenDi, which the dialogs use and which the
    // scalar checks query; it is reset before the folder in cleanup, so its connection goes first.
    std::unique_ptr<storage::TDataModule_SJMK> m_dm;
    // Records each message box call with its text, caption, icon and buttons, and answers from
    // values given to queue(); tests read calls() or texts() and empty them with clear().
    std::unique_ptr<ScriptedMessBox> m_box;

    // Settings row values written straight into the database before the dialog reads them.
    void setSettings(const QVector<QPair<QString, QVariant>>& values)
    {
        // A separate connection of its own, so the values are in the file before the dialog reads
        // the settings row.
        storage::Connection c;
        c.setDatabaseName(m_folder->databasePath());
        c.connect();
        // Each pair's first element is spliced into the SQL as a column name; only the value is
        // bound as :V. There is no where clause, so every row of QMSX_gongyong is updated.
        for (const auto& v : values)
            storage::Command::execute(c, QStringLiteral("update \"QMSX_gongyong\" set %1 = :V").arg(v.first),
                                      {{"V", v.second}});
    }

    // Shows the dialog and waits until its first activation is over.
    std::unique_ptr<TForm_denglu_WJ> showLogin(const QStringList& args = {}, bool alreadyRunning = false)
    {
        // The arguments go to the dialog's constructor; hiddenStart passes "WDL" this way.
        auto dlg = std::make_unique<TForm_denglu_WJ>(args);
        dlg->setAlreadyRunning(alreadyRunning);
        dlg->show();
        // A timeout only warns; the dialog is still returned so the test's own checks report what
        // went wrong.
        if (!QTest::qWaitFor([&] { return dlg->activated(); }, 10000))
            qWarning("the login dialog was not activated");
        return dlg;
    }

private Q_SLOTS:
    // Runs before each test function and before each row of a data-driven one.
    void init()
    {
        m_folder = std::make_unique<test::TempProgramFolder>();
        m_dm = std::make_unique<storage::TDataModule_SJMK>();
        m_box = std::make_unique<ScriptedMessBox>();
        // An empty starter means no update check runs, unless a test installs its own as
        // loginPressedEarlyLogsInAtOnce does.
        TForm_denglu_WJ::setUpdateCheckStarter({});
    }
    void cleanup()
    {
        // Reverse of creation: the box, then the data module with its connection, then the folder
        // with the database file.
        m_box.reset();
        m_dm.reset();
        m_folder.reset();
    }

    // Without a login password the password panel stays hidden and a timer logs in by itself.
    void logsInByItselfAfterTwoSeconds()
    {
        QElapsedTimer t;
        t.start();
        auto dlg = showLogin();
        QVERIFY(!test::control<QFrame>(&*dlg, "RzPanel_denglu")->isVisible());
        QVERIFY(test::control<QTimer>(&*dlg, "Timer_ZiDongQiDong")->isActive());
        QCOMPARE(test::control<QLabel>(&*dlg, "DBText0")->text(), QStringLiteral("我的文集"));
        QSignalSpy finished(dlg.get(), &QDialog::finished);
        // Up to 4000 ms covers the two-second timer plus the start-up work of the first
        // activation.
        QVERIFY(finished.wait(4000));
        // 1900 rather than 2000 ms leaves slack for timer accuracy.
        QVERIFY(t.elapsed() >= 1900);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(m_box->calls().isEmpty());
        // The upgrade ran and the display page and backup folder are there.
        QCOMPARE(scalar(m_dm->ADOConnection_BenDi, "select VISTION from \"MyVistion\"").toString(), QStringLiteral("6"));
        QVERIFY(QFileInfo(m_folder->file("DataBackup")).isDir());
    }

    // Pressing login before the timer fires accepts at once and stops the timer; the injected
    // starter counts update checks.
    void loginPressedEarlyLogsInAtOnce()
    {
        int updateChecks = 0;
        TForm_denglu_WJ::setUpdateCheckStarter([&] { ++updateChecks; });
        auto dlg = showLogin();
        QTest::mouseClick(test::control<QPushButton>(&*dlg, "RzBitBtn_DengLu"), Qt::LeftButton);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(!test::control<QTimer>(&*dlg, "Timer_ZiDongQiDong")->isActive());
        QCOMPARE(updateChecks, 1); // the reminder is on by default

        // With RuanJianGengXin under XiTongSheZhi set to BuTiXing, the next login starts no update
        // check, so the count stays at 1.
        writeIniValue("XiTongSheZhi", "RuanJianGengXin", "BuTiXing");
        auto second = showLogin();
        test::control<QPushButton>(&*second, "RzBitBtn_DengLu")->click();
        QCOMPARE(updateChecks, 1);
    }

    // The cancel button RzBitBtn1 rejects without marking the dialog terminated, unlike the retry
    // limit and the start-up failures, which reject and terminate.
    void cancelEndsWithoutLogin()
    {
        auto dlg = showLogin();
        test::control<QPushButton>(&*dlg, "RzBitBtn1")->click();
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QVERIFY(!dlg->terminated());
    }

    void passwordRetryLimit()
    {
        setSettings({{"SHIFOUDENGLUPASS", 1}, {"PASSWORD", encoded("Secret123")}});
        auto dlg = showLogin();
        QVERIFY(test::control<QFrame>(&*dlg, "RzPanel_denglu")->isVisible());
        // The password row lies below the whole description, inside the dialog.
        QLabel* description = test::control<QLabel>(&*dlg, "CnAAText1");
        // Layout with a password: the description label is at least as tall as its text needs at
        // its width, the password panel starts below it and ends inside the dialog.
        QVERIFY(description->height() >= description->heightForWidth(description->width()));
        QVERIFY(test::control<QFrame>(&*dlg, "RzPanel_denglu")->y() >= description->geometry().bottom());
        QVERIFY(test::control<QFrame>(&*dlg, "RzPanel_denglu")->geometry().bottom() < dlg->height());
        QVERIFY(!test::control<QTimer>(&*dlg, "Timer_ZiDongQiDong")->isActive());
        // When a password is needed the automatic login timer does not run and focus starts in the
        // password edit.
        QCOMPARE(QApplication::focusWidget(), test::control<QLineEdit>(&*dlg, "RzEdit_MiMa"));
        // Four wrong entries, confirmed with Return, each show one error box and leave the dialog
        // open.
        for (int i = 0; i < 4; ++i) {
            test::control<QLineEdit>(&*dlg, "RzEdit_MiMa")->setText("wrong");
            QTest::keyClick(test::control<QLineEdit>(&*dlg, "RzEdit_MiMa"), Qt::Key_Return);
        }
        QCOMPARE(m_box->texts(), QStringList(4, QStringLiteral("密码错误!请重新输入！")));
        QVERIFY(dlg->isVisible());
        // The fifth press ends the program without looking at the password.
        test::control<QLineEdit>(&*dlg, "RzEdit_MiMa")->setText("Secret123");
        test::control<QPushButton>(&*dlg, "RzBitBtn_DengLu")->click();
        QCOMPARE(m_box->calls().last().text, QStringLiteral("重试超过四次，系统退出！"));
        // The last box uses a different icon value from the four error boxes before it.
        QCOMPARE(m_box->calls().last().icon, 16);
        QVERIFY(dlg->terminated());
        QCOMPARE(dlg->result(), int(QDialog::Rejected));

        // A new dialog starts its own count, so the right password is accepted at the first try.
        auto again = showLogin();
        test::control<QLineEdit>(&*again, "RzEdit_MiMa")->setText("  Secret123 "); // the entry is trimmed
        test::control<QPushButton>(&*again, "RzBitBtn_DengLu")->click();
        QCOMPARE(again->result(), int(QDialog::Accepted));
    }

    // Rows cover a NULL stored password, an empty string and values that cannot be read: NULL
    // accepts an entry that is blank after trimming ("   "), empty accepts empty, and an
    // unreadable value refuses every entry, even an empty one.
    void storedPasswordEdgeCases_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("null accepts blank") << QVariant() << "   " << true;
        QTest::newRow("empty accepts empty") << QVariant(QString()) << "" << true;
        QTest::newRow("null refuses text") << QVariant() << "x" << false;
        QTest::newRow("unreadable refuses blank") << QVariant("not an encoded password") << "" << false;
        QTest::newRow("unreadable refuses anything") << QVariant("0000000000000001234") << "x" << false;
    }
    void storedPasswordEdgeCases()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, entry);
        QFETCH(bool, accepted);
        setSettings({{"SHIFOUDENGLUPASS", 1}, {"PASSWORD", stored}});
        auto dlg = showLogin();
        test::control<QLineEdit>(&*dlg, "RzEdit_MiMa")->setText(entry);
        test::control<QPushButton>(&*dlg, "RzBitBtn_DengLu")->click();
        // A refused row shows exactly one box with the shown caption and counts one retry.
        QCOMPARE(dlg->result() == QDialog::Accepted, accepted);
        if (!accepted) {
            QCOMPARE(m_box->calls().size(), 1);
            QCOMPARE(m_box->calls().first().caption, QStringLiteral("系统提示"));
            QCOMPARE(dlg->retryCount(), 1);
        }
    }

    // Every collection field is written into the settings row, and the dialog shows it during its
    // first activation.
    void showsTheCollection()
    {
        // A small red JPEG in memory gives TUPIANE real picture bytes.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        // ZHUBIAOTIZT holds a font text of backslash-separated fields; the expected results are 30
        // points, bold and italic, and a WindowText colour of QColor(255, 0, 0). FUBIAOTIZT cannot
        // be parsed, and TUPIANTYPE is padded with spaces yet the picture still loads.
        setSettings({{"WJNAMEZ", QStringLiteral("诗文集")},
                     {"WJNAMEF", QStringLiteral("副标题")},
                     {"YINGWEN", QStringLiteral("Poems")},
                     {"BYMEMO1", QStringLiteral("第一行\r\n<b>第二行</b>")},
                     {"FORMCOLORSTAR", "255"},
                     {"FORMCOLORSTOP", "16711680"},
                     {"ZHUBIAOTIZT", QStringLiteral("Serif\\30\\255\\[fsItalic,fsBold]")},
                     {"FUBIAOTIZT", QStringLiteral("broken")},
                     {"TUPIANE", jpeg},
                     {"TUPIANTYPE", QStringLiteral(" TJPEGImage ")}});
        auto dlg = showLogin();
        QCOMPARE(test::control<QLabel>(&*dlg, "DBText0")->text(), QStringLiteral("诗文集"));
        QCOMPARE(test::control<QLabel>(&*dlg, "DBText3")->text(), QStringLiteral("副标题"));
        QCOMPARE(test::control<QLabel>(&*dlg, "DBText5")->text(), QStringLiteral("Poems"));
        QCOMPARE(test::control<QLabel>(&*dlg, "DBText0")->font().pointSize(), 30);
        QVERIFY(test::control<QLabel>(&*dlg, "DBText0")->font().bold() && test::control<QLabel>(&*dlg, "DBText0")->font().italic());
        QCOMPARE(test::control<QLabel>(&*dlg, "DBText0")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // DBText3 keeps the 24-pixel font it was designed with, because its font text is
        // unreadable.
        QCOMPARE(test::control<QLabel>(&*dlg, "DBText3")->font().pixelSize(), 24); // a broken font text leaves the designed font
        // The colour columns are stored as strings and arrive on the gradient panel as the
        // integers 255 and 16711680.
        QCOMPARE(test::control<rudu::GradientPanel>(&*dlg, "dxfbckgrnd_main")->startColour(), 255);
        QCOMPARE(test::control<rudu::GradientPanel>(&*dlg, "dxfbckgrnd_main")->stopColour(), 16711680);
        QVERIFY(test::control<rudu::GradientPanel>(&*dlg, "dxfbckgrnd_main")->isVisible());
        QVERIFY(!test::control<QLabel>(&*dlg, "Image3")->pixmap().isNull());
        // The description is text, never markup of its own.
        QVERIFY(test::control<QLabel>(&*dlg, "CnAAText1")->text().contains(QStringLiteral("第一行")));
        // The description is escaped before display: "<b>" appears as "&lt;b&gt;", so the label
        // shows the tag as text.
        QVERIFY(test::control<QLabel>(&*dlg, "CnAAText1")->text().contains(QStringLiteral("&lt;b&gt;第二行")));
        // Every control the dialog shows carries an accessible name.
        QCOMPARE(controlsWithoutAccessibleName(dlg.get()), QStringList());
    }

    // Two ways to make start-up fail, each without and with another instance running: a database
    // file overwritten with 8192 'x' bytes, and an unreadable old QMSX.myw of 4096 'y' bytes. A
    // running instance changes the single box to the already-running text with another icon value.
    void failures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("alreadyRunning");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("text");
        QTest::newRow("database unreadable") << "garbage" << false << 16 << QStringLiteral("系统数据初始化错误!");
        QTest::newRow("database unreadable, running") << "garbage" << true << 64 << QStringLiteral("系统已经运行！");
        QTest::newRow("old file unreadable") << "badlegacy" << false << 16 << QStringLiteral("系统数据初始化错误!");
        QTest::newRow("old file unreadable, running") << "badlegacy" << true << 64 << QStringLiteral("系统已经运行！");
    }
    void failures()
    {
        QFETCH(QString, setup);
        QFETCH(bool, alreadyRunning);
        QFETCH(int, icon);
        QFETCH(QString, text);
        if (setup == "garbage") {
            QFile db(m_folder->databasePath());
            QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
            db.write(QByteArray(8192, 'x'));
        } else {
            QFile legacy(m_folder->file("QMSX.myw"));
            QVERIFY(legacy.open(QIODevice::WriteOnly));
            legacy.write(QByteArray(4096, 'y'));
        }
        // The failure ends the dialog during its first activation, before any input.
        auto dlg = showLogin({}, alreadyRunning);
        QVERIFY(dlg->terminated());
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QCOMPARE(m_box->calls().size(), 1);
        QCOMPARE(m_box->calls().first().icon, icon);
        QCOMPARE(m_box->calls().first().text, text);
        if (alreadyRunning)
            QVERIFY(test::control<QLabel>(&*dlg, "CnAAText1")->text().isEmpty());
        if (setup == "badlegacy")
            QVERIFY(QFileInfo::exists(m_folder->file("QMSX.myw"))); // kept for the next start
    }

    // A readable old file is migrated during the first activation: its rows fill FileList, the
    // file leaves the program folder, and one copy whose name begins with the shown prefix is kept
    // in DataBackup.
    void migratesAnOldFileOnce()
    {
        QFile old(m_folder->file("QMSX.myw"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(test::legacyfixture::collectionFile());
        old.close();
        auto dlg = showLogin();
        QVERIFY(!dlg->terminated());
        QVERIFY(m_box->calls().isEmpty());
        QVERIFY(!QFileInfo::exists(m_folder->file("QMSX.myw")));
        QVERIFY(test::control<QFrame>(&*dlg, "Panel1")->isVisible());
        // After migration the panel Panel1 shows and the progress panel is hidden again.
        QVERIFY(!test::control<QFrame>(&*dlg, "RzPanel_JinDuTiao")->isVisible());
        QCOMPARE(scalar(m_dm->ADOConnection_BenDi, "select count(*) from \"FileList\"").toInt(),
                 test::legacyfixture::kTableRowCount);
        // The old file is kept, never migrated again.
        const QStringList kept = QDir(m_folder->file("DataBackup")).entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept.first().startsWith(QStringLiteral("QMSX.myw-已导入-")));
        // Destroying the dialog and disconnecting lets a second dialog start from nothing; with no
        // QMSX.myw left, FileList keeps the same count, so no row is added twice.
        dlg.reset();
        m_dm->ADOConnection_BenDi.disconnect();
        dlg = showLogin();
        QVERIFY(!dlg->terminated());
        QCOMPARE(scalar(m_dm->ADOConnection_BenDi, "select count(*) from \"FileList\"").toInt(),
                 test::legacyfixture::kTableRowCount);
    }

    // The answer queued for the yes/no box: IDSHI starts without the old data, IDFOU ends the
    // program.
    void textTooWideForItsColumnLeavesTheChoice_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("start without the old data") << int(IDSHI);
        QTest::newRow("end the program") << int(IDFOU);
    }
    void textTooWideForItsColumnLeavesTheChoice()
    {
        QFETCH(int, answer);
        // A FileList whose BEIZHU holds fewer characters than the old texts ("Hello").
        {
            // FileList is recreated with BEIZHU as varchar(3), so the fixture's "Hello" does not
            // fit and the copy fails on row 1.
            storage::Connection c;
            c.setDatabaseName(m_folder->databasePath());
            c.connect();
            c.run(QStringLiteral("drop table \"FileList\""));
            c.run(QStringLiteral("create table \"FileList\" (ID integer not null primary key, "
                                 "FILENAME varchar(1000), BEIZHU varchar(3), LEIBIE varchar(255), "
                                 "PAIXU integer)"));
        }
        const QByteArray file = test::legacyfixture::collectionFile();
        QFile old(m_folder->file("QMSX.myw"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(file);
        old.close();
        // The single question box takes this queued answer.
        m_box->queue(answer);
        auto dlg = showLogin();
        QCOMPARE(m_box->calls().size(), 1);
        QCOMPARE(m_box->calls().first().icon, int(MB_ICONQUESTION));
        QCOMPARE(m_box->calls().first().buttons, int(MB_YESNO));
        // The box names the table, the row and the field that did not fit; on failure the text is
        // printed.
        QVERIFY2(m_box->calls().first().text.contains(QStringLiteral("表 FileList 第 1 行的字段 BEIZHU")),
                 qPrintable(m_box->calls().first().text));
        // Only IDSHI goes on; IDFOU terminates the dialog.
        QCOMPARE(dlg->terminated(), answer != IDSHI);
        // Nothing copied, the old file as it was, for a later try.
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), file);
        QVERIFY(QDir(m_folder->file("DataBackup")).entryList(QDir::Files).isEmpty());
        // Going on leaves FileList empty: the failed copy added no rows.
        if (answer == IDSHI)
            QCOMPARE(scalar(m_dm->ADOConnection_BenDi, "select count(*) from \"FileList\"").toInt(), 0);
    }

    // index.htm is written only when absent: a missing page gets the default "<html></html>", and
    // a page with content of its own survives the next dialog.
    void displayPageIsWrittenOnlyWhenMissing()
    {
        QFile::remove(m_folder->file("index.htm"));
        // The returned dialog is dropped at once; the page is already written during its first
        // activation.
        showLogin();
        QFile page(m_folder->file("index.htm"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        QCOMPARE(page.readAll().trimmed(), QByteArray("<html></html>"));
        page.close();
        QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
        page.write("<html>mine</html>");
        page.close();
        showLogin();
        QVERIFY(page.open(QIODevice::ReadOnly));
        QCOMPARE(page.readAll(), QByteArray("<html>mine</html>"));
    }

    // Checked after login is pressed: yinyuelist rows whose file is missing from MyMiuce are
    // deleted, the WJSCJ row is kept though its file is missing too, and a YINYUE value naming a
    // missing file is emptied.
    void musicCheckDropsMissingFiles()
    {
        QDir().mkpath(m_folder->file("MyMiuce"));
        // An empty file is enough; only its existence counts.
        QFile(m_folder->file("MyMiuce/a.mp3")).open(QIODevice::WriteOnly);
        {
            storage::Connection c;
            c.setDatabaseName(m_folder->databasePath());
            c.connect();
            int id = 1;
            // Ids 1 to 4 serve as both ID and PAIXU, with the one existing file second among three
            // missing ones.
            for (const char* name : {"gone1.mp3", "a.mp3", "gone2.mp3", "gone3.mp3"})
                storage::Command::execute(c,
                                          "insert into \"FileList\" (ID, FILENAME, LEIBIE, PAIXU) values (:I, :N, 'yinyuelist', :I)",
                                          {{"I", id++}, {"N", QString::fromLatin1(name)}});
            storage::Command::execute(c, "insert into \"FileList\" (ID, FILENAME, LEIBIE) values (9, 'gone.mp3', 'WJSCJ')");
            storage::Command::execute(c, "insert into \"QMSX_xiaohua\" (ID, YINYUE) values (1, 'a.mp3')");
            storage::Command::execute(c, "insert into \"QMSX_xiaohua\" (ID, YINYUE) values (2, 'gone.mp3')");
        }
        auto dlg = showLogin();
        test::control<QPushButton>(&*dlg, "RzBitBtn_DengLu")->click();
        storage::Connection& c = m_dm->ADOConnection_BenDi;
        // list() joins the remaining names; only a.mp3 is left.
        QCOMPARE(scalar(c, "select list(FILENAME) from \"FileList\" where LEIBIE='yinyuelist'").toString(),
                 QStringLiteral("a.mp3"));
        QCOMPARE(scalar(c, "select count(*) from \"FileList\" where LEIBIE='WJSCJ'").toInt(), 1);
        QCOMPARE(scalar(c, "select YINYUE from \"QMSX_xiaohua\" where ID=1").toString(), QStringLiteral("a.mp3"));
        QCOMPARE(scalar(c, "select YINYUE from \"QMSX_xiaohua\" where ID=2").toString(), QString());
    }

    // The "WDL" argument starts the dialog almost transparent, at an opacity of 12/255, and at an
    // x of at least the primary screen's width plus 10.
    void hiddenStart()
    {
        auto dlg = showLogin({"WDL"});
        QVERIFY(qAbs(dlg->windowOpacity() - 12.0 / 255.0) < 0.01);
        QVERIFY(dlg->x() >= QGuiApplication::primaryScreen()->geometry().width() + 10);
    }

    // The unlock dialog takes the two gradient colours in its constructor and checks the password
    // through the data module's connection, which is opened here first.
    void unlockDialog()
    {
        setSettings({{"SHIFOUDENGLUPASS", 1}, {"PASSWORD", encoded("Open4Me!")}});
        m_dm->setCollectionConnection(m_folder->path());
        m_dm->ADOConnection_BenDi.connect();
        TForm_SystemJieSuo dlg(255, 65280);
        dlg.show();
        QCOMPARE(test::control<rudu::GradientPanel>(&dlg, "dxfbckgrnd1")->startColour(), 255);
        // Four wrong tries each show the error box; the fifth rejects with a message of its own.
        for (int i = 0; i < 4; ++i) {
            test::control<QLineEdit>(&dlg, "RzEdit_MiMa")->setText("nope");
            test::control<QPushButton>(&dlg, "RzBitBtn_JieSuo")->click();
        }
        QCOMPARE(m_box->texts(), QStringList(4, QStringLiteral("密码错误!请重新输入！")));
        test::control<QPushButton>(&dlg, "RzBitBtn_JieSuo")->click();
        QCOMPARE(m_box->calls().last().text, QStringLiteral("重试超过四次！"));
        QCOMPARE(dlg.result(), int(QDialog::Rejected));

        dlg.show(); // opened again: the counter starts at 0
        QCOMPARE(dlg.retryCount(), 0);
        test::control<QLineEdit>(&dlg, "RzEdit_MiMa")->setText("Open4Me!");
        // Return in the password edit accepts the same way the unlock button does.
        QTest::keyClick(test::control<QLineEdit>(&dlg, "RzEdit_MiMa"), Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(controlsWithoutAccessibleName(&dlg), QStringList());
    }

    // Inputs are password enabled, idle lock on, minutes, already locked, in the tray and idle
    // milliseconds. Five minutes are 300000 ms: exactly that does not lock, 300001 does. Zero
    // minutes lock after 1 ms but not at 0. In the tray, one minute and 60001 ms lock without
    // hiding the window.
    void idleLockDecision_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("inTray");
        QTest::addColumn<quint32>("idle");
        QTest::addColumn<bool>("lock");
        QTest::addColumn<bool>("hide");
        QTest::newRow("exactly the limit") << true << true << 5 << false << false << 300000u << false << false;
        QTest::newRow("one more ms") << true << true << 5 << false << false << 300001u << true << true;
        QTest::newRow("zero minutes, any pause") << true << true << 0 << false << false << 1u << true << true;
        QTest::newRow("zero minutes, no pause") << true << true << 0 << false << false << 0u << false << false;
        QTest::newRow("password off") << false << true << 1 << false << false << 999999u << false << false;
        QTest::newRow("idle lock off") << true << false << 1 << false << false << 999999u << false << false;
        QTest::newRow("already locked") << true << true << 1 << true << false << 999999u << false << false;
        QTest::newRow("in the tray stays hidden") << true << true << 1 << false << true << 60001u << true << false;
    }
    void idleLockDecision()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, on);
        QFETCH(int, minutes);
        QFETCH(bool, locked);
        QFETCH(bool, inTray);
        QFETCH(quint32, idle);
        QFETCH(bool, lock);
        QFETCH(bool, hide);
        // decideIdleLock is called directly with a struct in the column order; no window or timer
        // is involved.
        const IdleLockDecision d = decideIdleLock({enabled, on, minutes, locked, inTray, idle});
        QCOMPARE(d.lock, lock);
        QCOMPARE(d.hideWindow, hide);
    }

    // The edit is never handed to the timer, yet its key press brings the idle time back under 100
    // ms after a 120 ms pause.
    void inputResetsTheIdleTime()
    {
        InputIdleTimer timer;
        QLineEdit edit;
        edit.show();
        QTest::qWait(120);
        QVERIFY(timer.idleMs() >= 100);
        QTest::keyClick(&edit, Qt::Key_A);
        QVERIFY(timer.idleMs() < 100);
    }

    void passwordPage()
    {
        storage::Connection& c = m_dm->ADOConnection_BenDi;
        c.setDatabaseName(m_folder->databasePath());
        c.connect();
        // The page gets pointers to this row and this connection, and its changes are read back
        // from the database.
        storage::SettingsRow row = storage::SettingsRow::read(c);
        LoginPasswordPage page(&row, &c);
        page.show();
        page.showPage();
        QVERIFY(!test::control<QCheckBox>(&page, "cxCheckBox_QiYongDengLu")->isChecked());
        QVERIFY(!test::control<QPushButton>(&page, "cxButton_SavePass")->isEnabled());
        QCOMPARE(controlsWithoutAccessibleName(&page), QStringList());

        // Switching on stores 1 and an empty password.
        test::control<QCheckBox>(&page, "cxCheckBox_QiYongDengLu")->click();
        // Switching on shows one box whose text starts with the shown line followed by a carriage
        // return.
        QCOMPARE(m_box->calls().size(), 1);
        QCOMPARE(m_box->calls().first().icon, 64);
        QVERIFY(m_box->calls().first().text.startsWith(QStringLiteral("启用登录密码后,登录时必须输入密码才能进入系统！\r")));
        // Flag and password joined in one string: "1/" means SHIFOUDENGLUPASS is 1 and PASSWORD is
        // NULL or empty.
        QCOMPARE(scalar(c, "select SHIFOUDENGLUPASS || '/' || coalesce(PASSWORD, '') from \"QMSX_gongyong\"").toString(),
                 QStringLiteral("1/"));
        QVERIFY(test::control<QPushButton>(&page, "cxButton_SavePass")->isEnabled());

        // Save refusals in order.
        m_box->clear();
        test::control<QLineEdit>(&page, "cxTextEdit_yuanpassword")->setText("x");
        test::control<QPushButton>(&page, "cxButton_SavePass")->click();
        // Clearing the old password makes it match the empty stored password for the later saves.
        test::control<QLineEdit>(&page, "cxTextEdit_yuanpassword")->clear();
        test::control<QLineEdit>(&page, "Edit_Newpassword")->setText("Abc1234");
        test::control<QPushButton>(&page, "cxButton_SavePass")->click();
        // A character the stored form cannot hold (Hangul) would lock the
        // collection for good.
        test::control<QLineEdit>(&page, "Edit_Newpassword")->setText(QStringLiteral("Abc12345한"));
        test::control<QLineEdit>(&page, "Edit_querenpassword")->setText(QStringLiteral("Abc12345한"));
        test::control<QPushButton>(&page, "cxButton_SavePass")->click();
        test::control<QLineEdit>(&page, "Edit_Newpassword")->setText("Abc12345");
        test::control<QLineEdit>(&page, "Edit_querenpassword")->setText("Abc12346");
        test::control<QPushButton>(&page, "cxButton_SavePass")->click();
        QCOMPARE(m_box->texts(), (QStringList{QStringLiteral("原密码填写错误，请重新填写！"),
                                              QStringLiteral("新密码长度强度不够，请重新填写！"),
                                              QStringLiteral("新密码含有不能保存的字符，请重新填写！"),
                                              QStringLiteral("确认密码与新密码填写的不相符，请重新填写！")}));
        QCOMPARE(scalar(c, "select coalesce(PASSWORD, '') from \"QMSX_gongyong\"").toString(), QString());

        test::control<QLineEdit>(&page, "Edit_querenpassword")->setText("Abc12345");
        test::control<QPushButton>(&page, "cxButton_SavePass")->click();
        // A matching confirmation saves; Save is disabled again and ReadStoredPassword reads
        // "Abc12345" back with the login key.
        QCOMPARE(m_box->calls().last().text, QStringLiteral("密码更改操作成功完成！必须牢记密码，否则无法登录系统！"));
        QVERIFY(!test::control<QPushButton>(&page, "cxButton_SavePass")->isEnabled());
        const QVariant stored = scalar(c, "select PASSWORD from \"QMSX_gongyong\"");
        QCOMPARE(ReadStoredPassword(stored, secrets::loginPasswordKey()), std::optional<QString>("Abc12345"));

        // Showing the page again keeps the stored password.
        page.showPage();
        QVERIFY(test::control<QCheckBox>(&page, "cxCheckBox_QiYongDengLu")->isChecked());
        QCOMPARE(scalar(c, "select PASSWORD from \"QMSX_gongyong\""), stored);

        // Switching off empties it again.
        test::control<QCheckBox>(&page, "cxCheckBox_QiYongDengLu")->click();
        QCOMPARE(scalar(c, "select SHIFOUDENGLUPASS || '/' || coalesce(PASSWORD, '') from \"QMSX_gongyong\"").toString(),
                 QStringLiteral("0/"));
        // Switched off, the group for changing the password is disabled too.
        QVERIFY(!test::control<QGroupBox>(&page, "RzGroupBox_DengLuMiMaXiuGai")->isEnabled());
    }

    // With the password on, the page changes it directly.
    void passwordChangedWhileOn()
    {
        setSettings({{"SHIFOUDENGLUPASS", 1}, {"PASSWORD", encoded("Old12345")}});
        storage::Connection& c = m_dm->ADOConnection_BenDi;
        c.setDatabaseName(m_folder->databasePath());
        c.connect();
        storage::SettingsRow row = storage::SettingsRow::read(c);
        LoginPasswordPage page(&row, &c);
        page.show();
        page.showPage();
        auto* save = test::control<QPushButton>(&page, "cxButton_SavePass");
        QVERIFY(test::control<QCheckBox>(&page, "cxCheckBox_QiYongDengLu")->isChecked());
        // With the password already on, Save is enabled at once; the old password must match
        // "Old12345".
        QVERIFY(save->isEnabled());
        test::control<QLineEdit>(&page, "cxTextEdit_yuanpassword")->setText("Old12345");
        test::control<QLineEdit>(&page, "Edit_Newpassword")->setText("New12345");
        test::control<QLineEdit>(&page, "Edit_querenpassword")->setText("New12345");
        save->click();
        QCOMPARE(m_box->texts(), QStringList{QStringLiteral("密码更改操作成功完成！必须牢记密码，否则无法登录系统！")});
        QCOMPARE(ReadStoredPassword(scalar(c, "select PASSWORD from \"QMSX_gongyong\""), secrets::loginPasswordKey()),
                 std::optional<QString>("New12345"));
        // Resting after the save until a new password is typed.
        QVERIFY(!save->isEnabled());
        // Typing a new password enables Save again after the resting state.
        test::control<QLineEdit>(&page, "cxTextEdit_yuanpassword")->setText("New12345");
        test::control<QLineEdit>(&page, "Edit_Newpassword")->setText("Newer12345");
        QVERIFY(save->isEnabled());
    }

    // An options file without the key: said with the file's name, never used
    // as an empty key, and no try of the user's is counted.
    void missingLoginKey()
    {
        setSettings({{"SHIFOUDENGLUPASS", 1}, {"PASSWORD", encoded("Open4Me!")}});
        {
            // Removing DengLuMiMaMiYao under AnQuanSheZhi from the ini at updateIniPath makes
            // loginPasswordKeyMissing true.
            QSettings ini(updateIniPath(), QSettings::IniFormat);
            ini.remove(QStringLiteral("AnQuanSheZhi/DengLuMiMaMiYao"));
        }
        QVERIFY(secrets::loginPasswordKeyMissing());
        // Said at start; the program goes on.
        QVERIFY(runStartupChecks(m_folder->path(), m_folder->file(QStringLiteral("qmsx"))));
        QCOMPARE(m_box->texts(), QStringList{secrets::loginPasswordKeyMissingMessage()});
        m_box->clear();
        auto dlg = showLogin();
        // Five tries with the right password each show the missing-key message, none accepts, and
        // the retry count stays 0, so the retry limit is never reached.
        for (int i = 0; i < 5; ++i) {
            test::control<QLineEdit>(&*dlg, "RzEdit_MiMa")->setText("Open4Me!");
            test::control<QPushButton>(&*dlg, "RzBitBtn_DengLu")->click();
        }
        QCOMPARE(dlg->retryCount(), 0);
        QVERIFY(dlg->result() != QDialog::Accepted);
        QCOMPARE(m_box->calls().size(), 5);
        QCOMPARE(m_box->calls().first().text, secrets::loginPasswordKeyMissingMessage());
        QVERIFY(m_box->calls().first().text.contains(QDir::toNativeSeparators(updateIniPath())));
        dlg.reset();

        // The page does not set a password with an empty key.
        m_box->clear();
        storage::SettingsRow row;
        row.passwordEnabled = true;
        // A row with the password on and no connection: the save shows the missing-key message and
        // leaves row.password empty.
        LoginPasswordPage page(&row, nullptr);
        page.showPage();
        test::control<QLineEdit>(&page, "Edit_Newpassword")->setText("New12345");
        test::control<QLineEdit>(&page, "Edit_querenpassword")->setText("New12345");
        test::control<QPushButton>(&page, "cxButton_SavePass")->click();
        QCOMPARE(m_box->texts(), QStringList{secrets::loginPasswordKeyMissingMessage()});
        QVERIFY(row.password.isEmpty());
    }

    // Among these rows only the one mixing lowercase, uppercase and digits rates high; eight
    // characters of fewer kinds rate weak, and seven characters are marked Short even when mixed.
    void passwordStrength_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("text");
        QTest::newRow("mixed eight") << "aB3defgh" << int(LoginPasswordPage::Mark::Right) << QStringLiteral("密码强度高。");
        QTest::newRow("lower eight") << "abcdefgh" << int(LoginPasswordPage::Mark::Right) << QStringLiteral("密码强度弱。");
        QTest::newRow("upper and digits") << "ABCD1234" << int(LoginPasswordPage::Mark::Right) << QStringLiteral("密码强度弱。");
        QTest::newRow("seven") << "aB3defg" << int(LoginPasswordPage::Mark::Short) << QStringLiteral("密码长度强度不够。");
    }
    void passwordStrength()
    {
        QFETCH(QString, password);
        QFETCH(int, mark);
        QFETCH(QString, text);
        storage::SettingsRow row;
        row.passwordEnabled = true;
        LoginPasswordPage page(&row, nullptr);
        // The page must be the active window so that the focus changes below reach its edits.
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.showPage();
        test::control<QLineEdit>(&page, "Edit_Newpassword")->setText(password);
        QCOMPARE(int(page.mark(test::control<QLineEdit>(&page, "Edit_Newpassword"))), mark);
        QCOMPARE(page.markText(test::control<QLineEdit>(&page, "Edit_Newpassword")), text);

        // Leaving the confirmation edit compares it with the new password.
        test::control<QLineEdit>(&page, "Edit_querenpassword")->setFocus();
        // Focus leaves the confirmation edit with a text that differs by one character, so it is
        // marked Wrong.
        test::control<QLineEdit>(&page, "Edit_querenpassword")->setText(password + "x");
        test::control<QLineEdit>(&page, "cxTextEdit_yuanpassword")->setFocus();
        QCOMPARE(page.mark(test::control<QLineEdit>(&page, "Edit_querenpassword")), LoginPasswordPage::Mark::Wrong);
        QCOMPARE(page.markText(test::control<QLineEdit>(&page, "Edit_querenpassword")), QStringLiteral("确认密码填写错误"));
        // Entering an edit removes its marker and shows its hint.
        test::control<QLineEdit>(&page, "Edit_querenpassword")->setFocus();
        QCOMPARE(page.mark(test::control<QLineEdit>(&page, "Edit_querenpassword")), LoginPasswordPage::Mark::None);
        QVERIFY(test::control<QLabel>(&page, "Label_TiShi_querenpassword")->isVisible());
    }
};

// QTEST_MAIN creates the application object these widget tests need.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
