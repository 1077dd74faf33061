// rudu-killdriver: runs the program's long storage operations in a loop on a
// program folder so that scripts/killtest.sh can kill it at random moments,
// and checks the folder afterwards.
//
//   rudu-killdriver <folder> prepare
//   rudu-killdriver <folder> post|favorites|import|backup|update <journal>
//   rudu-killdriver <folder> check <journal>
//
// Every operation is the program's own code on the program's own connection:
// posting document edits through the data set, storing a favorites folder
// (FavoritesWriter), importing files (importExternalFile), the checked exit
// backup (MakeCheckedBackup), the updater's installation of program files
// (UpdateInstaller: backup, download into a temporary file, digest, rename). After each completed
// step the driver appends a line to the journal and syncs it, so the journal never claims more than
// what was committed. `check` opens the database and compares it with the
// journal: every committed document is there with its last committed body
// (or the one being posted when the kill came), every favorites document has
// all its files or none, every imported document is whole, and the backups
// the journal knows of open with the engine, every updated program file is
// one release or the other, whole.
#include "common/widgets/MyFun.h"
#include "common/core/ProgramFolder.h"
#include "common/core/RuduError.h"
#include "common/core/SystemIni.h"
#include "common/widgets/MessageBox.h"
#include "favorites/FavoritesStore.h"
#include "startup/ExitBackup.h"
#include "storage/Command.h"
#include "storage/DataSet.h"
#include "storage/DataModule.h"
#include "transfer/ImportFiles.h"
#include "updater/UpdateInstaller.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace rudu;

namespace {

// Number of HtmlN documents that prepare inserts; check demands exactly this many.
constexpr int kPostedDocuments = 40;
// Number of source files; each favorites document must hold all of them or none.
constexpr int kFavoriteFiles = 16;

// Deterministic body, so check can rebuild any version instead of storing it. For id 1, version 0,
// filler is 104729 % 120000 = 104729, so the tag is followed by 52364 repeats of 正文. The length
// varies with id and version, up to 59999 repeats.
QString bodyOf(int id, int version)
{
    const int filler = int((quint64(version) * 7919u + quint64(id) * 104729u) % 120000u);
    return QStringLiteral("<p>文档%1 版本%2</p>").arg(id).arg(version) +
           QString(QStringLiteral("正文")).repeated(filler / 2);
}

// Appends a line and puts it on the disk before the next step starts.
void journal(const QString& path, const QString& line)
{
    // A raw descriptor is opened for each line, with O_APPEND and fsync. Any failed open, short
    // write or failed sync aborts the driver rather than letting the loop move past an unrecorded
    // step.
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != ssize_t(bytes.size()) ||
        ::fsync(fd) != 0)
        qFatal("cannot write the journal");
    ::close(fd);
}

// A missing journal reads as empty, so every loop and check starts from zero. Empty pieces are
// skipped, so the trailing newline adds no line.
QStringList journalLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (!l.isEmpty())
            lines << QString::fromUtf8(l);
    return lines;
}

// Hex SHA-256 of a file. An unreadable file gives an empty array, which never equals a real
// digest, so check reports it as differing.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return {};
    return h.result().toHex();
}

QString sourceFolder(const QString& folder)
{
    return folder + QStringLiteral("/killsource");
}

