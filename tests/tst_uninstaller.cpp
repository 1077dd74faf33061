#include "uninstaller/InstallationGuard.h"
#include "common/platform/Shortcut.h"
#include "uninstaller/SelfRemoval.h"
#include "TestSupport.h"
#include "uninstaller/UninstMessBox.h"
#include "uninstaller/Unit_KRUninst.h"

#include <QAccessible>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace rudu::uninstaller;

namespace {
const QString kSep = QStringLiteral("///////////////////////////////////////////////// ");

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

bool run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

using rudu::test::writeFile;

QStringList entries(const QString& folder)
{
    QStringList list = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                              QDir::NoDotAndDotDot);
    list.sort();
    return list;
}

// A program folder laid out by `cmake --install` in a temporary folder, with
// a home folder of its own for the shortcuts. Its uninstaller is the test
// build (the installed one reads no test settings).
struct Installation
{
    QTemporaryDir root;
    QString folder; // with a trailing "/"
    QString home;

    Installation()
    {
        folder = root.path() + "/program folder/rudu/";
        home = root.path() + "/home";
        QDir().mkpath(home);
        if (!run(QStringLiteral(RUDU_CMAKE_COMMAND),
                 {"--install", RUDU_BUILD_DIR, "--prefix", folder}))
            qFatal("cmake --install failed");
        const QString uninstaller = file("KRWJUninstall");
        if (!QFile::remove(uninstaller) ||
            !QFile::copy(rudu::test::testProgramDir() + "/KRWJUninstall", uninstaller))
            qFatal("cannot put the uninstaller's test build in place");
    }
    QString file(const QString& name) const { return folder + name; }
    QString menuFolder() const { return home + "/.local/share/applications"; }
    QString desktopFolder() const { return home + "/Desktop"; }
    QString startupFolder() const { return home + "/.config/autostart"; }
    UninstallPlaces places() const
    {
        return {folder, file("KRWJUninstall"), menuFolder(), desktopFolder(), startupFolder()};
    }
    // The environment the installed program runs in: its own home, runtime
    // and temporary folders, messages and opened folders logged.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", runtimeFolder());
        env.insert("TMPDIR", tempFolder());
        env.insert("RUDU_TEST_MESSAGE_LOG", logs() + "messages.log");
        env.insert("RUDU_TEST_OPEN_LOG", logs() + "opened.log");
        return env;
    }
    QString runtimeFolder() const { return mkdir(root.path() + "/runtime", 0700); }
    QString tempFolder() const { return mkdir(root.path() + "/tmp", 0700); }
    QString logs() const { return mkdir(root.path() + "/logs", 0755) + "/"; }
    QStringList opened() const
    {
        QFile f(logs() + "opened.log");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QStringList messages() const
    {
        QStringList list;
        for (const auto& m : rudu::test::readMessageLog(logs() + "messages.log"))
            list << QString::number(m.icon) + " " + m.caption + " " + m.text;
        return list;
    }

private:
    static QString mkdir(const QString& path, int mode)
    {
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
        return path;
    }
};

// Records the messages of the uninstaller's box in this process.
struct Messages
{
    QStringList list;
    Messages() { setMessBoxAnswerer(&Messages::answer, this); }
    ~Messages() { setMessBoxAnswerer(nullptr, nullptr); }
    static int answer(const MessBoxCall& call, void* self)
    {
        static_cast<Messages*>(self)->list
            << QString::number(call.icon) + " " + call.caption + " " + call.text;
        return IDQUEDING;
    }
};

// The /proc/locks line of a flock on `path` exists: some process holds it.
bool flockHeld(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QString inode = QString::number(st.st_ino);
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() > 5 && parts.at(1) == "FLOCK" &&
            parts.at(5).split(':').value(2) == inode.toLatin1())
            return true;
    }
    return false;
}
} // namespace

class TestUninstaller : public QObject
{
    Q_OBJECT

    QString m_outside; // a folder outside every installation, with files links point to

