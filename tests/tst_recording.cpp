// The sound recorder on Qt Multimedia (GStreamer) with a private PulseAudio
// server: a tone played into its null sink comes back through a source made
// from the sink's monitor, the default source of the server. The saved files
// are decoded with gst-launch-1.0 to check their length and that they hold sound.
//
// Run with RUDU_TEST_NO_SOUND_SERVER=1 the process has no sound server and no
// recording input at all.

#include "RecordingMoves.h"
#include "common/widgets/Accessibility.h"
#include "common/widgets/FileDialogs.h"
#include "common/widgets/MessageBox.h"
#include "common/widgets/WindowChrome.h"
#include "PrivatePulseAudio.h"
#include "host/MusicService.h"
#include "music/MusicFolder.h"
#include "media/recording/InstallRecording.h"
#include "media/recording/WavFile.h"
#include "TestSupport.h"
#include "TestWindowHost.h"

#include <cmath>
#include <QAction>
#include <QAudioDevice>
#include <QDir>
#include <QLabel>
#include <QMediaDevices>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <QTest>
#include <QToolButton>

using namespace rudu;
using namespace rudu::recording;

namespace {

// The music player as the recorder finds it through the host.
class PlayerCalls : public QObject, public host::MusicService
{
public:
    // Each override appends one entry, so comparing the whole list checks both which calls came
    // and their order.
    QStringList calls;
    void stop() override { calls << QStringLiteral("stop"); }
    void loadPaused(const QString& path) override { calls << QStringLiteral("load ") + path; }
    QString chooseMusicIntoFolder(QWidget*) override { return {}; }
    std::unique_ptr<host::MusicTrial> createTrial() override { return {}; }
};

// Result of decode; ok is false when gst-launch failed, timed out or gave no samples, and then
// seconds and rms stay 0.
struct Decoded
{
    bool ok = false;
    double seconds = 0;
    // Square root of the mean squared sample; silence gives 0, and a sine at volume 0.5 arriving
    // unchanged gives about 0.35.
    double rms = 0; // of samples in -1..1
};

// Decodes a sound file to 16-bit mono samples at 11025 Hz with GStreamer.
Decoded decode(const QString& path)
{
    // The fixed output caps make every input, whatever its format or rate, come out as the same
    // raw sample stream on standard output.
    QProcess p;
    p.start(QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + path,
             QStringLiteral("!"), QStringLiteral("decodebin"), QStringLiteral("!"),
             QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("audioresample"),
             QStringLiteral("!"), QStringLiteral("audio/x-raw,format=S16LE,channels=1,rate=11025"),
             QStringLiteral("!"), QStringLiteral("fdsink"), QStringLiteral("fd=1")});
    Decoded d;
    // A run longer than 30 s or a non-zero exit code returns the default Decoded.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return d;
    const QByteArray raw = p.readAllStandardOutput();
    // Two bytes per 16-bit sample; an odd trailing byte is dropped.
    const qsizetype n = raw.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Dividing by 32768 maps the signed 16-bit range to −1 up to just under 1.
        const double v = qFromLittleEndian<qint16>(raw.constData() + 2 * i) / 32768.0;
        sum += v * v;
    }
    d.ok = n > 0;
    // One channel at 11025 Hz: 2 s of sound is 22050 samples, 44100 bytes.
    d.seconds = double(n) / 11025.0;
    d.rms = n > 0 ? std::sqrt(sum / double(n)) : 0;
    return d;
}

// A sine tone into the server's default sink while it lives.
class TonePlayer
{
public:
    // wave names the audiotestsrc waveform; the tests use sine and silence. The source is live, so
    // it produces sound in real time, and pulsesink sends it to the server's default sink.
    explicit TonePlayer(const QString& wave = QStringLiteral("sine"))
    {
        m_process.start(QStringLiteral("gst-launch-1.0"),
                        {QStringLiteral("-q"), QStringLiteral("audiotestsrc"),
                         QStringLiteral("wave=") + wave, QStringLiteral("freq=440"),
                         QStringLiteral("volume=0.5"), QStringLiteral("is-live=true"),
                         QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"),
                         QStringLiteral("pulsesink")});
        m_process.waitForStarted(10000);
        // Until the server plays the tone (the source gives nothing before).
        for (int i = 0; i < 100 && running(); ++i) {
            // pactl lists sink inputs one per line, so a non-empty list means the tone has reached
            // the server. Up to 100 tries 100 ms apart, ending early if gst-launch has exited.
            QProcess list;
            list.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                 QStringLiteral("sink-inputs")});
            if (list.waitForFinished(5000) && !list.readAllStandardOutput().trimmed().isEmpty())
                break;
            QTest::qWait(100);
        }
        // A further 300 ms after the sink input appears or the tries run out.
        QTest::qWait(300);
    }
    ~TonePlayer()
    {
        // terminate asks gst-launch to end; if it has not ended after 5 s it is killed, so the
        // tone stops with the object.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

bool noSoundServer()
{
    // Only the value 1 counts; an unset variable or any other value leaves the sound tests
    // running.
    return qEnvironmentVariableIntValue("RUDU_TEST_NO_SOUND_SERVER") == 1;
}

} // namespace

