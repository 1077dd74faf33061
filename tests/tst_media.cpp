// The music player and the playlist on the real media stack: files generated
// here are played through a private PulseAudio server, so positions move and
// the real end of a file drives what comes next.

#include "PrivatePulseAudio.h"
#include "TestSupport.h"
#include "TestWindowHost.h"
#include "common/widgets/Accessibility.h"
#include "common/widgets/FileDialogs.h"
#include "common/widgets/MessageBox.h"
#include "media/DocumentMusicPage.h"
#include "media/InstallMedia.h"
#include "music/MusicFolder.h"
#include "media/MusicPlayer.h"
#include "media/PlayerVideo.h"
#include "media/Playlist.h"
#include "storage/Command.h"
#include "storage/DataModule.h"

#include <QAction>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <unistd.h>

using namespace rudu;
using namespace rudu::media;

namespace {

// Tones made once per run: one second each, plus a longer one for seeking.
struct Tones
{
    // Holds the generated tones for the whole run; the QTemporaryDir removes its folder and every
    // tone in it when the struct is deleted in cleanupTestCase().
    QTemporaryDir dir;
    QString wav, mp3, ogg, longWav;
    QString vbr; // VBR MP3 without a length header, 6 s, loud first
};
// Null before initTestCase() and after cleanupTestCase(); every test reads its source paths
// through it, so no test may run outside that span.
Tones* tones = nullptr;

// Runs one gst-launch-1.0 pipeline: audiotestsrc gives `tenths` buffers of 4410 samples at 44100
// Hz, so each buffer is 0.1 s. For example, 10 gives a 1 s tone and 60 gives 6 s. The tone passes
// through audioconvert and the given encoder into a file. Returns true only if the process ends
// within 30 s with exit code 0 and leaves a non-empty file.
bool makeTone(const QString& path, int tenths, int frequency, const QString& encoder)
{
    QStringList args = {QStringLiteral("-q"), QStringLiteral("audiotestsrc"),
                        QStringLiteral("num-buffers=%1").arg(tenths), QStringLiteral("samplesperbuffer=4410"),
                        QStringLiteral("freq=%1").arg(frequency), QStringLiteral("!"),
                        QStringLiteral("audio/x-raw,rate=44100,channels=1"), QStringLiteral("!"),
                        QStringLiteral("audioconvert"), QStringLiteral("!")};
    // The encoder text is split on spaces so that a chain such as "vorbisenc ! oggmux" becomes
    // three separate pipeline arguments, with "!" linking the two elements.
    args += encoder.split(QLatin1Char(' '));
    args += {QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + path};
    QProcess p;
    p.start(QStringLiteral("gst-launch-1.0"), args);
    // A zero exit code alone is not taken as success; the file must also have bytes, so a pipeline
    // that ends early without writing fails here.
    return p.waitForFinished(30000) && p.exitCode() == 0 && QFileInfo(path).size() > 0;
}

// Only the last path component is kept, so recorded starts compare equal to the bare file names
// that the playlist rows store.
QString baseName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// An MP3 of variable bit rate with no header that tells its length: 2 s of
// noise (many bits per frame) then 4 s of a quiet tone (few), so that a
// length guessed from the first frames is far too short.
bool makeVbrMp3(const QString& path)
{
    // Both sources are forced to the same stereo 44100 Hz caps so that concat can join them into
    // one stream.
    const QString caps = QStringLiteral("audio/x-raw,rate=44100,channels=2");
    // concat, named c, plays its inputs one after the other into lamemp3enc with target=quality,
    // quality=0 (variable rate). The first input is 20 buffers of white noise (2 s) and the second
    // is 40 buffers of a sine at volume 0.05 (4 s), each linked to "c." in that order. That makes
    // 6 s in all.
    const QStringList args = {QStringLiteral("-q"),
                              QStringLiteral("concat"),
                              QStringLiteral("name=c"),
                              QStringLiteral("!"),
                              QStringLiteral("audioconvert"),
                              QStringLiteral("!"),
                              QStringLiteral("lamemp3enc"),
                              QStringLiteral("target=quality"),
                              QStringLiteral("quality=0"),
                              QStringLiteral("!"),
                              QStringLiteral("filesink"),
                              QStringLiteral("location=") + path,
                              QStringLiteral("audiotestsrc"),
                              QStringLiteral("wave=white-noise"),
                              QStringLiteral("num-buffers=20"),
                              QStringLiteral("samplesperbuffer=4410"),
                              QStringLiteral("!"),
                              caps,
                              QStringLiteral("!"),
                              QStringLiteral("c."),
                              QStringLiteral("audiotestsrc"),
                              QStringLiteral("wave=sine"),
                              QStringLiteral("volume=0.05"),
                              QStringLiteral("num-buffers=40"),
                              QStringLiteral("samplesperbuffer=4410"),
                              QStringLiteral("!"),
                              caps,
                              QStringLiteral("!"),
                              QStringLiteral("c.")};
    QProcess p;
    p.start(QStringLiteral("gst-launch-1.0"), args);
    // Only a process that finished within 30 s with exit code 0 goes on to the header check.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Only the first 4096 bytes are read, because a Xing, Info or VBRI frame would sit at the
    // start of the stream.
    const QByteArray head = f.read(4096);
    // lamemp3enc alone writes no Xing/Info/VBRI frame.
    return !head.contains("Xing") && !head.contains("Info") && !head.contains("VBRI");
}

// The loudness that reaches the test server's null sink: the largest RMS of
// the 100 ms pieces that its monitor (the default input, see runWithPrivateSound()) gives
// during `ms`.
int soundAtSink(int ms)
{
    // Mono 16-bit at 44100 Hz, so the 4410-sample pieces measured below are exactly 100 ms each.
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    QAudioSource source(QMediaDevices::defaultAudioInput(), format);
    // start() in pull mode gives the device to read from, or null if the input could not be
    // opened; -1 then tells the caller that nothing was measured.
    QIODevice* input = source.start();
    if (!input)
        return -1;
    QByteArray data;
    // Bytes are appended as they arrive during the wait. The lambda captures `data` and `input` by
    // reference, which holds because both outlive the wait.
    QObject::connect(input, &QIODevice::readyRead, input, [&] { data += input->readAll(); });
    QTest::qWait(ms); // a measuring window, not a wait for something
    // A last readAll() picks up what arrived after the final readyRead, before stop() discards the
    // source's buffer.
    data += input->readAll();
    source.stop();
    // The bytes are read as signed 16-bit samples; count is half the byte count.
    const auto* samples = reinterpret_cast<const qint16*>(data.constData());
    const int count = int(data.size() / 2);
    double loudest = 0;
    // Only whole 100 ms pieces are measured and a trailing partial piece is dropped. For example,
    // a 500 ms window of about 22050 samples gives 5 pieces.
    for (int start = 0; start + 4410 <= count; start += 4410) {
        double sum = 0;
        for (int i = start; i < start + 4410; ++i)
            sum += double(samples[i]) * samples[i];
        // RMS of one piece: the square root of the mean square. The maximum is kept, so one loud
        // piece within the window is enough for the caller's threshold.
        loudest = qMax(loudest, std::sqrt(sum / 4410));
    }
    // Truncated to int; callers compare it with 1000 on the 16-bit scale, where silence stays near
    // 0.
    return int(loudest);
}

} // namespace

