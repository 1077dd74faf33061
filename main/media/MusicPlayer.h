#pragma once

#include "common/core/WinColor.h"
#include "media/MediaDevice.h"
#include "media/DocumentMusicPage.h"
#include "storage/DataSet.h"
#include "storage/SettingsRow.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;

namespace rudu::host {
class WindowHost;
}

namespace rudu::media {

class TForm_YinYueList;

// The stored play types (bystr1) and play orders (bystr2).
namespace play {
inline const QString ZiDongPlay = QStringLiteral("ZiDongPlay");
inline const QString ListPlay = QStringLiteral("ListPlay");
inline const QString ShouDongPlay = QStringLiteral("ShouDongPlay");
inline const QString danquxunhuan = QStringLiteral("danquxunhuan");
inline const QString shunxubofang = QStringLiteral("shunxubofang");
inline const QString xunhuanbofang = QStringLiteral("xunhuanbofang");
inline const QString suijibofang = QStringLiteral("suijibofang");
} // namespace play

// The media filter of the music open dialogs ("请选择音乐").
QString mediaFileFilter();

// The music player panel (rzpnl2): the media device, the controls, the play
// type and order, the tick that decides what comes at the end of a track,
// the document's and the collection's music.
class MusicPlayer : public QWidget
{
    Q_OBJECT

public:
    explicit MusicPlayer(host::WindowHost& host, std::unique_ptr<MediaDevice> device = {}, QWidget* parent = nullptr);
    ~MusicPlayer() override;

    void setPlaylist(TForm_YinYueList* playlist) { m_playlist = playlist; }
    MediaDevice& device() { return *m_device; }

    // Form creation: reads bystr1/bystr2 (writing the defaults when blank)
    // and sets the type and order buttons.
    void RestoreSettings();
    // The main window's first showing: chooses the first music and plays it.
    void FirstShow();
    // The current document changed: its own or the collection's music.
    void DocumentChanged(int documentId);

    // The controls' actions.
    void Play();
    void Stop();
    void Pause();
    void JumpForward();
    void JumpBack();
    void SeekPressed();
    void SeekReleased();
    void Mute();
    void Unmute();
    void OpenMediaFile();
    void SelectPlayKind(const QString& value);
    void SelectPlayOrder(const QString& value);
    void OpenMusicFolder();
    // "文档配乐": the current document's music page (shown by the opener the
    // settings dialog gives), then its music.
    void DocumentMusic();
    void setDocumentMusicOpener(DocumentMusicOpener opener) { m_documentMusicOpener = std::move(opener); }
    // "当前文档配乐..." of the document list: exactly one selected document.
    void DocumentMusicFromList();
    void TogglePlaylist();
    void Tick();
    void DrawBars(int count);
    // The skin colours S and E: the volume slider (S, S-20, S, E-20) and the
    // bars' canvas (E-10).
    void ApplySkin(WinColor start, WinColor stop);

    // Loads a file and plays it (the common loading steps); the caption
    // shows `name`. False when the file could not be opened: the player is
    // stopped and `error` holds the reason.
    bool LoadAndPlay(const QString& path, const QString& name, QString* error = nullptr);
    // A file the list asked for could not be played (the message has been
    // shown): continue with the next entry by the play order, or stop.
    void PlaybackFailed();

    // The player's states, read from the device (its own state and end of
    // media) and the lock's hold; the controls show them (syncControls).
    enum class PlayerState
    {
        NoFile,     // no file open
        Stopped,    // a file open, not playing
        Playing,    // the device plays
        Paused,     // paused by the user
        HeldByLock, // paused by the lock; the unlock resumes it
        Ended,      // the track reached its end; what comes next is decided
    };
    PlayerState playerState() const;
    // A track has ended and what comes next is not decided yet (the rules
    // run from the event loop right after the device's report).
    bool endRulesPending() const { return m_endPending; }

    // The player counts as playing exactly while the pause button shows.
    bool isPlaying() const;
    // The lock pauses a playing player; the unlock resumes it.
    void LockPause();
    void UnlockResume();
    // The window closes: timers off, device closed.
    void Shutdown();

    // Reads the settings row again (the play type and order stay as chosen;
    // the background music follows). Throws rudu::Error.
    void ReloadSettings();
    // The settings row as last read or written.
    const storage::SettingsRow& settings() const { return m_settings; }

