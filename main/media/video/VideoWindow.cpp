/*
 * Implements the frameless, always-on-top video window, whose title bar, buttons, edge resizing
 * and moving come from a WindowChrome; this code builds the body, the context menu and the
 * playback logic. The body shows either the provider's picture, with a placeholder when there is
 * none, or video. That video comes from the window's own QMediaPlayer or from an external
 * VideoSource whose frames are copied into the QVideoWidget's sink while m_sourceHosted is set.
 * showWhatPlays chooses among these, and giveVideoBack must run before the window leaves a hosted
 * source. Zooms start from the normal size and are clamped to the screen's work area.
 */
#include "media/video/VideoWindow.h"

#include "common/widgets/Accessibility.h"
#include "common/core/EventWait.h"
#include "common/widgets/FileDialogs.h"
#include "common/core/StoredPicture.h"
#include "common/widgets/MessageBox.h"
#include "common/widgets/WindowChrome.h"

#include <QAction>
#include <QAudioOutput>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QMediaPlayer>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

static void initVideoResources()
{
    Q_INIT_RESOURCE(video);
}

namespace rudu::video {

// A function-local static runs the resource initialisation once, on the first call; every call
// then builds the icon from the resource path by name.
QIcon videoIcon(const char* name)
{
    static const bool initialised = [] {
        initVideoResources();
        return true;
    }();
    Q_UNUSED(initialised);
    return QIcon(QStringLiteral(":/video/icons/%1.svg").arg(QString::fromLatin1(name)));
}

namespace {

const QString kCaption = QStringLiteral("系统提示");
// Longest time in milliseconds that OpenVideoFile waits for the player to load a file.
constexpr int kOpenLimitMs = 15000;
} // namespace

// ---------------------------------------------------------------------------

PictureView::PictureView(QWidget* parent) : QWidget(parent)
{
    // Not opaque: where the pixmap is null or proportional mode leaves margins, nothing is
    // painted, so the parent's gradient shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureView::setPixmap(const QPixmap& pixmap)
{
    m_pixmap = pixmap;
    update();
}

void PictureView::setProportional(bool proportional)
{
    m_proportional = proportional;
    update();
}

void PictureView::paintEvent(QPaintEvent*)
{
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRect target = rect();
    if (m_proportional) {
        // Example: a 640x480 pixmap in a 320x400 view scales by the smaller factor to 320x240 and
        // is centred, leaving 80 pixels above and below.
        const QSize size = m_pixmap.size().scaled(rect().size(), Qt::KeepAspectRatio);
        target = QRect(QPoint(0, 0), size);
        target.moveCenter(rect().center());
    }
    painter.drawPixmap(target, m_pixmap);
}

// ---------------------------------------------------------------------------

TForm_ShiPin::TForm_ShiPin(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TForm_ShiPin"));
    setWindowTitle(QStringLiteral("视频窗口"));
    setAccessibleName(QStringLiteral("视频窗口"));
    setWindowIcon(videoIcon("video"));
    setMouseTracking(true);
    setMinimumSize(120, 80);
    setFocusPolicy(Qt::StrongFocus);
    buildControls();

    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    // Queued: the sink announces a new size while it holds its own lock.
    connect(
        m_video->videoSink(), &QVideoSink::videoSizeChanged, this,
        [this] {
            // m_sizeOnFirstFrame is set only by OpenVideoFile, so the window fits itself once,
            // when a newly opened file first reports a size. Later size changes leave the user's
            // window size alone.
            if (m_sizeOnFirstFrame && !naturalVideoSize().isEmpty()) {
                m_sizeOnFirstFrame = false;
                SizeToContent();
            }
        },
        Qt::QueuedConnection);
    resize(400, 300 + kTitleHeight);
    applyAccessibleNames(this);
}

TForm_ShiPin::~TForm_ShiPin()
{
    // Releases a hosted source so it is not left marked as shown in a destroyed window.
    giveVideoBack();
}

void TForm_ShiPin::buildControls()
{
    // The program's window chrome: drawn title bar with maximise / restore and
    // close, resizing by the border, moving by the title bar, double click to
    // maximise, rounded outline.
    m_chrome = new WindowChrome(this, TitleBar::Maximize | TitleBar::Close, kTitleHeight);
    // Takes m_stop as it is at construction; setColours repeats this so the border follows every
    // colour change.
    m_chrome->setBorderColour(colorFromWin(ShadeColor(m_stop, -60)));
    m_titleBar = m_chrome->titleBar();
    m_caption = m_chrome->titleBar()->caption();
    m_maximizeButton = m_chrome->titleBar()->maximizeButton();
    m_restoreButton = m_chrome->titleBar()->restoreButton();
    m_closeButton = m_chrome->titleBar()->closeButton();

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("Body_ShiPin"));
    m_picture = new PictureView(m_body);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setAccessibleName(QStringLiteral("图片"));
    m_picture->setContextMenuPolicy(Qt::NoContextMenu); // the window's menu
    m_video = new QVideoWidget(m_body);
    m_video->setObjectName(QStringLiteral("RzPanel1_shipin"));
    m_video->setAccessibleName(QStringLiteral("视频"));
    m_video->setAspectRatioMode(Qt::IgnoreAspectRatio);
    m_video->hide();
    // Both body widgets let the mouse through, so the window's context menu opens over the picture
    // or the video.
    for (QWidget* w : {static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_video)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pm1"));
    auto add = [this](const QString& name, const QString& caption, const QKeySequence& key,
                      auto slot) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        action->setShortcut(key);
        // WindowShortcut ties each key to this top-level window, so Space or Ctrl+O in the main
        // window does not reach these actions.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action); // the keys work without the menu
        m_menu->addAction(action);
        return action;
    };
    m_zoom50Action = add(QStringLiteral("N1001"), QStringLiteral("50%"),
                         QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { Zoom50(); });
    m_zoom100Action = add(QStringLiteral("N1002"), QStringLiteral("100%"),
                          QKeySequence(Qt::CTRL | Qt::Key_0), [this] { Zoom100(); });
    m_zoom200Action = add(QStringLiteral("N2001"), QStringLiteral("200%"),
                          QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { Zoom200(); });
    m_menu->addSeparator();
    m_fullScreenAction = add(QStringLiteral("N3"), QStringLiteral("全屏"),
                             QKeySequence(Qt::Key_F11), [this] { ToggleFullScreen(); });
    m_fullScreenAction->setCheckable(true);
    m_menu->addSeparator();
    m_proportionalAction =
        add(QStringLiteral("N4"), QStringLiteral("按比例"), QKeySequence(Qt::CTRL | Qt::Key_P),
            [this] { ToggleProportional(); });
    m_proportionalAction->setCheckable(true);
    m_menu->addSeparator();
    m_openVideoAction = add(QStringLiteral("N_OpenVideo"), QStringLiteral("打开视频文件..."),
                            QKeySequence(Qt::CTRL | Qt::Key_O), [this] { ChooseVideoFile(); });
    m_playPauseAction = add(QStringLiteral("N_PlayPause"), QStringLiteral("播放/暂停"),
                            QKeySequence(Qt::Key_Space), [this] { TogglePlayback(); });
}

TitleBar* TForm_ShiPin::titleBar() const
{
    return m_chrome->titleBar();
}

void TForm_ShiPin::setVideoSource(VideoSource* source)
{
    // A new source first releases the hosted old one and falls back to the picture, so frame
    // copying stops before m_source changes. Passing the current source again changes nothing.
    if (source == m_source)
        return;
    if (m_sourceHosted) {
        giveVideoBack();
        if (!isPictureMode())
            showPictureMode();
    }
    m_source = source;
}

void TForm_ShiPin::setColours(WinColor start, WinColor stop)
{
    m_start = start;
    m_stop = stop;
    m_chrome->setBorderColour(colorFromWin(ShadeColor(m_stop, -60)));
    update();
}

// ---------------------------------------------------------------------------
// Modes

bool TForm_ShiPin::isPictureMode() const
{
    // Picture mode depends only on m_picture's visibility, because showPictureMode and
    // showVideoMode each hide one body widget and show the other.
    return !m_picture->isHidden();
}

QSize TForm_ShiPin::naturalVideoSize() const
{
    // A hosted source reports its own size, since the local sink only receives copies of its
    // frames. Otherwise the size comes from the sink the own player draws into.
    if (m_sourceHosted && m_source)
        return m_source->videoSize();
    return m_video->videoSink()->videoSize();
}

QPixmap TForm_ShiPin::shownPicture() const
{
    // Without a picture of the document or the collection: the same
    // placeholder as the main window's picture panel.
    const QPixmap picture = currentPicture();
    // Because the placeholder is what gets shown, SizeToContent also sizes the window to the
    // placeholder when neither picture exists.
    return picture.isNull() ? placeholderPicture() : picture;
}

QPixmap TForm_ShiPin::currentPicture() const
{
    if (!m_pictureProvider)
        return {};
    // An exception from the provider counts as no picture.
    try {
        return m_pictureProvider();
    } catch (const std::exception&) {
        return {};
    }
}

void TForm_ShiPin::showPictureMode()
{
    m_video->hide();
    m_picture->setPixmap(shownPicture());
    m_picture->show();
    setWindowTitle(QStringLiteral("图片"));
}

void TForm_ShiPin::showVideoMode(const QString& fileName)
{
    m_picture->hide();
    m_video->show();
    setWindowTitle(QStringLiteral("曲目:") + QFileInfo(fileName).fileName());
}

void TForm_ShiPin::Open()
{
    showWhatPlays();
    if (isHidden()) {
        placeOverOwner();
        show();
    }
    raise();
    activateWindow();
}

void TForm_ShiPin::Refresh()
{
    if (isVisible())
        showWhatPlays();
}

void TForm_ShiPin::showWhatPlays()
{
    // Preference order: the own file while it has video, then a source with a non-empty video
    // size, else the picture. Taking the source first stops the own player and detaches it from
    // m_video, which receives the copied frames. The frame connection is made only once per
    // hosting, guarded by m_sourceHosted. The current frame is copied at once so the window is not
    // blank until the source's next frame.
    if (m_ownVideo && m_player->hasVideo()) {
        showVideoMode(m_player->source().toLocalFile());
    } else if (m_source && !m_source->videoSize().isEmpty()) {
        m_player->stop();
        m_player->setVideoOutput(nullptr);
        m_ownVideo = false;
        if (!m_sourceHosted) {
            QVideoSink* target = m_video->videoSink();
            m_frameCopy =
                connect(m_source->videoFrames(), &QVideoSink::videoFrameChanged, target,
                        [target](const QVideoFrame& frame) { target->setVideoFrame(frame); });
            target->setVideoFrame(m_source->videoFrames()->videoFrame());
            m_source->setShownInWindow(true);
            m_sourceHosted = true;
        }
        showVideoMode(m_source->videoFileName());
    } else {
        giveVideoBack();
        showPictureMode();
    }
    m_caption->setText(windowTitle());
}

// A missing file is reported before the player is touched. After the wait, the file is accepted
// only when it reached LoadedMedia and has a video stream. Otherwise its source is cleared,
// m_ownVideo stays false and the file is reported.
bool TForm_ShiPin::OpenVideoFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile()) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("视频文件不存在！\r") + path, kCaption, MB_OK);
        return false;
    }
    giveVideoBack();
    m_player->stop();
    m_player->setVideoOutput(m_video);
    m_player->setSource(QUrl::fromLocalFile(path));
    waitForEvents(
        [this] {
            const auto status = m_player->mediaStatus();
            return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::InvalidMedia ||
                   m_player->error() != QMediaPlayer::NoError;
        },
        kOpenLimitMs);
    if (m_player->mediaStatus() != QMediaPlayer::LoadedMedia || !m_player->hasVideo()) {
        m_player->stop();
        m_player->setSource(QUrl());
        m_ownVideo = false;
        ShowMessBox(MB_ICONWARNING, QStringLiteral("这个文件不是可以播放的视频文件：\r") + name,
                    kCaption, MB_OK);
        return false;
    }
    m_ownVideo = true;
    m_sizeOnFirstFrame = true;
    showVideoMode(path);
    m_caption->setText(windowTitle());
    if (isHidden()) {
        placeOverOwner();
        show();
    }
    m_player->play();
    return true;
}

