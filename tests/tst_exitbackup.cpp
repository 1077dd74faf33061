// The exit backup (decision, checked copy and rotation, faults), restoring a
// backup at start, the exit notice and the session start-up entry.

#include "startup/Autostart.h"
#include "startup/BackupRestore.h"
#include "startup/DiskCopy.h"
#include "startup/ExitBackup.h"
#include "startup/ExitNotice.h"

#include "common/core/SystemIni.h"
#include "common/widgets/MessageBox.h"
#include "storage/Connection.h"
#include "storage/DataModule.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace rudu;
using namespace rudu::startup;

namespace {

// Takes the SHA-256 digest of the whole file. A file that cannot be opened gives an empty array,
// so two missing files compare equal. The tests use it to show that a failed backup or a restore
// left earlier files byte for byte as they were.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

// Lists the plain files of the DataBackup folder, hidden ones included, so a hidden leftover would
// also break the exact list comparisons. QDir(path) sorts by name by default, so QMSX.FDB comes
// before QMSX_BenFen.FDB ('.' sorts before '_'). The expected lists are written in that order.
QStringList backupEntries(const test::TempProgramFolder& folder)
{
    return QDir(folder.file(QStringLiteral("DataBackup"))).entryList(QDir::Files | QDir::Hidden);
}

// Points the connection at the given file, sets the program's database password and connects. It
// returns the same connection, so a call can be chained.
storage::Connection* openDatabase(storage::Connection& c, const QString& path)
{
    c.setDatabaseName(path);
    c.setPassword(secrets::databasePassword());
    c.connect();
    return &c;
}

// Leaves a mark in the database that tells its copies apart.
void markDatabase(const QString& path, const QString& mark)
{
    // The write uses update or insert matching CODE, so marking the same file again replaces the
    // row with CODE 99 instead of adding one, and markOf reads a single value.
    storage::Connection c(QStringLiteral("mark"));
    openDatabase(c, path);
    c.run(QStringLiteral("update or insert into \"MyVistion\" (CODE, WENJIANNAME, VISTION) values "
                         "(99, 'mark', ?) "
                         "matching (CODE)"),
          {mark});
    // Disconnects before returning so that no connection of this process holds the file.
    // backupNeedsClosedDatabase shows that MakeCheckedBackup refuses a database that is still in
    // use.
    c.disconnect();
}

// Opens the given file as a database; it may be a backup copy. Reading the mark therefore also
// proves that the copy opens and holds the expected generation.
QString markOf(const QString& path)
{
    storage::Connection c(QStringLiteral("read-mark"));
    openDatabase(c, path);
    const QString mark =
        test::scalar(c, QStringLiteral("select VISTION from \"MyVistion\" where CODE=99"))
            .toString();
    c.disconnect();
    return mark;
}

// Overwrites the first 8192 bytes in place with 0x5a. ReadWrite does not truncate, so the file
// keeps its size and only its checks or its opening can reveal the damage. A failing QVERIFY here
// returns from this helper only, not from the calling test.
void damage(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.write(QByteArray(8192, '\x5a'));
}

// A small tmpfs on a folder while it lives (needs the right to mount).
class SmallDisk
{
public:
    // Creates the folder, then mounts a tmpfs limited to the given bytes over it. Anything already
    // in the folder is hidden while the mount lasts. If the mount fails, for example without the
    // right to mount, m_mounted stays false and callers skip.
    SmallDisk(const QString& folder, qint64 bytes, bool readOnly) : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs",
                            readOnly ? MS_RDONLY : 0, options.constData()) == 0;
    }
    // MNT_DETACH unmounts lazily, so the unmount succeeds even if a file on the small disk is
    // still open.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    // Not copyable, so a single object owns the mount and unmounts it once.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

// Turns on the copy fault for this object's scope, set to strike after the given number of bytes.
// The destructor writes -1 to turn it off again, so the fault ends even when a failed check leaves
// the test early.
struct CopyFault
{
    explicit CopyFault(qint64 after) { setCopyFaultForTesting(after); }
    ~CopyFault() { setCopyFaultForTesting(-1); }
};