    void writeOutside()
    {
        writeFile(m_outside + "/keep.txt", "outside");
        writeFile(m_outside + "/sub/deep.txt", "outside");
    }
    void verifyOutsideIntact()
    {
        QCOMPARE(entries(m_outside), QStringList({"keep.txt", "sub"}));
        QCOMPARE(entries(m_outside + "/sub"), QStringList({"deep.txt"}));
    }

private Q_SLOTS:
    void initTestCase()
    {
        static QTemporaryDir outside;
        QVERIFY(outside.isValid());
        m_outside = outside.path();
        writeOutside();
    }
    void cleanup()
    {
        TForm_KRUninst::setOpenerForTesting(nullptr);
        TForm_KRUninst::setSaveFileNameForTesting(nullptr);
        TForm_KRUninst::setSelfRemoverForTesting(nullptr);
    }

    void refusesUnsafeFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("refused");
        static QTemporaryDir temp;
        const QString home = QDir::homePath();
        QDir().mkpath(temp.path() + "/rudu");
        QFile::link("/", temp.path() + "/root-link");
        QFile::link("/usr/bin", temp.path() + "/bin-link");
        QTest::newRow("root") << "/" << true;
        QTest::newRow("root, trailing slash") << "//" << true;
        QTest::newRow("system folder") << "/usr/bin/" << true;
        QTest::newRow("etc") << "/etc" << true;
        QTest::newRow("tmp itself") << "/tmp" << true;
        QTest::newRow("inside proc") << "/proc/1" << true;
        QTest::newRow("home") << home + "/" << true;
        QTest::newRow("above home") << QFileInfo(home).absolutePath() << true;
        QTest::newRow("autostart") << home + "/.config/autostart" << true;
        QTest::newRow("link to root") << temp.path() + "/root-link/" << true;
        QTest::newRow("link to a system folder") << temp.path() + "/bin-link" << true;
        QTest::newRow("program folder in temp") << temp.path() + "/rudu/" << false;
        QTest::newRow("program folder in home") << home + "/programs/rudu/" << false;
        QTest::newRow("program folder under opt") << "/opt/rudu" << false;
    }
    void refusesUnsafeFolders()
    {
        QFETCH(QString, folder);
        QFETCH(bool, refused);
        QCOMPARE(isRefusedProgramFolder(folder), refused);
    }

    // Launchers written as the main program writes them belong to the folder
    // of their program; a launcher of another folder does not.
    void knowsItsShortcuts()
    {
        QTemporaryDir temp;
        const QString mine = temp.path() + "/my rudu \"1\"";
        const QString other = temp.path() + "/other";
        QDir().mkpath(mine);
        QDir().mkpath(other);
        const QString ours = temp.path() + "/ours.desktop";
        rudu::platform::writeShortcut(mine + "/qmsx", "", ours, "rudu");
        QVERIFY(shortcutBelongsTo(ours, mine));
        QVERIFY(shortcutBelongsTo(ours, mine + "/"));
        QVERIFY(!shortcutBelongsTo(ours, other));

        const QString byPath = temp.path() + "/path.desktop";
        writeFile(
            byPath,
            QString("[Desktop Entry]\nType=Application\nExec=qmsx\nPath=%1\n").arg(other).toUtf8());
        QVERIFY(shortcutBelongsTo(byPath, other));
        QVERIFY(!shortcutBelongsTo(byPath, mine));

        const QString otherGroup = temp.path() + "/group.desktop";
        writeFile(otherGroup, QString("[Desktop Action x]\nExec=%1/qmsx\n").arg(other).toUtf8());
        QVERIFY(!shortcutBelongsTo(otherGroup, other));
        QVERIFY(!shortcutBelongsTo(temp.path() + "/missing.desktop", other));
    }

    // The whole removal on an installation with links pointing outside,
    // shortcuts of its own and of another installation, and the collection.
    void removesTheInstallation()
    {
        Installation inst;
        QVERIFY(inst.root.isValid());
        const QString f = inst.folder;
        writeFile(inst.file("Error.Log"), "x");
        writeFile(inst.file("qmsx.myw"), "x");
        QVERIFY(QFile::link(m_outside + "/keep.txt", inst.file("iphist.dat")));
        writeFile(inst.file("Images/a.png"), "x");
        QVERIFY(QFile::link(m_outside, inst.file("Images/outside")));
        QVERIFY(QFile::link(m_outside + "/keep.txt", inst.file("Media/outside.wav")));
        QVERIFY(QFile::link(m_outside, inst.file("MyMiuce")));
        writeFile(inst.file("DataBackup/QMSX.FDB"), "x");
        writeFile(inst.file("MyRecord/voice.wav"), "x");
        const QString group = inst.menuFolder() + "/Korvo软件";
        QDir().mkpath(group);
        QDir().mkpath(inst.desktopFolder());
        QDir().mkpath(inst.startupFolder());
        rudu::platform::writeShortcut(inst.file("qmsx"), "", group + "/Korvo文集管理.desktop",
                                      "rudu");
        rudu::platform::writeShortcut(inst.file("qmsx"), "",
                                      inst.desktopFolder() + "/Korvo文集管理.desktop", "rudu");
        // The autostart entry of another installation of the program.
        rudu::platform::writeShortcut(m_outside + "/qmsx", "",
                                      inst.startupFolder() + "/rudu.desktop", "rudu");

        Messages messages;
        QStringList opened;
        TForm_KRUninst::setOpenerForTesting([&opened](const QString& path) { opened << path; });
        int selfRemovals = 0;
        TForm_KRUninst::setSelfRemoverForTesting(
            [&selfRemovals](const SelfRemovalJob&) { ++selfRemovals; });

        TForm_KRUninst form(inst.places());
        QCOMPARE(form.logLines(), QStringList({"点击“卸载”按钮开始卸载程序..."}));
        form.RzBitBtn_SheZhi->click();

        const QStringList expected = {
            "【开始卸载根目录文件】...",
            "正在卸载: qmsx ...文件卸载成功！",
            "正在卸载: Update ...文件卸载成功！",
            "正在卸载: NewUpdate ...文件已经卸载！",
            "正在卸载: busylamp ...文件卸载成功！",
            "正在卸载: rudu-legacyreader ...文件卸载成功！",
            "正在卸载: qmsx.myw ...文件卸载成功！",
            "正在卸载: iphist.dat ...文件卸载成功！",
            "正在卸载: Temp.wav ...文件已经卸载！",
            "正在卸载: TiXing.wav ...文件已经卸载！",
            "正在卸载: ERR.WAV ...文件已经卸载！",
            "正在卸载: MSG.WAV ...文件已经卸载！",
            "正在卸载: jjjjjj ...文件已经卸载！",
            "正在卸载: Error.Log ...文件卸载成功！",
            "正在卸载: index.htm ...文件卸载成功！",
            "正在卸载: Tempindex.htm ...文件已经卸载！",
            "【开始卸载文件夹】...",
            "正在卸载: dll ...文件夹已经卸载！",
            "正在卸载: Images ...文件夹卸载成功！",
            "正在卸载: MyMiuce ...文件夹卸载成功！",
            "正在卸载: Media ...文件夹卸载成功！",
            "正在卸载: update ...文件夹卸载成功！",
            "正在卸载: Template ...文件夹卸载成功！",
            "【开始删除开始菜单项 快速启动项 桌面快捷方式和启动项】...",
            "正在卸载: 开始菜单项目 ...开始菜单项目卸载成功！",
            "正在卸载: QMSX桌面快捷方式 ...QMSX桌面快捷方式卸载成功！",
            "正在卸载: QMSX开始菜单启动项快捷方式 "
            "...QMSX开始菜单启动项快捷方式不属于本安装，没有删除！",
            "正在卸载: 开始菜单项目 ...开始菜单项目卸载成功！",
            "【开始卸载日志文件夹】...",
            "【开始卸载备份文件夹】...",
            "正在卸载: Backup ...文件夹已经卸载！",
            " ",
            kSep,
            " ",
            "系统成功卸载！",
            " ",
            "*** 安装文件夹仍然有文件未被删除，需要用户手动删除！***",
            " ",
            kSep,
            "文集数据没有删除，已保留在：" + f + "QMSX.FDB、" + f + "DataBackup",
        };
        QCOMPARE(form.logLines(), expected);
        QCOMPARE(form.cxMemo_Log->toPlainText().split('\n'), expected);
        QCOMPARE(messages.list,
                 QStringList({"48 系统提示 安装文件夹仍然有文件未被删除！\r需要用户手动删除！"}));
        QCOMPARE(opened, QStringList({f}));
        QVERIFY(form.Completed);
        QCOMPARE(form.cxProgressBar2->value(), form.cxProgressBar2->maximum());

        // What stays: the uninstaller, the collection and what is not listed;
        // nothing a link pointed to was touched.
        QCOMPARE(entries(f), QStringList({"DataBackup", "KRWJUninstall", "MyRecord", "QMSX.FDB"}));
        verifyOutsideIntact();
        QVERIFY(!QFileInfo::exists(group));
        QVERIFY(!QFileInfo::exists(inst.desktopFolder() + "/Korvo文集管理.desktop"));
        QVERIFY(QFileInfo::exists(inst.startupFolder() + "/rudu.desktop"));

        // Closing leaves the uninstaller where other files remain.
        QVERIFY(!form.selfRemovalDue());
        form.close();
        QCOMPARE(selfRemovals, 0);

        // A second removal finds everything gone.
        messages.list.clear();
        form.RzBitBtn_SheZhi->click();
        const QStringList again = form.logLines();
        QVERIFY(again.contains("正在卸载: qmsx ...文件已经卸载！"));
        QVERIFY(again.contains("正在卸载: Media ...文件夹已经卸载！"));
        QVERIFY(again.contains("正在卸载: 开始菜单项目 ...开始菜单项目已经卸载！"));
        QVERIFY(again.contains("正在卸载: QMSX桌面快捷方式 ...QMSX桌面快捷方式已经卸载！"));
        for (const QString& line : again)
            QVERIFY2(!line.contains("卸载成功！"), qPrintable(line));
        QVERIFY(form.Completed);

        // The saved log holds exactly the lines shown.
        const QString saved = inst.root.path() + "/Uninstall_log.txt";
        TForm_KRUninst::setSaveFileNameForTesting([&saved] { return saved; });
        form.RzBitBtn1->click();
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.endsWith('\n'));
        QCOMPARE(text.chopped(1).split('\n'), form.cxMemo_Log->toPlainText().split('\n'));

        // A log that cannot be written is reported.
        messages.list.clear();
        TForm_KRUninst::setSaveFileNameForTesting(
            [&inst] { return inst.root.path() + "/no such folder/log.txt"; });
        form.RzBitBtn1->click();
        QCOMPARE(messages.list.size(), 1);
        QVERIFY(messages.list.first().startsWith("16 系统提示 卸载日志保存失败！\r"));
    }

    // A non-empty menu group stays without a result; the self-removal is due
    // only once nothing but the uninstaller is left.
    void selfRemovalOnlyWhenAlone()
    {
        Installation inst;
        QVERIFY(QFile::remove(inst.file("QMSX.FDB")));
        const QString group = inst.menuFolder() + "/Korvo软件";
        writeFile(group + "/其他.desktop", "[Desktop Entry]\n");
        Messages messages;
        QStringList opened;
        TForm_KRUninst::setOpenerForTesting([&opened](const QString& path) { opened << path; });
        QList<SelfRemovalJob> jobs;
        TForm_KRUninst::setSelfRemoverForTesting(
            [&jobs](const SelfRemovalJob& job) { jobs << job; });

        TForm_KRUninst form(inst.places());
        QVERIFY(!form.selfRemovalDue()); // nothing removed yet
        form.RzBitBtn_SheZhi->click();
        const QStringList log = form.logLines();
        QCOMPARE(log.at(log.indexOf("正在卸载: QMSX开始菜单启动项快捷方式 "
                                    "...QMSX开始菜单启动项快捷方式已经卸载！") +
                        1),
                 QString("正在卸载: 开始菜单项目 ..."));
        QVERIFY(QFileInfo::exists(group + "/其他.desktop"));
        QCOMPARE(log.last(), kSep); // nothing of the collection was there to keep
        QVERIFY(messages.list.isEmpty());
        QVERIFY(opened.isEmpty());
        QCOMPARE(entries(inst.folder), QStringList({"KRWJUninstall"}));
        QVERIFY(form.selfRemovalDue());
        form.close();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs.first().programFile, inst.file("KRWJUninstall"));
        QCOMPARE(jobs.first().programFolder, inst.folder);
        QCOMPARE(jobs.first().processId, QCoreApplication::applicationPid());

        // A file that appears afterwards keeps the uninstaller.
        writeFile(inst.file(".hidden"), "x");
        QVERIFY(!form.selfRemovalDue());
    }

    // A main program of this installation that runs stops the removal before
    // anything is touched; one of another folder does not.
    void runningMainProgramStopsTheRemoval()
    {
        Installation inst;
        const QString sleepProgram = QStandardPaths::findExecutable("sleep");
        QVERIFY(QFile::remove(inst.file("qmsx")));
        QVERIFY(QFile::copy(sleepProgram, inst.file("qmsx")));
        QProcess mainProgram;
        mainProgram.start(inst.file("qmsx"), {"60"});
        QVERIFY(mainProgram.waitForStarted());
        const QStringList before = entries(inst.folder);

        Messages messages;
        TForm_KRUninst::setOpenerForTesting([](const QString&) {});
        TForm_KRUninst form(inst.places());
        form.RzBitBtn_SheZhi->click();
        const QString text = "本安装的程序 qmsx 正在运行，请先退出它再卸载！";
        QCOMPARE(form.logLines(), QStringList({text}));
        QCOMPARE(messages.list, QStringList({"48 系统提示 " + text}));
        QCOMPARE(entries(inst.folder), before);
        QVERIFY(!form.Completed);
        QVERIFY(!form.selfRemovalDue());

        // Also while its file is already gone.
        QVERIFY(QFile::remove(inst.file("qmsx")));
        messages.list.clear();
        form.RzBitBtn_SheZhi->click();
        QCOMPARE(form.logLines(), QStringList({text}));
        mainProgram.kill();
        mainProgram.waitForFinished();

        // The main program of another installation runs: the removal goes on.
        QTemporaryDir elsewhere;
        QVERIFY(QFile::copy(sleepProgram, elsewhere.filePath("qmsx")));
        QProcess otherProgram;
        otherProgram.start(elsewhere.filePath("qmsx"), {"60"});
        QVERIFY(otherProgram.waitForStarted());
        QVERIFY(QFile::copy(sleepProgram, inst.file("qmsx")));
        messages.list.clear();
        form.RzBitBtn_SheZhi->click();
        QVERIFY(form.logLines().contains("正在卸载: qmsx ...文件卸载成功！"));
        QVERIFY(form.logLines().contains("系统成功卸载！"));
        otherProgram.kill();
        otherProgram.waitForFinished();
    }

    void everyControlHasANameAndThePicturesAreReal()
    {
        Installation inst;
        TForm_KRUninst form(inst.places());
        QCOMPARE(form.windowTitle(), QString("软件卸载"));
        QCOMPARE(form.size(), QSize(409, 338));
        QVERIFY(form.RzPanel_XuanXiang->isHidden());
        for (QCheckBox* box : {form.RzCheckBox_Log, form.RzCheckBox_Backup, form.RzCheckBox_users,
                               form.RzCheckBox_pring})
            QVERIFY(box->isChecked());
        for (QWidget* w : form.findChildren<QWidget*>()) {
            if (w->focusPolicy() == Qt::NoFocus && !qobject_cast<QAbstractButton*>(w))
                continue;
            if (w->isHidden() || w->objectName().startsWith("qt_"))
                continue;
            QVERIFY2(!w->accessibleName().isEmpty(),
                     qPrintable(w->metaObject()->className() + (" " + w->objectName())));
        }
        // The picture buttons (the link is text only).
        for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
                 form.RzBitBtn1, form.RzBitBtn_SheZhi, form.RzBitBtn_DengLu,
                 form.RzToolButton_ZhuYe}) {
            const QImage picture = b->icon().pixmap(16, 16).toImage();
            QVERIFY2(!picture.isNull(), qPrintable(b->objectName()));
            int coloured = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    coloured += qAlpha(picture.pixel(x, y)) > 0;
            QVERIFY2(coloured > 20, qPrintable(b->objectName()));
        }
        // The home page from the keyboard: the link takes the focus and Enter opens it.
        QStringList opened;
        TForm_KRUninst::setOpenerForTesting([&opened](const QString& path) { opened << path; });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(QApplication::focusWidget(), form.RzBitBtn_SheZhi);
        for (int i = 0; i < 2; ++i) // 卸载 -> 关闭 -> the link
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.RzURLLabel_ZhuYe);
        QTest::keyClick(form.RzURLLabel_ZhuYe, Qt::Key_Return);
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.first().startsWith("https://"));
        form.RzToolButton_ZhuYe->click();
        QCOMPARE(opened.size(), 2);

        // The removal from the keyboard: Enter on the focused button.
        Messages messages;
        form.RzBitBtn_SheZhi->setFocus();
        QTest::keyClick(form.RzBitBtn_SheZhi, Qt::Key_Return);
        QVERIFY(form.logLines().contains("系统成功卸载！"));
        QCOMPARE(QApplication::focusWidget(), form.RzBitBtn_SheZhi);
    }

    // Runs of the installed program: a second copy, a renamed copy and a copy
    // in the home folder end at once with their message.
    void refusesToStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("second copy") << "second"
                                     << "16 系统提示 KRWJUninstall文件正在运行！";
        QTest::newRow("renamed") << "renamed"
                                 << "16 系统提示 文件名被更改，系统将退出！";
        QTest::newRow("home folder")
            << "home"
            << "16 系统提示 "
               "卸载程序所在的文件夹“%1/”是根目录、主文件夹或系统文件夹，不能在这里卸载！";
    }
    void refusesToStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Installation inst;
        QProcessEnvironment env = inst.environment();
        QString program = inst.file("KRWJUninstall");
        QProcess first;
        if (kind == "second") {
            first.setProcessEnvironment(env);
            first.start(program, {});
            QVERIFY(first.waitForStarted());
            const QString lock = inst.runtimeFolder() + "/KRWJUninstall.lock";
            QVERIFY(waitUntil([&lock] { return flockHeld(lock); }, 20000));
        } else if (kind == "renamed") {
            program = inst.file("krwjuninstall");
            QVERIFY(QFile::rename(inst.file("KRWJUninstall"), program));
        } else {
            program = inst.home + "/KRWJUninstall";
            QVERIFY(QFile::copy(inst.file("KRWJUninstall"), program));
            writeFile(inst.home + "/qmsx.myw", "x");
            message = message.arg(inst.home);
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(inst.root.path());
        p.start(program, {});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(inst.messages(), QStringList({message}));
        if (kind == "second") {
            QCOMPARE(first.state(), QProcess::Running); // the first copy is untouched
            first.terminate();
            QVERIFY(first.waitForFinished(10000));
        }
        if (kind == "home")
            QVERIFY(QFileInfo::exists(inst.home + "/qmsx.myw"));
        QVERIFY(QFileInfo::exists(inst.file("qmsx")));
    }

    // The installed program removes everything, saves its log, and on closing
    // removes itself and its folder through a script in its temporary folder.
    void removesItselfWhenNothingElseIsLeft()
    {
        Installation inst;
        QVERIFY(QFile::remove(inst.file("QMSX.FDB")));
        QDir().mkpath(inst.startupFolder());
        rudu::platform::writeShortcut(inst.file("qmsx"), "", inst.startupFolder() + "/rudu.desktop",
                                      "rudu");
        QProcessEnvironment env = inst.environment();
        env.insert("RUDU_TEST_PRESS", "RzBitBtn_SheZhi,RzBitBtn1,RzBitBtn_DengLu");
        const QString saved = inst.logs() + "Uninstall_log.txt";
        env.insert("RUDU_TEST_SAVE_FILE_NAME", saved);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(inst.root.path());
        p.start(inst.file("KRWJUninstall"), {});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);

        QVERIFY(inst.messages().isEmpty());
        QVERIFY(inst.opened().isEmpty());
        QFile log(saved);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n');
        QVERIFY(lines.contains("系统成功卸载！"));
        QVERIFY(lines.contains(
            "正在卸载: QMSX开始菜单启动项快捷方式 ...QMSX开始菜单启动项快捷方式卸载成功！"));
        QVERIFY(!QFileInfo::exists(inst.startupFolder() + "/rudu.desktop"));

        // The folder and the script's own folder go once the program has ended.
        QVERIFY(waitUntil([&inst] { return !QFileInfo::exists(inst.folder); }, 20000));
        QVERIFY(waitUntil([&inst] { return entries(inst.tempFolder()).isEmpty(); }, 10000));
        QVERIFY(QFileInfo::exists(inst.root.path() + "/program folder"));
    }

    // A file the user cannot delete: a root-owned folder that cannot be
    // written inside the "update" folder, with the program run as an ordinary
    // user (nobody, through setpriv, when the tests run as root). The removal
    // reports the failure and the uninstaller does not remove itself.
    void fileTheUserCannotDelete()
    {
        Installation inst;
        QVERIFY(QFile::remove(inst.file("QMSX.FDB")));
        const QString locked = inst.file("update/locked");
        writeFile(locked + "/升级日志.TXT", "x");
        QProcessEnvironment env = inst.environment();
        env.insert("RUDU_TEST_PRESS", "RzBitBtn_SheZhi,RzBitBtn1,RzBitBtn_DengLu");
        const QString saved = inst.logs() + "Uninstall_log.txt";
        env.insert("RUDU_TEST_SAVE_FILE_NAME", saved);
        QString program = inst.file("KRWJUninstall");
        QStringList arguments;
        if (::geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable("setpriv");
            if (setpriv.isEmpty())
                QSKIP("setpriv is missing: no way to run as an ordinary user");
            QVERIFY(run("chmod", {"0755", inst.root.path()}));
            QVERIFY(
                run("chown", {"-R", "65534:65534", inst.root.path() + "/program folder", inst.home,
                              inst.runtimeFolder(), inst.tempFolder(), inst.logs()}));
            QVERIFY(run("chown", {"-R", "0:0", locked}));
            arguments = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program};
            program = setpriv;
        }
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::ExeOther));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(inst.root.path());
        p.start(program, arguments);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);

        QFile log(saved);
        QVERIFY(log.open(QIODevice::ReadOnly));
        if (::geteuid() == 0) // it really ran as the ordinary user
            QCOMPARE(QFileInfo(saved).ownerId(), 65534u);
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n');
        QVERIFY(lines.contains("正在卸载: update ...文件夹卸载失败！"));
        QVERIFY(lines.contains("正在卸载: Media ...文件夹卸载成功！"));
        QVERIFY(lines.contains("***没有完成全部卸载任务，请手动删除残留文件 ***"));
        QVERIFY(lines.contains("***或关闭正在运行的系统文件，再次尝试卸载！ ***"));
        QVERIFY(!lines.contains("系统成功卸载！"));
        QCOMPARE(inst.messages(), QStringList({"48 系统提示 "
                                               "没有完成全部卸载任务，请手动删除残留文件\r或关闭正"
                                               "在运行的系统文件，再次尝试卸载！"}));
        QCOMPARE(inst.opened(), QStringList({inst.folder}));

        // The uninstaller stays with what could not go: no self-removal was
        // started (its script would be in the temporary folder until it has
        // removed the uninstaller).
        QCOMPARE(entries(inst.tempFolder()), QStringList());
        QCOMPARE(entries(inst.folder), QStringList({"KRWJUninstall", "update"}));
        QCOMPARE(entries(locked), QStringList({"升级日志.TXT"}));
        QVERIFY(
            QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The script removes only an empty folder and never follows its arguments
    // elsewhere: a folder that still holds something stays.
    void scriptKeepsAFolderThatIsNotEmpty()
    {
        QTemporaryDir temp;
        const QString folder = temp.path() + "/rudu";
        writeFile(folder + "/KRWJUninstall", "x");
        writeFile(folder + "/QMSX.FDB", "x");
        qputenv("TMPDIR", QFile::encodeName(temp.path() + "/tmp"));
        QDir().mkpath(temp.path() + "/tmp");
        const QString script =
            startSelfRemoval({folder + "/KRWJUninstall", folder + "/", 999999999});
        qunsetenv("TMPDIR");
        QVERIFY(!script.isEmpty());
        QVERIFY(script.startsWith(temp.path() + "/tmp/KRWJUninstall-"));
        QVERIFY(waitUntil([&] { return entries(temp.path() + "/tmp").isEmpty(); }, 10000));
        QCOMPARE(entries(folder), QStringList({"QMSX.FDB"}));
    }
};

QTEST_MAIN(TestUninstaller)
#include "tst_uninstaller.moc"
