#pragma once

#include "host/MusicService.h"
#include "media/MediaDevice.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace rudu::host {
class WindowHost;
}

namespace rudu::media {

class MusicPlayer;
class PlayerVideo;
class TForm_YinYueList;

// The music of the main window: the player panel in the host's player dock,
// the playlist window in its playlist pane, the tray items "显示播放器" and
// "我的媒体文件", and the connections to the host's signals (document
// changes, first showing, lock and unlock, closing, skin and settings). It
// provides the host's MusicService and shows the document music page through
// the SettingsService.
class MediaModule : public QObject, public host::MusicService
{
    Q_OBJECT

public:
    // The devices are made by createMediaDevice() unless given.
    explicit MediaModule(host::WindowHost& host, std::unique_ptr<MediaDevice> playerDevice = {},
                         std::unique_ptr<MediaDevice> measuringDevice = {});
    ~MediaModule() override;

    MusicPlayer* player() const;
    TForm_YinYueList* playlist() const;
    bool firstShowDone() const { return m_firstShowDone; }
    // The player's video: in the main window's picture panel, and in the
    // video window of the host's VideoService when there is one.
    PlayerVideo* video() const { return m_video; }

    // host::MusicService
    void stop() override;
    void loadPaused(const QString& path) override;
    QString chooseMusicIntoFolder(QWidget* parent) override;
    std::unique_ptr<host::MusicTrial> createTrial() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runFirstShow();

    host::WindowHost& m_host;
    QPointer<MusicPlayer> m_player;
    QPointer<TForm_YinYueList> m_playlist;
    PlayerVideo* m_video = nullptr; // a child of the module
    bool m_firstShowDone = false;
    bool m_firstShowQueued = false;
};

// Installs the music into the main window; call once after the window was
// created and before it is first shown. The module lives as long as the host.
MediaModule* installMedia(host::WindowHost& host);

} // namespace rudu::media
