#include "media/PlayerVideo.h"

#include "common/core/RuduError.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVideoSink>

namespace rudu::media {

VideoPanel::VideoPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoPanel_Panel1"));
    setAccessibleName(QStringLiteral("双击打开播放窗口"));
    setToolTip(QStringLiteral("双击打开播放窗口"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    installEventFilter(this); // follows the panel it is given to
}

void VideoPanel::setSink(QVideoSink* sink)
{
    if (sink == m_sink)
        return;
    disconnect(m_connection);
    m_sink = sink;
    m_frame = QVideoFrame();
    if (sink)
        // Queued: the sink may announce a picture from the playing thread
        // or while it holds its own lock.
        m_connection = connect(
            sink, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) {
                m_frame = frame;
                ++m_framesShown;
                if (isVisible())
                    update();
            },
            Qt::QueuedConnection);
    update();
}

void VideoPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isValid())
        return;
    QVideoFrame frame = m_frame;
    QVideoFrame::PaintOptions options;
    options.backgroundColor = Qt::black;
    options.aspectRatioMode = Qt::IgnoreAspectRatio;
    frame.paint(&painter, QRectF(rect()), options);
}

bool VideoPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Over the panel's picture, also when the panel changes its size: the
    // distances from the panel's edges stay.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        auto* change = static_cast<QResizeEvent*>(event);
        if (change->oldSize().isValid())
            resize(size() + (change->size() - change->oldSize()));
    } else if (watched == this && event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

PlayerVideo::PlayerVideo(MediaDevice& device, QObject* parent)
    : QObject(parent), m_device(&device), m_panel(new VideoPanel)
{
    m_panel->setSink(device.videoSink());
    connect(&device, &MediaDevice::stateChanged, this, &PlayerVideo::update);
    connect(&device, &MediaDevice::playStarted, this, &PlayerVideo::update);
    if (QVideoSink* sink = device.videoSink())
        // The size of a picture is known for sure once the first one arrived.
        connect(sink, &QVideoSink::videoSizeChanged, this, &PlayerVideo::update,
                Qt::QueuedConnection);
    connect(this, &PlayerVideo::videoChanged, this, &PlayerVideo::refreshWindow);
}

PlayerVideo::~PlayerVideo()
{
    if (m_window)
        m_window->setVideoSource(nullptr);
    // A panel never given to a window is still ours.
    if (m_panel && !m_panel->parent())
        delete m_panel;
}

void PlayerVideo::attachWindow(host::VideoService* window)
{
    if (m_window && m_window != window)
        m_window->setVideoSource(nullptr);
    m_window = window;
    if (window)
        window->setVideoSource(this);
}

QSize PlayerVideo::videoSize() const
{
    return m_device ? m_device->naturalSize() : QSize();
}

QString PlayerVideo::videoFileName() const
{
    return m_device ? m_device->fileName() : QString();
}

void PlayerVideo::setShownInWindow(bool inWindow)
{
    m_inWindow = inWindow;
    update();
}

bool PlayerVideo::togglePlayback()
{
    if (!m_toggle || !m_device || !m_device->isOpen())
        return false;
    m_toggle();
    return true;
}

void PlayerVideo::update()
{
    const QSize size = videoSize();
    const bool open = m_device && m_device->state() != MediaDevice::State::Closed;
    // A stopped video leaves the document picture; a paused one, or one at
    // its end until it is repeated, keeps its last picture.
    const bool showing =
        open && (m_device->state() != MediaDevice::State::Stopped || m_device->atEnd());
    if (m_panel && m_panel->parentWidget()) {
        // Stacked as the window placed it: a picture the window raises over
        // it (the one the editor loads) stays on top.
        m_panel->setVisible(!m_inWindow && showing && !size.isEmpty());
    }
    const QString file = open ? m_device->fileName() : QString();
    if (file != m_lastFile || size != m_lastSize) {
        m_lastFile = file;
        m_lastSize = size;
        Q_EMIT videoChanged();
    }
}

void PlayerVideo::refreshWindow()
{
    if (m_window)
        m_window->videoSourceChanged();
}

} // namespace rudu::media