// The files the favorites and the import store: made once by `prepare`.
void makeSourceFiles(const QString& folder)
{
    // A fixed seed gives the same sizes and random bytes on every prepare.
    QRandomGenerator rng(20261213);
    const QString src = sourceFolder(folder);
    QDir().mkpath(src + QStringLiteral("/子目录/深层"));
    for (int i = 0; i < kFavoriteFiles; ++i) {
        // Files spread over three folders by index. For example, file 4 (4 % 3 == 1) goes to
        // 子目录/深层/文件4.bin, and file 2 sits directly in the source folder.
        const QString sub = i % 3 == 0   ? QStringLiteral("/子目录")
                            : i % 3 == 1 ? QStringLiteral("/子目录/深层")
                                         : QString();
        QFile f(src + sub + QStringLiteral("/文件%1.bin").arg(i));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the source files");
        // Sizes stay below 768 KiB. Odd-numbered files get random bytes and even ones a single
        // repeated letter, written in 64 KiB blocks with the last block cut to what remains.
        const int size = int(rng.bounded(768 << 10));
        QByteArray block(65536, Qt::Uninitialized);
        for (int done = 0; done < size; done += block.size()) {
            if (i % 2)
                for (char& c : block)
                    c = char(rng.bounded(256));
            else
                block.fill(char('a' + i));
            f.write(block.constData(), qMin<qsizetype>(block.size(), size - done));
        }
    }
    QDir().mkpath(folder + QStringLiteral("/killimport"));
    QFile t(folder + QStringLiteral("/killimport/导入文本.txt"));
    if (!t.open(QIODevice::WriteOnly))
        qFatal("cannot write the import file");
    // 60000 numbered lines, the same on every prepare, so every import of this file has the same
    // content length.
    for (int i = 0; i < 60000; ++i)
        t.write(QStringLiteral("第%1行，导入的文本。\n").arg(i).toUtf8());
}

// Keys are relative paths with backslashes, the same form favoritesLoop stores, so check can look
// up a released row by its fileName.
QHash<QString, QByteArray> sourceHashes(const QString& folder)
{
    QHash<QString, QByteArray> r;
    const QString src = sourceFolder(folder);
    QDirIterator it(src, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        r.insert(QDir(src).relativeFilePath(p).replace(QLatin1Char('/'), QLatin1Char('\\')),
                 fileHash(p));
    }
    return r;
}

// For an empty table, max(ID) is null, toInt reads it as 0, and the next ID is 1.
int nextId(storage::Connection& c, const QString& table)
{
    QSqlQuery q = c.run(QStringLiteral("select max(ID) from \"%1\"").arg(table));
    return (q.next() ? q.value(0).toInt() : 0) + 1;
}

// ---- operations ---------------------------------------------------------------

void prepare(storage::Connection& c, const QString& folder)
{
    // Source files come first. Then all documents are inserted at version 0 in one transaction, so
    // a kill during prepare commits none of them.
    makeSourceFiles(folder);
    c.beginTransaction();
    for (int id = 1; id <= kPostedDocuments; ++id)
        storage::Command::execute(
            c,
            QStringLiteral("insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, WENJIANLEIXING, "
                           "HTML) values "
                           "(:ID, :T, 1, :ID, 'HtmlN', :H)"),
            {{"ID", id}, {"T", QStringLiteral("文档%1").arg(id)}, {"H", bodyOf(id, 0)}});
    c.commit();
}

// Resumes from the journal. Each P line holds an id and a version, and the latest line for an id
// wins, so a restarted loop continues past the last journaled version.
[[noreturn]] void postLoop(storage::Connection& c, const QString& journalPath)
{
    storage::DataSet docs(&c);
    docs.setCommandText(
        QStringLiteral("select * from \"QMSX_xiaohua\" where WENJIANLEIXING='HtmlN' order by ID"));
    docs.open();
    QHash<int, int> version;
    for (const QString& l : journalLines(journalPath)) {
        const QStringList p = l.split(QLatin1Char(' '));
        if (p.value(0) == QLatin1String("P"))
            version[p.value(1).toInt()] = p.value(2).toInt();
    }
    for (;;) {
        // Edits every document in ID order, over and over. post commits the edit, and only then is
        // the version recorded and journaled. A kill between the two leaves the database one
        // version ahead, which check accepts.
        for (docs.first(); !docs.eof(); docs.next()) {
            const int id = docs.value(QStringLiteral("ID")).toInt();
            const int v = version.value(id) + 1;
            docs.edit();
            docs.setValue(QStringLiteral("HTML"), bodyOf(id, v));
            docs.setValue(QStringLiteral("TIMU"), QStringLiteral("文档%1 第%2版").arg(id).arg(v));
            docs.post();
            version[id] = v;
            journal(journalPath, QStringLiteral("P %1 %2").arg(id).arg(v));
        }
    }
}

