#pragma once

#include <QObject>
#include <QSize>
#include <QString>

class QVideoSink;

namespace rudu::host {

// The music player as the video window sees it: the natural size of the
// video it has loaded, the sink its frames arrive in, and where they show.
// The player keeps drawing into its own sink; the window copies the frames
// while it shows them, so the playing pipeline is never changed.
class VideoSource
{
public:
    virtual ~VideoSource() = default;
    // The natural size of the loaded video; empty for sound-only files or none.
    virtual QSize videoSize() const = 0;
    virtual QString videoFileName() const = 0;
    // The sink the player's frames arrive in (videoFrameChanged).
    virtual QVideoSink* videoFrames() = 0;
    // True: the window shows the video, the main window's picture panel shows
    // the document picture; false: the video goes back to the panel.
    // Playback goes on either way.
    virtual void setShownInWindow(bool inWindow) = 0;
    // Pauses a playing video, plays a paused or stopped one; false when the
    // source cannot be played from here.
    virtual bool togglePlayback() { return false; }
};

// The video window as the music player uses it: the player hands it its
// video. A QObject, so that the player notices when the window's feature is
// gone.
class VideoService : public QObject
{
public:
    using QObject::QObject;
    // The source the window shows from now on; nullptr: none (the window
    // shows the document picture).
    virtual void setVideoSource(VideoSource* source) = 0;
    // The source has loaded another file: a shown window follows it and
    // sizes itself to the picture; a hidden one takes the video's size for
    // its next showing.
    virtual void videoSourceChanged() = 0;
    // Closes the window when it shows (the document's music is chosen with
    // it closed).
    virtual void closeWindow() = 0;
};

} // namespace rudu::host