// One byte of the copy changes on the disk after it was written and before
// it is read back, as a failing disk or a stray write would do (the hook runs
// on the copy's reading thread: no test macros there).
struct CopyDamage
{
    // The hook receives the copy's path and the offset and length of the part about to be read
    // back. It flips the lowest bit of the middle byte of that part. For example, offset 1048576
    // and length 65536 change the byte at 1081344. The change is flushed with fdatasync before the
    // read-back.
    CopyDamage()
    {
        setBeforeReadBackForTesting([](const QString& copy, qint64 offset, qint64 length) {
            const int fd = ::open(QFile::encodeName(copy).constData(), O_RDWR | O_CLOEXEC);
            char byte = 0;
            const off_t at = off_t(offset + length / 2);
            if (::pread(fd, &byte, 1, at) == 1) {
                byte = char(byte ^ 0x01);
                if (::pwrite(fd, &byte, 1, at) == 1)
                    ::fdatasync(fd);
            }
            ::close(fd);
        });
    }
    // An empty function clears the hook, so later backups read back undisturbed.
    ~CopyDamage() { setBeforeReadBackForTesting({}); }
};

// The copy loses its end on the disk before it is read back: the reading
// back comes up short and says so (not a mere difference of digests).
struct CopyCut
{
    CopyCut()
    {
        // Truncates the copy to the start of the part about to be read back. The read then comes
        // up short, and the test expects the "无法读取" message instead of a digest mismatch.
        setBeforeReadBackForTesting([](const QString& copy, qint64 offset, qint64) {
            if (::truncate(QFile::encodeName(copy).constData(), off_t(offset)) == 0) {
                const int fd = ::open(QFile::encodeName(copy).constData(), O_RDWR | O_CLOEXEC);
                ::fdatasync(fd);
                ::close(fd);
            }
        });
    }
    ~CopyCut() { setBeforeReadBackForTesting({}); }
};

} // namespace

// QtTest runs these private slots in the order they are declared, after initTestCase.
class TestExitBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void decision_data();
    void decision();
    void twoBackupsRotate();
    void noBackupWritesNothing();
    void backupNeedsClosedDatabase();
    void failuresKeepEarlierBackups_data();
    void failuresKeepEarlierBackups();
    void fullDiskKeepsBackup();
    void copyReportsProgress();
    void rotationCutShortIsFinished();
    void largeBackupShowsProgress();

    void restoreOffered_data();
    void restoreOffered();
    void restoreNotOfferedWithoutCheckedBackup();

    void exitNoticePlacementAndProgress();

    void autostartEntry();

private:
    // The temporary folder lives as long as the test object and serves as the session
    // configuration folder for every test function.
    QTemporaryDir m_config;
};

// Setting XDG_CONFIG_HOME makes autostartEntryPath resolve under m_config/autostart, which
// autostartEntry checks, so no entry is written into the real session.
void TestExitBackup::initTestCase()
{
    // The session's start-up folder of these tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

// An answer of -1 means nothing is queued, and the box must not be asked. The "other value" row
// shows that the mode is compared case-sensitively: "beifen" counts as no backup, without a
// question.
void TestExitBackup::decision_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("backUp");
    QTest::newRow("BeiFen") << "BeiFen" << -1 << false << true;
    QTest::newRow("NoBeiFen") << "NoBeiFen" << -1 << false << false;
    QTest::newRow("other value") << "beifen" << -1 << false << false;
    QTest::newRow("TiXingBeiFen yes") << "TiXingBeiFen" << int(IDSHI) << true << true;
    QTest::newRow("TiXingBeiFen no") << "TiXingBeiFen" << int(IDFOU) << true << false;
}

