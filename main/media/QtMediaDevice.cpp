#include "media/QtMediaDevice.h"

#include "common/RuduError.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaMetaData>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>

namespace rudu::media {

namespace {
bool isReady(QMediaPlayer::MediaStatus status)
{
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
           status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::StalledMedia;
}
} // namespace

std::unique_ptr<MediaDevice> createMediaDevice(QObject* parent)
{
    // Qt Multimedia picks its back end when the first player is made.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    return std::make_unique<QtMediaDevice>(parent);
}

QtMediaDevice::QtMediaDevice(QObject* parent)
    : MediaDevice(parent), m_output(new QAudioOutput(this)), m_sink(new QVideoSink(this))
{
    m_output->setVolume(1.0f);
    newPlayer();
}

QtMediaDevice::~QtMediaDevice()
{
    disconnect(m_player, nullptr, this, nullptr);
    m_player->stop();
}

void QtMediaDevice::newPlayer()
{
    // Every file gets a player of its own: reports of an earlier pipeline
    // (a late error of a file that failed) can never be taken for the new file's.
    if (m_player) {
        disconnect(m_player, nullptr, this, nullptr);
        m_player->stop();
        m_player->setAudioOutput(nullptr);
        m_player->setVideoSink(nullptr);
        m_player->deleteLater();
    }
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(m_output);
    m_player->setVideoSink(m_sink);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtMediaDevice::onStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &QtMediaDevice::onError);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &QtMediaDevice::emitState);
}

void QtMediaDevice::requireOpen() const
{
    if (!m_open)
        throw Error(QStringLiteral("没有打开的媒体文件。"));
}

void QtMediaDevice::open(const QString& path)
{
    close();
    const QFileInfo info(path);
    if (!info.isFile())
        throw Error(QStringLiteral("找不到文件。"));
    if (info.size() == 0)
        throw Error(QStringLiteral("文件是空的，不是可以播放的媒体文件。"));

    newPlayer();
    m_opening = true;
    m_atEnd = false;
    QString error;
    bool ready = false;
    {
        QEventLoop loop;
        const auto statusConnection =
            connect(m_player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
                if (isReady(status))
                    ready = true;
                if (ready || status == QMediaPlayer::InvalidMedia)
                    loop.quit();
            });
        const auto errorConnection =
            connect(m_player, &QMediaPlayer::errorOccurred, &loop, [&](QMediaPlayer::Error, const QString& text) {
                error = text.isEmpty() ? QStringLiteral("无法打开这个媒体文件。") : text;
                loop.quit();
            });
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        m_player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
        if (m_player->error() != QMediaPlayer::NoError && error.isEmpty())
            error = m_player->errorString();
        ready = ready || isReady(m_player->mediaStatus());
        if (!ready && error.isEmpty() && m_player->mediaStatus() != QMediaPlayer::InvalidMedia) {
            limit.start(kOpenLimitMs);
            loop.exec();
        }
        disconnect(statusConnection);
        disconnect(errorConnection);
        if (error.isEmpty() && !ready)
            error = m_player->mediaStatus() == QMediaPlayer::InvalidMedia
                        ? QStringLiteral("无法打开这个媒体文件。")
                        : QStringLiteral("打开媒体文件超时。");

        // Some formats (MP3 without a header of its length) tell their length
        // only once the pipeline has prerolled: pause briefly, then stop.
        if (error.isEmpty() && m_player->duration() <= 0) {
            const auto durationConnection = connect(m_player, &QMediaPlayer::durationChanged, &loop,
                                                    [&](qint64 d) {
                                                        if (d > 0)
                                                            loop.quit();
                                                    });
            const auto prerollError = connect(m_player, &QMediaPlayer::errorOccurred, &loop,
                                              [&](QMediaPlayer::Error, const QString& text) {
                                                  error = text.isEmpty() ? QStringLiteral("无法播放这个媒体文件。")
                                                                         : text;
                                                  loop.quit();
                                              });
            m_player->pause();
            if (m_player->duration() <= 0 && error.isEmpty()) {
                limit.start(3000);
                loop.exec();
            }
            disconnect(durationConnection);
            disconnect(prerollError);
            m_player->stop();
        }
    }
    m_opening = false;
    if (!error.isEmpty()) {
        m_player->setSource(QUrl());
        throw Error(error);
    }
    m_path = path;
    m_open = true;
    emitState();
}

void QtMediaDevice::close()
{
    m_player->stop();
    if (!m_player->source().isEmpty())
        m_player->setSource(QUrl());
    m_open = false;
    m_atEnd = false;
    m_path.clear();
    emitState();
}

void QtMediaDevice::play()
{
    requireOpen();
    if (m_atEnd)
        m_player->setPosition(0);
    m_atEnd = false;
    const qint64 at = m_player->position();
    m_player->play();
    Q_EMIT playStarted(m_path, at);
}

void QtMediaDevice::stop()
{
    requireOpen();
    m_player->stop();
    m_atEnd = false;
}

void QtMediaDevice::seek(qint64 position)
{
    requireOpen();
    const qint64 length = m_player->duration();
    if (position < 0)
        position = 0;
    if (length > 0 && position > length)
        position = length;
    m_atEnd = false;
    m_player->setPosition(position);
}

void QtMediaDevice::pauseToggle()
{
    requireOpen();
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else if (m_player->playbackState() == QMediaPlayer::PausedState)
        m_player->play();
}

qint64 QtMediaDevice::length() const
{
    requireOpen();
    return qMax<qint64>(0, m_player->duration());
}

qint64 QtMediaDevice::position() const
{
    requireOpen();
    if (m_atEnd)
        return length();
    return qMin(qMax<qint64>(0, m_player->position()), length());
}

void QtMediaDevice::setVolume(int volume)
{
    m_volume = qBound(0, volume, 1000);
    m_output->setVolume(float(m_volume) / 1000.0f);
}

int QtMediaDevice::volume() const
{
    return m_volume;
}

QSize QtMediaDevice::naturalSize() const
{
    requireOpen();
    if (!m_player->hasVideo())
        return {0, 0};
    QSize size = m_sink->videoSize();
    if (!size.isValid() || size.isEmpty()) // no picture has arrived yet
        size = m_player->metaData().value(QMediaMetaData::Resolution).toSize();
    return size.isValid() && !size.isEmpty() ? size : QSize(0, 0);
}

MediaDevice::State QtMediaDevice::state() const
{
    if (!m_open)
        return State::Closed;
    switch (m_player->playbackState()) {
    case QMediaPlayer::PlayingState:
        return State::Playing;
    case QMediaPlayer::PausedState:
        return State::Paused;
    default:
        return State::Stopped;
    }
}

void QtMediaDevice::onStatus(QMediaPlayer::MediaStatus status)
{
    if (m_opening || !m_open)
        return;
    if (status == QMediaPlayer::EndOfMedia) {
        m_atEnd = true;
        Q_EMIT ended();
    }
}

void QtMediaDevice::onError(QMediaPlayer::Error, const QString& text)
{
    if (m_opening || !m_open)
        return;
    Q_EMIT failed(text.isEmpty() ? QStringLiteral("无法播放这个媒体文件。") : text);
}

void QtMediaDevice::emitState()
{
    const State now = state();
    if (now == m_lastState)
        return;
    m_lastState = now;
    Q_EMIT stateChanged(now);
}

} // namespace rudu::media