[[noreturn]] void favoritesLoop(storage::Connection& c, const QString& folder,
                                const QString& journalPath)
{
    // The files are collected and sorted once, so every favorites document stores them in the same
    // order.
    const QString src = sourceFolder(folder);
    QStringList files;
    QDirIterator it(src, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (;;) {
        // The document row goes in first, then every file goes through FavoritesWriter and one
        // commit. The id is journaled only after that commit.
        const int id = nextId(c, QStringLiteral("QMSX_xiaohua"));
        storage::Command::execute(
            c,
            QStringLiteral(
                "insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, WENJIANLEIXING) values "
                "(:ID, :T, 1, :ID, 'WJSCJ')"),
            {{"ID", id}, {"T", QStringLiteral("收藏%1").arg(id)}});
        favorites::FavoritesWriter writer(c, id, false);
        for (const QString& f : files)
            writer.storeFile(
                f, QDir(src).relativeFilePath(f).replace(QLatin1Char('/'), QLatin1Char('\\')));
        writer.commit();
        journal(journalPath, QStringLiteral("F %1").arg(id));
    }
}

[[noreturn]] void importLoop(storage::Connection& c, const QString& folder,
                             const QString& journalPath)
{
    const QString file = folder + QStringLiteral("/killimport/导入文本.txt");
    for (;;) {
        // importExternalFile sets id to the new document's ID. Any outcome other than Imported
        // aborts, so only finished imports reach the journal.
        int id = -1;
        transfer::ImportTarget target;
        target.group = 1;
        // A new name every time, so that each import is a new document.
        const QString copy =
            folder +
            QStringLiteral("/killimport/导入%1.txt").arg(nextId(c, QStringLiteral("QMSX_xiaohua")));
        // A copy left by a killed run is removed first, because QFile::copy does not overwrite an
        // existing file.
        QFile::remove(copy);
        if (!QFile::copy(file, copy))
            qFatal("cannot copy the import file");
        if (transfer::importExternalFile(c, copy, target, &id) != transfer::ImportOutcome::Imported)
            qFatal("the import failed");
        QFile::remove(copy);
        journal(journalPath, QStringLiteral("I %1").arg(id));
    }
}

[[noreturn]] void backupLoop(storage::TDataModule_SJMK& dm, const QString& folder,
                             const QString& journalPath)
{
    // round restarts at 1 each time the loop starts, so B lines can repeat numbers; check only
    // counts them.
    for (int round = 1;; ++round) {
        // Some change between backups, so that each copy differs.
        dm.ADOConnection_BenDi.connect();
        storage::Command::execute(
            dm.ADOConnection_BenDi,
            QStringLiteral("update \"QMSX_xiaohua\" set ZUOZHE=:Z where ID=1"),
            {{"Z", QStringLiteral("备份%1").arg(round)}});
        dm.ADOConnection_BenDi.disconnect();
        const startup::BackupResult r = startup::MakeCheckedBackup(folder);
        // A failed backup is fatal and is never journaled.
        if (!r.ok)
            qFatal("the backup failed: %s", qPrintable(r.error));
        journal(journalPath, QStringLiteral("B %1").arg(round));
    }
}

// The updater's files: each release writes every file with its own bytes.
constexpr int kUpdateFiles = 6;

// Each file and release get their own size and a byte sequence seeded from both, so check can
// regenerate them. For file 1, release 8, the size is 1048576 + 77777 + 1000 = 1127353.
QByteArray releaseBytes(int file, int release)
{
    const int size = (1 << 20) + file * 77777 + (release % 7) * 1000;
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = quint32(file * 2654435761u) ^ quint32(release * 40503u);
    for (char& c : b) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return b;
}

// Odd files go under lib/ and even ones at the top of the folder: 0, 2 and 4 are 程序N; 1, 3 and 5
// are lib/模块N.so.
QString updateTarget(int file)
{
    return file % 2 ? QStringLiteral("lib/模块%1.so").arg(file)
                    : QStringLiteral("程序%1").arg(file);
}

[[noreturn]] void updateLoop(const QString& folder, const QString& journalPath)
{
    // The last U line names the last completed release, and the loop installs the next one.
    // Without a journal it starts with release 1.
    int release = 0;
    for (const QString& l : journalLines(journalPath))
        if (l.startsWith(QLatin1String("U ")))
            release = l.mid(2).toInt();
    for (;;) {
        ++release;
        // A new installer for each release. The current files are backed up first, then each file
        // is installed with its digest and a writer that streams the bytes in 64 KiB pieces,
        // throwing Error on a failed write.
        updater::UpdateInstaller installer(folder + QLatin1Char('/'));
        QStringList targets;
        for (int f = 0; f < kUpdateFiles; ++f)
            targets << updateTarget(f);
        installer.backUp(targets);
        for (int f = 0; f < kUpdateFiles; ++f) {
            const QByteArray bytes = releaseBytes(f, release);
            const QString digest = QString::fromLatin1(
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
            installer.install(targets.at(f), digest, [&bytes](QIODevice& d) {
                for (qsizetype done = 0; done < bytes.size(); done += 65536)
                    if (d.write(bytes.constData() + done,
                                qMin<qsizetype>(65536, bytes.size() - done)) < 0)
                        throw Error(QStringLiteral("write failed"));
            });
        }
        // Journaled only after all kUpdateFiles files are in, so a kill mid-release leaves release
        // N journaled with files of N or N+1 on disk.
        journal(journalPath, QStringLiteral("U %1").arg(release));
    }
}

// ---- check --------------------------------------------------------------------

int check(storage::Connection& c, const QString& folder, const QString& journalPath)
{
    QStringList problems;
    const QStringList lines = journalLines(journalPath);

    // Posted edits: the last committed version, or the one after it that was
    // being posted (its commit may have come before the journal line).
    QHash<int, int> version;
    // The same P-line reading as postLoop, so v is the last journaled version for each id, or 0 if
    // none.
    for (const QString& l : lines) {
        const QStringList p = l.split(QLatin1Char(' '));
        if (p.value(0) == QLatin1String("P"))
            version[p.value(1).toInt()] = p.value(2).toInt();
    }
    {
        QSqlQuery q = c.run(QStringLiteral(
            "select ID, HTML, TIMU from \"QMSX_xiaohua\" where WENJIANLEIXING='HtmlN'"));
        int n = 0;
        while (q.next()) {
            ++n;
            const int id = q.value(0).toInt();
            const QString html = q.value(1).toString();
            // The body may be version v or v+1, because a post can commit before its journal line.
            // If the journal says 3, then 3 or 4 passes and anything else fails.
            const int v = version.value(id);
            const bool same = html == bodyOf(id, v);
            const bool next = html == bodyOf(id, v + 1);
            if (!same && !next)
                problems << QStringLiteral("document %1: body is neither version %2 nor %3")
                                .arg(id)
                                .arg(v)
                                .arg(v + 1);
            const QString title = q.value(2).toString();
            // The title must match the same version as the body. A version-0 body comes from
            // prepare, whose title carries no version, so that title is not checked.
            const int titleVersion = same ? v : v + 1;
            if (titleVersion > 0 &&
                title != QStringLiteral("文档%1 第%2版").arg(id).arg(titleVersion))
                problems << QStringLiteral("document %1: title does not match its body").arg(id);
        }
        // The row count must stay exactly kPostedDocuments, no matter how many posts were
        // interrupted.
        if (n != kPostedDocuments)
            problems
                << QStringLiteral("%1 posted documents instead of %2").arg(n).arg(kPostedDocuments);
    }

    // Favorites: every document has all its files or none; the journaled ones all.
    {
        // hashes.size() is the number of files a complete favorites document must hold.
        const QHash<QString, QByteArray> hashes = sourceHashes(folder);
        QSet<int> committed;
        for (const QString& l : lines)
            if (l.startsWith(QLatin1String("F ")))
                committed.insert(l.mid(2).toInt());
        // Counts FileList rows for each WJSCJ document, matching FILEID against the document ID
        // cast to text.
        QSqlQuery q = c.run(QStringLiteral(
            "select x.ID, (select count(*) from \"FileList\" f where f.LEIBIE='WJSCJ' and "
            "f.FILEID=cast(x.ID as "
            "varchar(20))) from \"QMSX_xiaohua\" x where x.WENJIANLEIXING='WJSCJ' order by x.ID"));
        QList<QPair<int, int>> docs;
        while (q.next())
            docs << qMakePair(q.value(0).toInt(), q.value(1).toInt());
        // Ends this query's result before FavoritesReader reads on the same connection.
        q.finish();
        // Every journaled id must still exist as a document row.
        for (int id : committed) {
            bool found = false;
            for (const auto& d : docs)
                found |= d.first == id;
            if (!found)
                problems << QStringLiteral("favorites %1: committed but gone").arg(id);
        }
        // Rows arrive in ID order, so this ends as the highest ID that has files; only that
        // document's contents are released and compared.
        int lastChecked = -1;
        for (const auto& d : docs) {
            if (d.second != 0 && d.second != hashes.size())
                problems << QStringLiteral("favorites %1: %2 of %3 files stored")
                                .arg(d.first)
                                .arg(d.second)
                                .arg(hashes.size());
            if (committed.contains(d.first) && d.second != hashes.size())
                problems << QStringLiteral("favorites %1: committed with %2 files")
                                .arg(d.first)
                                .arg(d.second);
            if (d.second != 0)
                lastChecked = d.first;
        }
        // The contents of the newest stored document, file by file.
        if (lastChecked > 0) {
            // Each row is released to the same temporary file, hashed against the source file of
            // the same relative name, and removed before the next row.
            QTemporaryDir out;
            favorites::FavoritesReader reader(c, lastChecked);
            for (const auto& row : reader.allRows()) {
                const QString target = out.filePath(QStringLiteral("f"));
                reader.releaseRow(row, target);
                if (fileHash(target) != hashes.value(row.fileName))
                    problems << QStringLiteral("favorites %1: %2 differs")
                                    .arg(lastChecked)
                                    .arg(row.fileName);
                QFile::remove(target);
            }
        }
    }

    // Imports: every imported document is whole (all have the same content).
    {
        // All imports come from the same text, so their content lengths must be equal and
        // non-zero. A second distinct length or a zero shows a document that is not whole.
        QSet<int> committed;
        for (const QString& l : lines)
            if (l.startsWith(QLatin1String("I ")))
                committed.insert(l.mid(2).toInt());
        QSqlQuery q =
            c.run(QStringLiteral("select ID, octet_length(OLEFILENEIRONG) from \"QMSX_xiaohua\" "
                                 "where WENJIANLEIXING='DOC' order by ID"));
        QSet<qint64> lengths;
        QSet<int> present;
        while (q.next()) {
            present.insert(q.value(0).toInt());
            lengths.insert(q.value(1).toLongLong());
        }
        if (lengths.size() > 1)
            problems
                << QStringLiteral("imported documents of %1 different lengths").arg(lengths.size());
        if (lengths.contains(0))
            problems << QStringLiteral("an imported document without content");
        for (int id : committed)
            if (!present.contains(id))
                problems << QStringLiteral("import %1: committed but gone").arg(id);
    }

    // Backups: once one was made, the newest is there and the engine opens it;
    // so does the older one once two were.
    {
        // Counts B lines: after one backup the newest must exist, and after two the older one too.
        // Any backup present must pass checkDatabaseFile, where an empty answer means no problem.
        int rounds = 0;
        for (const QString& l : lines)
            if (l.startsWith(QLatin1String("B ")))
                ++rounds;
        const QStringList paths{startup::newestBackupPath(folder),
                                startup::olderBackupPath(folder)};
        for (int i = 0; i < paths.size(); ++i) {
            if (!QFile::exists(paths.at(i))) {
                if (rounds > i)
                    problems << QStringLiteral("backup %1 missing after %2 backups")
                                    .arg(paths.at(i))
                                    .arg(rounds);
                continue;
            }
            const QString why = startup::checkDatabaseFile(paths.at(i));
            if (!why.isEmpty())
                problems << QStringLiteral("backup %1: %2").arg(paths.at(i), why);
        }
    }

    // Updated files: each is the release the journal names last, the one
    // being installed, or (within the release being installed) the one
    // before; never a part of one.
    {
        // release is the last journaled U value, 0 if none; before any release, a missing file is
        // not a problem.
        int release = 0;
        for (const QString& l : lines)
            if (l.startsWith(QLatin1String("U ")))
                release = l.mid(2).toInt();
        for (int f = 0; f < kUpdateFiles; ++f) {
            QFile file(folder + QLatin1Char('/') + updateTarget(f));
            if (!file.exists()) {
                if (release > 0)
                    problems << QStringLiteral("update: %1 missing after release %2")
                                    .arg(updateTarget(f))
                                    .arg(release);
                continue;
            }
            if (!file.open(QIODevice::ReadOnly)) {
                problems << QStringLiteral("update: %1 unreadable").arg(updateTarget(f));
                continue;
            }
            const QByteArray bytes = file.readAll();
            // The file must equal release r or r+1 in full; with none journaled, that means
            // release 0 or 1.
            if (bytes != releaseBytes(f, release) && bytes != releaseBytes(f, release + 1))
                problems << QStringLiteral("update: %1 is neither release %2 nor %3")
                                .arg(updateTarget(f))
                                .arg(release)
                                .arg(release + 1);
        }
    }

    // One PROBLEM line per finding, then a summary; the exit code is 1 if there was any problem, 0
    // otherwise.
    for (const QString& p : problems)
        std::printf("PROBLEM %s\n", qPrintable(p));
    std::printf("check: %lld journal lines, %d problems\n", static_cast<long long>(lines.size()),
                int(problems.size()));
    return problems.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the QApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Exit code 2 marks a usage error, the same code an unknown operation returns below.
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: rudu-killdriver <folder> "
                             "prepare|post|favorites|import|backup|update|check [journal]\n");
        return 2;
    }
    const QString folder = QDir(args.at(0)).absolutePath();
    const QString operation = args.at(1);
    const QString journalPath = args.value(2);
    setProgramFolderForTesting(folder);
    ScriptedMessBox quiet; // no window ever waits for an answer

    // backup and update never return and handle the connection themselves or not at all, so they
    // run before the connect below.
    storage::TDataModule_SJMK dm;
    dm.setCollectionConnection(folder);
    if (operation == QLatin1String("backup"))
        backupLoop(dm, folder, journalPath);
    if (operation == QLatin1String("update"))
        updateLoop(folder, journalPath);
    dm.ADOConnection_BenDi.connect();
    storage::Connection& c = dm.ADOConnection_BenDi;
    int code = 0;
    // Only prepare and check return; the other loops are noreturn and end when the process is
    // killed.
    if (operation == QLatin1String("prepare"))
        prepare(c, folder);
    else if (operation == QLatin1String("post"))
        postLoop(c, journalPath);
    else if (operation == QLatin1String("favorites"))
        favoritesLoop(c, folder, journalPath);
    else if (operation == QLatin1String("import"))
        importLoop(c, folder, journalPath);
    else if (operation == QLatin1String("check"))
        code = check(c, folder, journalPath);
    else
        code = 2;
    // After prepare or check, the connection and the engine are shut down before the exit code is
    // returned.
    dm.ADOConnection_BenDi.disconnect();
    storage::Connection::shutdownEngine();
    return code;
}