void TForm_ShiPin::ChooseVideoFile()
{
    const QString path = FileDialogs::getOpenFileName(
        this, QStringLiteral("请选择视频"), QString(),
        QStringLiteral("视频文件 (*.webm *.ogv *.ogg *.mkv *.mp4 *.avi *.mpg *.mpeg *.wmv "
                       "*.mov);;所有文件 (*.*)"));
    if (!path.isEmpty())
        OpenVideoFile(path);
}

void TForm_ShiPin::TogglePlayback()
{
    // Without an own video the toggle goes to a hosted source if there is one; with neither it
    // does nothing.
    if (!m_ownVideo) {
        if (m_sourceHosted && m_source)
            m_source->togglePlayback(); // the music player's video
        return;
    }
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void TForm_ShiPin::giveVideoBack()
{
    if (!m_sourceHosted)
        return;
    // Only the hosted case does any work, so every path that leaves the source can call this
    // without checking first.
    disconnect(m_frameCopy);
    m_sourceHosted = false;
    if (m_source)
        m_source->setShownInWindow(false);
}

void TForm_ShiPin::DocumentChanged()
{
    // Maximised or full screen is left first so SizeToContent can take effect. Only picture mode
    // reloads the picture.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        showNormal();
    if (isPictureMode())
        m_picture->setPixmap(shownPicture());
    SizeToContent();
}

// ---------------------------------------------------------------------------
// Sizes

QSize TForm_ShiPin::clientSize() const
{
    return QSize(width() - 2 * kFrame, height() - kTitleHeight - 2 * kFrame);
}

void TForm_ShiPin::setClientSize(const QSize& size)
{
    // An empty size leaves the window as it is instead of shrinking it to its frame.
    if (size.isEmpty())
        return;
    resize(size.width() + 2 * kFrame, size.height() + kTitleHeight + 2 * kFrame);
}

void TForm_ShiPin::SizeToContent()
{
    if (isPictureMode())
        setClientSize(m_picture->pixmap().size());
    else
        setClientSize(naturalVideoSize());
}

namespace {
// The rectangle moved wholly into the work area, its top-left corner first.
QRect keptIn(QRect rect, const QRect& work)
{
    // Example: a rectangle 200 high with its top at 900, in a work area whose bottom is 1039,
    // moves up to 1040 − 200 = 840.
    rect.moveLeft(qMax(work.left(), qMin(rect.left(), work.right() + 1 - rect.width())));
    rect.moveTop(qMax(work.top(), qMin(rect.top(), work.bottom() + 1 - rect.height())));
    return rect;
}
} // namespace

void TForm_ShiPin::placeOverOwner()
{
    // The window is centred on the owner's frame when the owner is visible, else on the work area
    // of the owner's or its own screen, and is then pulled fully into that work area.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* where = owner && owner->screen() ? owner->screen() : screen();
    if (!where)
        return;
    const QRect work = where->availableGeometry();
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(owner && owner->isVisible() ? owner->frameGeometry().center()
                                                 : work.center());
    move(keptIn(placed, work).topLeft());
}

void TForm_ShiPin::keepOnScreen()
{
    const QScreen* where = screen();
    if (!where || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    // The check uses frameGeometry, but the window is moved by the difference, because move()
    // takes the widget's position.
    const QRect kept = keptIn(frameGeometry(), where->availableGeometry());
    if (kept.topLeft() != frameGeometry().topLeft())
        move(pos() + (kept.topLeft() - frameGeometry().topLeft()));
}

// Zooms start from this size, so 50% of a maximised window halves the size the window returns to,
// not the screen's size.
QSize TForm_ShiPin::normalSize() const
{
    // A maximised window counts with the size it had before.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return normalGeometry().size();
    return size();
}

void TForm_ShiPin::resizeOnScreen(const QSize& wanted)
{
    QSize size = wanted;
    if (const QScreen* where = screen()) {
        // Never larger than the work area, frame included.
        const QSize frame = frameGeometry().size() - this->size();
        // boundedTo clips each dimension on its own. Example: wanting 2400x900 on a 1920x1040 work
        // area keeps the height and clips the width to 1920, less the frame's extra width.
        size = size.boundedTo(where->availableGeometry().size() - frame);
    }
    resize(size);
    keepOnScreen();
}

void TForm_ShiPin::Zoom50()
{
    // The base is read before showNormal, while the window state still says maximised and
    // normalGeometry holds the earlier size.
    const QSize base = normalSize();
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        showNormal();
    // Integer halving: 301x201 becomes 150x100, and setMinimumSize(120, 80) stops repeated halving
    // below that.
    resizeOnScreen(QSize(base.width() / 2, base.height() / 2));
}

void TForm_ShiPin::Zoom100()
{
    if (isMaximized())
        showNormal();
    SizeToContent();
    keepOnScreen();
    // The tick and caption are cleared here directly; a resize caused by SizeToContent recomputes
    // them in updateFullScreenState.
    m_fullScreenAction->setChecked(false);
    m_fullScreenAction->setText(QStringLiteral("全屏"));
}

void TForm_ShiPin::Zoom200()
{
    const QSize base = normalSize();
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        showNormal();
    // resizeOnScreen clips the doubled size to the work area, and the maximum height from
    // updateFullScreenState caps the height as well.
    resizeOnScreen(base * 2);
}

void TForm_ShiPin::ToggleFullScreen()
{
    // The action toggled its own tick; the caption follows it, then the
    // window does what a double click on the title bar does.
    m_fullScreenAction->setText(m_fullScreenAction->isChecked() ? QStringLiteral("退出全屏")
                                                                : QStringLiteral("全屏"));
    m_chrome->toggleMaximized();
}

void TForm_ShiPin::ToggleProportional()
{
    m_picture->setProportional(m_proportionalAction->isChecked());
    // Picture and video follow the same tick, so switching between them keeps the chosen aspect
    // behaviour.
    m_video->setAspectRatioMode(m_proportionalAction->isChecked() ? Qt::KeepAspectRatio
                                                                  : Qt::IgnoreAspectRatio);
}

void TForm_ShiPin::updateFullScreenState()
{
    const QScreen* s = screen();
    if (!s)
        return;
    const QRect work = s->availableGeometry();
    // The window counts as full when it covers the work area in both directions, whether it is
    // maximised or merely that large. At that size 200% is disabled, and the maximum height is
    // pinned to the work area's height.
    const bool full = width() >= work.width() && height() >= work.height();
    m_zoom200Action->setEnabled(!full);
    m_fullScreenAction->setChecked(full);
    m_fullScreenAction->setText(full ? QStringLiteral("退出全屏") : QStringLiteral("全屏"));
    setMaximumHeight(work.height());
}

void TForm_ShiPin::layoutBody()
{
    m_titleBar->setGeometry(kFrame, kFrame, width() - 2 * kFrame, kTitleHeight);
    m_body->setGeometry(kFrame, kFrame + kTitleHeight, width() - 2 * kFrame,
                        height() - kTitleHeight - 2 * kFrame);
    m_picture->setGeometry(m_body->rect());
    m_video->setGeometry(m_body->rect());
}

Qt::Edges TForm_ShiPin::hitTest(const QRect& window, const QPoint& cursor)
{
    return WindowChrome::hitTest(window, cursor);
}

// ---------------------------------------------------------------------------
// Events

void TForm_ShiPin::showEvent(QShowEvent* event)
{
    m_caption->setText(windowTitle());
    QWidget::showEvent(event);
}

void TForm_ShiPin::closeEvent(QCloseEvent* event)
{
    // The window is only hidden; a video of the player goes back to the main
    // window and plays on, a video opened here stops.
    giveVideoBack();
    if (m_ownVideo) {
        m_player->stop();
        m_player->setSource(QUrl());
        m_ownVideo = false;
    }
    event->accept();
    // closed() is emitted only after a hosted video was handed back and an own video was stopped.
    Q_EMIT closed();
}

void TForm_ShiPin::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBody();
    updateFullScreenState();
}

void TForm_ShiPin::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The constructor calls setWindowTitle before buildControls, so a title-change event arrives
    // while m_caption is still null.
    if (!m_caption)
        return; // still being built
    if (event->type() == QEvent::WindowTitleChange)
        m_caption->setText(windowTitle());
}

void TForm_ShiPin::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, colorFromWin(m_start));
    gradient.setColorAt(1, colorFromWin(m_stop));
    // Only the gradient is painted here; the border colour goes to the chrome in setColours.
    painter.fillRect(rect(), gradient);
}

void TForm_ShiPin::contextMenuEvent(QContextMenuEvent* event)
{
    m_menu->popup(event->globalPos());
}

void TForm_ShiPin::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape first leaves the maximised or full-screen state through the chrome and closes the
        // window only from the normal state.
        if (isMaximized() || isFullScreen())
            m_chrome->toggleMaximized();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace rudu::video
