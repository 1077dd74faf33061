#include "media/QtMediaDevice.h"

#include "common/core/RuduError.h"

#include <QAudioOutput>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QMediaMetaData>
#include <QUrl>
#include <QVideoSink>

namespace rudu::media {

namespace {

bool isReady(QMediaPlayer::MediaStatus status)
{
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
           status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::StalledMedia;
}

// Lengths learned by playing files to their end (files without a length
// header): the same file opened again shows its real length at once.
QHash<QString, qint64>& learnedLengths()
{
    static QHash<QString, qint64> lengths;
    return lengths;
}

QString lengthKey(const QString& path)
{
    const QFileInfo info(path);
    return info.absoluteFilePath() + QLatin1Char('|') + QString::number(info.size()) +
           QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

QString explainMediaError(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("无法播放这个媒体文件。");
    for (const QChar c : trimmed)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return trimmed; // already says it in Chinese
    struct Reason
    {
        const char* clue;
        const char* reason;
    };
    static const Reason reasons[] = {
        {"determine type", "无法识别的媒体格式"},
        {"decoder", "缺少这种格式的解码器"},
        {"plugin", "缺少这种格式的解码器"},
        {"not installed", "缺少这种格式的解码器"},
        {"codec", "缺少这种格式的解码器"},
        {"not found", "找不到文件"},
        {"no such file", "找不到文件"},
        {"permission", "没有读取这个文件的权限"},
        {"could not open", "无法打开文件"},
        {"could not read", "无法读取文件"},
        {"demux", "文件的数据已损坏或格式不对"},
        {"stream", "媒体数据流出错"},
        {"audio", "声音设备出错"},
    };
    QString reason = QStringLiteral("无法播放这个媒体文件");
    for (const Reason& r : reasons)
        if (trimmed.contains(QLatin1String(r.clue), Qt::CaseInsensitive)) {
            reason = QString::fromUtf8(r.reason);
            break;
        }
    return reason + QStringLiteral("：") + trimmed;
}

std::unique_ptr<MediaDevice> createMediaDevice(QObject* parent)
{
    // Qt Multimedia picks its back end when the first player is made.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    return std::make_unique<QtMediaDevice>(parent);
}

QtMediaDevice::QtMediaDevice(QObject* parent) : MediaDevice(parent), m_sink(new QVideoSink(this))
{
    m_watch.setInterval(250);
    connect(&m_watch, &QTimer::timeout, this, &QtMediaDevice::watch);
    newPlayer();
}

QtMediaDevice::~QtMediaDevice()
{
    m_watch.stop();
    disconnect(m_player, nullptr, this, nullptr);
    m_player->stop();
}

void QtMediaDevice::newPlayer()
{
    // Every file, and every fresh start of one, gets a player of its own:
    // reports of an earlier pipeline (a late error of a file that failed, the
    // end of the last run) can never be taken for the new one's.
    if (m_player) {
        disconnect(m_player, nullptr, this, nullptr);
        m_player->stop();
        if (!m_player->source().isEmpty())
            m_player->setSource(QUrl());
        m_player->setAudioOutput(nullptr);
        m_player->setVideoSink(nullptr);
        m_player->deleteLater(); // with its sound output
    }
    m_player = new QMediaPlayer(this);
    // A sound output of its own: an output handed on from a pipeline that
    // had reached its end stays silent in the next one.
    m_output = new QAudioOutput(m_player);
    m_output->setVolume(float(m_volume) / 1000.0f);
    m_player->setAudioOutput(m_output);
    m_player->setVideoSink(m_sink);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtMediaDevice::onStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &QtMediaDevice::onError);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &QtMediaDevice::emitState);
    connect(m_player, &QMediaPlayer::durationChanged, this, &QtMediaDevice::onDuration);
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // A file is at least as long as the place it has reached.
        if (!m_opening && m_open && position > m_length)
            learnLength(position);
    });
}

void QtMediaDevice::requireOpen() const
{
    if (!m_open)
        throw Error(QStringLiteral("没有打开的媒体文件。"));
}

