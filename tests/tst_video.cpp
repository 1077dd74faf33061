// The video window on Qt Multimedia (GStreamer): videos made in the test with
// the GStreamer test pattern (VP8/WebM), the document picture from a fresh
// collection database, sizes, full screen, the resize zones and the hand-over
// of the player's video. The players' sound goes to a private PulseAudio
// server with a null sink.

#include "RecordingMoves.h"
#include "common/widgets/Accessibility.h"
#include "common/core/SkinService.h"
#include "common/widgets/GradientPanel.h"
#include "common/widgets/WindowChrome.h"
#include "common/widgets/MessageBox.h"
#include "PrivatePulseAudio.h"
#include "storage/Command.h"
#include "storage/DataModule.h"
#include "TestSupport.h"
#include "common/core/StoredPicture.h"
#include "TestWindowHost.h"
#include "media/DocumentMusicPage.h"
#include "media/InstallMedia.h"
#include "media/MusicPlayer.h"
#include "media/PlayerVideo.h"
#include "media/Playlist.h"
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
        QCOMPARE(window()->titleBar()->caption()->text(), QStringLiteral("曲目:clip.webm"));
        QMediaPlayer* player = window()->player();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 300, 10000);
        // The window takes the video's natural size below its title bar.
        QTRY_COMPARE_WITH_TIMEOUT(window()->clientSize(), QSize(160, 120), 5000);
        QVERIFY(test::control<QVideoWidget>(window(), "RzPanel1_shipin")
                    ->videoSink()
                    ->videoFrame()
                    .isValid());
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
        QCOMPARE(window()->titleBar()->caption()->text(), QStringLiteral("图片"));
        QCOMPARE(test::control<PictureView>(window(), "Image1")->pixmap().size(), QSize(300, 200));

        // A document change sizes the window to the picture.
        Q_EMIT m_host->currentDocumentChanged(m_host->docs.current, QStringLiteral("TextN"));
        QCOMPARE(window()->clientSize(), QSize(300, 200));

        // 50% rounds down, 200% doubles, 100% is the natural size again.
        window()->resize(401, 251);
        test::control<QAction>(window(), "N1001")->trigger();
        QCOMPARE(window()->size(), QSize(200, 125));
        test::control<QAction>(window(), "N2001")->trigger();
        QCOMPARE(window()->size(), QSize(400, 250));
        test::control<QAction>(window(), "N1002")->trigger();
        QCOMPARE(window()->clientSize(), QSize(300, 200));
        QVERIFY(!test::control<QAction>(window(), "N3")->isChecked());
        QCOMPARE(test::control<QAction>(window(), "N3")->text(), QStringLiteral("全屏"));

        // Enlarged by hand to the work area: "退出全屏" ticked and no 200%.
        const QRect work = window()->screen()->availableGeometry();
        window()->resize(work.size());
        QVERIFY(test::control<QAction>(window(), "N3")->isChecked());
        QCOMPARE(test::control<QAction>(window(), "N3")->text(), QStringLiteral("退出全屏"));
        QVERIFY(!test::control<QAction>(window(), "N2001")->isEnabled());
        window()->resize(320, 240);
        QVERIFY(!test::control<QAction>(window(), "N3")->isChecked());
        QVERIFY(test::control<QAction>(window(), "N2001")->isEnabled());

        // Full screen and back; the title bar shows maximise or restore.
        test::control<QAction>(window(), "N3")->trigger();
        QTRY_VERIFY(window()->isMaximized());
        QVERIFY(window()->titleBar()->maximizeButton()->isHidden());
        QVERIFY(!window()->titleBar()->restoreButton()->isHidden());
        window()->titleBar()->restoreButton()->click();
        QTRY_VERIFY(!window()->isMaximized());
        QVERIFY(!window()->titleBar()->maximizeButton()->isHidden());

        // Out of full screen, 200% of a large window stays on the screen.
        window()->resize(work.width() * 3 / 4, work.height() * 3 / 4);
        test::control<QAction>(window(), "N3")->trigger();
        QTRY_VERIFY(window()->isMaximized());
        test::control<QAction>(window(), "N3")->trigger();
        QTRY_VERIFY(!window()->isMaximized());
        test::control<QAction>(window(), "N2001")->trigger();
        QTRY_VERIFY(work.contains(window()->frameGeometry()));
        test::control<QAction>(window(), "N2001")->trigger(); // again: no larger than the work area
        QTRY_VERIFY(work.contains(window()->frameGeometry()));
        window()->resize(320, 240);

        // Proportional scaling of the picture.
        test::control<QAction>(window(), "N4")->trigger();
        QVERIFY(test::control<PictureView>(window(), "Image1")->proportional());
        test::control<QAction>(window(), "N4")->trigger();
        QVERIFY(!test::control<PictureView>(window(), "Image1")->proportional());

        // A locked collection hides the window until it is unlocked.
        m_host->lock();
        QVERIFY(!window()->isVisible());
        m_host->unlock();
        QVERIFY(window()->isVisible());
    }

    void theCollectionPictureWithoutOne()
    {
        // Neither the document nor the collection has a picture: the main
        // window's placeholder, not an empty window.
        {
            host::NewDocument bare;
            bare.kind = QStringLiteral("TextN");
            bare.title = QStringLiteral("无图无集图");
            m_host->docs.current = m_host->docs.insertDocument(bare);
            storage::Command::execute(m_dm->ADOConnection_BenDi,
                                      QStringLiteral("update \"QMSX_gongyong\" set TUPIANE=NULL"));
            window()->Open();
            QVERIFY(window()->isPictureMode());
            QCOMPARE(test::control<PictureView>(window(), "Image1")->pixmap().toImage(),
                     placeholderPicture().toImage());
        }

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
        QCOMPARE(test::control<PictureView>(window(), "Image1")->pixmap().size(), QSize(140, 90));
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
        QVideoSink* shownHere =
            test::control<QVideoWidget>(window(), "RzPanel1_shipin")->videoSink();
        int framesHere = 0;
        connect(shownHere, &QVideoSink::videoFrameChanged, this, [&framesHere] { ++framesHere; });
        window()->Open();
        QVERIFY(!window()->isPictureMode());
        QCOMPARE(window()->windowTitle(), QStringLiteral("曲目:clip.webm"));
        QCOMPARE(source.shown, QList<bool>{true});
        QTRY_VERIFY_WITH_TIMEOUT(framesHere > 5, 10000);
        QCOMPARE(shownHere->videoSize(), QSize(160, 120));
        test::control<QAction>(window(), "N1002")->trigger();
        QCOMPARE(window()->clientSize(), QSize(160, 120));

        // Closing gives it back to the main panel without interrupting it:
        // the player goes on, no more frames come here.
        int framesMade = 0;
        connect(&source.frames, &QVideoSink::videoFrameChanged, this, [&framesMade] { ++framesMade; });
        window()->titleBar()->closeButton()->click();
        QVERIFY(!window()->isVisible());
        QCOMPARE(source.shown, (QList<bool>{true, false}));
        // Frames on their way here when it closed arrive before the player's
        // next ones (at most one was waiting).
        const int madeAtClick = framesMade;
        QTRY_VERIFY_WITH_TIMEOUT(framesMade >= madeAtClick + 2, 5000);
        const int framesAtClose = framesHere;
        const qint64 before = source.player.position();
        QTRY_VERIFY_WITH_TIMEOUT(source.player.position() != before, 5000);
        QCOMPARE(source.player.playbackState(), QMediaPlayer::PlayingState);
        const int madeAtClose = framesMade;
        QTRY_VERIFY_WITH_TIMEOUT(framesMade >= madeAtClose + 3, 5000);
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

    void theMusicPlayersOwnVideo()
    {
        // The player of the main window, as the program installs it: it
        // finds the video window through the host.
        auto* music = new media::MediaModule(*m_host);
        media::PlayerVideo* video = music->video();
        QCOMPARE(video->window(), m_host->service<host::VideoService>());
        QCOMPARE(m_host->panes.value(host::PanePlace::PicturePanel), video->panel());
        m_host->window.resize(640, 480);
        m_host->window.show();
        QVERIFY(QTest::qWaitFor([music] { return music->firstShowDone(); }, 5000));
        media::MusicPlayer* player = music->player();

        // A video plays in the main window's picture panel.
        QVERIFY(player->LoadAndPlay(m_clip, QStringLiteral("clip.webm")));
        QTRY_VERIFY_WITH_TIMEOUT(video->panel()->frame().isValid(), 10000);
        QVERIFY(video->panel()->isVisible());
        QCOMPARE(video->videoSize(), QSize(160, 120));
        QCOMPARE(player->videoSize(), QSize(160, 120));

        // A double click on the picture opens the video window on it.
        QVideoSink* shownHere =
            test::control<QVideoWidget>(window(), "RzPanel1_shipin")->videoSink();
        int framesHere = 0;
        connect(shownHere, &QVideoSink::videoFrameChanged, this, [&framesHere] { ++framesHere; });
        Q_EMIT m_host->pictureDoubleClicked();
        QVERIFY(window()->isVisible());
        QVERIFY(!window()->isPictureMode());
        QCOMPARE(window()->windowTitle(), QStringLiteral("曲目:clip.webm"));
        QTRY_VERIFY_WITH_TIMEOUT(framesHere > 5, 10000);
        QCOMPARE(shownHere->videoSize(), QSize(160, 120));
        QVERIFY(!video->panel()->isVisible());
        test::control<QAction>(window(), "N1002")->trigger();
        QCOMPARE(window()->clientSize(), QSize(160, 120));
        // "播放/暂停" of the window pauses and resumes the player.
        test::control<QAction>(window(), "N_PlayPause")->trigger();
        QVERIFY(!player->isPlaying());
        QCOMPARE(player->device().state(), media::MediaDevice::State::Paused);
        test::control<QAction>(window(), "N_PlayPause")->trigger();
        QVERIFY(player->isPlaying());

        // Closing gives the video back to the panel; playback goes on.
        window()->titleBar()->closeButton()->click();
        QVERIFY(video->panel()->isVisible());
        QVERIFY(player->isPlaying());
        const int panelFrames = video->panel()->framesShown();
        QTRY_VERIFY_WITH_TIMEOUT(video->panel()->framesShown() > panelFrames + 3, 10000);
        // Stopped, the panel leaves the document picture; played, the video is back.
        player->Stop();
        QVERIFY(!video->panel()->isVisible());
        player->Play();
        QTRY_VERIFY_WITH_TIMEOUT(video->panel()->isVisible(), 5000);

        // A sound file loaded while the window shows the video: the window
        // turns to the picture and the panel to the document picture.
        window()->Open();
        QVERIFY(!window()->isPictureMode());
        QVERIFY(player->LoadAndPlay(m_sound, QStringLiteral("tone.wav")));
        QVERIFY(window()->isPictureMode());
        QCOMPARE(window()->windowTitle(), QStringLiteral("图片"));
        QVERIFY(!video->panel()->isVisible());
        // The video again: the open window shows it at once.
        QVERIFY(player->LoadAndPlay(m_clip, QStringLiteral("clip.webm")));
        QTRY_VERIFY_WITH_TIMEOUT(!window()->isPictureMode(), 10000);
        QVERIFY(!video->panel()->isVisible());

        // The document's music is chosen with the window closed; the video
        // goes on in the panel.
        m_host->docs.current = documentWithPicture(QSize(40, 30));
        bool shownDuringDialog = true;
        player->setDocumentMusicOpener(
            [&](media::DocumentMusicPage*) { shownDuringDialog = window()->isVisible(); });
        player->DocumentMusic();
        QVERIFY(!shownDuringDialog);
        QVERIFY(video->panel()->isVisible());

        // The player going first takes its video out of the window.
        window()->Open();
        QVERIFY(!window()->isPictureMode());
        delete music;
        QVERIFY(window()->isPictureMode());
    }

    void theHeaderVideoFollowsItsPanel()
    {
        // Laid over the picture of a panel, it keeps its distances from the
        // panel's edges when the panel changes its size (the header hidden).
        QWidget panel;
        panel.resize(164, 111);
        auto* video = new media::VideoPanel;
        video->setParent(&panel);
        video->setGeometry(2, 2, 160, 107);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.resize(300, 200);
        QCOMPARE(video->geometry(), QRect(2, 2, 296, 196));
        panel.resize(164, 111);
        QCOMPARE(video->geometry(), QRect(2, 2, 160, 107));
        QCOMPARE(video->accessibleName(), QStringLiteral("双击打开播放窗口"));
    }

    void placedOverTheMainWindow_data()
    {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("size");
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("centred over it") << QRect(work.topLeft() + QPoint(100, 80), QSize(600, 400))
                                         << QSize(300, 200);
        QTest::newRow("kept on the screen at its right bottom")
            << QRect(work.bottomRight() - QPoint(250, 150), QSize(600, 400)) << QSize(400, 300);
        QTest::newRow("larger than the screen: its title bar shows")
            << QRect(work.topLeft() + QPoint(10, 10), QSize(300, 200)) << work.size() * 2;
        QTest::newRow("main window hidden: the screen's centre") << QRect() << QSize(300, 200);
    }

    void placedOverTheMainWindow()
    {
        QFETCH(QRect, main);
        QFETCH(QSize, size);
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        if (main.isValid()) {
            m_host->window.setGeometry(main);
            m_host->window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&m_host->window));
        }
        window()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window()->resize(size);
        const QSize shown = window()->size(); // as far as its limits allow
        window()->Open();
        QVERIFY(window()->isVisible());
        const QRect placed = window()->frameGeometry();
        QCOMPARE(placed.topLeft(), window()->pos());
        const QPoint centre = main.isValid() ? m_host->window.frameGeometry().center() : work.center();
        QRect expected(QPoint(0, 0), shown);
        expected.moveCenter(centre);
        expected.moveLeft(qMax(work.left(), qMin(expected.left(), work.right() + 1 - expected.width())));
        expected.moveTop(qMax(work.top(), qMin(expected.top(), work.bottom() + 1 - expected.height())));
        QCOMPARE(placed.topLeft(), expected.topLeft());
        QVERIFY(placed.top() >= work.top() && placed.left() >= work.left());
        if (shown.width() <= work.width() && shown.height() <= work.height())
            QVERIFY(work.contains(placed));
        if (QTest::currentDataTag() == QByteArray("centred over it"))
            QCOMPARE(placed.center(), m_host->window.frameGeometry().center());

        // Opened again while it shows, it stays where the user put it.
        window()->move(placed.topLeft() + QPoint(5, 7));
        window()->Open();
        QCOMPARE(window()->pos(), placed.topLeft() + QPoint(5, 7));

        // Doubled, it stays on the screen as far as it fits there.
        window()->Zoom200();
        if (window()->width() <= work.width() && window()->height() <= work.height())
            QVERIFY(work.contains(window()->frameGeometry()));
        QVERIFY(window()->frameGeometry().top() >= work.top());
        QVERIFY(window()->frameGeometry().left() >= work.left());
    }

    void followsTheSkin()
    {
        // The window's gradient, the player's volume slider and the playlist
        // take the skin colours when the skin changes.
        auto* music = new media::MediaModule(*m_host);
        const auto restore = qScopeGuard([] { SkinService::instance().reset(); });
        SkinService::instance().setColours(0x203040, 0x506070);
        QCOMPARE(window()->colourStart(), WinColor(0x203040));
        QCOMPARE(window()->colourStop(), WinColor(0x506070));
        const QString slider = test::control<QSlider>(music->player(), "rztrckbr_YL")->styleSheet();
        QVERIFY2(slider.contains(colorFromWin(0x203040).name()), qPrintable(slider));
        QVERIFY2(slider.contains(colorFromWin(ShadeColor(0x506070, -20)).name()), qPrintable(slider));
        // The playlist: its heading S-10 / E-30, its bottom bar S / E.
        QCOMPARE(test::control<GradientPanel>(music->playlist(), "RzPane_BiaoTi")->startColour(),
                 ShadeColor(0x203040, -10));
        QCOMPARE(test::control<GradientPanel>(music->playlist(), "RzPane_BiaoTi")->stopColour(),
                 ShadeColor(0x506070, -30));
        QCOMPARE(test::control<GradientPanel>(music->playlist(), "RzPanel_DiBu")->startColour(),
                 WinColor(0x203040));
        // The window host's own skin signal still counts.
        m_host->start = 0x111111;
        m_host->stop = 0x222222;
        Q_EMIT m_host->skinChanged();
        QCOMPARE(window()->colourStart(), WinColor(0x111111));
        QVERIFY(test::control<QSlider>(music->player(), "rztrckbr_YL")
                    ->styleSheet()
                    .contains(colorFromWin(0x111111).name()));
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

    // The program's window chrome: its title bar buttons, moved by the title
    // bar and resized by the border through the window system.
    void chrome()
    {
        test::RecordingMoves recorder;
        TForm_ShiPin* w = window();
        QVERIFY(w->findChild<WindowChrome*>());
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(test::control<QAbstractButton>(w, "Image_BTLmax")->accessibleName(),
                 QStringLiteral("最大化"));
        QCOMPARE(test::control<QAbstractButton>(w, "Image_BTLnormal")->accessibleName(),
                 QStringLiteral("还原"));
        QCOMPARE(test::control<QAbstractButton>(w, "Image_BTLclose")->accessibleName(),
                 QStringLiteral("关闭"));
        QVERIFY(!w->findChild<QWidget*>(QStringLiteral("Image_BTLMin")));
        w->Open();
        w->resize(320, 240);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->titleBar()->height(), TForm_ShiPin::kTitleHeight);
        QVERIFY(!w->mask().isEmpty());
        const QPoint caption = w->titleBar()->caption()->mapTo(w, QPoint(3, 3));
        QTest::mousePress(w->windowHandle(), Qt::LeftButton, {}, caption);
        QTest::mouseMove(w->windowHandle(), caption + QPoint(30, 20));
        QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, {}, caption + QPoint(30, 20));
        QCOMPARE(recorder.moves.size(), 1);
        const QPoint corner(w->width() - 1, w->height() - 1);
        QTest::mousePress(w->windowHandle(), Qt::LeftButton, {}, corner);
        QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, {}, corner);
        QCOMPARE(recorder.resizes.last().second, Qt::RightEdge | Qt::BottomEdge);
        // A double click on the title bar maximises, Esc restores.
        QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {}, caption);
        QTRY_VERIFY(w->isMaximized());
        QVERIFY(w->titleBar()->maximizeButton()->isHidden());
        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY(!w->isMaximized());
        QVERIFY(w->isVisible());
        w->titleBar()->closeButton()->click();
        QTRY_VERIFY(!w->isVisible());
    }

    void namedPicturesAndKeys()
    {
        QCOMPARE(m_host->menu(host::MenuPlace::MainMenu)->actions().first()->text(),
                 QStringLiteral("视频窗口"));
        QVERIFY(!m_host->glyphs.first()->icon().isNull());
        QCOMPARE(m_host->glyphs.first()->accessibleName(), QStringLiteral("打开播放窗口"));
        QVERIFY(QFile::exists(QStringLiteral(":/video/icons/video.svg")));
        QCOMPARE(controlsWithoutAccessibleName(window()), QStringList());
        QCOMPARE(test::control<QMenu>(window(), "pm1")->actions().size(),
                 10); // five items, three separators, open and play
        QCOMPARE(test::control<QMenu>(window(), "pm1")->actions().at(3)->isSeparator(), true);
        QCOMPARE(test::control<QMenu>(window(), "pm1")->actions().at(5)->isSeparator(), true);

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
    return rudu::test::runWithPrivateSound<TestVideo>(argc, argv, rudu::test::SoundInput::NullSink);
}

#include "tst_video.moc"
