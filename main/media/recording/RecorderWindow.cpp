/*
 * Implements the recorder dialog: a QMediaCaptureSession joins the default audio input to a
 * QMediaRecorder that writes "Temp.wav". StartRecording, StopRecording, AbandonRecording and the
 * recorder's error signal move the dialog between idle and recording. m_recording and m_stopping
 * guard against re-entry, because starting and stopping spin nested event loops in waitForEvents
 * and open message boxes while the window stays live. Stopping stops the music player through the
 * PlayerLink, waits for the finished file, asks for a name, copies the file there atomically and
 * hands it to the player.
 */
#include "media/recording/RecorderWindow.h"

#include "music/MusicFolder.h"

#include "common/core/EventWait.h"
#include "common/widgets/Accessibility.h"
#include "common/widgets/FileDialogs.h"
#include "common/core/ProgramFolder.h"
#include "common/core/RuduError.h"
#include "common/widgets/MessageBox.h"
#include "common/core/Ignore.h"
#include "common/widgets/WindowChrome.h"
#include "common/core/WinColor.h"
#include "media/recording/WavFile.h"

#include <cmath>
#include <QApplication>
#include <QAudioDevice>
#include <QAudioInput>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QSaveFile>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped in this global function.
static void initRecordingResources()
{
    Q_INIT_RESOURCE(recording);
}

namespace rudu::recording {

QIcon recordingIcon(const char* name)
{
    // A function-local static is initialised once (thread-safely in C++11), so the resource is
    // registered only on the first icon request.
    static const bool initialised = [] {
        initRecordingResources();
        return true;
    }();
    Q_UNUSED(initialised);
    // For example "folder" gives ":/recording/icons/folder.svg".
    return QIcon(QStringLiteral(":/recording/icons/%1.svg").arg(QString::fromLatin1(name)));
}

namespace {

const QString kCaption = QStringLiteral("系统提示");
const QString kNotLoaded = QStringLiteral("曲目：没有加载");
const QString kTrack = QStringLiteral("曲目：");

// The format of the recordings: PCM WAV, one channel, 11025 samples a second.
constexpr int kChannels = 1;
constexpr int kBits = 8;
constexpr int kSampleRate = 11025;

// How long the recorder may take to start and to finish its file.
constexpr int kStartLimitMs = 10000;
constexpr int kStopLimitMs = 15000;

std::function<void(const QString&)>& folderOpener()
{
    // Empty until a test installs one; OpenRecordFolder then uses QDesktopServices.
    static std::function<void(const QString&)> opener;
    return opener;
}

QToolButton* pictureButton(QWidget* parent, const QString& name, const char* icon,
                           const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(recordingIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

QString RecordFolder()
{
    return ProgramPath(QStringLiteral("MyRecord")) + QLatin1Char('/');
}

QString TempRecordingPath()
{
    return ProgramPath(QStringLiteral("Temp.wav"));
}

TForm_LuYin::TForm_LuYin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm_LuYin"));
    setWindowTitle(QStringLiteral("录音"));

    m_caption = new QLabel(kNotLoaded, this);
    m_caption->setObjectName(QStringLiteral("RzPanel1"));
    m_caption->setMinimumWidth(180);
    m_lengthLabel = new QLabel(QStringLiteral("00:00:00"), this);
    m_lengthLabel->setObjectName(QStringLiteral("Label1"));
    m_lengthLabel->setToolTip(QStringLiteral("录音时间"));
    m_lengthLabel->setAccessibleName(QStringLiteral("录音时间"));
    m_startButton = pictureButton(this, QStringLiteral("btn_StartRecording"), "record",
                                  QStringLiteral("开始录音"));
    m_stopButton = pictureButton(this, QStringLiteral("btn_StopartRecording"), "record-stop",
                                 QStringLiteral("停止录音"));
    // The dialog starts idle, so only the start button shows.
    m_stopButton->hide();
    auto* folder = pictureButton(this, QStringLiteral("btn_RecordFolder"), "folder",
                                 QStringLiteral("我的录音文件"));

    auto* row = new QHBoxLayout;
    row->addWidget(m_startButton);
    row->addWidget(m_stopButton);
    row->addWidget(m_lengthLabel);
    row->addStretch(1);
    row->addWidget(folder);
    auto* content = new QVBoxLayout;
    content->setContentsMargins(9, 6, 9, 9);
    content->addWidget(m_caption);
    content->addLayout(row);
    // The program's window chrome: drawn title bar, moved by it, a fixed size.
    setWindowIcon(recordingIcon("record"));
    m_chrome = new WindowChrome(this, TitleBar::Minimize | TitleBar::Close, 25);
    m_chrome->setResizable(false);
    m_chrome->setBorderColour(colorFromWin(6964738));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_chrome->titleBar());
    layout->addLayout(content);
    // SetFixedSize keeps the dialog at its layout's size hint, matching the chrome's
    // setResizable(false).
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_startButton, &QToolButton::clicked, this, [this] { StartRecording(); });
    connect(m_stopButton, &QToolButton::clicked, this, [this] { StopRecording(); });
    connect(folder, &QToolButton::clicked, this, [] { OpenRecordFolder(); });

