/*
 * Runs the office OLE container against a real LibreOffice. initTestCase converts a text file and
 * a CSV file into a docx and an xlsx once. Each test then links a fresh temporary copy under
 * MyDocuments and drives the container through run, verbs, close or destroyObject, checking its
 * state, preview page count and modified flag. The preview cache points at a temporary folder for
 * the run, so content seen before can show without converting again. Shell scripts take the place
 * of the office program and xdg-open, and they write down how they were called.
 */
#include "viewers/office/OfficeConverter.h"
#include "viewers/office/OfficeOleContainer.h"
#include "viewers/office/PreviewCache.h"
#include "common/core/RuduError.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPdfView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <QWheelEvent>

#include <csignal>

using namespace rudu;

namespace {
using rudu::test::writeFile;

// Some process has the script among its arguments (a shell running it).
bool scriptRuns(const QString& script)
{
    // The name is turned into local 8-bit bytes because that is how the argument appears in
    // /proc/<pid>/cmdline.
    const QByteArray wanted = QFile::encodeName(script);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isProcess = false;
        // Only numeric entries of /proc are process folders; any other entry fails the number
        // parse and is skipped.
        entry.toLongLong(&isProcess);
        if (!isProcess)
            continue;
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        // cmdline holds the arguments separated by NUL bytes, so the script path must match one
        // whole argument, as in a shell started with the script. A process that exits before the
        // read fails to open and is skipped.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(wanted))
            return true;
    }
    return false;
}
using rudu::test::readFile;

// Sends one wheel event to the centre of the viewport, 120 angle units per notch; a negative count
// turns the wheel down, which scrolls the preview down.
void turnWheel(QWidget* viewport, int notches)
{
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // The pixel delta is left empty, so the view can only use the angle delta.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}
} // namespace

