#pragma once

#include "media/MediaDevice.h"

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QTimer>

class QAudioOutput;
class QVideoSink;

namespace rudu::media {

// MediaDevice over QMediaPlayer and QAudioOutput (GStreamer back end).
//
// Its state is the back end's own: the playback state of the player and its
// end of media. Two habits of the back end are kept away from the user:
//  - a pipeline that has reached its end and is then seeked and played again
//    (at once, or after a pause just before the end) may run on without a
//    sound reaching the sound server, or stand still; playing from the end
//    therefore always starts a fresh pipeline;
//  - a pipeline may stand still while it reports that it plays (pausing and
//    resuming in quick succession); the watch notices a position that has not
//    moved for kStallMs and starts a fresh pipeline at that position.
class QtMediaDevice : public MediaDevice
{
    Q_OBJECT

public:
    explicit QtMediaDevice(QObject* parent = nullptr);
    ~QtMediaDevice() override;

    void open(const QString& path) override;
    void close() override;
    void play() override;
    void stop() override;
    void seek(qint64 position) override;
    void pauseToggle() override;
    qint64 length() const override;
    qint64 position() const override;
    void setVolume(int volume) override;
    int volume() const override;
    QSize naturalSize() const override;
    QVideoSink* videoSink() const override { return m_sink; }
    bool atEnd() const override { return m_open && m_atEnd; }
    bool isOpen() const override { return m_open; }
    QString fileName() const override { return m_path; }
    State state() const override;

    // How long open() waits for the file to become ready.
    static constexpr int kOpenLimitMs = 15000;
    // How long a playing pipeline may keep its position before it counts as stuck.
    static constexpr int kStallMs = 4000;
    // Fresh pipelines the watch starts in a row before it gives up.
    static constexpr int kStallRetries = 3;

    // Fresh pipelines started so far (for tests).
    int freshStarts() const { return m_freshStarts; }

private:
    void requireOpen() const;
    void newPlayer();
    // A new pipeline for `path` in a new player, ready to play; the error
    // text when it is not. With learnLength, a pipeline that tells no length
    // is prerolled to learn one (m_prerolled).
    QString load(const QString& path, bool learnLength);
    // The open file again in a fresh pipeline at `at`, playing.
    void restartFresh(qint64 at);
    void onStatus(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString& text);
    void onDuration(qint64 duration);
    void learnLength(qint64 length);
    void watch();
    void emitState();

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    QVideoSink* m_sink;
    QString m_path;
    bool m_open = false;
    bool m_opening = false;
    bool m_atEnd = false;
    bool m_prerolled = false;
    // The pipeline was seeked since it started at the start.
    bool m_seeked = false;
    // The pipeline has reached its end once: it is never played again.
    bool m_spent = false;
    // Where a spent pipeline stands for the user (seek and stop set it).
    qint64 m_spentPosition = 0;
    qint64 m_length = 0;
    int m_volume = 1000;
    State m_lastState = State::Closed;
    QTimer m_watch;
    qint64 m_watchedPosition = -1;
    QElapsedTimer m_standing;
    int m_stallRetries = 0;
    int m_freshStarts = 0;
};

} // namespace rudu::media