void TestExitBackup::decision()
{
    QFETCH(QString, mode);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, backUp);
    ScriptedMessBox box;
    // Only the TiXingBeiFen rows queue a reply. In the other rows a question would find nothing
    // queued, and the count check below would catch it.
    if (answer >= 0)
        box.queue(answer);
    QCOMPARE(DecideExitBackup(mode), backUp);
    QCOMPARE(box.calls().size(), asked ? 1 : 0);
    if (asked) {
        const MessBoxCall& call = box.calls().first();
        QCOMPARE(call.icon, int(MB_ICONQUESTION));
        QCOMPARE(call.buttons, int(MB_YESNO));
        QCOMPARE(call.caption, QStringLiteral("系统提示"));
        QCOMPARE(call.text,
                 QStringLiteral(
                     "立刻备份数据更安全，但如果数据量较大可能需要一段时间才能正常退出系统!\r\r"
                     "立刻备份数据吗？"));
    }
}

// Each successful exit backup keeps exactly two generations. The marks show which database state
// ended up under each name after every rotation.
void TestExitBackup::twoBackupsRotate()
{
    test::TempProgramFolder folder;
    ScriptedMessBox box;
    markDatabase(folder.databasePath(), QStringLiteral("first exit"));
    QCOMPARE(RunExitBackup(QStringLiteral("BeiFen")), ExitBackupOutcome::Done);
    markDatabase(folder.databasePath(), QStringLiteral("second exit"));
    QCOMPARE(RunExitBackup(QStringLiteral("BeiFen")), ExitBackupOutcome::Done);

    // A successful backup shows no message at all. If one appears, its text is printed to explain
    // the failure.
    QVERIFY2(box.calls().isEmpty(), qPrintable(box.texts().join(QLatin1Char('\n'))));
    QCOMPARE(backupEntries(folder),
             (QStringList{QStringLiteral("QMSX.FDB"), QStringLiteral("QMSX_BenFen.FDB")}));
    QCOMPARE(markOf(newestBackupPath(folder.path())), QStringLiteral("second exit"));
    QCOMPARE(markOf(olderBackupPath(folder.path())), QStringLiteral("first exit"));

    // A third exit drops the first one.
    markDatabase(folder.databasePath(), QStringLiteral("third exit"));
    QCOMPARE(RunExitBackup(QStringLiteral("BeiFen")), ExitBackupOutcome::Done);
    QCOMPARE(markOf(newestBackupPath(folder.path())), QStringLiteral("third exit"));
    QCOMPARE(markOf(olderBackupPath(folder.path())), QStringLiteral("second exit"));
    QCOMPARE(backupEntries(folder).size(), 2);
}

// Declining, whether by mode or by answering IDFOU, must not even create the DataBackup folder.
void TestExitBackup::noBackupWritesNothing()
{
    test::TempProgramFolder folder;
    ScriptedMessBox box;
    QCOMPARE(RunExitBackup(QStringLiteral("NoBeiFen")), ExitBackupOutcome::NotWanted);
    box.queue(IDFOU);
    QCOMPARE(RunExitBackup(QStringLiteral("TiXingBeiFen")), ExitBackupOutcome::NotWanted);
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("DataBackup"))));
    QCOMPARE(box.calls().size(), 1); // only the question
}

// The program's data module stays connected with a data set open, as it would be at exit, so the
// first backup meets a database still held by this process.
void TestExitBackup::backupNeedsClosedDatabase()
{
    test::TempProgramFolder folder;
    storage::TDataModule_SJMK module;
    module.setCollectionConnection(folder.path());
    module.ADOConnection_BenDi.connect();
    // A data set left open at exit holds its rows, not the engine.
    module.ADODataSet_BDtemp.setCommandText(QStringLiteral("select * from \"QMSX_leibie\""));
    module.ADODataSet_BDtemp.open();

    // The refusal carries the "仍在使用中" reason and writes no file.
    BackupResult open = MakeCheckedBackup(folder.path());
    QVERIFY(!open.ok);
    QVERIFY2(open.error.contains(QStringLiteral("仍在使用中")), qPrintable(open.error));
    QVERIFY(backupEntries(folder).isEmpty());

    // Once the program's connection is closed the engine lets the file go.
    module.ADOConnection_BenDi.disconnect();
    const BackupResult closed = MakeCheckedBackup(folder.path());
    QVERIFY2(closed.ok, qPrintable(closed.error));
    QCOMPARE(backupEntries(folder), QStringList{QStringLiteral("QMSX.FDB")});
}