// The container on a real LibreOffice. Every conversion costs seconds, so the
// documents are made once and their previews are reused through the cache.
class TestOleContainer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;   // made documents and the temporary copies
    // A separate folder, so previews kept by earlier runs cannot make a conversion look as if it
    // worked.
    QTemporaryDir m_cache; // previews of this run
    QString m_docx;
    QString m_xlsx;

    // The temporary copy the display writes before linking.
    QString temporaryCopy(const QString& document, const QString& name)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("MyDocuments"));
        const QString copy = m_dir.filePath(QStringLiteral("MyDocuments/") + name);
        // QFile::copy does not overwrite an existing file, so an old copy is removed first. An
        // empty string is returned if copying fails.
        QFile::remove(copy);
        return QFile::copy(document, copy) ? copy : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Stops the whole test case at once, since every test below needs a working office
        // program.
        QVERIFY2(!OfficeConverter::officeProgram().isEmpty(),
                 "LibreOffice is missing: run scripts/install-deps.sh");
        PreviewCache::setFolderForTesting(m_cache.path());

        const QString made = m_dir.filePath(QStringLiteral("made"));
        // The name and the text mix Chinese and ASCII, so the conversion handles a non-ASCII path
        // and non-ASCII content.
        const QString text = m_dir.filePath(QStringLiteral("报告.txt"));
        writeFile(text, QStringLiteral("第一行 first line\nsecond line\n").toUtf8());
        const QString csv = m_dir.filePath(QStringLiteral("table.csv"));
        writeFile(csv, "name,amount\napple,3\npear,5\n");
        OfficeConverter converter;
        m_docx = converter.convert(text, QStringLiteral("docx"), made);
        m_xlsx = converter.convert(csv, QStringLiteral("xlsx"), made);
        // docx and xlsx files are zip packages, so a real conversion result starts with the zip
        // signature "PK".
        QVERIFY(readFile(m_docx).startsWith("PK"));
        QVERIFY(readFile(m_xlsx).startsWith("PK"));
    }

    // An empty folder puts the preview cache back to its usual place.
    void cleanupTestCase() { PreviewCache::setFolderForTesting(QString()); }

    // Tests that swap in a fake or missing office program rely on this reset, so the next test
    // finds the real one again.
    void cleanup() { OfficeConverter::setOfficeProgramForTesting(QString()); }

    void previewShowsTheDocument_data()
    {
        QTest::addColumn<QString>("document");
        QTest::newRow("docx") << m_docx;
        QTest::newRow("xlsx") << m_xlsx;
    }

    void previewShowsTheDocument()
    {
        QFETCH(QString, document);
        const QString copy =
            temporaryCopy(document, QStringLiteral("文档.") + QFileInfo(document).suffix());
        OfficeOleContainer container;
        container.resize(400, 300);
        container.show();
        // The state moves from Empty to Loaded after linking, then to Running after run.
        QCOMPARE(container.state(), OleContainer::State::Empty);
        container.createLinkToFile(copy);
        QCOMPARE(container.state(), OleContainer::State::Loaded);
        // The hide verb starts no office program; the state only changes with run.
        container.doVerb(OleContainer::VerbHide);
        container.run();
        QCOMPARE(container.state(), OleContainer::State::Running);
        QVERIFY(container.isActive());
        QVERIFY(container.previewPageCount() >= 1);
        QVERIFY(!container.modified());

        // The wheel moves the preview 25 pixels a notch, never above its top.
        QWidget* viewport = container.previewView()->viewport();
        QScrollBar* bar = container.previewView()->verticalScrollBar();
        // Waits until the view has laid out its pages, and needs more than 100 pixels of range so
        // the 50 pixel step below is not cut short at the bottom.
        QTRY_VERIFY(bar->maximum() > 100);
        // Trace: two notches down give 2 × 25 = 50; one notch up gives 25; three notches up would
        // give -50, which stops at the top, 0.
        turnWheel(viewport, -2);
        QCOMPARE(bar->value(), 50);
        turnWheel(viewport, 1);
        QCOMPARE(bar->value(), 25);
        turnWheel(viewport, 3);
        QCOMPARE(bar->value(), 0);

        // Destroying the object drops the preview and returns the container to Empty.
        container.destroyObject();
        QCOMPARE(container.state(), OleContainer::State::Empty);
        QCOMPARE(container.previewPageCount(), 0);
    }

    // A document seen before shows from its kept preview: no office program needed.
    void previewIsKeptByContent()
    {
        OfficeOleContainer container;
        container.createLinkToFile(temporaryCopy(m_docx, QStringLiteral("first.docx")));
        container.run();
        const int pages = container.previewPageCount();
        // With the office program pointing at nothing, the second run can only succeed from the
        // cache. Because the copy has a different name, a hit shows that previews are kept by
        // content.
        OfficeConverter::setOfficeProgramForTesting(
            m_dir.filePath(QStringLiteral("no-such-office")));
        container.createLinkToFile(temporaryCopy(m_docx, QStringLiteral("second name.docx")));
        container.run();
        QCOMPARE(container.previewPageCount(), pages);
    }

    void modifiedWhenTheCopyChanges()
    {
        const QString copy = temporaryCopy(m_docx, QStringLiteral("edited.docx"));
        OfficeOleContainer container;
        container.createLinkToFile(copy);
        QVERIFY(!container.modified());
        // Saved again with the same content: nothing to store.
        writeFile(copy, readFile(m_docx));
        QVERIFY(!container.modified());
        writeFile(copy, readFile(m_xlsx));
        QVERIFY(container.modified());
        // Closing goes back to Loaded but keeps the modified flag; only setUnmodified clears it.
        container.close();
        QCOMPARE(container.state(), OleContainer::State::Loaded);
        QVERIFY(container.modified());
        container.setUnmodified();
        QVERIFY(!container.modified());
    }

    void creationFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("officeInstalled");
        QTest::addColumn<int>("timeLimitMs");
        QTest::addColumn<QString>("reason");
        QByteArray rubbish(4096, '\0');
        // A fixed seed makes the rubbish bytes the same on every run.
        QRandomGenerator random(4);
        for (char& c : rubbish)
            c = char(random.bounded(256));
        // The time in the text gives content with no kept preview, and the suffixes a and b keep
        // the two rows apart, so each of these rows has to reach the converter.
        const QByteArray text =
            "unique text " + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        // Each reason is matched as a substring of the error message.
        QTest::newRow("rubbish") << rubbish << true << 60000
                                 << "文件已损坏或不是可以识别的文档格式";
        QTest::newRow("empty") << QByteArray() << true << 60000 << "文件是空的";
        QTest::newRow("damaged") << readFile(m_docx).left(2000) << true << 60000
                                 << "LibreOffice 无法读取此文件";
        QTest::newRow("no office program")
            << text + " a" << false << 60000 << "没有安装 LibreOffice";
        // 300 ms is far below what a conversion takes, so this row must fail on the time limit.
        QTest::newRow("time limit") << text + " b" << true << 300 << "秒内没有读完";
    }

    // The failure is reported with its reason, nothing shows, and the next
    // document displays as usual.
    void creationFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, officeInstalled);
        QFETCH(int, timeLimitMs);
        QFETCH(QString, reason);
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("MyDocuments")));
        const QString copy = m_dir.filePath(QStringLiteral("MyDocuments/bad.docx"));
        writeFile(copy, content);
        if (!officeInstalled)
            OfficeConverter::setOfficeProgramForTesting(
                m_dir.filePath(QStringLiteral("no-such-office")));

        OfficeOleContainer container;
        container.setConversionTimeLimit(timeLimitMs);
        container.createLinkToFile(copy);
        // run must throw; if it returns, the row fails.
        try {
            container.run();
            QFAIL("the preview was created");
        } catch (const Error& error) {
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
        // After a failure the link stays Loaded with no pages shown.
        QCOMPARE(container.state(), OleContainer::State::Loaded);
        QCOMPARE(container.previewPageCount(), 0);

        // Restores the real program and the default limit, then checks that the same container
        // still shows a good document.
        OfficeConverter::setOfficeProgramForTesting(QString());
        container.setConversionTimeLimit(OfficeConverter::kDefaultTimeLimitMs);
        container.createLinkToFile(temporaryCopy(m_docx, QStringLiteral("next.docx")));
        container.run();
        QVERIFY(container.previewPageCount() >= 1);
    }

    void missingFileCannotBeLinked()
    {
        OfficeOleContainer container;
        // Linking a file that does not exist throws and leaves the container Empty, and run on an
        // empty container throws too.
        QVERIFY_THROWS_EXCEPTION(
            Error, container.createLinkToFile(m_dir.filePath(QStringLiteral("gone.docx"))));
        QCOMPARE(container.state(), OleContainer::State::Empty);
        QVERIFY_THROWS_EXCEPTION(Error, container.run());
    }

    // Open and edit hand the copy to the office program, which belongs to the
    // user from then on: closing the object leaves it running.
    void verbsHandTheCopyToTheOfficeProgram()
    {
        const QString argsFile = m_dir.filePath(QStringLiteral("office-args.txt"));
        const QString office = m_dir.filePath(QStringLiteral("office.sh"));
        // The script writes its PID and arguments to a .tmp file and then moves it into place, so
        // the args file only ever appears complete. exec keeps the same PID alive for 60 seconds
        // as sleep.
        writeFile(
            office,
            QStringLiteral("#!/bin/sh\necho \"$$\" > \"%1.tmp\"\necho \"$@\" >> \"%1.tmp\"\n"
                           "mv \"%1.tmp\" \"%1\"\nexec sleep 60\n")
                .arg(argsFile)
                .toUtf8());
        // The script needs the owner's execute bit to be started.
        QFile::setPermissions(office, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        OfficeConverter::setOfficeProgramForTesting(office);

        const QString copy = temporaryCopy(m_docx, QStringLiteral("open me.docx"));
        OfficeOleContainer container;
        // The primary verb with nothing linked throws.
        QVERIFY_THROWS_EXCEPTION(Error, container.doVerb(OleContainer::VerbPrimary));
        container.createLinkToFile(copy);
        container.doVerb(OleContainer::VerbHide);
        // A start returns once the program runs: a started script would show
        // now, as the shell that runs it or, past its `mv`, by its file.
        QVERIFY(!scriptRuns(office));
        QVERIFY(!QFile::exists(argsFile));
        QCOMPARE(container.state(), OleContainer::State::Loaded);

        container.doVerb(OleContainer::VerbOpen);
        QTRY_VERIFY(QFile::exists(argsFile));
        const QStringList lines = QString::fromUtf8(readFile(argsFile)).split(QLatin1Char('\n'));
        const qint64 pid = lines.value(0).toLongLong();
        // The echoed arguments are exactly the copy path, so the copy is the only argument passed.
        QCOMPARE(lines.value(1), copy);
        QCOMPARE(container.state(), OleContainer::State::Open);
        QVERIFY(container.isActive());

        // Closing the object leaves the office program running, so the test kills it itself and
        // waits for it to go.
        container.close();
        QCOMPARE(container.state(), OleContainer::State::Loaded);
        QVERIFY(isProcessRunning(pid));
        ::kill(pid_t(pid), SIGKILL);
        QTRY_VERIFY(!isProcessRunning(pid));

        // LibreOffice's lock file beside the copy tells that it has the copy open.
        QFile::remove(argsFile);
        // The primary verb also starts the office program with the copy.
        container.doVerb(OleContainer::VerbPrimary);
        QTRY_VERIFY(QFile::exists(argsFile));
        const qint64 second =
            QString::fromUtf8(readFile(argsFile)).split(QLatin1Char('\n')).value(0).toLongLong();
        ::kill(pid_t(second), SIGKILL);
        QTRY_VERIFY(!isProcessRunning(second));
        // Once the process is gone the state is Loaded again. The lines below show that the state
        // follows the lock file beside the copy.
        QCOMPARE(container.state(), OleContainer::State::Loaded);
        // The free office lock file is named ".~lock." followed by the document's file name and
        // "#".
        const QString lock = m_dir.filePath(QStringLiteral("MyDocuments/.~lock.open me.docx#"));
        writeFile(lock, "user");
        QCOMPARE(container.state(), OleContainer::State::Open);
        QFile::remove(lock);
        QCOMPARE(container.state(), OleContainer::State::Loaded);
    }

    // Where the office program cannot open the copy (no window components,
    // or it fails at start) the desktop's program opens it; where the
    // desktop has no program for it either, the call fails with both reasons
    // (the pane shows them in its message box).
    void openFallsBackAndReportsFailures_data()
    {
        QTest::addColumn<QString>("office"); // opens, fails, nogui, none
        QTest::addColumn<bool>("desktopOpens");
        QTest::addColumn<QString>("openedBy"); // office, desktop, or empty for a failure
        QTest::addColumn<QStringList>("reasons");
        QTest::newRow("office opens") << "opens" << false << "office" << QStringList();
        QTest::newRow("office fails, desktop opens")
            << "fails" << true << "desktop" << QStringList();
        QTest::newRow("office without windows, desktop opens")
            << "nogui" << true << "desktop" << QStringList();
        QTest::newRow("office without windows, no desktop handler")
            << "nogui" << false << ""
            << QStringList{"xdg-open: no method available", "没有窗口界面组件"};
        QTest::newRow("office fails, no desktop handler")
            << "fails" << false << ""
            << QStringList{"LibreOffice 无法打开此文档：Error: cannot open display",
                           "桌面没有可以打开此类文件的程序：xdg-open: no method available"};
        QTest::newRow("no office, no desktop handler")
            << "none" << false << ""
            << QStringList{"xdg-open: no method available", "没有安装 LibreOffice"};
    }
    void openFallsBackAndReportsFailures()
    {
        QFETCH(QString, office);
        QFETCH(bool, desktopOpens);
        QFETCH(QString, openedBy);
        QFETCH(QStringList, reasons);
        // Holds the fake office program under office/ and the fake xdg-open under bin/.
        QTemporaryDir tools;
        const QString opened = tools.filePath(QStringLiteral("opened.txt"));
        auto script = [&](const QString& path, const QString& body) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            writeFile(path, (QStringLiteral("#!/bin/sh\n") + body).toUtf8());
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        // Replacing "%1" with "%1" keeps a placeholder for the opener's name. Example:
        // record.arg("office") gives echo "office $1" > ".../opened.txt".
        const QString record = QStringLiteral("echo \"%1 $1\" > \"%2\"\n").arg("%1", opened);
        const QString soffice = tools.filePath(QStringLiteral("office/soffice"));
        // The "none" row writes no script, so the office program path points at a file that does
        // not exist.
        if (office == QLatin1String("opens"))
            script(soffice, record.arg("office"));
        else if (office == QLatin1String("fails"))
            script(soffice, "echo 'Error: cannot open display' >&2\nexit 1\n");
        else if (office == QLatin1String("nogui")) {
            script(soffice, record.arg("office"));
            // An empty soffice.bin with no libvclplug_* files beside it marks an office install
            // without window components.
            writeFile(tools.filePath(QStringLiteral("office/soffice.bin")),
                              ""); // no libvclplug_*
        }
        OfficeConverter::setOfficeProgramForTesting(soffice);
        script(tools.filePath(QStringLiteral("bin/xdg-open")),
               desktopOpens
                   ? record.arg("desktop")
                   : "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
        const QByteArray path = qgetenv("PATH");
        // Putting the tools' bin first on PATH makes the fake xdg-open the one that is found.
        qputenv("PATH", QFile::encodeName(tools.filePath(QStringLiteral("bin"))) + ':' + path);

        const QString copy = temporaryCopy(m_docx, QStringLiteral("fallback.docx"));
        OfficeOleContainer container;
        container.createLinkToFile(copy);
        QString error;
        // The error is caught rather than failing here, so PATH is restored before any check can
        // end the test early.
        try {
            container.doVerb(OleContainer::VerbOpen);
        } catch (const Error& e) {
            error = e.message();
        }
        qputenv("PATH", path);
        if (openedBy.isEmpty()) {
            for (const QString& reason : reasons)
                QVERIFY2(error.contains(reason), qPrintable(error));
            // On failure neither opener may have run.
            QVERIFY(!QFile::exists(opened));
        } else {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // The opener runs on its own, so the check retries until the file appears; trimmed
            // drops echo's newline.
            QTRY_COMPARE(QString::fromUtf8(readFile(opened)).trimmed(), openedBy + ' ' + copy);
        }
    }
};

// QTEST_MAIN creates a full application object, which the container's widgets and the wheel events
// need.
QTEST_MAIN(TestOleContainer)
#include "tst_olecontainer.moc"
