// The video window on Qt Multimedia (GStreamer): videos made in the test with
// the GStreamer test pattern (VP8/WebM), the document picture from a fresh
// collection database, sizes, full screen, the resize zones and the hand-over
// of the player's video. The players' sound goes to a private PulseAudio
// server with a null sink.

#include "common/Accessibility.h"
#include "common/Unit_MessBoX.h"
#include "PrivatePulseAudio.h"
#include "storage/Command.h"
#include "storage/Unit_SJMK.h"
#include "TestSupport.h"
#include "TestWindowHost.h"
#include "media/video/InstallVideo.h"

#include <QAction>
#include <QAudioOutput>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMediaPlayer>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

using namespace rudu;
using namespace rudu::video;

namespace {

bool gstLaunch(const QStringList& pipeline)
{
    QProcess p;
    p.start(QStringLiteral("gst-launch-1.0"), QStringList{QStringLiteral("-q")} + pipeline);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList split(const QString& pipeline)
{
    return pipeline.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The music player as the window sees it, over a real player.
class PlayerSource : public VideoSource
{
public:
    QMediaPlayer player;
    QVideoSink frames;
    QList<bool> shown; // every call of setShownInWindow
    QSize size;

    PlayerSource() { player.setVideoSink(&frames); }
    QSize videoSize() const override { return size; }
    QString videoFileName() const override { return player.source().toLocalFile(); }
    QVideoSink* videoFrames() override { return &frames; }
    void setShownInWindow(bool inWindow) override { shown << inWindow; }
};

} // namespace

class TestVideo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_media;
    QString m_clip;
    QString m_sound;
    QString m_fake;
    std::unique_ptr<test::TempProgramFolder> m_folder;
    std::unique_ptr<storage::TDataModule_SJMK> m_dm;
    std::unique_ptr<ScriptedMessBox> m_box;
    std::unique_ptr<test::TestWindowHost> m_host;
    VideoModule* m_module = nullptr;

    TForm_ShiPin* window() { return m_module->window(); }

    // A document of the collection with a picture of the given size.
    int documentWithPicture(const QSize& size)
    {
        host::NewDocument doc;
        doc.kind = QStringLiteral("TextN");
        doc.title = QStringLiteral("有图的文档");
        const int id = m_host->docs.insertDocument(doc);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        storage::Command::execute(
            m_dm->ADOConnection_BenDi,
            QStringLiteral("update \"QMSX_xiaohua\" set TUPIANE=:@P, TUPIANTYPE=:@T where ID=:@ID"),
            {{QStringLiteral("P"), jpeg},
             {QStringLiteral("T"), QStringLiteral("TJPEGImage")},
             {QStringLiteral("ID"), id}});
        return id;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        m_clip = m_media.filePath(QStringLiteral("clip.webm"));
        m_sound = m_media.filePath(QStringLiteral("tone.wav"));
        m_fake = m_media.filePath(QStringLiteral("notes.webm"));
        // 3 seconds of the test pattern, 160 × 120, VP8 in WebM.
        QVERIFY(gstLaunch(
            split(QStringLiteral(
                "videotestsrc num-buffers=45 ! video/x-raw,width=160,height=120,framerate=15/1 "
                "! vp8enc ! webmmux ! filesink location=")) +
            QStringList{m_clip}));
        QVERIFY(gstLaunch(
            split(QStringLiteral("audiotestsrc num-buffers=20 ! wavenc ! filesink location=")) +
            QStringList{m_sound}));
        QFile fake(m_fake);
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("这不是视频，只是一些文字。\n");
    }

    void init()
    {
        m_folder = std::make_unique<test::TempProgramFolder>();
        m_dm = std::make_unique<storage::TDataModule_SJMK>();
        m_dm->setCollectionConnection(m_folder->path());
        m_dm->ADOConnection_BenDi.connect();
        m_box = std::make_unique<ScriptedMessBox>();
        m_host = std::make_unique<test::TestWindowHost>();
        m_module = installVideo(*m_host);
    }

    void cleanup()
    {
        m_host.reset();
        m_module = nullptr;
        m_box.reset();
        m_dm.reset();
        m_folder.reset();
    }

    void playsAVideoToItsEnd()
    {
        QVERIFY(window()->OpenVideoFile(m_clip));
        QVERIFY(m_box->calls().isEmpty());
        QVERIFY(window()->isVisible());
        QVERIFY(!window()->isPictureMode());
        QCOMPARE(window()->windowTitle(), QStringLiteral("曲目:clip.webm"));
        QCOMPARE(window()->RzLabe_BTLCaption->text(), QStringLiteral("曲目:clip.webm"));
        QMediaPlayer* player = window()->player();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 300, 10000);
        // The window takes the video's natural size below its title bar.
        QTRY_COMPARE_WITH_TIMEOUT(window()->clientSize(), QSize(160, 120), 5000);
        QVERIFY(window()->RzPanel1_shipin->videoSink()->videoFrame().isValid());
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaStatus(), QMediaPlayer::EndOfMedia, 15000);
        QVERIFY(player->position() >= 2800);