// Each row names one fault and a piece of the error text it must produce. The no-space and
// read-only texts are the system's error strings; the others are the program's own messages.
void TestExitBackup::failuresKeepEarlierBackups_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("copy fails at once") << "copy at 0"
                                        << "No space left on device";
    QTest::newRow("copy fails half-way") << "copy at 1 MiB"
                                         << "No space left on device";
    QTest::newRow("copy damaged on the disk") << "damaged copy"
                                              << "与原文件";
    QTest::newRow("copy cut short on the disk") << "cut copy"
                                                << "无法读取";
    QTest::newRow("damaged database") << "damaged"
                                      << "未通过数据库检查";
    QTest::newRow("database missing") << "missing"
                                      << "找不到数据库文件";
    QTest::newRow("read-only backup folder") << "read-only"
                                             << "Read-only file system";
}

// Two checked backups exist first, so each fault is tried against a full rotation that must
// survive intact.
void TestExitBackup::failuresKeepEarlierBackups()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    test::TempProgramFolder folder;
    ScriptedMessBox box;
    markDatabase(folder.databasePath(), QStringLiteral("first"));
    QVERIFY(MakeCheckedBackup(folder.path()).ok);
    markDatabase(folder.databasePath(), QStringLiteral("second"));
    QVERIFY(MakeCheckedBackup(folder.path()).ok);
    // Digests taken before the fault, to compare with afterwards.
    const QByteArray newest = fileHash(newestBackupPath(folder.path()));
    const QByteArray older = fileHash(olderBackupPath(folder.path()));

    // At most one of these holders is filled for a row. Each one removes its fault when the
    // function ends.
    std::unique_ptr<CopyFault> copyFault;
    std::unique_ptr<CopyDamage> copyDamage;
    std::unique_ptr<CopyCut> copyCut;
    std::unique_ptr<SmallDisk> disk;
    QTemporaryDir moved;
    if (fault == QStringLiteral("copy at 0"))
        copyFault = std::make_unique<CopyFault>(0);
    else if (fault == QStringLiteral("copy at 1 MiB"))
        copyFault = std::make_unique<CopyFault>(1 << 20);
    else if (fault == QStringLiteral("damaged copy"))
        copyDamage = std::make_unique<CopyDamage>();
    else if (fault == QStringLiteral("cut copy"))
        copyCut = std::make_unique<CopyCut>();
    else if (fault == QStringLiteral("damaged"))
        damage(folder.databasePath());
    else if (fault == QStringLiteral("missing"))
        QVERIFY(QFile::remove(folder.databasePath()));
    // The backups are moved away because the mount hides the folder's contents. They are copied
    // onto a writable 256 MiB tmpfs and then remounted read-only, so any write into the folder
    // fails with "Read-only file system".
    if (fault == QStringLiteral("read-only")) {
        // The two backups live on a read-only file system (root ignores modes).
        const QString backups = backupFolder(folder.path());
        QVERIFY(QFile::rename(backups, moved.filePath(QStringLiteral("b"))));
        disk = std::make_unique<SmallDisk>(backups, 256 << 20, false);
        if (!disk->mounted())
            QSKIP("mounting a small file system is not allowed here");
        QVERIFY(QFile::copy(moved.filePath(QStringLiteral("b/QMSX.FDB")),
                            newestBackupPath(folder.path())));
        QVERIFY(QFile::copy(moved.filePath(QStringLiteral("b/QMSX_BenFen.FDB")),
                            olderBackupPath(folder.path())));
        QVERIFY(::mount("tmpfs", QFile::encodeName(backups).constData(), "tmpfs",
                        MS_REMOUNT | MS_RDONLY, nullptr) == 0);
    }

    // Every fault ends in Failed with exactly one error box, titled 系统提示, whose text starts with
    // 备份失败： and contains the row's reason.
    QCOMPARE(RunExitBackup(QStringLiteral("BeiFen")), ExitBackupOutcome::Failed);
    QCOMPARE(box.calls().size(), 1);
    QCOMPARE(box.calls().first().icon, int(MB_ICONERROR));
    QCOMPARE(box.calls().first().caption, QStringLiteral("系统提示"));
    QVERIFY2(box.calls().first().text.startsWith(QStringLiteral("备份失败：")),
             qPrintable(box.calls().first().text));
    QVERIFY2(box.calls().first().text.contains(reason), qPrintable(box.calls().first().text));

    // Both names still exist with the same bytes, so a failed attempt neither rotated nor
    // overwrote anything.
    QCOMPARE(backupEntries(folder),
             (QStringList{QStringLiteral("QMSX.FDB"), QStringLiteral("QMSX_BenFen.FDB")}));
    QCOMPARE(fileHash(newestBackupPath(folder.path())), newest);
    QCOMPARE(fileHash(olderBackupPath(folder.path())), older);
}