// Each test slot runs on a fresh temporary program folder, database connection, scripted message
// box and window host, all made in init() and dropped in cleanup(). Music is installed by
// install(), and every start of a file from its beginning is logged in m_starts.
class TestMedia : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempProgramFolder> m_folder;
    std::unique_ptr<storage::TDataModule_SJMK> m_dm;
    // Records each message box the code shows and answers it from the queue the tests fill with
    // queue(IDSHI) or queue(IDFOU); calls(), texts() and clear() read and reset the record.
    std::unique_ptr<ScriptedMessBox> m_box;
    std::unique_ptr<test::TestWindowHost> m_host;
    // Set by install() and not deleted here; cleanup() forgets it only after the host has been
    // reset.
    MediaModule* m_module = nullptr;
    // Filled only by install()'s playStarted connection, and cleared in init() so each test starts
    // from an empty log.
    QStringList m_starts; // file names played from their start, in order

    storage::Connection& conn() { return m_dm->ADOConnection_BenDi; }
    MusicPlayer* player() { return m_module->player(); }
    TForm_YinYueList* list() { return m_module->playlist(); }
    // Parameter pairs give the bare name (for example "ID"), while the SQL text spells the
    // placeholder as ":@ID".
    void exec(const QString& sql, const QVector<QPair<QString, QVariant>>& params = {})
    {
        storage::Command::execute(conn(), sql, params);
    }
    // Every music path is inside the MyMiuce subfolder of the temporary program folder.
    QString music(const QString& name) const { return m_folder->file(QStringLiteral("MyMiuce/") + name); }
    // Creates MyMiuce on first use and copies the source under the given name, so several rows can
    // share one generated tone under different names.
    void putMusic(const QString& source, const QString& name)
    {
        QDir().mkpath(m_folder->file(QStringLiteral("MyMiuce")));
        // QFile::copy() does not overwrite an existing file, so an earlier copy under the same
        // name is removed first.
        QFile::remove(music(name));
        QVERIFY(QFile::copy(source, music(name)));
    }
    // Adds one playlist row (LEIBIE 'yinyuelist'). LONGTH is always written as '00:00:01' whatever
    // the file is, and PAIXU gives the row's place in the list.
    void addRow(int id, const QString& name, int order)
    {
        exec(QStringLiteral("insert into \"FileList\" (ID, FILENAME, LONGTH, LEIBIE, PAIXU) values (:@ID, :@N, "
                            "'00:00:01', 'yinyuelist', :@P)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("N"), name}, {QStringLiteral("P"), order}});
    }
    // The update has no WHERE clause and sets every row. BYSTR1 carries the play kind and BYSTR2
    // the play order, which playKind() and playOrder() are later checked against.
    void setModes(const QString& kind, const QString& order)
    {
        exec(QStringLiteral("update \"QMSX_gongyong\" set BYSTR1=:@K, BYSTR2=:@O"),
             {{QStringLiteral("K"), kind}, {QStringLiteral("O"), order}});
    }
    QVariant scalar(const QString& sql) { return test::scalar(conn(), sql); }

    // Installs the music as the program does and shows the window (first show).
    void install()
    {
        // The module is made before the window is shown; the connection below must be in place
        // before the first show, or an automatic first start would go unlogged.
        m_module = new MediaModule(*m_host);
        // Only starts at under 100 ms are logged, so a resume after a pause or a seek does not
        // count as a new start. A looping file that begins again does count.
        connect(&player()->device(), &MediaDevice::playStarted, this, [this](const QString& path, qint64 at) {
            if (at < 100)
                m_starts.append(baseName(path));
        });
        m_host->window.resize(700, 500);
        m_host->window.show();
        // Waits up to 5 s for the module's first-show work; automatic play can begin during it.
        QVERIFY(QTest::qWaitFor([this] { return m_module->firstShowDone(); }, 5000));
    }
    // Succeeds once at least `count` starts are logged; extra starts do not fail it, so callers
    // compare the log itself afterwards.
    bool waitStarts(int count, int ms) { return QTest::qWaitFor([&] { return m_starts.size() >= count; }, ms); }
    // Idle with the last end of track decided (a track that ended by itself
    // has its rules run: the next one would have been started by then).
    bool waitDecided(int ms)
    {
        // Both conditions are needed: a track that has just ended is no longer playing, but until
        // its end rules have run the next track may still be started.
        return QTest::qWaitFor(
            [&] { return !player()->isPlaying() && !player()->endRulesPending(); }, ms);
    }

private Q_SLOTS:
    // Without gst-launch-1.0 the whole run stops here, because every test needs the tones made
    // below.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty(),
                 "gst-launch-1.0 (gstreamer1.0-tools) is needed to make the test tones");
        tones = new Tones;
        tones->wav = tones->dir.filePath(QStringLiteral("a.wav"));
        tones->mp3 = tones->dir.filePath(QStringLiteral("b.mp3"));
        tones->ogg = tones->dir.filePath(QStringLiteral("c.ogg"));
        tones->longWav = tones->dir.filePath(QStringLiteral("long.wav"));
        // Distinct frequencies per format: a 1 s WAV at 440 Hz, then 1 s MP3 and OGG tones, and a
        // 6 s WAV (60 tenths) for seeking.
        QVERIFY(makeTone(tones->wav, 10, 440, QStringLiteral("wavenc")));
        QVERIFY(makeTone(tones->mp3, 10, 660, QStringLiteral("lamemp3enc")));
        QVERIFY(makeTone(tones->ogg, 10, 880, QStringLiteral("vorbisenc ! oggmux")));
        QVERIFY(makeTone(tones->longWav, 60, 330, QStringLiteral("wavenc")));
        tones->vbr = tones->dir.filePath(QStringLiteral("vbr.mp3"));
        // The VBR check fails when the encoder cannot be run or when it writes a length header
        // after all.
        QVERIFY2(makeVbrMp3(tones->vbr),
                 "lamemp3enc (gstreamer1.0-plugins-ugly) makes the VBR file");
    }
    void cleanupTestCase()
    {
        delete tones;
        tones = nullptr;
    }

    // Clears the file-dialog, random-row and folder-opener hooks, so answers or callbacks set by
    // an earlier test cannot leak into this one.
    void init()
    {
        m_folder = std::make_unique<test::TempProgramFolder>();
        m_dm = std::make_unique<storage::TDataModule_SJMK>();
        // The connection is pointed at the fresh temporary folder before connect(), so each test
        // sees its own database.
        m_dm->setCollectionConnection(m_folder->path());
        conn().connect();
        m_box = std::make_unique<ScriptedMessBox>();
        m_host = std::make_unique<test::TestWindowHost>();
        m_starts.clear();
        FileDialogs::resetForTesting();
        MusicPlayer::setRandomRowForTesting({});
        MusicPlayer::setFolderOpenerForTesting({});
    }
    // Tear-down runs in reverse of set-up: the window host goes first and the folder goes last,
    // after everything that could still hold its files open.
    void cleanup()
    {
        m_host.reset();
        m_module = nullptr;
        m_box.reset();
        m_dm.reset();
        m_folder.reset();
    }

    // Rounding is half to even on whole seconds: 1500 ms becomes 2 s and 2500 ms also becomes 2 s,
    // while 2501 becomes 3 and 499 becomes 0. Hours do not wrap at 24: 360000000 ms is 100 h.
    // Negative input gives zero.
    void timeText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // 205000 ms is 205 s, which is 3 min 25 s.
        QTest::newRow("205 s") << qint64(205000) << "00:03:25";
        QTest::newRow("100 h") << qint64(360000000) << "100:00:00";
        QTest::newRow("half to even up") << qint64(1500) << "00:00:02";
        QTest::newRow("half to even down") << qint64(2500) << "00:00:02";
        QTest::newRow("just over half") << qint64(2501) << "00:00:03";
        QTest::newRow("under half") << qint64(499) << "00:00:00";
        QTest::newRow("negative") << qint64(-5) << "00:00:00";
    }
    void timeText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        // TimeText() is called directly, with no player, so only the formatting is checked.
        QCOMPARE(TimeText(ms), text);
    }

    // The three play types and four play orders on a three-file list; the
    // real end of each file decides what comes next.
    void playTypesAndOrders_data()
    {
        // Each row names a play kind, a play order, the files expected to start from the
        // beginning, and whether the player must go idle after the last of them.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("expected"); // files started from the beginning, in order
        QTest::addColumn<bool>("stopsAfter");      // idle after the last one, nothing more
        const QString a = QStringLiteral("a.wav");
        // The second file's name mixes a CJK character, a space, '#', '%' and both quote marks, so
        // paths and SQL text are exercised with characters that need care.
        const QString b = QStringLiteral("二 #%'\" b.mp3");
        const QString c = QStringLiteral("c.ogg");
        // Under every kind, danquxunhuan restarts a.wav. Only ListPlay moves on to other rows; the
        // other kinds play a.wav once under any other order and then stop.
        for (const QString& kind : {play::ZiDongPlay, play::ListPlay, play::ShouDongPlay}) {
            const QByteArray k = kind.toLatin1();
            QTest::newRow(k + " danquxunhuan") << kind << play::danquxunhuan << QStringList{a, a} << false;
            if (kind == play::ListPlay) {
                QTest::newRow(k + " shunxubofang") << kind << play::shunxubofang << QStringList{a, b, c} << true;
                // xunhuanbofang wraps from the last row back to the first, so a.wav is seen a
                // second time and playback continues.
                QTest::newRow(k + " xunhuanbofang") << kind << play::xunhuanbofang << QStringList{a, b, c, a} << false;
                // With the random-row picks 2 then 1 supplied by the test, c.ogg and then the
                // second file follow a.wav; the first track is row 0, not a pick.
                QTest::newRow(k + " suijibofang") << kind << play::suijibofang << QStringList{a, c, b} << false;
            } else {
                for (const QString& order : {play::shunxubofang, play::xunhuanbofang, play::suijibofang})
                    QTest::newRow(k + " " + order.toLatin1()) << kind << order << QStringList{a} << true;
            }
        }
    }
    void playTypesAndOrders()
    {
        QFETCH(QString, kind);
        QFETCH(QString, order);
        QFETCH(QStringList, expected);
        QFETCH(bool, stopsAfter);
        const QString b = QStringLiteral("二 #%'\" b.mp3");
        putMusic(tones->wav, QStringLiteral("a.wav"));
        putMusic(tones->mp3, b);
        putMusic(tones->ogg, QStringLiteral("c.ogg"));
        addRow(1, QStringLiteral("a.wav"), 1);
        addRow(2, b, 2);
        addRow(3, QStringLiteral("c.ogg"), 3);
        setModes(kind, order);
        // The current document names a.wav with playMusic 0.
        m_host->docs.current = test::addDocument(conn(), {.title = "doc", .kind = "TextN", .music = QStringLiteral("a.wav"), .playMusic = 0});
        // The hook hands out the listed rows in order and 0 once they run out; the assertion
        // checks that it is always asked to choose among the three rows.
        QList<int> picks = {2, 1, 0, 2};
        MusicPlayer::setRandomRowForTesting([&picks](int count) {
            Q_ASSERT(count == 3);
            return picks.isEmpty() ? 0 : picks.takeFirst();
        });

        install();
        QCOMPARE(player()->playKind(), kind);
        QCOMPARE(player()->playOrder(), order);
        // Under ShouDongPlay nothing is loaded at install, so the test selects the first row and
        // plays it as the user would.
        if (kind == play::ShouDongPlay) {
            // Manual play loads nothing at start; the user plays the first row.
            QCOMPARE(player()->trackCaption()->text(), QStringLiteral("曲目：没有加载"));
            QVERIFY(!player()->isPlaying());
            list()->dataSet().first();
            QCOMPARE(list()->PlayCurrentRow(), TForm_YinYueList::PlayResult::Played);
        }
        // Allows 4 s per expected start; on failure the message lists the starts seen, joined by
        // '|'.
        QVERIFY2(waitStarts(expected.size(), 4000 * int(expected.size())), qPrintable(m_starts.join(QLatin1Char('|'))));
        // Only the first expected.size() entries are compared, because looping cases keep adding
        // starts.
        QCOMPARE(m_starts.mid(0, expected.size()), expected);
        QVERIFY(m_box->calls().isEmpty());
        if (stopsAfter) {
            // The last track's end is decided: nothing more starts.
            QVERIFY(waitDecided(4000));
            QCOMPARE(m_starts, expected);
            QVERIFY(!player()->isPlaying());
            // btn1 is visible only when the player is idle, and the tmr_zhuxingtu timer is stopped
            // with it.
            QVERIFY(test::control<QToolButton>(player(), "btn1")->isVisibleTo(player()));
            QVERIFY(!test::control<QTimer>(player(), "tmr_zhuxingtu")->isActive());
        } else {
            // The looping cases are still playing, with both tmr_zhuxingtu timers running.
            QVERIFY(player()->isPlaying());
            QVERIFY(test::control<QTimer>(player(), "tmr_zhuxingtu")->isActive() &&
                    test::control<QTimer>(player(), "tmr_zhuxingtu1")->isActive());
        }
    }

    void selectingTypesAndOrdersPersists()
    {
        // A NULL kind and an order of spaces both count as blank settings.
        exec(QStringLiteral("update \"QMSX_gongyong\" set BYSTR1=NULL, BYSTR2='  '"));
        install();
        // Blank settings are written with their defaults.
        QCOMPARE(scalar(QStringLiteral("select BYSTR1 from \"QMSX_gongyong\"")).toString(), play::ShouDongPlay);
        QCOMPARE(scalar(QStringLiteral("select BYSTR2 from \"QMSX_gongyong\"")).toString(), play::danquxunhuan);
        // What another window stored meanwhile stays: the row is read afresh
        // before the choice is written.
        exec(QStringLiteral("update \"QMSX_gongyong\" set WJNAMEZ='别处的标题', BEIJINGYINYUE='别处.wav'"));
        // Triggering the order action writes only BYSTR2; the other window's title and background
        // music must survive, and the player's settings pick up the background music from the row
        // it read.
        test::control<QAction>(player(), "N_suijibofang")->trigger();
        QCOMPARE(scalar(QStringLiteral("select BYSTR2 from \"QMSX_gongyong\"")).toString(), play::suijibofang);
        QCOMPARE(scalar(QStringLiteral("select WJNAMEZ from \"QMSX_gongyong\"")).toString(), QStringLiteral("别处的标题"));
        QCOMPARE(player()->settings().backgroundMusic, QStringLiteral("别处.wav"));
        // Changed settings are read again.
        exec(QStringLiteral("update \"QMSX_gongyong\" set BEIJINGYINYUE='新的.wav'"));
        // After settingsChanged the player re-reads the row, and the order button's tooltip
        // follows the stored order.
        Q_EMIT m_host->settingsChanged();
        QCOMPARE(player()->settings().backgroundMusic, QStringLiteral("新的.wav"));
        QCOMPARE(player()->settings().playOrder, play::suijibofang);
        QCOMPARE(test::control<QToolButton>(player(), "RzToolButton_BoFangMoShi")->toolTip(),
                 QStringLiteral("随机播放"));
        // The automatic type sets the single-track loop and locks the order.
        test::control<QAction>(player(), "N_ZiDongPlay")->trigger();
        QCOMPARE(scalar(QStringLiteral("select BYSTR1 from \"QMSX_gongyong\"")).toString(), play::ZiDongPlay);
        QCOMPARE(scalar(QStringLiteral("select BYSTR2 from \"QMSX_gongyong\"")).toString(), play::danquxunhuan);
        QVERIFY(!test::control<QToolButton>(player(), "RzToolButton_BoFangMoShi")->isEnabled());
        // Under ZiDongPlay Timer1 runs and the order button is disabled; switching to ShouDongPlay
        // enables the button and stops Timer1.
        QVERIFY(test::control<QTimer>(player(), "Timer1")->isActive());
        test::control<QAction>(player(), "N_ShouDongPlay")->trigger();
        QVERIFY(test::control<QToolButton>(player(), "RzToolButton_BoFangMoShi")->isEnabled());
        QVERIFY(!test::control<QTimer>(player(), "Timer1")->isActive());
        // The list button opens and closes the playlist pane.
        const bool open = !list()->isHidden();
        test::control<QToolButton>(player(), "RzToolButton_BoFangList")->click();
        QCOMPARE(list()->isHidden(), open);
        test::control<QToolButton>(player(), "RzToolButton_BoFangList")->click();
        QCOMPARE(list()->isHidden(), !open);
        QCOMPARE(list()->sizeHint().width(), 180);
        // "我的媒体文件": the music folder in the file browser, or a message without one.
        QString opened;
        // The hook receives the folder instead of a file browser opening, so `opened` shows
        // whether a folder was offered.
        MusicPlayer::setFolderOpenerForTesting([&opened](const QString& folder) { opened = folder; });
        QAction* folderItem = nullptr;
        // The tray-menu item is found by its text; if several match, the last one is used.
        for (QAction* a : m_host->menu(host::MenuPlace::TrayMenu)->actions())
            if (a->text() == QStringLiteral("我的媒体文件"))
                folderItem = a;
        QVERIFY(folderItem);
        folderItem->trigger();
        // No MyMiuce folder exists yet, so nothing is opened and a message box is shown instead.
        QVERIFY(opened.isEmpty());
        QCOMPARE(m_box->texts(), QStringList{QStringLiteral("没有文件！")});
        // Once the folder exists, the same item passes MusicFolder() to the opener.
        QDir().mkpath(m_folder->file(QStringLiteral("MyMiuce")));
        folderItem->trigger();
        QCOMPARE(opened, MusicFolder());
        // Every reachable control has a name; the pictures are real.
        QCOMPARE(controlsWithoutAccessibleName(player()), QStringList());
        QVERIFY2(controlsWithoutAccessibleName(list()).isEmpty(),
                 qPrintable(controlsWithoutAccessibleName(list()).join(QLatin1Char(' '))));
        // Every tool button must yield a non-null 18×18 pixmap; the failure message names the
        // button.
        for (QToolButton* b : player()->findChildren<QToolButton*>())
            QVERIFY2(!b->icon().pixmap(18, 18).isNull(), qPrintable(b->objectName()));
    }

    void seekVolumeAndMute()
    {
        putMusic(tones->longWav, QStringLiteral("long.wav"));
        addRow(1, QStringLiteral("long.wav"), 1);
        setModes(play::ListPlay, play::danquxunhuan);
        install();
        MediaDevice& device = player()->device();
        // ListPlay starts the only row at install; the test waits until the device reports
        // Playing.
        QVERIFY(QTest::qWaitFor([&] { return device.state() == MediaDevice::State::Playing; }, 5000));
        // The long tone is 60 buffers of 0.1 s, so the device reports 6000 ms and the position
        // bar's maximum matches it.
        QCOMPARE(device.length(), qint64(6000));
        QCOMPARE(test::control<QSlider>(player(), "rztrckbr1")->maximum(), 6000);
        QVERIFY(QTest::qWaitFor([&] { return device.position() > 300; }, 3000));
        // Label1 shows the length, formatted by the same rounding as TimeText().
        QVERIFY(QTest::qWaitFor(
            [&] {
                return test::control<QLabel>(player(), "Label1")->text() ==
                       QLatin1String("00:00:06");
            },
            2000));

        // Seek with the position bar.
        player()->SeekPressed();
        QVERIFY(!test::control<QTimer>(player(), "Timer1")->isActive());
        test::control<QSlider>(player(), "rztrckbr1")->setValue(4000);
        player()->SeekReleased();
        QVERIFY(test::control<QTimer>(player(), "Timer1")->isActive());
        QVERIFY(QTest::qWaitFor([&] { return device.position() >= 4000; }, 2000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // A plain string comparison works because the times are zero-padded to fixed
                // width, e.g. "00:00:04" < "00:00:05".
                return test::control<QLabel>(player(), "Label2")->text() >=
                       QLatin1String("00:00:04");
            },
            2000));
        // Jump back a tenth of the length.
        const qint64 before = device.position();
        player()->JumpBack();
        QVERIFY(device.position() <= before - 500);
        QVERIFY(player()->isPlaying());

        // Volume: the bar sets the device; mute and unmute.
        test::control<QSlider>(player(), "rztrckbr_YL")->setValue(300);
        QCOMPARE(device.volume(), 300);
        // Image3 mutes: the device volume goes to 0, the volume bar is disabled, and img4 takes
        // Image3's place. Clicking img4 brings back the earlier 300.
        test::control<QToolButton>(player(), "Image3")->click();
        QCOMPARE(device.volume(), 0);
        QVERIFY(player()->isMuted());
        QVERIFY(!test::control<QSlider>(player(), "rztrckbr_YL")->isEnabled());
        QVERIFY(test::control<QToolButton>(player(), "img4")->isVisibleTo(player()) &&
                !test::control<QToolButton>(player(), "Image3")->isVisibleTo(player()));
        test::control<QToolButton>(player(), "img4")->click();
        QCOMPARE(device.volume(), 300);
        QVERIFY(!player()->isMuted() &&
                test::control<QSlider>(player(), "rztrckbr_YL")->isEnabled());

        // Pause and play again from the same place; stop.
        test::control<QToolButton>(player(), "cxButton2")->click();
        QVERIFY(QTest::qWaitFor([&] { return device.state() == MediaDevice::State::Paused; }, 2000));
        QVERIFY(!player()->isPlaying());
        test::control<QToolButton>(player(), "btn1")->click();
        QVERIFY(QTest::qWaitFor([&] { return device.state() == MediaDevice::State::Playing; }, 2000));
        test::control<QToolButton>(player(), "btn2")->click();
        QCOMPARE(test::control<QLabel>(player(), "Label1")->text(), QStringLiteral("00:00:00"));
        QVERIFY(!test::control<QTimer>(player(), "Timer1")->isActive());
        QCOMPARE(device.position(), qint64(0));

        // Jumping with no file open stops and leaves the idle state.
        device.close();
        player()->JumpForward();
        QVERIFY(!player()->isPlaying());
    }

    // Files that cannot be played are reported and skipped by the play
    // order; a missing file stops the list; nothing loops; no row goes.
    void badFilesAreSkipped()
    {
        putMusic(tones->wav, QStringLiteral("a.wav"));
        putMusic(tones->ogg, QStringLiteral("c.ogg"));
        {
            QFile text(music(QStringLiteral("notes.mp3")));
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("These are words, not sound.\n");
            QFile empty(music(QStringLiteral("empty.wav")));
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        // Rows in order: a playable WAV, text named as MP3, an empty WAV, a playable OGG, a name
        // with no file, then a.wav again.
        addRow(1, QStringLiteral("a.wav"), 1);
        addRow(2, QStringLiteral("notes.mp3"), 2);
        addRow(3, QStringLiteral("empty.wav"), 3);
        addRow(4, QStringLiteral("c.ogg"), 4);
        addRow(5, QStringLiteral("gone.wav"), 5);
        addRow(6, QStringLiteral("a.wav"), 6);
        setModes(play::ListPlay, play::shunxubofang);
        install();
        // In shunxubofang order the two unplayable rows are passed over, so a.wav and then c.ogg
        // start. On failure both the starts and the message texts are printed.
        QVERIFY2(waitStarts(2, 6000), qPrintable(m_starts.join(QLatin1Char('|')) + QLatin1Char('/') + m_box->texts().join(QLatin1Char('|'))));
        QCOMPARE(m_starts, (QStringList{QStringLiteral("a.wav"), QStringLiteral("c.ogg")}));
        QCOMPARE(m_box->calls().size(), 2);
        // Each failure message begins with the file name and a carriage return, and uses the
        // warning icon; one message is shown per bad file.
        QVERIFY(m_box->calls().at(0).text.startsWith(QStringLiteral("notes.mp3\r这个文件无法播放:\r")));
        QVERIFY(m_box->calls().at(1).text.startsWith(QStringLiteral("empty.wav\r这个文件无法播放:\r")));
        QCOMPARE(m_box->calls().at(0).icon, int(MB_ICONWARNING));
        // After c.ogg the next row's file is gone: announced, and the list stops there.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return player()->trackCaption()->text() ==
                       QStringLiteral("曲目:MyMiuce文件夹中无此文件:gone.wav");
            },
            4000));
        QVERIFY(waitDecided(4000));
        QCOMPARE(m_starts.size(), 2);
        QVERIFY(!player()->isPlaying());
        // All six rows are still there and notes.mp3 is still on disk.
        QCOMPARE(scalar(QStringLiteral("select count(*) from \"FileList\"")).toInt(), 6);
        QVERIFY(QFile::exists(music(QStringLiteral("notes.mp3"))));

        // A looping list of files none of which plays: each is reported once, then it stops.
        m_box->clear();
        // Only the notes.mp3 and empty.wav rows are left, so a looping list holds nothing that can
        // play.
        exec(QStringLiteral("delete from \"FileList\" where FILENAME in ('a.wav', 'c.ogg', 'gone.wav')"));
        // The list is reloaded from the table after the direct delete.
        list()->openList();
        test::control<QAction>(player(), "N_xunhuanbofang")->trigger();
        list()->dataSet().first();
        // The first row is notes.mp3, so playing it reports Failed at once.
        QCOMPARE(list()->PlayCurrentRow(), TForm_YinYueList::PlayResult::Failed);
        player()->PlaybackFailed();
        // Three messages are expected after the driven failure report, and none after the player
        // settles, so the loop does not report the same files over and over.
        QCOMPARE(m_box->calls().size(), 3);
        QVERIFY(!player()->isPlaying());
        // No file is left open that could still report a failure.
        QTRY_COMPARE_WITH_TIMEOUT(player()->playerState(), MusicPlayer::PlayerState::NoFile, 4000);
        QVERIFY(waitDecided(4000));
        QCOMPARE(m_box->calls().size(), 3);
    }

    // "打开新音乐" with a file that cannot be played: the message gives the
    // reason in Chinese first, the caption names no file; the filter offers
    // the formats the installed decoders play.
    void openingAFileThatFails()
    {
        putMusic(tones->longWav, QStringLiteral("long.wav"));
        addRow(1, QStringLiteral("long.wav"), 1);
        setModes(play::ListPlay, play::danquxunhuan);
        install();
        QVERIFY(QTest::qWaitFor([&] { return player()->isPlaying(); }, 5000));
        // The junk file lies outside the music folder, so the message uses its full path.
        QTemporaryDir outside;
        const QString junk = outside.filePath(QStringLiteral("junk.mp3"));
        {
            QFile f(junk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("These are words, not sound.\n");
        }
        // The scripted dialog returns the junk path at the next file prompt that btn3 opens.
        FileDialogs::setNextFileName(junk);
        test::control<QToolButton>(player(), "btn3")->click();
        // The filter's first ";;"-separated entry is the all-types entry, and it must list each
        // pattern below.
        const QString filter = FileDialogs::takeCalls().first().filter;
        const QString all = filter.section(QStringLiteral(";;"), 0, 0);
        QVERIFY(all.startsWith(QStringLiteral("媒体文件(所有类型)")));
        for (const char* pattern :
             {"*.ogg", "*.oga", "*.webm", "*.flac", "*.opus", "*.m4a", "*.mp3", "*.wav"})
            QVERIFY2(all.contains(QLatin1String(pattern)), pattern);
        QCOMPARE(m_box->calls().size(), 1);
        const QString text = m_box->calls().first().text;
        // The message begins with the full path, a carriage return, a fixed sentence and another
        // carriage return; the reason follows.
        const QString prefix = junk + QStringLiteral("\r这个文件无法播放:\r");
        QVERIFY2(text.startsWith(prefix), qPrintable(text));
        // The first character of the reason must be in the CJK Unified Ideographs block, U+4E00 to
        // U+9FFF.
        const QChar first = text.at(prefix.size());
        QVERIFY2(first.unicode() >= 0x4E00 && first.unicode() <= 0x9FFF, qPrintable(text));
        // The caption ends with nothing after the label, and the device holds no open file.
        QCOMPARE(player()->trackCaption()->text(), QStringLiteral("曲目:"));
        QVERIFY(!player()->isPlaying());
        QVERIFY(!player()->device().isOpen());
    }

    void addingMusicCopiesAndAsks()
    {
        install();
        QTemporaryDir outside;
        // The chosen name has spaces and '#', and is kept unchanged when copied into MyMiuce.
        const QString chosen = outside.filePath(QStringLiteral("新 歌 #1.wav"));
        QVERIFY(QFile::copy(tones->wav, chosen));
        const QString junk = outside.filePath(QStringLiteral("junk.mp3"));
        {
            QFile f(junk);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("no sound here");
        }
        // One dialog returns two files: the WAV gets a row, while the junk file is copied but gets
        // only an error message, captioned 提示, and no row.
        FileDialogs::setNextFileNames({chosen, junk});
        test::control<QToolButton>(list(), "RzToolButton_TianJia")->click();
        QCOMPARE(FileDialogs::takeCalls().first().caption, QStringLiteral("请选择音乐"));
        QVERIFY(QFile::exists(music(QStringLiteral("新 歌 #1.wav"))));
        QVERIFY(QFile::exists(music(QStringLiteral("junk.mp3")))); // copied, but no row
        QVERIFY2(m_box->calls().size() == 1, qPrintable(m_box->texts().join(QLatin1Char('|'))));
        QVERIFY(m_box->calls().first().text.startsWith(junk + QStringLiteral("\r这个文件调用出现错误:\r")));
        QCOMPARE(m_box->calls().first().caption, QStringLiteral("提示"));
        QCOMPARE(list()->dataSet().recordCount(), 1);
        // Columns in order: ID, FILENAME, LONGTH, PAIXU. LONGTH is the 1 s tone's real length, and
        // the new row's PAIXU equals its ID.
        QSqlQuery q = conn().run(QStringLiteral("select ID, FILENAME, LONGTH, PAIXU from \"FileList\""));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toString(), QStringLiteral("新 歌 #1.wav"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("00:00:01"));
        QCOMPARE(q.value(3).toInt(), q.value(0).toInt());

        // The same name again: the question, No keeps the file there; the row is updated, not doubled.
        QFile::remove(chosen);
        QVERIFY(QFile::copy(tones->longWav, chosen));
        m_box->clear();
        // IDFOU answers the overwrite question; the copy in MyMiuce keeps the 1 s tone's size and
        // the row count stays 1.
        m_box->queue(IDFOU);
        FileDialogs::setNextFileNames({chosen});
        list()->Add();
        QVERIFY2(m_box->calls().size() == 1, qPrintable(m_box->texts().join(QLatin1Char('|'))));
        QCOMPARE(m_box->calls().first().text,
                 chosen + QStringLiteral("\r这个文件已经在你的音乐文件夹[MyMiuce]中，是否覆盖？"));
        QCOMPARE(m_box->calls().first().buttons, int(MB_YESNO));
        QCOMPARE(QFileInfo(music(QStringLiteral("新 歌 #1.wav"))).size(), QFileInfo(tones->wav).size());
        QCOMPARE(scalar(QStringLiteral("select count(*) from \"FileList\"")).toInt(), 1);
        // Yes overwrites.
        m_box->clear();
        // IDSHI lets the copy overwrite; the file takes the 6 s tone's size and the existing row's
        // LONGTH becomes 00:00:06.
        m_box->queue(IDSHI);
        FileDialogs::setNextFileNames({chosen});
        list()->Add();
        QCOMPARE(QFileInfo(music(QStringLiteral("新 歌 #1.wav"))).size(), QFileInfo(tones->longWav).size());
        QCOMPARE(scalar(QStringLiteral("select LONGTH from \"FileList\"")).toString(), QStringLiteral("00:00:06"));
        // A file chosen inside the music folder is neither copied nor asked about.
        m_box->clear();
        // Choosing the file already in MyMiuce asks nothing and adds no second row.
        FileDialogs::setNextFileNames({music(QStringLiteral("新 歌 #1.wav"))});
        list()->Add();
        QVERIFY(m_box->calls().isEmpty());
        QCOMPARE(scalar(QStringLiteral("select count(*) from \"FileList\"")).toInt(), 1);
    }

    void removingAndDeleting()
    {
        QTemporaryDir outside;
        // A file outside the music folder that no delete may reach.
        const QString victim = outside.filePath(QStringLiteral("victim.txt"));
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            putMusic(tones->wav, QString::fromLatin1(name));
        addRow(1, QStringLiteral("a.wav"), 1);
        addRow(2, QStringLiteral("b.wav"), 2);
        addRow(3, QStringLiteral("c.wav"), 3);
        // A row naming a path outside the music folder is never followed.
        addRow(4, QStringLiteral("../../") + QDir(m_folder->path()).relativeFilePath(victim), 4);
        addRow(5, QStringLiteral("../") + QDir(m_folder->file(QStringLiteral("MyMiuce"))).relativeFilePath(victim), 5);
        install();

        // An empty selection gets a message instead of a confirmation.
        list()->selectRows({});
        list()->Remove();
        QCOMPARE(m_box->calls().last().text, QStringLiteral("还没有选择列表项目！\r按住Shift可进行多选。"));
        // IDSHI confirms removal of the first row: the row count drops from 5 to 4 and a.wav stays
        // on disk.
        m_box->queue(IDSHI);
        list()->selectRows({0});
        list()->Remove();
        QCOMPARE(m_box->calls().last().text, QStringLiteral("确认要将选择的项目移除列表吗？"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from \"FileList\"")).toInt(), 4);
        QVERIFY(QFile::exists(music(QStringLiteral("a.wav"))));

        // With a.wav's row gone, rows 0 to 3 are b.wav, c.wav and the two outside rows. Deleting
        // removes b and c from disk and all four rows, while a.wav and the outside file stay.
        m_box->queue(IDSHI);
        list()->selectRows({0, 1, 2, 3});
        list()->DeleteFiles();
        QCOMPARE(m_box->calls().last().text, QStringLiteral("确认要删除选择的音乐列表项目及本地文件吗？删除后不能恢复！"));
        QVERIFY(!QFile::exists(music(QStringLiteral("b.wav"))));
        QVERIFY(!QFile::exists(music(QStringLiteral("c.wav"))));
        QVERIFY(QFile::exists(music(QStringLiteral("a.wav"))));
        QVERIFY(QFile::exists(victim));
        QCOMPARE(scalar(QStringLiteral("select count(*) from \"FileList\"")).toInt(), 0);

        // The table is edited directly, so the list is reloaded before Clear().
        addRow(6, QStringLiteral("a.wav"), 6);
        list()->openList();
        m_box->queue(IDSHI);
        // Clear() empties the table but leaves a.wav. DeleteAllFiles() then removes a.wav and
        // leaves the MyMiuce folder and the outside file in place.
        list()->Clear();
        QCOMPARE(scalar(QStringLiteral("select count(*) from \"FileList\"")).toInt(), 0);
        QVERIFY(QFile::exists(music(QStringLiteral("a.wav"))));
        m_box->queue(IDSHI);
        list()->DeleteAllFiles();
        QVERIFY(!QFile::exists(music(QStringLiteral("a.wav"))));
        QVERIFY(QFileInfo(m_folder->file(QStringLiteral("MyMiuce"))).isDir());
        QVERIFY(QFile::exists(victim));
    }

    void giveToDocument()
    {
        putMusic(tones->wav, QStringLiteral("a.wav"));
        addRow(1, QStringLiteral("a.wav"), 1);
        // The second row has no file; it only makes a two-row selection possible.
        addRow(2, QStringLiteral("b.wav"), 2);
        const int doc = test::addDocument(conn(), {.title = "doc", .kind = "TextN", .music = QString(), .playMusic = 0});
        m_host->docs.current = doc;
        install();
        // Two selected rows are refused. One row writes its file name into the current document's
        // YINYUE without starting playback.
        list()->selectRows({0, 1});
        list()->GiveToDocument();
        QCOMPARE(m_box->calls().last().text, QStringLiteral("只能选取一个列表项目！"));
        list()->selectRows({0});
        list()->GiveToDocument();
        QCOMPARE(m_box->calls().last().text, QStringLiteral("配乐完成。下次播放生效！"));
        QCOMPARE(scalar(QStringLiteral("select YINYUE from \"QMSX_xiaohua\" where ID=%1").arg(doc)).toString(),
                 QStringLiteral("a.wav"));
        QVERIFY(!player()->isPlaying()); // nothing starts
        // The host's suppressionDepth must be back at 0 after the call.
        QCOMPARE(m_host->suppressionDepth, 0);
    }

    // Row r holds PAIXU r+1. For "two up onto 2", rows 4 and 5 (IDs 5 and 6) land before ID 2, so
    // the order becomes 1,5,6,2,3,4,7,8,9 and IDs 1..9 get PAIXU 1,4,5,6,2,3,7,8,9. Moving down,
    // dragged rows land after the target; dropping on a dragged row changes nothing.
    void dragReorderStoresPaixu_data()
    {
        QTest::addColumn<QVector<int>>("dragged"); // rows (PAIXU - 1) selected
        QTest::addColumn<int>("target");           // row dropped on
        QTest::addColumn<QVector<int>>("paixu");   // PAIXU of IDs 1..9 afterwards
        QTest::newRow("two up onto 2") << QVector<int>{4, 5} << 1 << QVector<int>{1, 4, 5, 6, 2, 3, 7, 8, 9};
        QTest::newRow("two down onto 9") << QVector<int>{4, 5} << 8 << QVector<int>{1, 2, 3, 4, 8, 9, 5, 6, 7};
        // The same two rows selected in reverse give the same result, so selection order does not
        // matter.
        QTest::newRow("selected upwards") << QVector<int>{5, 4} << 1 << QVector<int>{1, 4, 5, 6, 2, 3, 7, 8, 9};
        QTest::newRow("apart, down onto 8") << QVector<int>{1, 4} << 7 << QVector<int>{1, 7, 2, 3, 8, 4, 5, 6, 9};
        QTest::newRow("onto a dragged row") << QVector<int>{4, 5} << 4 << QVector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};
    }
    // The drag starts from the selection and ends on the target row; the stored PAIXU values are
    // then read back by ID.
    void dragReorderStoresPaixu()
    {
        QFETCH(QVector<int>, dragged);
        QFETCH(int, target);
        QFETCH(QVector<int>, paixu);
        for (int id = 1; id <= 9; ++id)
            addRow(id, QStringLiteral("t%1.wav").arg(id), id);
        install();
        list()->selectRows(dragged);
        list()->StartDrag();
        list()->DropOnRow(target);
        QVector<int> stored;
        // Results are ordered by ID, so index i holds ID i+1's PAIXU, matching the data column.
        QSqlQuery q = conn().run(QStringLiteral("select PAIXU from \"FileList\" order by ID"));
        while (q.next())
            stored.append(q.value(0).toInt());
        QCOMPARE(stored, paixu);
        // The list shows the new order.
        auto& ds = list()->dataSet();
        // Adjacent rows must show strictly rising PAIXU, which means the list was re-sorted after
        // the drop.
        for (int row = 1; row < ds.recordCount(); ++row)
            QVERIFY(ds.valueAt(row - 1, ds.fieldIndex(QStringLiteral("PAIXU"))).toInt() <
                    ds.valueAt(row, ds.fieldIndex(QStringLiteral("PAIXU"))).toInt());
    }

    void loginMusicCheck()
    {
        QTemporaryDir outside;
        // outside.wav lies in the program folder, one level above MyMiuce.
        QVERIFY(QFile::copy(tones->wav, m_folder->file(QStringLiteral("outside.wav"))));
        // Without a music folder nothing changes.
        addRow(1, QStringLiteral("a.wav"), 1);
        const int doc = test::addDocument(conn(), {.title = "doc", .kind = "TextN", .music = QStringLiteral("gone.mp3"), .playMusic = 0});
        // MyMiuce does not exist yet, so the check removes no row and leaves the document's music
        // alone.
        MusicCheckResult none = reconcileMusicWithFolder(conn());
        QCOMPARE(none.playlistRowsRemoved, 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from \"FileList\"")).toInt(), 1);

        putMusic(tones->wav, QStringLiteral("a.wav"));
        putMusic(tones->wav, QStringLiteral("中文 #%.wav"));
        // Rows 2 (no file), 4 (leads out of the folder) and 5 (empty name) are the three expected
        // to go. Row 6 has a different LEIBIE and is left alone even though its file is absent.
        addRow(2, QStringLiteral("gone.wav"), 2);
        addRow(3, QStringLiteral("中文 #%.wav"), 3);
        addRow(4, QStringLiteral("../outside.wav"), 4);
        addRow(5, QString(), 5);
        exec(QStringLiteral("insert into \"FileList\" (ID, FILENAME, LEIBIE) values (6, 'gone.wav', 'WJSCJ')"));
        // Only the first document's music is absent from the folder, so exactly one document is
        // cleared. `kept` keeps its existing file, and `noMusic` stays NULL.
        const int kept = test::addDocument(conn(), {.title = "doc", .kind = "TextN", .music = QStringLiteral("中文 #%.wav"), .playMusic = 0});
        const int noMusic = test::addDocument(conn(), {.title = "doc", .kind = "TextN", .music = QString(), .playMusic = 0});
        const MusicCheckResult r = reconcileMusicWithFolder(conn());
        QCOMPARE(r.playlistRowsRemoved, 3);
        QCOMPARE(r.documentsCleared, 1);
        QSqlQuery q = conn().run(QStringLiteral("select ID from \"FileList\" order by ID"));
        QVector<int> ids;
        while (q.next())
            ids.append(q.value(0).toInt());
        QCOMPARE(ids, (QVector<int>{1, 3, 6})); // the favorites row is not the playlist's
        QCOMPARE(scalar(QStringLiteral("select YINYUE from \"QMSX_xiaohua\" where ID=%1").arg(doc)).toString(), QString());
        QCOMPARE(scalar(QStringLiteral("select YINYUE from \"QMSX_xiaohua\" where ID=%1").arg(kept)).toString(),
                 QStringLiteral("中文 #%.wav"));
        QVERIFY(scalar(QStringLiteral("select YINYUE from \"QMSX_xiaohua\" where ID=%1").arg(noMusic)).isNull());
        // The check removes rows only; it never deletes the file a row led to outside the folder.
        QVERIFY(QFile::exists(m_folder->file(QStringLiteral("outside.wav"))));
    }

    // What the user does with the controls, in any order and at any moment
    // (also just as a track ends), never leaves the player stuck: afterwards
    // the controls show what the back end does, and Play makes sound reach
    // the sink with a moving position.
    void actionSequencesKeepSoundFlowing_data()
    {
        // Each row is a play kind, a file and a list of action words, run in order by the test
        // below.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("actions");
        const QString manual = play::ShouDongPlay;
        const QString list = play::ListPlay;
        const QString shortWav = QStringLiteral("a.wav"); // 1 s, looping
        const QString longWav = QStringLiteral("long.wav");
        // Repeats "toggle;wait 370" 40 times, joins the copies with ';' and splits again, giving
        // 80 entries that alternate toggle and wait.
        const QStringList toggle40 = QStringList(40, QStringLiteral("toggle;wait 370"))
                                         .join(QLatin1Char(';'))
                                         .split(QLatin1Char(';'));
        QTest::newRow("manual: pause at the end, resume")
            << manual << shortWav << QStringList{"start", "near end", "pause", "wait 370", "play"};
        QTest::newRow("list: pause at the end, resume")
            << list << shortWav << QStringList{"start", "near end", "pause", "wait 370", "play"};
        QTest::newRow("manual: pause and play 40 times, looping")
            << manual << shortWav << (QStringList{"start"} + toggle40);
        QTest::newRow("list: pause and play 40 times, looping")
            << list << shortWav << (QStringList{"start", "wait 500"} + toggle40);
        QTest::newRow("pause at the last position, play")
            << manual << longWav
            << QStringList{"start", "wait 300", "pause", "seek end", "pause", "play"};
        QTest::newRow("bar to the end while playing")
            << manual << shortWav << QStringList{"start", "seek end", "wait 300", "seek end"};
        QTest::newRow("space near the end, twice")
            << list << shortWav << QStringList{"start", "near end", "space", "wait 370", "space"};
        QTest::newRow("space across the end")
            << list << shortWav
            << QStringList{"start", "near end", "space", "space", "wait 60", "space", "space"};
        QTest::newRow("stop at the end, play")
            << manual << shortWav << QStringList{"start", "near end", "stop", "play"};
        QTest::newRow("jumps past the end")
            << manual << longWav << QStringList{"start", "jump", "jump", "jump", "jump", "jump",
                                                "jump",  "jump", "jump", "jump", "jump", "jump"};
    }
    // Every file loops under danquxunhuan, so a track that ends is started again; the action words
    // below stand for user input.
    void actionSequencesKeepSoundFlowing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(QStringList, actions);
        // "a.wav" takes the 1 s tone; any other name takes the 6 s tone.
        putMusic(file == QLatin1String("a.wav") ? tones->wav : tones->longWav, file);
        addRow(1, file, 1);
        setModes(kind, play::danquxunhuan);
        install();
        MediaDevice& device = player()->device();
        for (const QString& action : actions) {
            if (action == QLatin1String("start")) {
                list()->dataSet().first();
                QCOMPARE(list()->PlayCurrentRow(), TForm_YinYueList::PlayResult::Played);
            } else if (action == QLatin1String("near end")) {
                // Waits until the device is playing within 50 ms of the reported length, so the
                // next action lands just as the track ends.
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        return device.state() == MediaDevice::State::Playing &&
                               device.length() > 0 && device.position() >= device.length() - 50;
                    },
                    8000));
            } else if (action.startsWith(QLatin1String("wait "))) {
                QTest::qWait(action.mid(5).toInt()); // the user's own pace
            } else if (action == QLatin1String("toggle")) {
                (player()->isPlaying() ? test::control<QToolButton>(player(), "cxButton2")
                                       : test::control<QToolButton>(player(), "btn1"))
                    ->click();
            } else if (action == QLatin1String("pause")) {
                // Pause and play click only if their button is visible, so repeating either word
                // is harmless.
                if (test::control<QToolButton>(player(), "cxButton2")->isVisibleTo(player()))
                    test::control<QToolButton>(player(), "cxButton2")->click();
            } else if (action == QLatin1String("play")) {
                if (test::control<QToolButton>(player(), "btn1")->isVisibleTo(player()))
                    test::control<QToolButton>(player(), "btn1")->click();
            } else if (action == QLatin1String("stop")) {
                test::control<QToolButton>(player(), "btn2")->click();
            } else if (action == QLatin1String("jump")) {
                test::control<QToolButton>(player(), "btn_next")->click();
            } else if (action == QLatin1String("space")) {
                // Goes through the video module's togglePlayback(), which must report that it
                // acted.
                QVERIFY(m_module->video()->togglePlayback());
            } else if (action == QLatin1String("seek end")) {
                // Holds the bar, moves it to its maximum and releases it, which seeks to the very
                // end.
                player()->SeekPressed();
                test::control<QSlider>(player(), "rztrckbr1")
                    ->setValue(test::control<QSlider>(player(), "rztrckbr1")->maximum());
                player()->SeekReleased();
            } else {
                // An unknown word fails the row, naming the word.
                QFAIL(qPrintable(action));
            }
        }
        // The controls settle on what the device does.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return player()->isPlaying() ==
                                (device.state() == MediaDevice::State::Playing);
                     },
                     3000),
                 qPrintable(QStringLiteral("shown %1, device %2")
                                .arg(player()->isPlaying())
                                .arg(int(device.state()))));
        // If the player ended up idle, play is pressed, as the user would.
        if (!player()->isPlaying())
            test::control<QToolButton>(player(), "btn1")->click();
        QVERIFY(player()->isPlaying());
        QVERIFY(
            QTest::qWaitFor([&] { return device.state() == MediaDevice::State::Playing; }, 3000));
        // The position moves (a looping file may start again meanwhile) ...
        const qint64 at = device.position();
        QVERIFY2(QTest::qWaitFor([&] { return device.position() != at; }, 3000),
                 qPrintable(QStringLiteral("frozen at %1").arg(at)));
        QVERIFY(player()->isPlaying());
        // ... and the sound reaches the sink (a fresh sound stream takes a
        // moment to start).
        int loudness = 0;
        // Measures 500 ms windows until one piece reaches an RMS above 1000, trying for up to 6 s;
        // the last loudness is printed on failure.
        QVERIFY2(QTest::qWaitFor([&] { return (loudness = soundAtSink(500)) > 1000; }, 6000),
                 qPrintable(QStringLiteral("loudness %1").arg(loudness)));
        QVERIFY(player()->isPlaying());
        QVERIFY(m_box->calls().isEmpty());
    }

    // A VBR MP3 without a length header: the player learns its real length
    // while it plays, shows it, stores it in the list, and the next row
    // starts only at the real end.
    void vbrLengthFromTheBackEnd()
    {
        // The VBR file is row 1 and the 1 s tone is row 2, in shunxubofang order, so a.wav starts
        // when the VBR file's end is reached.
        putMusic(tones->vbr, QStringLiteral("vbr.mp3"));
        putMusic(tones->wav, QStringLiteral("a.wav"));
        addRow(1, QStringLiteral("vbr.mp3"), 1);
        addRow(2, QStringLiteral("a.wav"), 2);
        setModes(play::ListPlay, play::shunxubofang);
        // The clock starts just before the replay below, so both start times are measured from the
        // same moment.
        QElapsedTimer clock;
        qint64 vbrStarted = -1;
        qint64 nextStarted = -1;
        qint64 positionAtNext = -1;
        install();
        MediaDevice& device = player()->device();
        // Records only the first start from the beginning of each file, as milliseconds on the
        // test's clock.
        connect(&device, &MediaDevice::playStarted, this, [&](const QString& path, qint64 at) {
            if (at >= 100)
                return;
            if (baseName(path) == QLatin1String("vbr.mp3") && vbrStarted < 0)
                vbrStarted = clock.elapsed();
            else if (baseName(path) == QLatin1String("a.wav") && nextStarted < 0)
                nextStarted = clock.elapsed();
        });
        qint64 lastVbrPosition = 0;
        // Samples the VBR file's position at each Timer1 tick and keeps the highest, which is how
        // far into the file playback got.
        connect(test::control<QTimer>(player(), "Timer1"), &QTimer::timeout, this, [&] {
            if (baseName(device.fileName()) == QLatin1String("vbr.mp3"))
                lastVbrPosition = qMax(lastVbrPosition, device.position());
        });
        // Played again from the start under the test's clock.
        clock.start();
        list()->dataSet().first();
        QCOMPARE(list()->PlayCurrentRow(), TForm_YinYueList::PlayResult::Played);
        // Right after opening, the reported length is the one guessed from the early, noise-heavy
        // frames, and must be under 5500 ms.
        const qint64 firstGuess = device.length();
        QVERIFY2(firstGuess < 5500,
                 qPrintable(QString::number(firstGuess))); // the file fools a guess
        // Allows up to 15 s for the VBR file to end and a.wav to start.
        QVERIFY(QTest::qWaitFor([&] { return nextStarted >= 0; }, 15000));
        positionAtNext = lastVbrPosition;
        // The whole file was heard: about 6 s of it, not the guess.
        QVERIFY2(
            positionAtNext >= 5800,
            qPrintable(
                QStringLiteral("%1 at %2 ms").arg(positionAtNext).arg(nextStarted - vbrStarted)));
        // At least 5800 ms must pass between the two starts, which rules out a switch at the
        // guessed length.
        QVERIFY2(nextStarted - vbrStarted >= 5800,
                 qPrintable(QString::number(nextStarted - vbrStarted)));
        // The list holds the real length now.
        QCOMPARE(scalar(QStringLiteral("select LONGTH from \"FileList\" where FILENAME='vbr.mp3'"))
                     .toString(),
                 QStringLiteral("00:00:06"));
        // Played again, the bar's maximum and the length text are the real ones at once.
        list()->dataSet().first();
        QCOMPARE(list()->PlayCurrentRow(), TForm_YinYueList::PlayResult::Played);
        QVERIFY2(
            test::control<QSlider>(player(), "rztrckbr1")->maximum() >= 6000,
            qPrintable(QString::number(test::control<QSlider>(player(), "rztrckbr1")->maximum())));
        QTRY_COMPARE_WITH_TIMEOUT(test::control<QLabel>(player(), "Label1")->text(),
                                  QStringLiteral("00:00:06"), 2000);
    }

    void pauseOnLock()
    {
        putMusic(tones->longWav, QStringLiteral("long.wav"));
        addRow(1, QStringLiteral("long.wav"), 1);
        setModes(play::ListPlay, play::danquxunhuan);
        install();
        MediaDevice& device = player()->device();
        QVERIFY(QTest::qWaitFor([&] { return device.position() > 300; }, 5000));
        // Locking pauses the device, but the player still shows the pause button, so unlocking
        // resumes play.
        m_host->lock();
        QCOMPARE(device.state(), MediaDevice::State::Paused);
        const qint64 at = device.position();
        QTest::qWait(500); // a measuring window: the position stands still over it
        QVERIFY(qAbs(device.position() - at) < 100);
        QVERIFY(player()->isPlaying()); // the pause button still shows: the unlock resumes
        m_host->unlock();
        QVERIFY(QTest::qWaitFor([&] { return device.position() > at + 300; }, 3000));
        QCOMPARE(device.state(), MediaDevice::State::Playing);

        // A player the user paused stays paused through lock and unlock.
        player()->Pause();
        m_host->lock();
        m_host->unlock();
        QCOMPARE(device.state(), MediaDevice::State::Paused);
    }

    // "当前文档配乐...": the switch, choosing music (copied, given to the
    // document, tried, added to the list), then the forced music plays.
    void documentMusicDialog()
    {
        QTemporaryDir outside;
        const QString chosen = outside.filePath(QStringLiteral("配乐 #1.wav"));
        QVERIFY(QFile::copy(tones->longWav, chosen));
        const int doc = test::addDocument(conn(), {.title = "doc", .kind = "TextN", .music = QString(), .playMusic = 0});
        m_host->docs.current = doc;
        setModes(play::ShouDongPlay, play::danquxunhuan);
        install();
        // The action is looked up by object name in the document list menu.
        QAction* n18 = nullptr;
        for (QAction* a : m_host->menu(host::MenuPlace::DocumentListMenu)->actions())
            if (a->objectName() == QLatin1String("N18"))
                n18 = a;
        QVERIFY(n18);
        // With no document selected, only a message box is shown.
        n18->trigger();
        QCOMPARE(m_box->texts(), QStringList{QStringLiteral("还没有选中文档列表项目！")});
        m_box->clear();

        m_host->docs.selected = {doc};
        bool tried = false;
        QStringList names;
        // The settings dialog shows the page; here the test does what the user would.
        player()->setDocumentMusicOpener([&](DocumentMusicPage* d) {
            names = controlsWithoutAccessibleName(d);
            d->cxCheckBox_bofangkg->setChecked(true);
            FileDialogs::setNextFileName(chosen);
            d->SpeedButton4->click();
            tried = QTest::qWaitFor([d] { return d->device().state() == MediaDevice::State::Playing; }, 3000);
        });
        n18->trigger();
        // After the page closes, the file has been copied into MyMiuce and stored as the
        // document's YINYUE with BOFANGKG 1. The playlist row gets the 6 s length, and no message
        // box was shown.
        QVERIFY(tried);
        QCOMPARE(names, QStringList());
        QVERIFY2(m_box->calls().isEmpty(), qPrintable(m_box->texts().join(QLatin1Char('|'))));
        QCOMPARE(m_host->suppressionDepth, 0);
        QVERIFY(QFile::exists(music(QStringLiteral("配乐 #1.wav"))));
        QCOMPARE(scalar(QStringLiteral("select YINYUE from \"QMSX_xiaohua\" where ID=%1").arg(doc)).toString(),
                 QStringLiteral("配乐 #1.wav"));
        QCOMPARE(scalar(QStringLiteral("select BOFANGKG from \"QMSX_xiaohua\" where ID=%1").arg(doc)).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("select LONGTH from \"FileList\" where LEIBIE='yinyuelist'")).toString(),
                 QStringLiteral("00:00:06"));
        // The switch forces the document's music even in manual play.
        QVERIFY(player()->forceDocMusic());
        QVERIFY(QTest::qWaitFor([&] { return player()->device().state() == MediaDevice::State::Playing; }, 4000));
        QCOMPARE(player()->trackCaption()->text(), QStringLiteral("曲目：配乐 #1.wav"));

        // The same document listed twice still counts as two selected rows and is refused.
        m_host->docs.selected = {doc, doc};
        n18->trigger();
        QCOMPARE(m_box->texts(), QStringList{QStringLiteral("只能选中一条记录进行配乐！")});
    }

    // The settings' background music: choosing copies (asking before an
    // overwrite), trying asks to stop the main player first.
    void backgroundMusicChoice()
    {
        putMusic(tones->longWav, QStringLiteral("long.wav"));
        addRow(1, QStringLiteral("long.wav"), 1);
        setModes(play::ListPlay, play::danquxunhuan);
        install();
        QVERIFY(QTest::qWaitFor([&] { return player()->device().state() == MediaDevice::State::Playing; }, 4000));

        QTemporaryDir outside;
        // The outside file has the same name as the file in MyMiuce but holds the 1 s tone, so a
        // size check shows whether it was overwritten.
        const QString chosen = outside.filePath(QStringLiteral("long.wav"));
        QVERIFY(QFile::copy(tones->wav, chosen));
        // IDFOU declines the overwrite; the name is still returned and the folder keeps the 6 s
        // file.
        m_box->queue(IDFOU);
        FileDialogs::setNextFileName(chosen);
        QCOMPARE(chooseMusicIntoFolder(nullptr), QStringLiteral("long.wav"));
        QCOMPARE(m_box->texts(), QStringList{QStringLiteral("这个文件已经在你的音乐文件夹中，是否覆盖？")});
        QCOMPARE(QFileInfo(music(QStringLiteral("long.wav"))).size(), QFileInfo(tones->longWav).size());
        // An empty name from the dialog makes chooseMusicIntoFolder() return an empty name.
        FileDialogs::setNextFileName(QString());
        QCOMPARE(chooseMusicIntoFolder(nullptr), QString());

        // A separate device for the trial, apart from the main player's.
        auto own = createMediaDevice();
        m_box->clear();
        // IDSHI answers the trial prompt, captioned 试播提示; because the main player held the same
        // file, it stops and closes the file before the trial device plays.
        m_box->queue(IDSHI);
        tryBackgroundMusic(*own, *player(), QStringLiteral("long.wav"));
        QCOMPARE(m_box->calls().size(), 1);
        QCOMPARE(m_box->calls().first().caption, QStringLiteral("试播提示"));
        QVERIFY(!player()->isPlaying());
        QVERIFY(!player()->device().isOpen()); // it held the same file
        QVERIFY(QTest::qWaitFor([&] { return own->state() == MediaDevice::State::Playing; }, 3000));
        m_box->clear();
        // A name that leads out of the folder gets the error message and leaves the trial device
        // closed.
        tryBackgroundMusic(*own, *player(), QStringLiteral("../long.wav"));
        QCOMPARE(m_box->calls().size(), 1);
        QVERIFY(m_box->calls().first().text.startsWith(QStringLiteral("声音调用错误或这个乐曲正在被占用！")));
        QCOMPARE(own->state(), MediaDevice::State::Closed);
    }

    void documentMusic()
    {
        putMusic(tones->longWav, QStringLiteral("doc.wav"));
        putMusic(tones->longWav, QStringLiteral("背景.wav"));
        // Background music is set to a file that exists, for documents whose own music is absent.
        exec(QStringLiteral("update \"QMSX_gongyong\" set BEIJINGYINYUE='背景.wav'"));
        setModes(play::ZiDongPlay, play::danquxunhuan);
        // `first` and `same` share doc.wav; `missing` names a file that does not exist.
        const int first = test::addDocument(conn(), {.title = "doc", .kind = "TextN", .music = QStringLiteral("doc.wav"), .playMusic = 0});
        const int same = test::addDocument(conn(), {.title = "doc", .kind = "TextN", .music = QStringLiteral("doc.wav"), .playMusic = 0});
        const int missing = test::addDocument(conn(), {.title = "doc", .kind = "TextN", .music = QStringLiteral("nothere.wav"), .playMusic = 0});
        m_host->docs.current = first;
        install();
        // ZiDongPlay starts the current document's music at install, and the caption names it.
        QVERIFY(waitStarts(1, 4000));
        QCOMPARE(player()->trackCaption()->text(), QStringLiteral("曲目：doc.wav"));
        // The same music goes on without a restart.
        // The player answers a document change at once: a new start would
        // have been reported before the signal returns.
        Q_EMIT m_host->currentDocumentChanged(same, QStringLiteral("TextN"));
        QCOMPARE(m_starts.size(), 1);
        QCOMPARE(player()->device().state(), MediaDevice::State::Playing);
        // Missing music falls back to the background music, without a message.
        Q_EMIT m_host->currentDocumentChanged(missing, QStringLiteral("TextN"));
        QVERIFY(waitStarts(2, 4000));
        QCOMPARE(m_starts.last(), QStringLiteral("背景.wav"));
        // While muted a new file opens at volume 0.
        player()->Mute();
        Q_EMIT m_host->currentDocumentChanged(first, QStringLiteral("TextN"));
        QVERIFY(waitStarts(3, 4000));
        QCOMPARE(player()->device().volume(), 0);
        // No background either: "无" and stopped.
        QFile::remove(music(QStringLiteral("背景.wav")));
        Q_EMIT m_host->currentDocumentChanged(missing, QStringLiteral("TextN"));
        QCOMPARE(player()->trackCaption()->text(), QStringLiteral("曲目：无。"));
        QVERIFY(!player()->isPlaying());
        QVERIFY(m_box->calls().isEmpty());
    }
};

int main(int argc, char** argv)
{
    // Runs the tests with a private sound server whose monitor is the default input, which
    // soundAtSink() relies on to hear what the player sends out.
    return rudu::test::runWithPrivateSound<TestMedia>(argc, argv, rudu::test::SoundInput::MonitorAsDefaultSource);
}

#include "tst_media.moc"
