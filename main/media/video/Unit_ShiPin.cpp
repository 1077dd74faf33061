/*
 * Implements the frameless, always-on-top video window and its PictureView body. The body shows
 * either a picture from a provider callback or video. That video comes from the window's own
 * QMediaPlayer playing a file chosen from its menu, or from an external VideoSource whose frames
 * are copied into the QVideoWidget's sink while m_sourceHosted is set. showWhatPlays chooses among
 * these three, and giveVideoBack must run before the window leaves a hosted source so that source
 * learns it is no longer shown. The title bar, edge resizing, rounded mask, menu and shortcuts are
 * built and handled by hand in this code.
 */
#include "media/video/Unit_ShiPin.h"

#include "common/Accessibility.h"
#include "common/FileDialogs.h"
#include "common/Unit_MessBoX.h"

#include <QAction>
#include <QAudioOutput>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMediaPlayer>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWindow>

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
// Longest time in milliseconds that OpenVideoFile blocks while the player loads a file.
constexpr int kOpenLimitMs = 15000;
// Distance of the resize zones from the window's edges.
constexpr int kMargin = 3;

// A title-bar picture with its highlighted twin shown while the mouse is over it.
QToolButton* titleButton(QWidget* parent, const QString& name, const char* icon, const char* hot,
                         const QString& hint)
{
    // Both pictures sit in one QIcon, Normal and Active, so the button switches to the hot picture
    // by itself while hovered.
    QIcon pictures;
    pictures.addPixmap(videoIcon(icon).pixmap(16, 16), QIcon::Normal);
    pictures.addPixmap(videoIcon(hot).pixmap(16, 16), QIcon::Active);
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(pictures);
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Polls done() every 20 ms, running a short local event loop in between so the media player can
// deliver its status changes. Returns false once more than limitMs has passed without done() being
// true. Input events are processed during the wait, so the caller's state can change while it
// blocks.
bool waitFor(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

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
        // Example: a 400x200 pixmap in a 300x300 view scales to 300x150 and is centred, leaving 75
        // pixels above and below.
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
    setMouseTracking(true);
    setMinimumSize(120, 80);
    setFocusPolicy(Qt::StrongFocus);
    buildControls();

    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    // Queued: the sink announces a new size while it holds its own lock.
    connect(
        RzPanel1_shipin->videoSink(), &QVideoSink::videoSizeChanged, this,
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
    // Releases a hosted source so it is not left marked as shown in a window that no longer
    // exists.
    giveVideoBack();
}

void TForm_ShiPin::buildControls()
{
    auto* title = new QWidget(this);
    title->setObjectName(QStringLiteral("RzPanel_WindowsBiaoTiLan"));
    title->setFixedHeight(kTitleHeight);
    // The window filters the title bar's mouse events in eventFilter to move, resize and maximise
    // itself.
    title->installEventFilter(this);
    RzPanel_WindowsBiaoTiLan = title;
    RzLabe_BTLCaption = new QLabel(windowTitle(), title);
    RzLabe_BTLCaption->setObjectName(QStringLiteral("RzLabe_BTLCaption"));
    RzLabe_BTLCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    btn_Max = titleButton(title, QStringLiteral("btn_Max"), "maximize", "maximize-hot",
                          QStringLiteral("最大化"));
    btn_Restore = titleButton(title, QStringLiteral("btn_Restore"), "restore", "restore-hot",
                              QStringLiteral("还原"));
    btn_Close = titleButton(title, QStringLiteral("btn_Close"), "close", "close-hot",
                            QStringLiteral("关闭"));
    // updateMaximiseButtons later shows exactly one of btn_Max and btn_Restore, depending on the
    // maximised state.
    btn_Restore->hide();
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(0);
    row->addWidget(RzLabe_BTLCaption, 1);
    row->addWidget(btn_Max);
    row->addWidget(btn_Restore);
    row->addWidget(btn_Close);
    connect(btn_Max, &QToolButton::clicked, this, [this] { showMaximized(); });
    connect(btn_Restore, &QToolButton::clicked, this, [this] { showNormal(); });
    connect(btn_Close, &QToolButton::clicked, this, [this] { close(); });

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("Body_ShiPin"));
    Image1 = new PictureView(m_body);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("图片"));
    Image1->setContextMenuPolicy(Qt::NoContextMenu); // the window's menu
    RzPanel1_shipin = new QVideoWidget(m_body);
    RzPanel1_shipin->setObjectName(QStringLiteral("RzPanel1_shipin"));
    RzPanel1_shipin->setAccessibleName(QStringLiteral("视频"));
    RzPanel1_shipin->setAspectRatioMode(Qt::IgnoreAspectRatio);
    RzPanel1_shipin->hide();
    // Both body widgets let the mouse through, so the window's mouseMoveEvent and mousePressEvent
    // see the edge zones, and its context menu opens over the content.
    for (QWidget* w : {static_cast<QWidget*>(Image1), static_cast<QWidget*>(RzPanel1_shipin)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    auto add = [this](const QString& name, const QString& caption, const QKeySequence& key,
                      auto slot) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        action->setShortcut(key);
        // WindowShortcut ties each key to this top-level window, so Space or Ctrl+O pressed in the
        // main window does not reach these actions.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action); // the keys work without the menu
        pm1->addAction(action);
        return action;
    };
    N1001 = add(QStringLiteral("N1001"), QStringLiteral("50%"),
                QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { Zoom50(); });
    N1002 = add(QStringLiteral("N1002"), QStringLiteral("100%"), QKeySequence(Qt::CTRL | Qt::Key_0),
                [this] { Zoom100(); });
    N2001 = add(QStringLiteral("N2001"), QStringLiteral("200%"),
                QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { Zoom200(); });
    pm1->addSeparator();
    N3 = add(QStringLiteral("N3"), QStringLiteral("全屏"), QKeySequence(Qt::Key_F11),
             [this] { ToggleFullScreen(); });
    // Checkable so that ToggleFullScreen and updateFullScreenState can read and set the tick; the
    // caption text is kept in step with the tick by hand.
    N3->setCheckable(true);
    pm1->addSeparator();
    N4 = add(QStringLiteral("N4"), QStringLiteral("按比例"), QKeySequence(Qt::CTRL | Qt::Key_P),
             [this] { ToggleProportional(); });
    N4->setCheckable(true);
    pm1->addSeparator();
    N_OpenVideo = add(QStringLiteral("N_OpenVideo"), QStringLiteral("打开视频文件..."),
                      QKeySequence(Qt::CTRL | Qt::Key_O), [this] { ChooseVideoFile(); });
    N_PlayPause = add(QStringLiteral("N_PlayPause"), QStringLiteral("播放/暂停"),
                      QKeySequence(Qt::Key_Space), [this] { TogglePlayback(); });
}

// A new source first releases the hosted old one and falls back to the picture, so frames of the
// old source stop being copied before m_source changes. Passing the current source again changes
// nothing.
void TForm_ShiPin::setVideoSource(VideoSource* source)
{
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
    update();
}

// ---------------------------------------------------------------------------
// Modes

bool TForm_ShiPin::isPictureMode() const
{
    // Picture mode depends only on Image1's visibility, because showPictureMode and showVideoMode
    // each hide one body widget and show the other.
    return !Image1->isHidden();
}

QSize TForm_ShiPin::naturalVideoSize() const
{
    // A hosted source reports its own size, since the local sink only receives copies of its
    // frames. Otherwise the size comes from the sink the own player draws into.
    if (m_sourceHosted && m_source)
        return m_source->videoSize();
    return RzPanel1_shipin->videoSink()->videoSize();
}

QPixmap TForm_ShiPin::currentPicture() const
{
    if (!m_pictureProvider)
        return {};
    // An exception from the provider gives a null pixmap, which PictureView paints as nothing.
    try {
        return m_pictureProvider();
    } catch (const std::exception&) {
        return {};
    }
}

void TForm_ShiPin::showPictureMode()
{
    RzPanel1_shipin->hide();
    Image1->setPixmap(currentPicture());
    Image1->show();
    setWindowTitle(QStringLiteral("图片"));
}

void TForm_ShiPin::showVideoMode(const QString& fileName)
{
    Image1->hide();
    RzPanel1_shipin->show();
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
    // the widget that will receive the copied frames. The frame connection is made only once per
    // hosting, guarded by m_sourceHosted. The current frame is copied at once so the window is not
    // blank until the source's next frame.
    if (m_ownVideo && m_player->hasVideo()) {
        showVideoMode(m_player->source().toLocalFile());
    } else if (m_source && !m_source->videoSize().isEmpty()) {
        m_player->stop();
        m_player->setVideoOutput(nullptr);
        m_ownVideo = false;
        if (!m_sourceHosted) {
            QVideoSink* target = RzPanel1_shipin->videoSink();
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
    RzLabe_BTLCaption->setText(windowTitle());
}

// A missing file is reported before the player is touched. Otherwise the call blocks up to
// kOpenLimitMs while the file loads, and accepts it only when it reached LoadedMedia and has a
// video stream. An audio-only or unreadable file has its source cleared and is reported, with
// m_ownVideo left false.
bool TForm_ShiPin::OpenVideoFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile()) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("视频文件不存在！\r") + path, kCaption, MB_OK);
        return false;
    }
    giveVideoBack();
    m_player->stop();
    m_player->setVideoOutput(RzPanel1_shipin);
    m_player->setSource(QUrl::fromLocalFile(path));
    waitFor(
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
    RzLabe_BTLCaption->setText(windowTitle());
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
    // Only the hosted case does any work, so the destructor, closeEvent, setVideoSource and the
    // mode switches can all call this without checking first.
    disconnect(m_frameCopy);
    m_sourceHosted = false;
    if (m_source)
        m_source->setShownInWindow(false);
}