// The small disk holds 1.5 times the database size. With a 10 MiB database it gets 15 MiB: the
// first copy takes 10, and the second needs 10 more while only 5 remain.
void TestExitBackup::fullDiskKeepsBackup()
{
    test::TempProgramFolder folder;
    const qint64 size = QFileInfo(folder.databasePath()).size();
    // Room for one backup and a half: the second copy runs out of space.
    SmallDisk disk(backupFolder(folder.path()), size * 3 / 2, false);
    if (!disk.mounted())
        QSKIP("mounting a small file system is not allowed here");
    ScriptedMessBox box;
    markDatabase(folder.databasePath(), QStringLiteral("fits"));
    QCOMPARE(RunExitBackup(QStringLiteral("BeiFen")), ExitBackupOutcome::Done);
    const QByteArray first = fileHash(newestBackupPath(folder.path()));

    QCOMPARE(RunExitBackup(QStringLiteral("BeiFen")), ExitBackupOutcome::Failed);
    QCOMPARE(box.calls().size(), 1);
    QVERIFY2(box.calls().first().text.startsWith(QStringLiteral("备份失败：")),
             qPrintable(box.texts().join(' ')));
    // After the failed second copy only QMSX.FDB is left, with its first contents: the first
    // backup was not rotated away to make room.
    QCOMPARE(backupEntries(folder), QStringList{QStringLiteral("QMSX.FDB")});
    QCOMPARE(fileHash(newestBackupPath(folder.path())), first);
    QCOMPARE(markOf(newestBackupPath(folder.path())), QStringLiteral("fits"));
}

// The callback receives (done, total). It must start at (0, size), end at (size, size) and be
// called at least twice, and the copy must have exactly the database's size.
void TestExitBackup::copyReportsProgress()
{
    test::TempProgramFolder folder;
    const qint64 size = QFileInfo(folder.databasePath()).size();
    QList<QPair<qint64, qint64>> steps;
    const BackupResult r = MakeCheckedBackup(folder.path(), [&](qint64 done, qint64 total) {
        steps.append({done, total});
    });
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(steps.size() >= 2);
    QCOMPARE(steps.first(), qMakePair(qint64(0), size));
    QCOMPARE(steps.last(), qMakePair(size, size));
    QCOMPARE(QFileInfo(newestBackupPath(folder.path())).size(), size);
}

// Three earlier states are placed under the oldest, pending and newest names as an interrupted
// rotation would leave them. Afterwards only two files remain: "now" is newest and "newer" is
// older, so both the pending file and the oldest are gone.
void TestExitBackup::rotationCutShortIsFinished()
{
    // An exit that ended between the two renames: the new backup is in place,
    // the previous newest one has only its pending name.
    test::TempProgramFolder folder;
    const QString backups = backupFolder(folder.path());
    QVERIFY(QDir().mkpath(backups));
    for (const QString& mark :
         {QStringLiteral("oldest"), QStringLiteral("middle"), QStringLiteral("newer")}) {
        markDatabase(folder.databasePath(), mark);
        // Maps each mark to the name it stands under: oldest to QMSX_BenFen.FDB, middle to
        // QMSX_BenFen_Temp.FDB, newer to QMSX.FDB.
        const QString name = mark == QStringLiteral("oldest") ? QStringLiteral("QMSX_BenFen.FDB")
                             : mark == QStringLiteral("middle")
                                 ? QStringLiteral("QMSX_BenFen_Temp.FDB")
                                 : QStringLiteral("QMSX.FDB");
        QVERIFY(QFile::copy(folder.databasePath(), QDir(backups).filePath(name)));
    }
    markDatabase(folder.databasePath(), QStringLiteral("now"));
    const BackupResult r = MakeCheckedBackup(folder.path());
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(backupEntries(folder),
             (QStringList{QStringLiteral("QMSX.FDB"), QStringLiteral("QMSX_BenFen.FDB")}));
    QCOMPARE(markOf(newestBackupPath(folder.path())), QStringLiteral("now"));
    QCOMPARE(markOf(olderBackupPath(folder.path())), QStringLiteral("newer"));
}

