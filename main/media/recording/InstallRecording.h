#pragma once

#include "media/recording/RecorderWindow.h"

#include <QObject>
#include <QPointer>

class QAction;
class QToolButton;

namespace rudu::host {
class WindowHost;
}

namespace rudu::recording {

// The sound recorder in the main window: the main menu item "录音..." and the
// status bar's recorder glyph open the recorder; the tray item "我的录音文件"
// opens the recordings folder. A recording in progress is ended with the
// usual question when the window closes.
class RecordingModule : public QObject
{
    Q_OBJECT

public:
    explicit RecordingModule(host::WindowHost& host);
    ~RecordingModule() override;

    // The music player's Stop and load (see PlayerLink); by default the
    // host's MusicService.
    void setPlayerLink(PlayerLink link);
    // The recorder window (made on first use).
    TForm_LuYin* recorder();
    void showRecorder();

    QAction* N_LuYin = nullptr; // "录音..."
    QAction* N4 = nullptr;      // "我的录音文件"
    QToolButton* glyph = nullptr;

private:
    host::WindowHost& m_host;
    QPointer<TForm_LuYin> m_recorder;
    PlayerLink m_link;
};

// Installs the recorder into the main window; call once after the window was
// created. The module lives as long as the host.
RecordingModule* installRecording(host::WindowHost& host);

} // namespace rudu::recording