void TForm_ShiPin::DocumentChanged()
{
    // Maximised or full screen is left first so SizeToContent can take effect. Only picture mode
    // reloads the picture; a video being shown keeps playing.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        showNormal();
    if (isPictureMode())
        Image1->setPixmap(currentPicture());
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
    // An empty size, such as a null picture or a video whose size is not known yet, leaves the
    // window as it is instead of shrinking it to its frame.
    if (size.isEmpty())
        return;
    resize(size.width() + 2 * kFrame, size.height() + kTitleHeight + 2 * kFrame);
}

void TForm_ShiPin::SizeToContent()
{
    if (isPictureMode())
        setClientSize(Image1->pixmap().size());
    else
        setClientSize(naturalVideoSize());
}

namespace {
// The rectangle moved wholly into the work area, its top-left corner first.
QRect keptIn(QRect rect, const QRect& work)
{
    // Example: a 300-wide rectangle at left 1800 in a work area spanning 0 to 1919 moves to 1920 −
    // 300 = 1620. A rectangle wider than the work area ends with its left edge on the work area's
    // left, because the outer qMax wins.
    rect.moveLeft(qMax(work.left(), qMin(rect.left(), work.right() + 1 - rect.width())));
    rect.moveTop(qMax(work.top(), qMin(rect.top(), work.bottom() + 1 - rect.height())));
    return rect;
}
} // namespace