void TestExitBackup::largeBackupShowsProgress()
{
    test::TempProgramFolder folder;
    {
        // Stored files make the database larger than the size that shows progress.
        storage::Connection c(QStringLiteral("grow"));
        openDatabase(c, folder.databasePath());
        const QByteArray blob(4 << 20, 'x');
        // Adds one 4 MiB blob per round and stops at the first round that brings the file to
        // kProgressShownFrom or beyond. The database then just crosses the size that shows
        // progress.
        for (int id = 1; QFileInfo(folder.databasePath()).size() < kProgressShownFrom; ++id)
            c.run(QStringLiteral("insert into \"FileList\" (ID, LEIBIE, PAIXU, NEIRONG) values (?, "
                                 "'WJSCJ', ?, ?)"),
                  {id, id, blob});
        c.disconnect();
    }
    QWidget window;
    window.resize(800, 600);
    window.show();
    // The window takes ownership of the notice, and it is deleted with the window. The window is
    // shown first so the notice has a geometry to place itself against.
    auto* notice = new ExitNotice(&window);
    notice->placeAndShow();
    // Passing the notice lets the backup report its progress to it. The notice must end at 100
    // percent.
    QCOMPARE(RunExitBackup(QStringLiteral("BeiFen"), notice), ExitBackupOutcome::Done);
    QVERIFY(notice->progressShown());
    QCOMPARE(notice->progressPercent(), 100);
    QCOMPARE(QFileInfo(newestBackupPath(folder.path())).size(),
             QFileInfo(folder.databasePath()).size());
}

// Each row sets whether the database is missing or damaged, whether the newest backup is damaged
// too, and the user's answer to the restore question.
void TestExitBackup::restoreOffered_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("newestDamaged");
    QTest::addColumn<int>("answer");
    QTest::newRow("missing, newest backup") << true << false << int(IDSHI);
    QTest::newRow("damaged, newest backup") << false << false << int(IDSHI);
    QTest::newRow("damaged, newest backup damaged too") << false << true << int(IDSHI);
    QTest::newRow("damaged, declined") << false << false << int(IDFOU);
}

