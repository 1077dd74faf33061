#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <memory>

class QVideoSink;

namespace rudu::media {

// The player's media device: one file at a time, lengths and positions in
// milliseconds, volume 0..1000.
//
// Commands (play, stop, seek, pauseToggle) throw rudu::Error when no file is
// open; open() throws when the file cannot be opened (missing, empty, not a
// format the system can play). Queries never throw: with no file open they
// answer 0, an empty size or Closed.
class MediaDevice : public QObject
{
    Q_OBJECT

public:
    enum class State { Closed, Stopped, Playing, Paused };
    Q_ENUM(State)

    using QObject::QObject;
    ~MediaDevice() override = default;

    // Opens the file and waits until it is ready to play (or has failed).
    virtual void open(const QString& path) = 0;
    virtual void close() = 0;
    // Plays from the current position; at the end it first rewinds to the start.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void seek(qint64 position) = 0;
    // Pauses a playing device, resumes a paused one; a stopped one stays.
    virtual void pauseToggle() = 0;
    // The length as far as it is known: the back end's own figure, which
    // grows while a file without a length header plays, and at the latest
    // the position at which the file ended.
    virtual qint64 length() const = 0;
    // Equals length() once the end of the file was reached.
    virtual qint64 position() const = 0;
    virtual void setVolume(int volume) = 0;
    virtual int volume() const = 0;
    // The natural size of the picture; 0 × 0 for sound-only files.
    virtual QSize naturalSize() const = 0;
    // The sink the pictures of a video arrive in, for as long as the device
    // lives (the same sink for every file); nullptr for a device without pictures.
    virtual QVideoSink* videoSink() const { return nullptr; }

    // The end of the file was reached (and nothing moved the position since).
    virtual bool atEnd() const = 0;
    virtual bool isOpen() const = 0;
    virtual QString fileName() const = 0;
    virtual State state() const = 0;

Q_SIGNALS:
    void stateChanged(rudu::media::MediaDevice::State state);
    // play() started (or resumed) the file at the position.
    void playStarted(const QString& path, qint64 position);
    // The end of the file was reached.
    void ended();
    // The known length of the open file changed (see length()).
    void lengthChanged(qint64 length);
    // Playing failed after the file was opened (a broken stream).
    void failed(const QString& message);
};

// A message of the media back end for the user: a short reason in Chinese
// first, the back end's own text after it ("无法识别的媒体格式：Could not
// determine type of stream."); a text that is already Chinese stays.
QString explainMediaError(const QString& text);

// The device of this platform: Qt Multimedia with its GStreamer back end.
std::unique_ptr<MediaDevice> createMediaDevice(QObject* parent = nullptr);

} // namespace rudu::media