class TestRecording : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempProgramFolder> m_folder;
    // Scripted answers for the recorder's message boxes: queue sets the next answer, and texts and
    // calls record what was shown.
    std::unique_ptr<ScriptedMessBox> m_box;
    std::unique_ptr<TForm_LuYin> m_recorder;
    // Calls the recorder makes through setPlayerLink; separate from PlayerCalls, which an
    // installed module reaches through the host.
    QStringList m_playerCalls;

    // Files directly in the record folder; QDir lists nothing when the folder does not exist, so
    // the list is then empty.
    QStringList recordFiles() const { return QDir(RecordFolder()).entryList(QDir::Files); }

private Q_SLOTS:
    void init()
    {
        // init runs before each test, so each one starts with a new program folder and no
        // recordings from an earlier test.
        m_folder =
            std::make_unique<test::TempProgramFolder>(test::TempProgramFolder::WithoutDatabase);
        m_box = std::make_unique<ScriptedMessBox>();
        FileDialogs::resetForTesting();
        m_playerCalls.clear();
        // The recorder's player link only records what it would send to the player.
        m_recorder = std::make_unique<TForm_LuYin>();
        m_recorder->setPlayerLink(
            {[this] { m_playerCalls << QStringLiteral("stop"); },
             [this](const QString& path) { m_playerCalls << QStringLiteral("load ") + path; }});
    }

    void cleanup()
    {
        // Teardown in reverse order of init; the folder opener set by the tray test is cleared so
        // it does not reach later tests.
        m_recorder.reset();
        m_box.reset();
        TForm_LuYin::setFolderOpenerForTesting({});
        m_folder.reset();
    }

    void wavHeader_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QByteArray>("expected");
        // Expected bytes are a complete header with no sound data after it.
        QTest::newRow("the recorder's 1 × 8 bit × 11025") << 1 << 8 << 11025
                                                          << QByteArray::fromHex("52494646"
                                                                                 "24000000"
                                                                                 "57415645"
                                                                                 "666d7420"
                                                                                 "10000000"
                                                                                 "0100"
                                                                                 "0100"
                                                                                 "112b0000"
                                                                                 "112b0000"
                                                                                 "0100"
                                                                                 "0800"
                                                                                 "64617461"
                                                                                 "00000000");
        QTest::newRow("2 × 16 bit × 44100") << 2 << 16 << 44100
                                            << QByteArray::fromHex("52494646"
                                                                   "24000000"
                                                                   "57415645"
                                                                   "666d7420"
                                                                   "10000000"
                                                                   "0100"
                                                                   "0200"
                                                                   "44ac0000"
                                                                   "10b10200"
                                                                   "0400"
                                                                   "1000"
                                                                   "64617461"
                                                                   "00000000");
    }

    void wavHeader()
    {
        QFETCH(int, channels);
        QFETCH(int, bits);
        QFETCH(int, rate);
        QFETCH(QByteArray, expected);
        // The header built in memory and the file WriteEmptyWav writes must both equal the
        // expected bytes, so the file holds the header alone.
        QCOMPARE(emptyWavHeader(channels, bits, rate), expected);
        const QString path = m_folder->file(QStringLiteral("empty.wav"));
        WriteEmptyWav(channels, bits, rate, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
    }

    void decliningChangesNothing()
    {
        // A time set beforehand shows that declining leaves the label as it was.
        test::control<QLabel>(m_recorder.get(), "Label1")->setText(QStringLiteral("00:01:02"));
        // IDFOU answers the start question with no.
        m_box->queue(IDFOU);
        // From the keyboard: the start button has the focus, space presses it.
        m_recorder->show();
        test::control<QToolButton>(m_recorder.get(), "btn_StartRecording")->setFocus();
        QTest::keyClick(test::control<QToolButton>(m_recorder.get(), "btn_StartRecording"),
                        Qt::Key_Space);
        // Exactly one message, the start question, asked with the question icon and yes and no
        // buttons.
        QCOMPARE(m_box->texts(), QStringList{QStringLiteral("按确定开始录音！")});
        QCOMPARE(m_box->calls().first().icon, int(MB_ICONQUESTION));
        QCOMPARE(m_box->calls().first().buttons, int(MB_YESNO));
        QCOMPARE(test::control<QLabel>(m_recorder.get(), "Label1")->text(),
                 QStringLiteral("00:01:02"));
        QVERIFY(!m_recorder->isRecording());
        QVERIFY(!test::control<QToolButton>(m_recorder.get(), "btn_StartRecording")->isHidden());
        QVERIFY(test::control<QToolButton>(m_recorder.get(), "btn_StopartRecording")->isHidden());
        QVERIFY(!QFile::exists(TempRecordingPath()));
    }

    void recordsToneAndSaves()
    {
        if (noSoundServer())
            QSKIP("no sound server in this run");
        // The tone plays before recording starts, so the whole recording holds sound.
        TonePlayer tone;
        QVERIFY(tone.running());
        QTest::qWait(300);
        // IDSHI answers the start question with yes.
        m_box->queue(IDSHI);
        m_recorder->StartRecording();
        // On failure the message texts are printed, which shows the message that kept the
        // recording from starting.
        QVERIFY2(m_recorder->isRecording(), qPrintable(m_box->texts().join(QLatin1Char('|'))));
        QCOMPARE(test::control<QLabel>(m_recorder.get(), "RzPanel1")->text(),
                 QStringLiteral("正在录音中......"));
        QVERIFY(test::control<QToolButton>(m_recorder.get(), "btn_StartRecording")->isHidden());
        QVERIFY(!test::control<QToolButton>(m_recorder.get(), "btn_StopartRecording")->isHidden());
        QTest::qWait(2000);
        // The time shows how long has been recorded.
        const QString shown = test::control<QLabel>(m_recorder.get(), "Label1")->text();
        // Either 2 or 3 seconds is accepted, since the label follows a timer and the 2000 ms wait
        // is not exact.
        QVERIFY2(shown == QLatin1String("00:00:02") || shown == QLatin1String("00:00:03"),
                 qPrintable(shown));

        // Saved without an extension: the default ".wav" is added.
        FileDialogs::setNextFileName(RecordFolder() + QStringLiteral("第一次录音"));
        m_recorder->StopRecording();
        const QString saved = RecordFolder() + QStringLiteral("第一次录音.wav");
        // The start question and then the finished message, in that order and nothing else.
        QCOMPARE(m_box->texts(), (QStringList{QStringLiteral("按确定开始录音！"),
                                              QStringLiteral("声音录制完毕!")}));
        QCOMPARE(m_box->calls().last().caption, QStringLiteral("信息"));
        QCOMPARE(m_box->calls().last().icon, int(MB_ICONINFORMATION));
        const auto calls = FileDialogs::takeCalls();
        // One save dialog, with the caption, record folder and filter checked below.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().caption, QStringLiteral("保存声音文件"));
        // Paths are compared canonically so a trailing separator or link does not fail the check.
        QCOMPARE(QDir(calls.first().dir).canonicalPath(), QDir(RecordFolder()).canonicalPath());
        QCOMPARE(calls.first().filter, QStringLiteral("声音文件(*.wav)"));
        // The player is stopped, and after saving it is given the saved file.
        QCOMPARE(m_playerCalls,
                 (QStringList{QStringLiteral("stop"), QStringLiteral("load ") + saved}));
        QCOMPARE(test::control<QLabel>(m_recorder.get(), "RzPanel1")->text(),
                 QStringLiteral("曲目：第一次录音.wav"));
        QCOMPARE(m_recorder->lastSaved(), saved);
        QVERIFY(!test::control<QToolButton>(m_recorder.get(), "btn_StartRecording")->isHidden());
        QVERIFY(test::control<QToolButton>(m_recorder.get(), "btn_StopartRecording")->isHidden());

        // A PCM WAV file, one channel, 11025 Hz, about as long as the recording, with the tone in
        // it.
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(44);
        QVERIFY(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE");
        // Offset 20 is the WAV format code, 1 for PCM; offsets 22, 24 and 34 hold channels, sample
        // rate and bits per sample, printed to the log and not checked.
        QCOMPARE(qFromLittleEndian<quint16>(head.constData() + 20), quint16(1));
        qInfo("recorded: %d channels, %u Hz, %d bits",
              qFromLittleEndian<quint16>(head.constData() + 22),
              qFromLittleEndian<quint32>(head.constData() + 24),
              qFromLittleEndian<quint16>(head.constData() + 34));
        const Decoded sound = decode(saved);
        QVERIFY(sound.ok);
        // About 2 s were recorded; the range 1.8 to 6 s allows for starting and stopping time.
        QVERIFY2(sound.seconds > 1.8 && sound.seconds < 6.0,
                 qPrintable(QString::number(sound.seconds)));
        QVERIFY2(sound.rms > 0.05, qPrintable(QString::number(sound.rms)));
    }

    void silenceIsNotSound()
    {
        if (noSoundServer())
            QSKIP("no sound server in this run");
        // A silent player: the same path records silence, and the measure tells them apart.
        TonePlayer silence(QStringLiteral("silence"));
        QVERIFY(silence.running());
        QTest::qWait(300);
        m_box->queue(IDSHI);
        m_recorder->StartRecording();
        QVERIFY(m_recorder->isRecording());
        QTest::qWait(1000);
        FileDialogs::setNextFileName(RecordFolder() + QStringLiteral("安静.wav"));
        m_recorder->StopRecording();
        QCOMPARE(m_box->texts(), (QStringList{QStringLiteral("按确定开始录音！"),
                                              QStringLiteral("声音录制完毕!")}));
        const Decoded sound = decode(RecordFolder() + QStringLiteral("安静.wav"));
        QVERIFY(sound.ok);
        // With silence below 0.01 and the tone above 0.05, a recording of silence cannot pass
        // recordsToneAndSaves.
        QVERIFY2(sound.rms < 0.01, qPrintable(QString::number(sound.rms)));
    }

    void cancellingKeepsNothing()
    {
        if (noSoundServer())
            QSKIP("no sound server in this run");
        // No tone is played; this test looks only at what is kept after cancelling.
        m_box->queue(IDSHI);
        m_recorder->StartRecording();
        QVERIFY(m_recorder->isRecording());
        QTest::qWait(700);
        // An empty file name stands for a cancelled save dialog.
        FileDialogs::setNextFileName(QString());
        m_recorder->StopRecording();
        // Nothing is saved, no finished message appears, the player is stopped but not loaded, and
        // the temporary recording stays.
        QVERIFY(recordFiles().isEmpty());
        QCOMPARE(m_box->texts(), QStringList{QStringLiteral("按确定开始录音！")});
        QCOMPARE(test::control<QLabel>(m_recorder.get(), "RzPanel1")->text(),
                 QStringLiteral("曲目：没有加载"));
        QVERIFY(!test::control<QToolButton>(m_recorder.get(), "btn_StartRecording")->isHidden());
        QVERIFY(test::control<QToolButton>(m_recorder.get(), "btn_StopartRecording")->isHidden());
        QCOMPARE(m_playerCalls, QStringList{QStringLiteral("stop")});
        QVERIFY(m_recorder->lastSaved().isEmpty());
        QVERIFY(QFile::exists(TempRecordingPath()));
    }

    void unwritableTargetIsReported()
    {
        if (noSoundServer())
            QSKIP("no sound server in this run");
        m_box->queue(IDSHI);
        m_recorder->StartRecording();
        QVERIFY(m_recorder->isRecording());
        QTest::qWait(700);
        // The folder in this path does not exist, so saving fails.
        FileDialogs::setNextFileName(m_folder->file(QStringLiteral("没有这个文件夹/录音.wav")));
        m_recorder->StopRecording();
        // The error message comes in place of the finished message, and the player is only
        // stopped.
        QCOMPARE(m_box->texts(), (QStringList{QStringLiteral("按确定开始录音！"),
                                              QStringLiteral("保存声音文件出错!")}));
        QCOMPARE(m_box->calls().last().caption, QStringLiteral("错误"));
        QCOMPARE(test::control<QLabel>(m_recorder.get(), "RzPanel1")->text(),
                 QStringLiteral("曲目：没有加载"));
        QVERIFY(!test::control<QToolButton>(m_recorder.get(), "btn_StartRecording")->isHidden());
        QCOMPARE(m_playerCalls, QStringList{QStringLiteral("stop")});
    }

    void closingTheWindowWhileRecording_data()
    {
        QTest::addColumn<bool>("interactive");
        QTest::newRow("closed by the user: the save question") << true;
        QTest::newRow("ended without questions: kept in Temp.wav") << false;
    }

    void closingTheWindowWhileRecording()
    {
        if (noSoundServer())
            QSKIP("no sound server in this run");
        QFETCH(bool, interactive);
        // The module is installed into a test host and its own recorder is used, not m_recorder.
        test::TestWindowHost host;
        RecordingModule* module = installRecording(host);
        // The player, as the media feature provides it later.
        PlayerCalls music;
        host.provide<host::MusicService>(&music, &music);
        TonePlayer tone;
        QVERIFY(tone.running());
        QTest::qWait(300);
        m_box->queue(IDSHI);
        module->recorder()->StartRecording();
        QVERIFY(module->recorder()->isRecording());
        QTest::qWait(800);
        FileDialogs::setNextFileName(RecordFolder() + QStringLiteral("关闭时.wav"));
        // CloseRequest carries whether the user closed the window, and the module's answer to
        // aboutToClose is read back from it.
        host::CloseRequest request(interactive);
        Q_EMIT host.aboutToClose(&request);
        // Neither kind of close is vetoed, and recording stops in both.
        QVERIFY(!request.vetoed());
        QVERIFY(!module->recorder()->isRecording());
        // Only the interactive close asks for a file name, so the saved file exists only then.
        QCOMPARE(QFile::exists(RecordFolder() + QStringLiteral("关闭时.wav")), interactive);
        // Asked to stop, the player stopped first and was left the saved
        // recording; ended without questions, the player was not touched.
        QStringList calls;
        if (interactive)
            calls << QStringLiteral("stop")
                  << QStringLiteral("load ") + RecordFolder() + QStringLiteral("关闭时.wav");
        QCOMPARE(music.calls, calls);
        // Both cases leave the temporary recording with more than 0.3 s of the roughly 800 ms
        // recorded.
        QVERIFY(decode(TempRecordingPath()).seconds > 0.3);
        FileDialogs::resetForTesting();
    }

    void noInputWritesNothing()
    {
        // Runs only where there is no default input, as in the run without a sound server.
        if (!QMediaDevices::defaultAudioInput().isNull())
            QSKIP("this run has a recording input");
        m_box->queue(IDSHI);
        m_recorder->StartRecording();
        // The start question is answered with yes, and then the device message reports the failed
        // start.
        QCOMPARE(m_box->texts(), (QStringList{QStringLiteral("按确定开始录音！"),
                                              QStringLiteral("媒体设备初始化失败！")}));
        QCOMPARE(m_box->calls().last().caption, QStringLiteral("错误"));
        QCOMPARE(m_box->calls().last().icon, int(MB_ICONERROR));
        QVERIFY(!m_recorder->isRecording());
        QCOMPARE(test::control<QLabel>(m_recorder.get(), "RzPanel1")->text(),
                 QStringLiteral("曲目：没有加载"));
        QVERIFY(!test::control<QToolButton>(m_recorder.get(), "btn_StartRecording")->isHidden());
        QVERIFY(test::control<QToolButton>(m_recorder.get(), "btn_StopartRecording")->isHidden());
        // The failed start leaves neither a temporary recording nor a record folder.
        QVERIFY(!QFile::exists(TempRecordingPath()));
        QVERIFY(!QFileInfo::exists(RecordFolder()));
    }

    void recordFolderFromTheTray()
    {
        test::TestWindowHost host;
        RecordingModule* module = installRecording(host);
        QStringList opened;
        // The opener records each folder it is asked to open instead of opening it.
        TForm_LuYin::setFolderOpenerForTesting([&](const QString& folder) { opened << folder; });
        QMenu* tray = host.menu(host::MenuPlace::TrayMenu);
        // Installation puts exactly one item in the tray menu.
        QCOMPARE(tray->actions().size(), 1);
        QCOMPARE(tray->actions().first()->text(), QStringLiteral("我的录音文件"));

        tray->actions().first()->trigger();
        // With no record folder the item warns and opens nothing.
        QCOMPARE(m_box->texts(), QStringList{QStringLiteral("没有文件！")});
        QCOMPARE(m_box->calls().first().icon, int(MB_ICONWARNING));
        QCOMPARE(m_box->calls().first().caption, QStringLiteral("系统提示"));
        QVERIFY(opened.isEmpty());

        // Once the folder exists, even empty, the item passes its path to the opener.
        QDir().mkpath(RecordFolder());
        tray->actions().first()->trigger();
        QCOMPARE(opened, QStringList{RecordFolder()});

        // The main menu item and the glyph open the recorder; every control is named.
        QCOMPARE(host.menu(host::MenuPlace::MainMenu)->actions().first()->text(),
                 QStringLiteral("录音..."));
        // One glyph, with a name and an icon; clicking it shows the recorder.
        QCOMPARE(host.glyphs.size(), 1);
        QCOMPARE(host.glyphs.first()->accessibleName(), QStringLiteral("录音"));
        QVERIFY(!host.glyphs.first()->icon().isNull());
        host.glyphs.first()->click();
        QVERIFY(module->recorder()->isVisible());
        QVERIFY(
            !test::control<QToolButton>(module->recorder(), "btn_StartRecording")->icon().isNull());
        // controlsWithoutAccessibleName must find no control without a name.
        QCOMPARE(controlsWithoutAccessibleName(module->recorder()), QStringList());
        QCOMPARE(
            test::control<QToolButton>(module->recorder(), "btn_StartRecording")->accessibleName(),
            QStringLiteral("开始录音"));
        QCOMPARE(test::control<QToolButton>(module->recorder(), "btn_StopartRecording")
                     ->accessibleName(),
                 QStringLiteral("停止录音"));
    }

    // The program's window chrome: minimise and close, moved by the title bar,
    // never resized by its border.
    void chrome()
    {
        // RecordingMoves collects the window move and resize requests made while it lives.
        test::RecordingMoves recorder;
        TForm_LuYin* w = m_recorder.get();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->findChild<WindowChrome*>());
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(test::control<QAbstractButton>(w, "Image_BTLMin")->accessibleName(),
                 QStringLiteral("最小化"));
        QCOMPARE(test::control<QAbstractButton>(w, "Image_BTLclose")->accessibleName(),
                 QStringLiteral("关闭"));
        // The chrome has no maximise button.
        QVERIFY(!w->findChild<QWidget*>(QStringLiteral("Image_BTLmax")));
        QCOMPARE(test::control<QLabel>(w, "RzLabe_BTLCaption")->text(), QStringLiteral("录音"));
        const QSize size = w->size();
        const QPoint caption =
            test::control<QLabel>(w, "RzLabe_BTLCaption")->mapTo(w, QPoint(3, 3));
        // A drag from a point inside the caption label gives exactly one move.
        QTest::mousePress(w->windowHandle(), Qt::LeftButton, {}, caption);
        QTest::mouseMove(w->windowHandle(), caption + QPoint(30, 20));
        QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, {}, caption + QPoint(30, 20));
        QCOMPARE(recorder.moves.size(), 1);
        // A drag from the bottom-right corner pixel gives no resize and leaves the size unchanged.
        const QPoint corner(w->width() - 1, w->height() - 1);
        QTest::mousePress(w->windowHandle(), Qt::LeftButton, {}, corner);
        QTest::mouseMove(w->windowHandle(), corner + QPoint(40, 40));
        QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, {}, corner + QPoint(40, 40));
        QVERIFY(recorder.resizes.isEmpty());
        QCOMPARE(w->size(), size);
        test::control<QAbstractButton>(w, "Image_BTLclose")->click();
        // QTRY_VERIFY keeps checking for a while, since the window may be hidden after the click
        // returns.
        QTRY_VERIFY(!w->isVisible());
    }

    void timeText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00:00");
        // 205 s is 3 min 25 s.
        QTest::newRow("205 s") << qint64(205000) << QStringLiteral("00:03:25");
        // Milliseconds are rounded to whole seconds with ties to even: 2.5 s shows 2 and 3.5 s
        // shows 4.
        QTest::newRow("half rounds to even, down") << qint64(2500) << QStringLiteral("00:00:02");
        QTest::newRow("half rounds to even, up") << qint64(3500) << QStringLiteral("00:00:04");
        // Hours do not wrap: 360000000 ms is 100 hours, shown with three digits.
        QTest::newRow("100 hours") << qint64(360000000) << QStringLiteral("100:00:00");
    }

    void timeText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(rudu::media::TimeText(ms), text);
    }
};

int main(int argc, char** argv)
{
    // MonitorAsDefaultSource makes the recorder's default input carry whatever TonePlayer plays.
    return rudu::test::runWithPrivateSound<TestRecording>(argc, argv, rudu::test::SoundInput::MonitorAsDefaultSource);
}

#include "tst_recording.moc"
