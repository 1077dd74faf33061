// The copies of stored office files: written out, stored back, and kept
// while the office program holds them or storing fails, on a real collection.
#include "common/core/RuduError.h"
#include "documents/OfficeCopies.h"
#include "storage/Command.h"
#include "storage/DataModule.h"
#include "TestSupport.h"

#include <QtTest>

using rudu::documents::OfficeCopies;
using rudu::test::scalar;
using namespace rudu;

class TestOfficeCopies : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempProgramFolder> m_folder;
    std::unique_ptr<storage::TDataModule_SJMK> m_dm;

    storage::Connection& conn() { return m_dm->ADOConnection_BenDi; }
    void addOfficeDocument(int id, const QByteArray& bytes)
    {
        storage::Command::execute(
            conn(),
            "insert into \"QMSX_xiaohua\" (ID, TIMU, FEILEI, PAIXU, FENLEI1, WENJIANLEIXING, "
            "FILENAME, OLEFILENEIRONG) values (:I, 'doc', 1, :I, '...', 'DOC', "
            "'MyDocuments\\doc.doc', :B)",
            {{"I", id}, {"B", bytes}});
    }
    QByteArray stored(int id)
    {
        return scalar(conn(), "select OLEFILENEIRONG from \"QMSX_xiaohua\" where ID=?", {id})
            .toByteArray();
    }
    bool changedTimeSet(int id)
    {
        return !scalar(conn(), "select XIUGAISHIJIAN from \"QMSX_xiaohua\" where ID=?", {id})
                    .isNull();
    }
    QString copyPath(const QString& name = QStringLiteral("doc.doc"))
    {
        return m_folder->file("MyDocuments/" + name);
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lock file of the free office programs, as they leave it beside an open document.
    QString lockFile() { return m_folder->file("MyDocuments/.~lock.doc.doc#"); }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<test::TempProgramFolder>();
        m_dm = std::make_unique<storage::TDataModule_SJMK>();
        m_dm->setCollectionConnection(m_folder->path());
        conn().connect();
    }
    void cleanup()
    {
        m_dm.reset();
        m_folder.reset();
    }

    void writtenOutAndStoredBack()
    {
        const QByteArray bytes("\xd0\xcf\x11\xe0 office bytes\0\xff", 18);
        addOfficeDocument(1, bytes);
        const QByteArray written = OfficeCopies::writeOut(1, copyPath());
        QCOMPARE(read(copyPath()), bytes);
        QCOMPARE(written, OfficeCopies::digest(bytes));
        QCOMPARE(OfficeCopies::fileDigest(copyPath()), written);
        QVERIFY(OfficeCopies::fileDigest(m_folder->file("MyDocuments/none.doc")).isEmpty());

        write(copyPath(), "edited");
        QVERIFY(OfficeCopies::fileDigest(copyPath()) != written);
        QVERIFY(!changedTimeSet(1));
        OfficeCopies::storeBack(1, copyPath());
        QCOMPARE(stored(1), QByteArray("edited"));
        QVERIFY(changedTimeSet(1));

        // A document that is gone stores nothing and says so.
        QVERIFY_THROWS_EXCEPTION(Error, OfficeCopies::storeBack(9, copyPath()));
        // A copy that cannot be read neither.
        QVERIFY_THROWS_EXCEPTION(Error, OfficeCopies::storeBack(1, copyPath("none.doc")));
        QCOMPARE(stored(1), QByteArray("edited"));

        // The post of a document being edited writes its copy back; a new
        // document has no row yet.
        write(copyPath(), "posted");
        QCOMPARE(OfficeCopies::writeBack(1, copyPath()), OfficeCopies::digest("posted"));
        QCOMPARE(stored(1), QByteArray("posted"));
        QVERIFY(OfficeCopies::writeBack(2, copyPath()).isEmpty());
    }

    void heldOpen_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("held");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("free office") << ".~lock.report.doc#" << true;
        QTest::newRow("office, two letters cut") << "~$port.doc" << true;
        QTest::newRow("office, whole name") << "~$report.doc" << true;
        QTest::newRow("another document's") << ".~lock.other.doc#" << false;
    }
    void heldOpen()
    {
        QFETCH(QString, lock);
        QFETCH(bool, held);
        QDir().mkpath(m_folder->file("MyDocuments"));
        write(copyPath("report.doc"), "x");
        if (!lock.isEmpty())
            write(m_folder->file("MyDocuments/" + lock), "lock");
        QCOMPARE(OfficeCopies::heldOpen(copyPath("report.doc")), held);
    }

    void leavingACopy()
    {
        addOfficeDocument(1, "stored");
        OfficeCopies copies;
        int failures = 0;
        const OfficeCopies::StoreFailed failed = [&failures](const OfficeCopies::Copy&,
                                                             const Error&) { ++failures; };

        // Unchanged: removed, nothing stored.
        OfficeCopies::Copy copy{1, copyPath(), OfficeCopies::writeOut(1, copyPath())};
        QCOMPARE(copies.leave(copy, false, failed), OfficeCopies::Left::Removed);
        QVERIFY(!QFileInfo::exists(copyPath()));
        QVERIFY(!changedTimeSet(1));

        // Reported modified by the office program with the same bytes: stored.
        copy.writtenDigest = OfficeCopies::writeOut(1, copyPath());
        QCOMPARE(copies.leave(copy, true, failed), OfficeCopies::Left::Removed);
        QVERIFY(changedTimeSet(1));

        // Held open: kept with its edits until the office program lets go.
        copy.writtenDigest = OfficeCopies::writeOut(1, copyPath());
        write(copyPath(), "saved in office");
        write(lockFile(), "lock");
        QCOMPARE(copies.leave(copy, false, failed), OfficeCopies::Left::HeldOpen);
        QVERIFY(copies.isKept(1));
        QVERIFY(copies.kept(1, copyPath()));
        QCOMPARE(copies.kept(1, copyPath())->writtenDigest, copy.writtenDigest);
        QCOMPARE(copies.keptPaths(), QStringList{QFileInfo(copyPath()).absoluteFilePath()});
        QVERIFY(!copies.storeKept(false, failed));
        QCOMPARE(stored(1), QByteArray("stored"));
        QVERIFY(QFile::remove(lockFile()));
        QVERIFY(copies.storeKept(false, failed));
        QCOMPARE(stored(1), QByteArray("saved in office"));
        QVERIFY(!QFileInfo::exists(copyPath()));
        QVERIFY(!copies.isKept(1));

        // At exit a copy still held open is stored and stays where it is.
        copy.writtenDigest = OfficeCopies::writeOut(1, copyPath());
        write(copyPath(), "at exit");
        write(lockFile(), "lock");
        QCOMPARE(copies.leave(copy, false, failed), OfficeCopies::Left::HeldOpen);
        QVERIFY(copies.storeKept(true, failed));
        QCOMPARE(stored(1), QByteArray("at exit"));
        QVERIFY(QFileInfo::exists(copyPath()));
        QVERIFY(copies.keptPaths().isEmpty());
        QVERIFY(QFile::remove(lockFile()));
        QCOMPARE(failures, 0);

        // Storing fails (the document was deleted meanwhile): the copy is kept
        // and reported, and stays kept while it cannot be stored.
        write(copyPath(), "orphan edits");
        storage::Command::execute(conn(), "delete from \"QMSX_xiaohua\" where ID=1");
        QCOMPARE(copies.leave(copy, false, failed), OfficeCopies::Left::NotStored);
        QCOMPARE(failures, 1);
        QVERIFY(copies.isKept(1));
        QVERIFY(!copies.storeKept(true, failed));
        QCOMPARE(failures, 2);
        QCOMPARE(read(copyPath()), QByteArray("orphan edits"));
        // A kept copy the user removed is forgotten.
        QVERIFY(QFile::remove(copyPath()));
        QVERIFY(copies.storeKept(false, failed));
        QVERIFY(!copies.isKept(1));
    }
};

QTEST_GUILESS_MAIN(TestOfficeCopies)
#include "tst_officecopies.moc"
