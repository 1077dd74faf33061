#pragma once

#include "media/MediaDevice.h"
#include "host/VideoService.h"

#include <functional>
#include <QPointer>
#include <QVideoFrame>
#include <QWidget>

namespace rudu::media {

// The player's video in the main window's picture panel: the latest picture
// of the device's sink, scaled into the panel. A painted widget, so the
// small header panel gets no native window of its own.
class VideoPanel : public QWidget
{
    Q_OBJECT

public:
    explicit VideoPanel(QWidget* parent = nullptr);
    // The sink whose pictures are shown; nullptr shows nothing.
    void setSink(QVideoSink* sink);
    const QVideoFrame& frame() const { return m_frame; }
    int framesShown() const { return m_framesShown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QVideoSink> m_sink;
    QMetaObject::Connection m_connection;
    QVideoFrame m_frame;
    int m_framesShown = 0;
};

// The music player's video as the video window sees it (host::VideoSource):
// the device's natural size, file name and sink. While the video window does
// not show the video it plays in the main window's picture panel (panel()),
// over the document picture; a sound-only file or none leaves the picture.
class PlayerVideo : public QObject, public host::VideoSource
{
    Q_OBJECT

public:
    explicit PlayerVideo(MediaDevice& device, QObject* parent = nullptr);
    ~PlayerVideo() override;

    // Hands the video to the video window (its source from now on); a new
    // file refreshes the window when it shows and sizes it to the picture.
    void attachWindow(host::VideoService* window);
    host::VideoService* window() const { return m_window; }

    QSize videoSize() const override;
    QString videoFileName() const override;
    QVideoSink* videoFrames() override { return m_device ? m_device->videoSink() : nullptr; }
    void setShownInWindow(bool inWindow) override;
    bool shownInWindow() const { return m_inWindow; }
    bool togglePlayback() override;
    // What "播放/暂停" of the video window does with the player.
    void setPlaybackToggle(std::function<void()> toggle) { m_toggle = std::move(toggle); }

    // The picture panel's view of the video; the window's picture panel owns
    // it once it was given there (host PanePlace::PicturePanel).
    VideoPanel* panel() const { return m_panel; }

Q_SIGNALS:
    // Another file was loaded (or the device was closed): the video window
    // shows what the player has now.
    void videoChanged();

private:
    void update();
    void refreshWindow();

    QPointer<MediaDevice> m_device;
    QPointer<host::VideoService> m_window;
    QPointer<VideoPanel> m_panel;
    bool m_inWindow = false;
    QString m_lastFile;
    QSize m_lastSize;
    std::function<void()> m_toggle;
};

} // namespace rudu::media