void TForm_ShiPin::placeOverOwner()
{
    // The window is centred on the owner's frame when the owner is visible. Otherwise it is
    // centred on the work area of the owner's screen or, without an owner, of its own screen. It
    // is then pulled fully into that work area.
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
    // takes the widget's position, not the frame's.
    const QRect kept = keptIn(frameGeometry(), where->availableGeometry());
    if (kept.topLeft() != frameGeometry().topLeft())
        move(pos() + (kept.topLeft() - frameGeometry().topLeft()));
}

void TForm_ShiPin::Zoom50()
{
    if (isMaximized())
        showNormal();
    // Halves the whole window, title bar and frame included, so the content area ends up slightly
    // smaller than half.
    resize(width() / 2, height() / 2);
}

void TForm_ShiPin::Zoom100()
{
    if (isMaximized())
        showNormal();
    SizeToContent();
    keepOnScreen();
    // The tick and caption are cleared here directly; a resize caused by SizeToContent recomputes
    // them in updateFullScreenState.
    N3->setChecked(false);
    N3->setText(QStringLiteral("全屏"));
}

void TForm_ShiPin::Zoom200()
{
    if (isMaximized())
        showNormal();
    // The maximum height set in updateFullScreenState caps the doubled height at the work area's
    // height, and keepOnScreen then pulls the window back inside.
    resize(width() * 2, height() * 2);
    keepOnScreen();
}