    m_input = new QAudioInput(this);
    m_recorder = new QMediaRecorder(this);
    m_session.setAudioInput(m_input);
    m_session.setRecorder(m_recorder);
    connect(m_recorder, &QMediaRecorder::durationChanged, this, [this](qint64 duration) {
        // Only while recording, so an update arriving after a failure or an abandon leaves the
        // label alone.
        if (m_recording)
            m_lengthLabel->setText(media::TimeText(duration));
    });
    connect(m_recorder, &QMediaRecorder::errorOccurred, this, [this] { onRecorderError(); });

    applyAccessibleNames(this);
}

TForm_LuYin::~TForm_LuYin()
{
    // Stops without waiting for the file to be finished, unlike stopRecorder.
    if (m_recording)
        m_recorder->stop();
}

void TForm_LuYin::showStartButton(bool start)
{
    m_startButton->setVisible(start);
    m_stopButton->setVisible(!start);
    (start ? m_startButton : m_stopButton)->setFocus();
}

void TForm_LuYin::StartRecording()
{
    // Both the question below and the start wait run event loops in which Start can be clicked
    // again.
    if (m_recording || m_stopping)
        return;
    // Any answer other than IDSHI cancels before anything is touched.
    if (ShowMessBox(MB_ICONQUESTION, QStringLiteral("按确定开始录音！"), kCaption, MB_YESNO) !=
        IDSHI)
        return;
    m_lengthLabel->setText(QStringLiteral("00:00:00"));
    try {
        // Without a recording input nothing is written.
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            throw Error(QStringLiteral("没有录音设备"));
        // Temp.wav is first replaced by a bare header, so a recording that writes nothing leaves a
        // 44-byte file that saveTo rejects; a write failure throws into the catch below.
        WriteEmptyWav(kChannels, kBits, kSampleRate, TempRecordingPath());

        m_input->setDevice(device);
        QMediaFormat format(QMediaFormat::Wave);
        format.setAudioCodec(QMediaFormat::AudioCodec::Wave);
        m_recorder->setMediaFormat(format);
        m_recorder->setAudioChannelCount(kChannels);
        m_recorder->setAudioSampleRate(kSampleRate);
        m_recorder->setQuality(QMediaRecorder::NormalQuality);
        m_recorder->setOutputLocation(QUrl::fromLocalFile(TempRecordingPath()));
        // Set before record() so an error during start is left to this method: onRecorderError
        // returns while the start button still shows.
        m_recording = true;
        m_recorder->record();
        // The input takes a moment (over a second on some systems) before its
        // first sound arrives; the recorder counts as recording from then on,
        // so nothing the user says after the start shows is lost.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_startButton->setEnabled(false);
        // The wait ends on the first sound (duration above zero), on a recorder error, or when
        // m_recording was cleared meanwhile, e.g. by AbandonRecording from a closing host.
        const bool started = waitForEvents(
            [this] {
                return (m_recorder->recorderState() == QMediaRecorder::RecordingState &&
                        m_recorder->duration() > 0) ||
                       m_recorder->error() != QMediaRecorder::NoError || !m_recording;
            },
            kStartLimitMs);
        m_startButton->setEnabled(true);
        QApplication::restoreOverrideCursor();
        // A timeout, an abandon during the wait and an error all count as failure; the Error is
        // thrown even when the error text is empty.
        if (!started || !m_recording || m_recorder->error() != QMediaRecorder::NoError)
            throw Error(m_recorder->errorString());

        showStartButton(false);
        m_caption->setText(QStringLiteral("正在录音中......"));
        Q_EMIT recordingStarted();
    } catch (const std::exception&) {
        // A half-started recorder is stopped so the next start begins from StoppedState.
        if (m_recorder->recorderState() != QMediaRecorder::StoppedState)
            m_recorder->stop();
        m_recording = false;
        showStartButton(true);
        ShowMessBox(MB_ICONERROR, QStringLiteral("媒体设备初始化失败！"), QStringLiteral("错误"),
                    MB_OK);
        m_caption->setText(kNotLoaded);
        // Emitted even though recordingStarted never was, so listeners see each attempt end.
        Q_EMIT recordingEnded();
    }
}

bool TForm_LuYin::stopRecorder()
{
    if (m_recorder->recorderState() == QMediaRecorder::StoppedState)
        return m_recorder->error() == QMediaRecorder::NoError;
    m_recorder->stop();
    // The file is complete (its header gives the data length) once the recorder has stopped.
    return waitForEvents([this] { return m_recorder->recorderState() == QMediaRecorder::StoppedState; },
                   kStopLimitMs) &&
           m_recorder->error() == QMediaRecorder::NoError;
}

void TForm_LuYin::StopRecording()
{
    if (!m_recording || m_stopping)
        return;
    // Stays set through the save dialog, so Start, a second Stop and onRecorderError all hold off
    // until this method ends.
    m_stopping = true;
    m_stopButton->setEnabled(false);
    // Failures of the player's Stop are swallowed so they cannot keep the recording from stopping.
    if (m_link.stop) {
        ignoreErrors<std::exception>("the player's Stop ignores its own failures",
                                     [this] { m_link.stop(); });
    }
    // The recording ends when the user asks to stop it, not when the save dialog closes.
    const bool complete = stopRecorder();
    // Cleared only after stopRecorder, so the length label keeps updating during the stop wait.
    m_recording = false;
    Q_EMIT recordingEnded();

    // The folder is made first so the save dialog can open inside it even before any recording was
    // saved.
    QDir().mkpath(RecordFolder());
    QString target = FileDialogs::getSaveFileName(
        this, QStringLiteral("保存声音文件"), RecordFolder(), QStringLiteral("声音文件(*.wav)"));
    m_stopButton->setEnabled(true);
    if (target.isEmpty()) {
        // Discarded: nothing goes to the recordings folder; "Temp.wav" stays.
        showStartButton(true);
        m_caption->setText(kNotLoaded);
        m_stopping = false;
        return;
    }
    // For example "song" becomes "song.wav", while "song.mp3" stays as typed.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".wav");
    showStartButton(true);
    try {
        // A stop that did not finish is reported only now, after the user chose a name.
        if (!complete)
            throw Error(m_recorder->errorString());
        saveTo(target);
        m_lastSaved = target;
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("声音录制完毕!"), QStringLiteral("信息"),
                    MB_OK);
        // A throwing load lands in the catch below as well, after the file was saved and
        // m_lastSaved set.
        if (m_link.load)
            m_link.load(target);
        m_caption->setText(kTrack + QFileInfo(target).fileName());
        Q_EMIT recordingSaved(target);
    } catch (const std::exception&) {
        ShowMessBox(MB_ICONERROR, QStringLiteral("保存声音文件出错!"), QStringLiteral("错误"),
                    MB_OK);
        showStartButton(true);
        m_caption->setText(kNotLoaded);
    }
    // Cleared on every way out but the discard branch above, which clears it itself, so the next
    // start is allowed.
    m_stopping = false;
}