        // Space plays it again from the keyboard; closing stops it.
        window()->TogglePlayback();
        QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 5000);
        // The lock hides the window and pauses the video; the unlock brings both back.
        m_host->lock();
        QVERIFY(!window()->isVisible());
        QCOMPARE(player->playbackState(), QMediaPlayer::PausedState);
        m_host->unlock();
        QVERIFY(window()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 5000);
        window()->close();
        QVERIFY(!window()->isVisible());
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
    }

    void filesThatAreNoVideo_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("text");
        QTest::newRow("text with a video name")
            << QStringLiteral("fake")
            << QStringLiteral("这个文件不是可以播放的视频文件：\rnotes.webm");
        QTest::newRow("sound only") << QStringLiteral("sound")
                                    << QStringLiteral("这个文件不是可以播放的视频文件：\rtone.wav");
        QTest::newRow("missing") << QStringLiteral("missing")
                                 << QStringLiteral("视频文件不存在！\r%1");
    }

    void filesThatAreNoVideo()
    {
        QFETCH(QString, which);
        QFETCH(QString, text);
        const QString path = which == QLatin1String("fake") ? m_fake
                             : which == QLatin1String("sound")
                                 ? m_sound
                                 : m_media.filePath(QStringLiteral("gone.webm"));
        QVERIFY(!window()->OpenVideoFile(path));
        QCOMPARE(m_box->texts(),
                 QStringList{text.contains(QLatin1String("%1")) ? text.arg(path) : text});
        QCOMPARE(m_box->calls().first().caption, QStringLiteral("系统提示"));
        QCOMPARE(m_box->calls().first().icon, int(MB_ICONWARNING));
        QCOMPARE(window()->player()->playbackState(), QMediaPlayer::StoppedState);
        // Nothing of the refused file shows: the window opens on the picture.
        m_module->N_ShiPin->trigger();
        QVERIFY(window()->isPictureMode());
        QCOMPARE(window()->windowTitle(), QStringLiteral("图片"));
    }

    void pictureModeAndSizes()
    {
        m_host->docs.current = documentWithPicture(QSize(300, 200));
        // The glyph of the status bar opens the window on the document's picture.
        QCOMPARE(m_host->glyphs.size(), 1);
        m_host->glyphs.first()->click();
        QVERIFY(window()->isVisible());
        QVERIFY(window()->isPictureMode());
        QCOMPARE(window()->RzLabe_BTLCaption->text(), QStringLiteral("图片"));
        QCOMPARE(window()->Image1->pixmap().size(), QSize(300, 200));

        // A document change sizes the window to the picture.
        Q_EMIT m_host->currentDocumentChanged(m_host->docs.current, QStringLiteral("TextN"));
        QCOMPARE(window()->clientSize(), QSize(300, 200));

        // 50% rounds down, 200% doubles, 100% is the natural size again.
        window()->resize(401, 251);
        window()->N1001->trigger();
        QCOMPARE(window()->size(), QSize(200, 125));
        window()->N2001->trigger();
        QCOMPARE(window()->size(), QSize(400, 250));
        window()->N1002->trigger();
        QCOMPARE(window()->clientSize(), QSize(300, 200));
        QVERIFY(!window()->N3->isChecked());
        QCOMPARE(window()->N3->text(), QStringLiteral("全屏"));

        // Enlarged by hand to the work area: "退出全屏" ticked and no 200%.
        const QRect work = window()->screen()->availableGeometry();
        window()->resize(work.size());
        QVERIFY(window()->N3->isChecked());
        QCOMPARE(window()->N3->text(), QStringLiteral("退出全屏"));
        QVERIFY(!window()->N2001->isEnabled());
        window()->resize(320, 240);
        QVERIFY(!window()->N3->isChecked());
        QVERIFY(window()->N2001->isEnabled());

        // Full screen and back; the title bar shows maximise or restore.
        window()->N3->trigger();
        QTRY_VERIFY(window()->isMaximized());
        QVERIFY(window()->btn_Max->isHidden());
        QVERIFY(!window()->btn_Restore->isHidden());
        window()->btn_Restore->click();
        QTRY_VERIFY(!window()->isMaximized());
        QVERIFY(!window()->btn_Max->isHidden());

        // Proportional scaling of the picture.
        window()->N4->trigger();
        QVERIFY(window()->Image1->proportional());
        window()->N4->trigger();
        QVERIFY(!window()->Image1->proportional());

        // A locked collection hides the window until it is unlocked.
        m_host->lock();
        QVERIFY(!window()->isVisible());
        m_host->unlock();
        QVERIFY(window()->isVisible());
    }

    void theCollectionPictureWithoutOne()
    {
        // A document without a picture shows the collection's, when it has one.
        host::NewDocument doc;
        doc.kind = QStringLiteral("TextN");
        doc.title = QStringLiteral("无图");
        m_host->docs.current = m_host->docs.insertDocument(doc);
        QImage image(QSize(140, 90), QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        storage::Command::execute(
            m_dm->ADOConnection_BenDi,
            QStringLiteral("update \"QMSX_gongyong\" set TUPIANE=:@P, TUPIANTYPE=:@T"),
            {{QStringLiteral("P"), jpeg}, {QStringLiteral("T"), QStringLiteral("TJPEGImage")}});
        window()->Open();
        QCOMPARE(window()->Image1->pixmap().size(), QSize(140, 90));
    }

    void theVideoOfThePlayer()
    {
        PlayerSource source;
        QAudioOutput mutedOutput;
        mutedOutput.setMuted(true);
        source.player.setAudioOutput(&mutedOutput);
        source.player.setSource(QUrl::fromLocalFile(m_clip));
        source.player.setLoops(QMediaPlayer::Infinite);
        source.player.play();
        QTRY_VERIFY_WITH_TIMEOUT(source.frames.videoSize().isValid(), 10000);
        source.size = source.frames.videoSize();
        window()->setVideoSource(&source);
        // The source goes when this function ends, also when a check fails.
        const auto forget = qScopeGuard([this] { window()->setVideoSource(nullptr); });

        // Opening shows the player's frames in the window.
        QVideoSink* shownHere = window()->RzPanel1_shipin->videoSink();
        int framesHere = 0;
        connect(shownHere, &QVideoSink::videoFrameChanged, this, [&framesHere] { ++framesHere; });
        window()->Open();
        QVERIFY(!window()->isPictureMode());
        QCOMPARE(window()->windowTitle(), QStringLiteral("曲目:clip.webm"));
        QCOMPARE(source.shown, QList<bool>{true});
        QTRY_VERIFY_WITH_TIMEOUT(framesHere > 5, 10000);
        QCOMPARE(shownHere->videoSize(), QSize(160, 120));
        window()->N1002->trigger();
        QCOMPARE(window()->clientSize(), QSize(160, 120));

        // Closing gives it back to the main panel without interrupting it:
        // the player goes on, no more frames come here.
        window()->btn_Close->click();
        QVERIFY(!window()->isVisible());
        QCOMPARE(source.shown, (QList<bool>{true, false}));
        QTest::qWait(100);
        const int framesAtClose = framesHere;
        const qint64 before = source.player.position();
        QTRY_VERIFY_WITH_TIMEOUT(source.player.position() != before, 5000);
        QCOMPARE(source.player.playbackState(), QMediaPlayer::PlayingState);
        QTest::qWait(300);
        QCOMPARE(framesHere, framesAtClose);

        // A sound-only player leaves the window in picture mode.
        source.size = QSize();
        window()->Open();
        QVERIFY(window()->isPictureMode());
        QCOMPARE(window()->windowTitle(), QStringLiteral("图片"));
        QCOMPARE(source.shown.size(), 2);

        // A source taken away while its video shows here gets it back.
        source.size = QSize(160, 120);
        window()->Open();
        QCOMPARE(source.shown.last(), true);
        window()->setVideoSource(nullptr);
        QCOMPARE(source.shown.last(), false);
        QVERIFY(window()->isPictureMode());
    }

    void resizeZones_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<int>("edges");
        // The window from (100, 100), 200 × 150: R = 300, B = 250.
        QTest::newRow("bottom-right") << QPoint(298, 248) << int(Qt::RightEdge | Qt::BottomEdge);
        QTest::newRow("top-left, 3 below the top")
            << QPoint(102, 103) << int(Qt::LeftEdge | Qt::TopEdge);
        QTest::newRow("bottom-left") << QPoint(101, 249) << int(Qt::LeftEdge | Qt::BottomEdge);
        QTest::newRow("top-right belongs to the right edge")
            << QPoint(299, 100) << int(Qt::RightEdge);
        QTest::newRow("bottom") << QPoint(200, 248) << int(Qt::BottomEdge);
        QTest::newRow("left") << QPoint(102, 200) << int(Qt::LeftEdge);
        QTest::newRow("top") << QPoint(200, 102) << int(Qt::TopEdge);
        QTest::newRow("3 below the top is inside") << QPoint(200, 103) << 0;
        QTest::newRow("inside") << QPoint(200, 200) << 0;
        QTest::newRow("3 from the right is inside") << QPoint(297, 200) << 0;
    }

    void resizeZones()
    {
        QFETCH(QPoint, cursor);
        QFETCH(int, edges);
        QCOMPARE(int(TForm_ShiPin::hitTest(QRect(100, 100, 200, 150), cursor)), edges);
    }

    void namedPicturesAndKeys()
    {
        QCOMPARE(m_host->menu(host::MenuPlace::MainMenu)->actions().first()->text(),
                 QStringLiteral("视频窗口"));
        QVERIFY(!m_host->glyphs.first()->icon().isNull());
        QCOMPARE(m_host->glyphs.first()->accessibleName(), QStringLiteral("打开播放窗口"));
        for (QToolButton* b : {window()->btn_Max, window()->btn_Restore, window()->btn_Close})
            QVERIFY(!b->icon().pixmap(16, 16).isNull());
        QVERIFY(QFile::exists(QStringLiteral(":/video/icons/close.svg")));
        QCOMPARE(controlsWithoutAccessibleName(window()), QStringList());
        QCOMPARE(window()->pm1->actions().size(),
                 10); // five items, three separators, open and play
        QCOMPARE(window()->pm1->actions().at(3)->isSeparator(), true);
        QCOMPARE(window()->pm1->actions().at(5)->isSeparator(), true);

        // The keys of the menu work in the window; Esc closes it.
        window()->Open();
        window()->resize(301, 201);
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QTest::keyClick(window(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(window()->size(), QSize(150, 100));
        QTest::keyClick(window(), Qt::Key_Escape);
        QVERIFY(!window()->isVisible());
    }
};

int main(int argc, char** argv)
{
    // A sound server for the players' sound (a null sink), before the first media object.
    rudu::test::PrivatePulseAudio pulse;
    QString why;
    if (!pulse.start(&why)) {
        fprintf(stderr, "tst_video: %s\n", qPrintable(why));
        return 1;
    }
    QApplication app(argc, argv);
    TestVideo test;
    const int result = QTest::qExec(&test, argc, argv);
    pulse.stop();
    fflush(stdout);
    fflush(stderr);
    _exit(result);
}

#include "tst_video.moc"