void TForm_ShiPin::ToggleFullScreen()
{
    // The action toggled its own tick; the caption follows it, then the
    // window does what a double click on the title bar does.
    N3->setText(N3->isChecked() ? QStringLiteral("退出全屏") : QStringLiteral("全屏"));
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void TForm_ShiPin::ToggleProportional()
{
    Image1->setProportional(N4->isChecked());
    // Picture and video follow the same tick, so switching between them keeps the chosen aspect
    // behaviour.
    RzPanel1_shipin->setAspectRatioMode(N4->isChecked() ? Qt::KeepAspectRatio
                                                        : Qt::IgnoreAspectRatio);
}

void TForm_ShiPin::updateMaximiseButtons()
{
    btn_Max->setVisible(!isMaximized());
    btn_Restore->setVisible(isMaximized());
}

void TForm_ShiPin::updateFullScreenState()
{
    const QScreen* s = screen();
    if (!s)
        return;
    const QRect work = s->availableGeometry();
    // The window counts as full when it covers the work area in both directions, whether it is
    // maximised or merely that large. At that size 200% is disabled, and the maximum height is
    // pinned to the work area.
    const bool full = width() >= work.width() && height() >= work.height();
    N2001->setEnabled(!full);
    N3->setChecked(full);
    N3->setText(full ? QStringLiteral("退出全屏") : QStringLiteral("全屏"));
    setMaximumHeight(work.height());
}

void TForm_ShiPin::layoutBody()
{
    RzPanel_WindowsBiaoTiLan->setGeometry(kFrame, kFrame, width() - 2 * kFrame, kTitleHeight);
    m_body->setGeometry(kFrame, kFrame + kTitleHeight, width() - 2 * kFrame,
                        height() - kTitleHeight - 2 * kFrame);
    Image1->setGeometry(m_body->rect());
    RzPanel1_shipin->setGeometry(m_body->rect());
}

Qt::Edges TForm_ShiPin::hitTest(const QRect& window, const QPoint& cursor)
{
    const int L = window.x(), T = window.y();
    const int R = L + window.width(), B = T + window.height();
    const int x = cursor.x(), y = cursor.y();
    // Corners are tested before edges, so a point near two edges gets the diagonal. Example: for a
    // window at 100,100 of size 400x300, R is 500 and B is 400, so the cursor at 498,399 gives
    // right and bottom.
    if (x >= R - 2 && y >= B - 2)
        return Qt::RightEdge | Qt::BottomEdge;
    if (x <= L + 2 && y <= T + 3)
        return Qt::LeftEdge | Qt::TopEdge;
    if (x <= L + 2 && y >= B - 2)
        return Qt::LeftEdge | Qt::BottomEdge;
    if (x >= R - 2)
        return Qt::RightEdge;
    if (y >= B - 2)
        return Qt::BottomEdge;
    if (x <= L + 2)
        return Qt::LeftEdge;
    if (y <= T + 2)
        return Qt::TopEdge;
    return {};
}

// ---------------------------------------------------------------------------
// Events

void TForm_ShiPin::showEvent(QShowEvent* event)
{
    RzLabe_BTLCaption->setText(windowTitle());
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
    Q_EMIT closed();
}

void TForm_ShiPin::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBody();
    updateFullScreenState();
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // The mask is rebuilt on every resize from a rounded rectangle, so the corners outside
    // kCornerRadius are cut away at any size.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void TForm_ShiPin::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The constructor calls setWindowTitle before buildControls, so a title-change event arrives
    // while RzLabe_BTLCaption is still null.
    if (!RzLabe_BTLCaption)
        return; // still being built
    if (event->type() == QEvent::WindowStateChange)
        updateMaximiseButtons();
    else if (event->type() == QEvent::WindowTitleChange)
        RzLabe_BTLCaption->setText(windowTitle());
}

void TForm_ShiPin::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, colorFromWin(m_start));
    gradient.setColorAt(1, colorFromWin(m_stop));
    painter.fillRect(rect(), gradient);
    // One-pixel border just inside the edge, in the end colour shaded by -60 through ShadeColor.
    painter.setPen(colorFromWin(ShadeColor(m_stop, -60)));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TForm_ShiPin::mouseMoveEvent(QMouseEvent* event)
{
    // geometry() of a top-level widget is in screen coordinates, so it is compared with the
    // cursor's global position.
    const Qt::Edges edges = hitTest(geometry(), event->globalPosition().toPoint());
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (edges == (Qt::RightEdge | Qt::BottomEdge) || edges == (Qt::LeftEdge | Qt::TopEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::LeftEdge | Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges == Qt::LeftEdge || edges == Qt::RightEdge)
        shape = Qt::SizeHorCursor;
    else if (edges == Qt::TopEdge || edges == Qt::BottomEdge)
        shape = Qt::SizeVerCursor;
    setCursor(shape);
    QWidget::mouseMoveEvent(event);
}

void TForm_ShiPin::mousePressEvent(QMouseEvent* event)
{
    const Qt::Edges edges = hitTest(geometry(), event->globalPosition().toPoint());
    // A left press in an edge zone hands resizing to the platform; a maximised window is not
    // resized this way.
    if (event->button() == Qt::LeftButton && edges && !isMaximized() && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    QWidget::mousePressEvent(event);
}

void TForm_ShiPin::contextMenuEvent(QContextMenuEvent* event)
{
    pm1->popup(event->globalPos());
}

void TForm_ShiPin::keyPressEvent(QKeyEvent* event)
{
    // Escape first leaves the maximised state and closes the window only when it is already
    // normal.
    if (event->key() == Qt::Key_Escape) {
        if (isMaximized())
            showNormal();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TForm_ShiPin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != RzPanel_WindowsBiaoTiLan)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (isMaximized())
                showNormal();
            else
                showMaximized();
            return true;
        }
        break;
    // A press in an edge zone that overlaps the title bar resizes instead of moving. Moving uses
    // startSystemMove when the platform accepts it; otherwise the filter tracks the drag itself
    // through m_dragOffset, the press point relative to the window's position, until the button is
    // released.
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || isMaximized())
            break;
        const QPoint global = mouse->globalPosition().toPoint();
        if (hitTest(geometry(), global)) {
            if (windowHandle())
                windowHandle()->startSystemResize(hitTest(geometry(), global));
            return true;
        }
        if (windowHandle() && windowHandle()->startSystemMove())
            return true;
        m_dragging = true;
        m_dragOffset = global - pos();
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace rudu::video