// Copies the finished recording to the chosen file; the file appears whole or not at all.
void TForm_LuYin::saveTo(const QString& target)
{
    QString source = m_recorder->actualLocation().toLocalFile();
    // The recorder's actual location may differ from the one asked for; without one the requested
    // temp path is read.
    if (source.isEmpty())
        source = TempRecordingPath();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(in.errorString());
    const QByteArray sound = in.readAll();
    // A file with no sound after its header is not a recording.
    if (sound.size() <= 44 || !sound.startsWith("RIFF"))
        throw Error(QStringLiteral("录音文件不完整"));
    // canonicalFilePath is empty for a file that does not exist, so this matches only when the
    // chosen target is the source itself; the sound is already there.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(out.errorString());
    if (out.write(sound) != sound.size() || !out.commit())
        throw Error(out.errorString());
}

void TForm_LuYin::AbandonRecording()
{
    if (!m_recording)
        return;
    // The result is ignored: nothing is saved, and the sound stays in Temp.wav.
    stopRecorder();
    m_recording = false;
    showStartButton(true);
    m_caption->setText(kNotLoaded);
    Q_EMIT recordingEnded();
}

void TForm_LuYin::onRecorderError()
{
    // A failure while starting is reported by StartRecording; one later (the
    // input went away) ends the recording and keeps what was recorded.
    if (!m_recording || m_stopping || m_startButton->isVisible())
        return;
    m_recording = false;
    showStartButton(true);
    m_caption->setText(kNotLoaded);
    Q_EMIT recordingEnded();
    ShowFailure(MB_ICONERROR, QStringLiteral("媒体设备初始化失败！"), m_recorder->errorString());
}

void TForm_LuYin::closeEvent(QCloseEvent* event)
{
    // Closing the window ends a recording the usual way: the user saves or discards it.
    if (m_recording)
        StopRecording();
    QDialog::closeEvent(event);
}

void TForm_LuYin::OpenRecordFolder()
{
    const QString folder = RecordFolder();
    // Before anything was saved the folder does not exist, and a warning shows instead.
    if (!QFileInfo(folder).isDir()) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("没有文件！"), kCaption, MB_OK);
        return;
    }
    // An opener set by a test replaces the system file browser.
    if (folderOpener())
        folderOpener()(folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void TForm_LuYin::setFolderOpenerForTesting(std::function<void(const QString&)> opener)
{
    folderOpener() = std::move(opener);
}

} // namespace rudu::recording
