#pragma once

#include "media/MediaDevice.h"

#include <QMediaPlayer>

class QAudioOutput;
class QVideoSink;

namespace rudu::media {

// MediaDevice over QMediaPlayer and QAudioOutput (GStreamer back end).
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

private:
    void requireOpen() const;
    void newPlayer();
    void onStatus(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString& text);
    void emitState();

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output;
    QVideoSink* m_sink;
    QString m_path;
    bool m_open = false;
    bool m_opening = false;
    bool m_atEnd = false;
    int m_volume = 1000;
    State m_lastState = State::Closed;
};

} // namespace rudu::media