QString QtMediaDevice::load(const QString& path, bool learnLength)
{
    newPlayer();
    m_prerolled = false;
    m_opening = true;
    QString error;
    bool ready = false;
    QEventLoop loop;
    const auto statusConnection = connect(m_player, &QMediaPlayer::mediaStatusChanged, &loop,
                                          [&](QMediaPlayer::MediaStatus status) {
                                              if (isReady(status))
                                                  ready = true;
                                              if (ready || status == QMediaPlayer::InvalidMedia)
                                                  loop.quit();
                                          });
    const auto errorConnection = connect(m_player, &QMediaPlayer::errorOccurred, &loop,
                                         [&](QMediaPlayer::Error, const QString& text) {
                                             error = text.isEmpty()
                                                         ? QStringLiteral("无法打开这个媒体文件。")
                                                         : explainMediaError(text);
                                             loop.quit();
                                         });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    m_player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    if (m_player->error() != QMediaPlayer::NoError && error.isEmpty())
        error = explainMediaError(m_player->errorString());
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

    // Some formats (MP3 without a header of its length) tell a length only
    // once the pipeline has prerolled: pause briefly, then stop.
    if (learnLength && error.isEmpty() && m_player->duration() <= 0) {
        const auto durationConnection =
            connect(m_player, &QMediaPlayer::durationChanged, &loop, [&](qint64 d) {
                if (d > 0)
                    loop.quit();
            });
        const auto prerollError = connect(m_player, &QMediaPlayer::errorOccurred, &loop,
                                          [&](QMediaPlayer::Error, const QString& text) {
                                              error = explainMediaError(text);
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
        m_prerolled = true;
    }
    m_opening = false;
    if (!error.isEmpty())
        m_player->setSource(QUrl());
    return error;
}

void QtMediaDevice::open(const QString& path)
{
    close();
    const QFileInfo info(path);
    if (!info.isFile())
        throw Error(QStringLiteral("找不到文件。"));
    if (info.size() == 0)
        throw Error(QStringLiteral("文件是空的，不是可以播放的媒体文件。"));

    const qint64 known = learnedLengths().value(lengthKey(path), 0);
    QString error = load(path, known <= 0);
    const qint64 guessed = m_player->duration();
    // The back end seeks to the start when it stops, and a seek ends the
    // file at the length guessed then: the prerolled pipeline is not played,
    // a fresh one plays the file to its real end.
    if (error.isEmpty() && m_prerolled)
        error = load(path, false);
    if (!error.isEmpty())
        throw Error(error);
    m_path = path;
    m_open = true;
    m_atEnd = false;
    m_spent = false;
    m_length = qMax(known, qMax(guessed, m_player->duration()));
    m_seeked = false;
    m_stallRetries = 0;
    m_watchedPosition = -1;
    m_watch.start();
    emitState();
    if (m_length > 0)
        Q_EMIT lengthChanged(m_length);
}

void QtMediaDevice::close()
{
    m_watch.stop();
    m_player->stop();
    if (!m_player->source().isEmpty())
        m_player->setSource(QUrl());
    m_open = false;
    m_atEnd = false;
    m_spent = false;
    m_length = 0;
    m_path.clear();
    emitState();
}

void QtMediaDevice::restartFresh(qint64 at)
{
    // Stands where it restarts while the new pipeline loads.
    m_spent = true;
    m_spentPosition = at;
    m_atEnd = false;
    const QString error = load(m_path, false);
    if (!error.isEmpty()) {
        m_spentPosition = 0;
        emitState();
        throw Error(error);
    }
    m_spent = false;
    m_seeked = at > 0;
    if (at > 0)
        m_player->setPosition(at);
    m_player->play();
    ++m_freshStarts;
    m_watchedPosition = -1;
    emitState();
}

void QtMediaDevice::play()
{
    requireOpen();
    if (m_spent || m_player->mediaStatus() == QMediaPlayer::EndOfMedia) {
        // From the end the file starts again from the start; a pipeline that
        // has ended is never played again.
        const qint64 at = m_atEnd ? 0 : m_spentPosition;
        restartFresh(at);
        Q_EMIT playStarted(m_path, at);
        return;
    }
    const qint64 at = qMax<qint64>(0, m_player->position());
    m_player->play();
    m_watchedPosition = -1;
    Q_EMIT playStarted(m_path, at);
}

void QtMediaDevice::stop()
{
    requireOpen();
    // Stopping seeks to the start, which would end a file without a length
    // header at the length guessed now: the next play takes a fresh pipeline.
    m_player->stop();
    m_atEnd = false;
    m_spent = true;
    m_spentPosition = 0;
    emitState();
}

void QtMediaDevice::seek(qint64 position)
{
    requireOpen();
    position = qMax<qint64>(0, position);
    if (m_length > 0)
        position = qMin(position, m_length);
    m_atEnd = false;
    if (m_spent) {
        m_spentPosition = position; // taken by the fresh pipeline that plays next
        return;
    }
    m_seeked = true;
    m_player->setPosition(position);
}

void QtMediaDevice::pauseToggle()
{
    requireOpen();
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else if (m_player->playbackState() == QMediaPlayer::PausedState)
        play();
}

qint64 QtMediaDevice::length() const
{
    return m_open ? m_length : 0;
}

qint64 QtMediaDevice::position() const
{
    if (!m_open)
        return 0;
    if (m_atEnd)
        return m_length;
    if (m_spent)
        return m_spentPosition;
    return qMax<qint64>(0, m_player->position());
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
    if (!m_open || !m_player->hasVideo())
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
    if (m_spent)
        return State::Stopped;
    switch (m_player->playbackState()) {
    case QMediaPlayer::PlayingState:
        return State::Playing;
    case QMediaPlayer::PausedState:
        return State::Paused;
    default:
        return State::Stopped;
    }
}

void QtMediaDevice::learnLength(qint64 length)
{
    if (length <= 0 || length == m_length)
        return;
    m_length = length;
    Q_EMIT lengthChanged(length);
}

void QtMediaDevice::onDuration(qint64 duration)
{
    if (m_opening || !m_open)
        return;
    // The back end's figure grows while a file without a length header plays;
    // a length learned at the end of the file stays.
    if (duration > m_length && !learnedLengths().contains(lengthKey(m_path)))
        learnLength(duration);
}

void QtMediaDevice::onStatus(QMediaPlayer::MediaStatus status)
{
    if (m_opening || !m_open)
        return;
    if (status == QMediaPlayer::EndOfMedia) {
        // The place where the file ended is its real length.
        // (Only a run from the start without a seek: a seek ends a file
        // without a length header at the length guessed then.)
        const qint64 end = m_player->position();
        if (end > 0 && !m_seeked) {
            learnedLengths().insert(lengthKey(m_path), end);
            learnLength(end);
        }
        m_atEnd = true;
        m_spent = true;
        m_spentPosition = 0;
        emitState();
        Q_EMIT ended();
    }
}

void QtMediaDevice::onError(QMediaPlayer::Error, const QString& text)
{
    if (m_opening || !m_open)
        return;
    Q_EMIT failed(explainMediaError(text));
}

void QtMediaDevice::watch()
{
    if (!m_open || m_opening || m_spent ||
        m_player->playbackState() != QMediaPlayer::PlayingState) {
        m_watchedPosition = -1;
        return;
    }
    const qint64 now = m_player->position();
    if (now != m_watchedPosition) {
        if (m_watchedPosition >= 0)
            m_stallRetries = 0; // it moves
        m_watchedPosition = now;
        m_standing.restart();
        return;
    }
    if (m_standing.elapsed() < kStallMs)
        return;
    // Reported as playing, standing still: a fresh pipeline at this place.
    m_watchedPosition = -1;
    if (m_stallRetries >= kStallRetries) {
        m_player->pause();
        Q_EMIT failed(QStringLiteral("播放停滞，声音设备没有接收数据。"));
        return;
    }
    ++m_stallRetries;
    try {
        restartFresh(now);
    } catch (const Error& e) {
        Q_EMIT failed(e.message());
    }
}

void QtMediaDevice::emitState()
{
    if (m_opening)
        return;
    const State now = state();
    if (now == m_lastState)
        return;
    m_lastState = now;
    Q_EMIT stateChanged(now);
}

} // namespace rudu::media
