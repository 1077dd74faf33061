/*
 * Tests for the shared file, folder, lock, shortcut, colour and zlib helpers, all in one QtTest
 * class. Anonymous helpers wrap the stream routines so a case can compress or decompress whole
 * byte arrays in memory through QBuffer, and they build a repeatable sample payload. Each slot
 * makes its own inputs in a QTemporaryDir or temporary program folder, so the cases share no files
 * and can run in any order. Data-driven slots pair a *_data table with a body that fetches its
 * columns. Only dialogStartFolders changes process environment variables, and a scope guard puts
 * them back.
 */
#include "storage/Connection.h"
#include "common/core/ZlibStream.h"
#include "common/widgets/MyFun.h"
#include "common/widgets/FileDialogs.h"
#include "common/core/RuduError.h"
#include "TestSupport.h"
#include "common/core/WinColor.h"
#include "common/platform/NamedLock.h"
#include "common/platform/ShellFolders.h"

#include <QBuffer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>

using namespace rudu;

namespace {
using rudu::test::writeFile;

QStringList relativeSorted(const QString& root, const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out << QDir(root).relativeFilePath(p);
    out.sort();
    return out;
}

// Runs CompressFileToStream between two in-memory buffers, each opened in its mode before the
// call; level goes through unchanged and the result is whatever the routine wrote to out.
QByteArray compress(const QByteArray& data, int level)
{
    QBuffer in, out;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    CompressFileToStream(in, out, level);
    return out.data();
}

// Reverse of compress; an exception thrown by the stream routine on bad input reaches the caller,
// and brokenStreamsAreErrors depends on that.
QByteArray decompress(const QByteArray& data)
{
    QBuffer in, out;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    DecompressStreamToFile(in, out);
    return out.data();
}

// Builds a repeatable payload of exactly size bytes: the fixed seed 42 gives the same text on
// every run, and the repeated phrase keeps it compressible, which the size checks in
// zlibRoundTrips need. Whole chunks can overshoot, so truncate trims to size, possibly inside a
// multi-byte character, which does not matter for byte round trips; size 0 skips the loop and
// gives an empty array.
QByteArray sample(int size)
{
    QByteArray data;
    data.reserve(size);
    QRandomGenerator rng(42);
    while (data.size() < size)
        data += QByteArray("文集 anthology ") + QByteArray::number(rng.bounded(1000));
    data.truncate(size);
    return data;
}
} // namespace