    // The play type and order (the stored values of bystr1 and bystr2).
    const QString& playKind() const { return m_playKind; }
    const QString& playOrder() const { return m_playOrder; }
    // The current document's music is played whatever the play type (BOFANGKG).
    bool forceDocMusic() const { return m_forceDocMusic; }
    bool isMuted() const { return m_muted; }
    // The size of the last video the device reported.
    QSize videoSize() const { return QSize(m_videoWidth, m_videoHeight); }
    // The caption above the bars: "曲目:" and the track's name, or a reason.
    QLabel* trackCaption() const { return m_trackCaption; }

Q_SIGNALS:
    // The document music dialog is about to open (the video window closes).
    void documentMusicOpening();

public:
    // Test seam: opens a folder in the system's file browser.
    static void setFolderOpenerForTesting(std::function<void(const QString&)> opener);
    // Test seam: the random generator's choice among `count` rows.
    static void setRandomRowForTesting(std::function<int(int count)> pick);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // The controls for the current state: the pause button exactly while the
    // device plays or the lock holds it; the play button otherwise.
    void syncControls();
    void idleState();
    void playingState();
    void setTypeButton(const QString& value);
    void setOrderButton(const QString& value);
    // Writes one text of the settings row (read afresh, so what other windows
    // stored stays); a failure is shown.
    void storeSetting(QString storage::SettingsRow::*field, const QString& value);
    QString backgroundMusic();
    void readDocument(int documentId, QString& music, bool& force);
    bool openAndPlay(const QString& path, const QString& caption);
    void pictureCheck();
    void advanceList();
    // The device reached the end of the file: the end-of-track rules run
    // once, after the device's report (or from the tick if busy then).
    void onEnded();
    void runEndRules();
    void onLengthChanged(qint64 length);
    void onDeviceFailed(const QString& message);

    // The controls and timers keep the form's names as object names (tests find them by those).
    storage::DataSet m_document;

    QString m_playKind;
    QString m_playOrder;
    bool m_forceDocMusic = false;
    int m_savedVolume = 1000;
    bool m_muted = false;
    int m_videoWidth = 0;
    int m_videoHeight = 0;

    std::unique_ptr<MediaDevice> m_device;
    QTimer m_tick;
    QTimer m_barsTimer;
    QTimer m_barsTimer2;

    QLabel* m_trackCaption = nullptr;
    QLabel* m_lengthLabel = nullptr;
    QLabel* m_positionLabel = nullptr;
    QSlider* m_positionSlider = nullptr;
    QSlider* m_volumeSlider = nullptr;
    QToolButton* m_playButton = nullptr;
    QToolButton* m_pauseButton = nullptr;
    QToolButton* m_stopButton = nullptr;
    QToolButton* m_backButton = nullptr;
    QToolButton* m_forwardButton = nullptr;
    QToolButton* m_openButton = nullptr;
    QToolButton* m_muteButton = nullptr;
    QToolButton* m_unmuteButton = nullptr;
    QLabel* m_bars = nullptr;
    QToolButton* m_playKindButton = nullptr;
    QToolButton* m_playOrderButton = nullptr;
    QToolButton* m_playlistButton = nullptr;
    QToolButton* m_documentMusicButton = nullptr;
    QMenu* m_playKindMenu = nullptr;
    QMenu* m_playOrderMenu = nullptr;
    QAction* m_autoPlayAction = nullptr;
    QAction* m_listPlayAction = nullptr;
    QAction* m_manualPlayAction = nullptr;
    QAction* m_repeatOneAction = nullptr;
    QAction* m_inOrderAction = nullptr;
    QAction* m_repeatAllAction = nullptr;
    QAction* m_shuffleAction = nullptr;

    host::WindowHost& m_host;
    DocumentMusicOpener m_documentMusicOpener;
    QPointer<TForm_YinYueList> m_playlist;
    storage::SettingsRow m_settings;
    bool m_settingsRead = false;
    WinColor m_skinStop = 0;
    int m_busy = 0;         // a tick or a failure being handled (nested event loops)
    bool m_pausedByLock = false;
    bool m_endPending = false; // an end of media whose rules have not run yet
    bool m_handlingFailure = false;
};

} // namespace rudu::media