void TestExitBackup::restoreOffered()
{
    QFETCH(bool, missing);
    QFETCH(bool, newestDamaged);
    QFETCH(int, answer);
    test::TempProgramFolder folder;
    markDatabase(folder.databasePath(), QStringLiteral("older"));
    QVERIFY(MakeCheckedBackup(folder.path()).ok);
    markDatabase(folder.databasePath(), QStringLiteral("newest"));
    QVERIFY(MakeCheckedBackup(folder.path()).ok);
    if (newestDamaged)
        damage(newestBackupPath(folder.path()));
    const QByteArray newestBytes = fileHash(newestBackupPath(folder.path()));
    const QByteArray olderBytes = fileHash(olderBackupPath(folder.path()));
    QByteArray damagedBytes;
    if (missing) {
        QVERIFY(QFile::remove(folder.databasePath()));
    } else {
        damage(folder.databasePath());
        damagedBytes = fileHash(folder.databasePath());
    }
    // A damaged database must yield a non-empty reason from checkDatabaseFile, which is passed on
    // to the question. A missing file has no reason to give.
    const QString reason = missing ? QString() : checkDatabaseFile(folder.databasePath());
    QVERIFY(missing || !reason.isEmpty());

    ScriptedMessBox box;
    box.queue(answer);
    const RestoreResult r = OfferRestoreFromBackup(
        folder.path(), missing ? DatabaseProblem::Missing : DatabaseProblem::CannotOpen, reason);
    // A damaged newest backup is passed over for the older one, and the question must name the
    // backup it will use.
    const QString expectedBackup =
        newestDamaged ? olderBackupPath(folder.path()) : newestBackupPath(folder.path());
    QCOMPARE(r.backup, expectedBackup);
    QVERIFY(box.calls().size() >= 1);
    const MessBoxCall question = box.calls().first();
    QCOMPARE(question.icon, int(MB_ICONQUESTION));
    QCOMPARE(question.buttons, int(MB_YESNO));
    QVERIFY(question.text.startsWith(missing ? QStringLiteral("系统缺少文件:QMSX.FDB！")
                                             : QStringLiteral("数据库文件QMSX.FDB无法打开！")));
    QVERIFY(question.text.contains(QFileInfo(expectedBackup).fileName()));

    // Files named QMSX_SunHuai_*.FDB are where a database that could not be opened is kept aside
    // during a restore.
    const QStringList aside =
        QDir(folder.path()).entryList({QStringLiteral("QMSX_SunHuai_*.FDB")}, QDir::Files);
    // Declining changes nothing: the damaged file keeps its bytes, nothing is put aside, no
    // QMSX_HuiFu_Temp.FDB is left, and there is no second message.
    if (answer == IDFOU) {
        QCOMPARE(r.outcome, RestoreOutcome::Declined);
        QCOMPARE(box.calls().size(), 1);
        QCOMPARE(fileHash(folder.databasePath()), damagedBytes);
        QVERIFY(aside.isEmpty());
        QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("QMSX_HuiFu_Temp.FDB"))));
        return;
    }
    // A restore confirms with an information box. The mark shows which backup it came from.
    QCOMPARE(r.outcome, RestoreOutcome::Restored);
    QCOMPARE(box.calls().size(), 2);
    QCOMPARE(box.calls().at(1).icon, int(MB_ICONINFORMATION));
    QVERIFY(box.calls().at(1).text.startsWith(QStringLiteral("数据已从备份恢复。")));
    QCOMPARE(markOf(folder.databasePath()),
             newestDamaged ? QStringLiteral("older") : QStringLiteral("newest"));
    // The backups stay as they were; the file that could not be opened is kept aside.
    QCOMPARE(fileHash(newestBackupPath(folder.path())), newestBytes);
    QCOMPARE(fileHash(olderBackupPath(folder.path())), olderBytes);
    // A missing file leaves nothing to keep aside. A damaged one is kept once, under the name
    // reported in keptAside and in the confirmation.
    if (missing) {
        QVERIFY(aside.isEmpty());
    } else {
        QCOMPARE(aside.size(), 1);
        QCOMPARE(QDir(folder.path()).filePath(aside.first()), r.keptAside);
        QCOMPARE(fileHash(r.keptAside), damagedBytes);
        QVERIFY(box.calls().at(1).text.contains(aside.first()));
    }
    QVERIFY(!QFileInfo::exists(folder.file(QStringLiteral("QMSX_HuiFu_Temp.FDB"))));
}

// With no backup that passes its check, nothing is asked and nothing is created. The missing
// database stays missing and the damaged backup stays in place.
void TestExitBackup::restoreNotOfferedWithoutCheckedBackup()
{
    test::TempProgramFolder folder;
    ScriptedMessBox box;
    // No backup folder at all.
    QCOMPARE(OfferRestoreFromBackup(folder.path(), DatabaseProblem::CannotOpen).outcome,
             RestoreOutcome::NotOffered);
    // Only a damaged backup.
    QVERIFY(MakeCheckedBackup(folder.path()).ok);
    damage(newestBackupPath(folder.path()));
    QVERIFY(QFile::remove(folder.databasePath()));
    QCOMPARE(OfferRestoreFromBackup(folder.path(), DatabaseProblem::Missing).outcome,
             RestoreOutcome::NotOffered);
    QVERIFY(box.calls().isEmpty());
    QVERIFY(!QFileInfo::exists(folder.databasePath()));
    QVERIFY(QFileInfo::exists(newestBackupPath(folder.path())));
}