class TestMyFun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileLocks()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("a.dat");
        // A path that does not exist must not count as locked.
        QVERIFY(!IsFileLocked(file)); // missing
        writeFile(file, "x");
        QVERIFY(!IsFileLocked(file));
        // Dropping write permission alone makes IsFileLocked report the file locked, even though
        // no process holds it open.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser);
        QVERIFY(IsFileLocked(file)); // write-protected
        // A directory is never reported locked.
        QVERIFY(!IsFileLocked(dir.path()));
    }

    void databaseHeldOpenIsLocked()
    {
        test::TempProgramFolder folder;
        QVERIFY(!IsFileLocked(folder.databasePath()));
        {
            // While c is open inside this block the database file must read as locked; leaving the
            // block destroys c, and the file is then expected to read as unlocked again.
            storage::Connection c;
            c.setDatabaseName(folder.databasePath());
            c.connect();
            QVERIFY(IsFileLocked(folder.databasePath()));
        }
        QVERIFY(!IsFileLocked(folder.databasePath()));
    }

    void namedLockTellsWhetherItExisted()
    {
        // The process id in the name keeps concurrent test runs from sharing one lock.
        const QString name = QStringLiteral("rudu-test-%1").arg(QCoreApplication::applicationPid());
        // first lives in a unique_ptr so it can be destroyed partway through; third still sees the
        // lock as existing because second is alive.
        auto first = std::make_unique<platform::NamedLock>(name);
        QVERIFY(!first->alreadyExisted());
        platform::NamedLock second(name);
        QVERIFY(second.alreadyExisted());
        first.reset();
        platform::NamedLock third(name);
        QVERIFY(third.alreadyExisted()); // the second holder still keeps it
    }

    void listFilesByExtension_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QStringList>("expected");
        // The extension match ignores case, so .TXT finds a.txt and c.TxT, and the search goes
        // down into nested folders.
        QTest::newRow("upper finds lower") << ".TXT" << QStringList{"a.txt", "sub/deep/c.TxT"};
        // .* matches every file, including a dot-file and one with no extension; folders
        // themselves never appear in the list.
        QTest::newRow("all") << ".*" << QStringList{".hidden", "a.txt", "b.doc", "noext", "sub/d.doc", "sub/deep/c.TxT"};
        QTest::newRow("doc") << ".doc" << QStringList{"b.doc", "sub/d.doc"};
        QTest::newRow("none") << ".xls" << QStringList{};
    }
    void listFilesByExtension()
    {
        QFETCH(QString, ext);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        for (const char* f : {"a.txt", "b.doc", "noext", ".hidden", "sub/d.doc", "sub/deep/c.TxT"})
            writeFile(dir.filePath(f), "x");
        // The trailing slash on the root must not change the result, and a missing folder gives an
        // empty list rather than an error.
        QCOMPARE(relativeSorted(dir.path(), ListFilesByExt(dir.path() + "/", ext)), expected);
        QVERIFY(ListFilesByExt(dir.filePath("missing"), ext).isEmpty());
    }

    void folderRoutines()
    {
        QTemporaryDir dir;
        const QString src = dir.filePath("src");
        QDir().mkpath(src);
        QVERIFY(IsFolderEmpty(src));
        writeFile(src + "/.h", "hidden");
        // A hidden dot-file alone is enough to make the folder count as non-empty.
        QVERIFY(!IsFolderEmpty(src));
        writeFile(src + "/a.txt", "new");
        writeFile(src + "/sub/b.bin", "b");
        QDir().mkpath(src + "/empty");

        const QString dst = dir.filePath("dst");
        writeFile(dst + "/a.txt", "old");
        // Trailing spaces on the destination are accepted and the files land in dst itself; an
        // existing file is overwritten and an empty subfolder is made again.
        QVERIFY(CopyFolder(src, dst + "  "));
        QCOMPARE(relativeSorted(dst, ListFilesByExt(dst, ".*")), (QStringList{".h", "a.txt", "sub/b.bin"}));
        QFile a(dst + "/a.txt");
        QVERIFY(a.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), QByteArray("new")); // overwritten
        QVERIFY(QFileInfo(dst + "/empty").isDir());
        // A missing source throws Error rather than returning false.
        QVERIFY_THROWS_EXCEPTION(Error, CopyFolder(dir.filePath("missing"), dst));

        // DeleteFilesUnder removes files at every depth but keeps the folder tree.
        QVERIFY(DeleteFilesUnder(dst));
        QVERIFY(ListFilesByExt(dst, ".*").isEmpty());
        QVERIFY(QFileInfo(dst + "/sub").isDir()); // folders stay

        // Returns true when it removes the folder and false when the folder is already gone.
        QVERIFY(ShellDeleteFolder(dst));
        QVERIFY(!QFileInfo::exists(dst));
        QVERIFY(!ShellDeleteFolder(dst));
    }

    void shortcuts()
    {
        QTemporaryDir dir;
        // The target path holds a space, so the Exec line has to quote it.
        const QString target = dir.filePath("my programs/qmsx");
        writeFile(target, "");
        try {
            // Any extension other than DESKTOP throws Error with the message checked below, and no
            // file is written.
            CreateShortcut(target, "", dir.filePath("rudu.lnk"), "rudu");
            QFAIL("a shortcut with another extension was written");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("快捷方式的扩展名必须是 \"DESKTOP\"!"));
        }
        QVERIFY(!QFileInfo::exists(dir.filePath("rudu.lnk")));

        const QString path = dir.filePath("rudu.DESKTOP");
        // The written entry quotes the target and adds the parameters after it, uses the target's
        // folder as Path, and uses the description as Comment.
        CreateShortcut(target, "WDL", path, "rudu 文集");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        QVERIFY(lines.contains("Type=Application"));
        QVERIFY(lines.contains(QStringLiteral("Exec=\"%1\" WDL").arg(target)));
        QVERIFY(lines.contains("Path=" + QFileInfo(target).absolutePath()));
        QVERIFY(lines.contains(QStringLiteral("Comment=rudu 文集")));
    }

    void specialFolders()
    {
        using namespace platform;
        // Each supported CSIDL constant must resolve to a non-empty path with no trailing slash;
        // an unsupported code gives an empty string.
        for (int csidl : {CSIDL_DESKTOP, CSIDL_PROGRAMS, CSIDL_PERSONAL, CSIDL_STARTUP, CSIDL_COMMON_PROGRAMS}) {
            const QString path = GetSpecialFolder(csidl);
            QVERIFY(!path.isEmpty());
            QVERIFY(!path.endsWith('/'));
        }
        QVERIFY(GetSpecialFolder(0x7777).isEmpty());
    }

    // Dialogs open in folders that exist: a missing documents folder is never
    // offered to the dialog, which would take "Documents" for the file name to
    // save under (a picture then went to "Documents.bmp" in the home folder).
    void dialogStartFolders()
    {
        using platform::CSIDL_DESKTOP;
        using platform::CSIDL_PERSONAL;
        using Kind = FileDialogs::DialogCall::Kind;
        QTemporaryDir home;
        // The home folder is canonicalised so the comparisons still hold where the temporary path
        // passes through a symlink.
        const QString h = QFileInfo(home.path()).canonicalFilePath();
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // The guard restores both variables on every exit, including a failed QCOMPARE; a variable
        // that was unset before is unset again rather than set to an empty value.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            if (oldConfig.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        // Pointing HOME and XDG_CONFIG_HOME into the empty folder keeps the user's own
        // configuration out of the results.
        qputenv("HOME", h.toUtf8());
        qputenv("XDG_CONFIG_HOME", (h + QStringLiteral("/.config")).toUtf8());

        // While Documents is missing, both the documents folder and the desktop resolve to the
        // home folder itself.
        QCOMPARE(GetSpecialFolder(CSIDL_PERSONAL), h);
        QCOMPARE(GetSpecialFolder(CSIDL_DESKTOP), h);
        // A missing folder is replaced by its nearest existing ancestor, and for Save the file
        // name is kept: h/Documents/报告.doc becomes h/报告.doc, and h/a/b/c becomes h.
        QCOMPARE(FileDialogs::startFolder(Kind::Save, QString()), h);
        QCOMPARE(FileDialogs::startFolder(Kind::Save, QStringLiteral("图片.bmp")),
                 h + QStringLiteral("/图片.bmp"));
        QCOMPARE(FileDialogs::startFolder(Kind::Save, h + QStringLiteral("/Documents/报告.doc")),
                 h + QStringLiteral("/报告.doc"));
        QCOMPARE(FileDialogs::startFolder(Kind::Folder, h + QStringLiteral("/Desktop")), h);
        QCOMPARE(FileDialogs::startFolder(Kind::Open, h + QStringLiteral("/a/b/c")), h);

        // Once Documents exists it becomes the documents folder and the default Save start, and
        // paths under existing folders pass through unchanged; with a present, h/a/b/c now stops
        // at h/a.
        QVERIFY(QDir(h).mkpath(QStringLiteral("Documents")));
        QVERIFY(QDir(h).mkpath(QStringLiteral("a")));
        const QString documents = h + QStringLiteral("/Documents");
        QCOMPARE(GetSpecialFolder(CSIDL_PERSONAL), documents);
        QCOMPARE(FileDialogs::startFolder(Kind::Save, QString()), documents);
        QCOMPARE(FileDialogs::startFolder(Kind::Save, documents + QStringLiteral("/报告.doc")),
                 documents + QStringLiteral("/报告.doc"));
        QCOMPARE(FileDialogs::startFolder(Kind::OpenMany, h + QStringLiteral("/a/b/c")),
                 h + QStringLiteral("/a"));
        QCOMPARE(FileDialogs::startFolder(Kind::Folder, h + QStringLiteral("/a")),
                 h + QStringLiteral("/a"));
    }

    void colours_data()
    {
        QTest::addColumn<qint64>("colour");
        QTest::addColumn<int>("amount");
        QTest::addColumn<qint64>("shaded");
        // Each RGB byte moves by amount and is clamped to 0..255: 0xF0FF10 plus 20 (0x14) per byte
        // gives 0x104→FF, FF→FF, 0x24, so 0xFFFF24; 0x050A14 minus 10 gives 00, 00, 0A.
        QTest::newRow("lighter") << qint64(0x102030) << 16 << qint64(0x203040);
        QTest::newRow("clamped high") << qint64(0xF0FF10) << 20 << qint64(0xFFFF24);
        QTest::newRow("clamped low") << qint64(0x050A14) << -10 << qint64(0x00000A);
        QTest::newRow("zero") << qint64(16706974) << 0 << qint64(16706974);
    }
    void colours()
    {
        QFETCH(qint64, colour);
        QFETCH(int, amount);
        QFETCH(qint64, shaded);
        QCOMPARE(ShadeColor(colour, amount), shaded);
    }

    void windowsColourValues()
    {
        QCOMPARE(htmlColorFromWin(255), QStringLiteral("#ff0000")); // red is the low byte
        // 16711680 is 0xFF0000, the high byte, so it reads as pure blue.
        QCOMPARE(htmlColorFromWin(16711680), QStringLiteral("#0000ff"));
        // Packs as 248×65536 + 228×256 + 209 = 16311505, with blue in the high byte.
        QCOMPARE(winFromColor(QColor(209, 228, 248)), qint64(16311505));
        QVERIFY(colorFromWin(0xFF00000F).isValid()); // a system colour resolves
    }

    void zlibRoundTrips_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("size");
        // Level 1 must make the data larger, and the other levels must at least halve any input
        // over 1000 bytes; code 9 only has to round-trip.
        QTest::newRow("none") << 1 << 100000;
        QTest::newRow("fastest") << 2 << 300000;
        QTest::newRow("default") << 3 << 300000;
        QTest::newRow("best") << 4 << 70000;
        QTest::newRow("other code") << 9 << 10;
        QTest::newRow("empty") << 3 << 0;
    }
    void zlibRoundTrips()
    {
        QFETCH(int, level);
        QFETCH(int, size);
        const QByteArray data = sample(size);
        const QByteArray packed = compress(data, level);
        // The low nibble of the first header byte is the method, 8 for deflate, and the two header
        // bytes read big-endian must be a multiple of 31 (0x78 0x9C = 30876 = 31×996); the empty
        // row still needs these two bytes.
        QCOMPARE(quint8(packed.at(0)) & 0x0F, 8); // RFC 1950 header: deflate
        QCOMPARE((quint8(packed.at(0)) * 256 + quint8(packed.at(1))) % 31, 0);
        if (level == 1)
            QVERIFY(packed.size() > data.size());
        else if (size > 1000)
            QVERIFY(packed.size() < data.size() / 2);
        QCOMPARE(decompress(packed), data);
    }

    void zlibProgressReachesTheEnd()
    {
        const QByteArray data = sample(500000);
        QBuffer in, out;
        in.setData(data);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        QList<qint64> seen;
        // The callback gets bytes done and the total; for 500000 bytes it must fire more than
        // once, never go down, and end exactly at the total.
        CompressFileToStream(in, out, 3, [&](qint64 done, qint64 total) {
            QCOMPARE(total, qint64(data.size()));
            seen << done;
        });
        QVERIFY(seen.size() > 1);
        QCOMPARE(seen.last(), qint64(data.size()));
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    }

    void zlibStreamsMatchAStandardTool()
    {
        // Skips rather than fails where the tool is absent. Both directions are checked: the tool
        // must inflate our stream, and our decompressor must accept the tool's output.
        if (QStandardPaths::findExecutable("zlib-flate").isEmpty())
            QSKIP("zlib-flate (package qpdf) is not installed");
        const QByteArray data = sample(200000);
        QProcess tool;
        tool.start("zlib-flate", {"-uncompress"});
        tool.write(compress(data, 3));
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.readAllStandardOutput(), data);

        tool.start("zlib-flate", {"-compress"});
        tool.write(data);
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished());
        QCOMPARE(decompress(tool.readAllStandardOutput()), data);
    }

    void brokenStreamsAreErrors_data()
    {
        QTest::addColumn<QByteArray>("stream");
        const QByteArray good = compress(sample(50000), 3);
        QByteArray flipped = good;
        // XOR with 0x55 flips four bits in a middle byte of the deflate data; the rows also drop
        // half the stream, drop the four-byte Adler-32 trailer, pass non-zlib text and pass
        // nothing, and each must throw Error.
        flipped[good.size() / 2] = char(flipped.at(good.size() / 2) ^ 0x55);
        QTest::newRow("truncated") << good.left(good.size() / 2);
        QTest::newRow("no end") << good.left(good.size() - 4);
        QTest::newRow("corrupt") << flipped;
        QTest::newRow("not zlib") << QByteArray("plain text, not a stream");
        QTest::newRow("empty") << QByteArray();
    }
    void brokenStreamsAreErrors()
    {
        QFETCH(QByteArray, stream);
        QVERIFY_THROWS_EXCEPTION(Error, decompress(stream));
    }
};

QTEST_MAIN(TestMyFun)
#include "tst_myfun.moc"
