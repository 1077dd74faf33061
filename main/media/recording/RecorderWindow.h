#pragma once

#include <functional>
#include <QDialog>
#include <QIcon>
#include <QMediaCaptureSession>

class QAudioInput;
class QLabel;
class QMediaRecorder;
class QToolButton;

namespace rudu {
class WindowChrome;
}

namespace rudu::recording {

// What the recorder needs of the music player: its Stop, and loading a saved
// recording without starting it (throws rudu::Error when the file cannot be
// opened). Either may be empty when no player is there.
struct PlayerLink
{
    std::function<void()> stop;
    std::function<void(const QString& path)> load;
};

// An icon of the recorder ("record", "record-stop", "folder").
QIcon recordingIcon(const char* name);

// The recordings folder "MyRecord" of the program folder, with a trailing separator.
QString RecordFolder();
// "Temp.wav" in the program folder: the recording in progress.
QString TempRecordingPath();

// The sound recorder: records the system's default recording input into
// "Temp.wav" (PCM WAV as the system's recorder writes it: mono 11025 Hz is
// asked for, this platform's recorder writes 16-bit 44100 Hz stereo) and
// saves it under a chosen name, normally in "MyRecord". Exactly one of the start and stop buttons shows.
class TForm_LuYin : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_LuYin(QWidget* parent = nullptr);
    ~TForm_LuYin() override;

    void setPlayerLink(PlayerLink link) { m_link = std::move(link); }

    // btn_StartRecording: asks, then records from the default input.
    void StartRecording();
    // btn_StopartRecording: stops the player and the recording, then saves it
    // under the name chosen in the save dialog (or discards it).
    void StopRecording();
    // Ends a recording without questions (the program closes); the sound
    // stays in "Temp.wav".
    void AbandonRecording();

    bool isRecording() const { return m_recording; }
    // The file the last recording was saved to; empty when none was.
    QString lastSaved() const { return m_lastSaved; }

    // "我的录音文件": opens the recordings folder in the file browser.
    static void OpenRecordFolder();
    // Test seam: how a folder is opened in the system's file browser.
    static void setFolderOpenerForTesting(std::function<void(const QString&)> opener);

Q_SIGNALS:
    void recordingStarted();
    void recordingEnded();
    void recordingSaved(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showStartButton(bool start);
    bool stopRecorder();
    void saveTo(const QString& target);
    void onRecorderError();

    PlayerLink m_link;
    QMediaCaptureSession m_session;
    QAudioInput* m_input = nullptr;
    QMediaRecorder* m_recorder = nullptr;
    bool m_recording = false;
    bool m_stopping = false;
    QString m_lastSaved;
    WindowChrome* m_chrome = nullptr;
    // The controls keep the form's names as object names (tests find them by those).
    QLabel* m_caption = nullptr;     // status and track caption
    QLabel* m_lengthLabel = nullptr; // length of the recording
    QToolButton* m_startButton = nullptr;
    QToolButton* m_stopButton = nullptr;
};

} // namespace rudu::recording