// Shown over a 1000x700 window, the 417x41 notice sits at x = (1000 - 417) / 2 = 291 and y = 350,
// half the window's height.
void TestExitBackup::exitNoticePlacementAndProgress()
{
    QWidget window;
    window.resize(1000, 700);
    window.show();
    auto* notice = new ExitNotice(&window);
    QVERIFY(!notice->isVisible());
    notice->placeAndShow();
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->size(), QSize(417, 41));
    QCOMPARE(notice->geometry().topLeft(), QPoint((1000 - 417) / 2, 350));
    QCOMPARE(notice->accessibleName(),
             QStringLiteral("正在整理数据到系统中，请耐心等待，不要强制关闭系统..."));
    QVERIFY(!notice->progressShown());
    // 3 GiB done of 4 GiB gives 75 percent. The values are built as qint64 because 3 << 30
    // overflows an int.
    notice->setProgress(qint64(3) << 30, qint64(4) << 30);
    QVERIFY(notice->progressShown());
    QCOMPARE(notice->progressPercent(), 75);
    QVERIFY(notice->seenByUser());
    // Minimizing changes the window's state asynchronously, so QTRY_VERIFY polls until the notice
    // reports that it is no longer seen.
    window.showMinimized();
    QTRY_VERIFY(!notice->seenByUser());
}

void TestExitBackup::autostartEntry()
{
    ScriptedMessBox box;
    const QString program = test::buildProgramDir() + QStringLiteral("/qmsx");
    const QString title = QStringLiteral("rudu");
    const QString folder = m_config.filePath(QStringLiteral("autostart"));
    const QString entry = folder + QStringLiteral("/rudu.desktop");
    // The entry's path comes from the title under XDG_CONFIG_HOME/autostart.
    QCOMPARE(autostartEntryPath(title), entry);

    // Off with nothing there; on creates the folder and writes the entry once.
    QCOMPARE(Action_KaiJiZiDongQiDong(false, program, title), AutostartChange::None);
    QCOMPARE(Action_KaiJiZiDongQiDong(true, program, title), AutostartChange::Written);
    // An unchanged modification time shows that the second call did not rewrite the entry.
    const QDateTime written = QFileInfo(entry).lastModified();
    QCOMPARE(Action_KaiJiZiDongQiDong(true, program, title), AutostartChange::None);
    QCOMPARE(QFileInfo(entry).lastModified(), written);

    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The Exec line must hold the program path alone between newlines, so a longer line that
    // merely starts with the path does not match.
    QVERIFY2(text.contains(QStringLiteral("\nExec=") + program + QLatin1Char('\n')),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\nName=rudu\n")));
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate (package desktop-file-utils) is needed");
    QProcess validate;
    validate.start(validator, {entry});
    QVERIFY(validate.waitForFinished(30000));
    const QString report =
        QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    QVERIFY2(validate.exitCode() == 0 && !report.contains(QStringLiteral("error")),
             qPrintable(report));

    // Off removes it.
    QCOMPARE(Action_KaiJiZiDongQiDong(false, program, title), AutostartChange::Removed);
    QVERIFY(!QFileInfo::exists(entry));

    // An entry the user renamed is neither removed nor doubled.
    QCOMPARE(Action_KaiJiZiDongQiDong(true, program, title), AutostartChange::Written);
    const QString renamed = folder + QStringLiteral("/我的文集.desktop");
    QVERIFY(QFile::rename(entry, renamed));
    const QByteArray renamedBytes = fileHash(renamed);
    QCOMPARE(Action_KaiJiZiDongQiDong(true, program, title), AutostartChange::None);
    QVERIFY(!QFileInfo::exists(entry));
    QCOMPARE(Action_KaiJiZiDongQiDong(false, program, title), AutostartChange::None);
    QCOMPARE(fileHash(renamed), renamedBytes);
    QVERIFY(box.calls().isEmpty());
}

QTEST_MAIN(TestExitBackup)
#include "tst_exitbackup.moc"
