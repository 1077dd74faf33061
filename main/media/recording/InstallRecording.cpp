/*
 * Wires the sound recorder into the host window. It builds a PlayerLink that reaches the host's
 * music service, adds a main-menu action, a tray action and a status-bar glyph, and makes the
 * recorder window lazily on first use. A close request of the host ends a recording in progress:
 * an interactive one goes through StopRecording and its save dialog, any other through
 * AbandonRecording. The final closing signal abandons it without questions.
 */
#include "media/recording/InstallRecording.h"

#include "host/MusicService.h"
#include "host/WindowHost.h"

#include <QAction>
#include <QToolButton>

namespace rudu::recording {

RecordingModule::RecordingModule(host::WindowHost& host) : QObject(&host), m_host(host)
{
    // The recorder stops the music before it records and leaves a saved
    // recording loaded in the player, ready to play: the host's music
    // service, when there is one at that time.
    m_link.stop = [this] {
        // The service is looked up each time the lambda runs, not at construction, so one
        // registered later is still found and a missing one is skipped.
        if (auto* music = m_host.service<host::MusicService>())
            music->stop();
    };
    m_link.load = [this](const QString& path) {
        if (auto* music = m_host.service<host::MusicService>())
            music->loadPaused(path);
    };

    N_LuYin = new QAction(recordingIcon("record"), QStringLiteral("录音..."), this);
    N_LuYin->setObjectName(QStringLiteral("N_LuYin"));
    connect(N_LuYin, &QAction::triggered, this, [this] { showRecorder(); });
    host.addMenuAction(host::MenuPlace::MainMenu, N_LuYin);

    N4 = new QAction(recordingIcon("folder"), QStringLiteral("我的录音文件"), this);
    N4->setObjectName(QStringLiteral("N4_MyRecord"));
    // Static call: the folder opens without the recorder window being made.
    connect(N4, &QAction::triggered, this, [] { TForm_LuYin::OpenRecordFolder(); });
    host.addMenuAction(host::MenuPlace::TrayMenu, N4);

    glyph = new QToolButton;
    glyph->setObjectName(QStringLiteral("RzGlyph_LuYin"));
    glyph->setIcon(recordingIcon("record"));
    glyph->setAutoRaise(true);
    glyph->setToolTip(QStringLiteral("录音"));
    glyph->setAccessibleName(QStringLiteral("录音"));
    connect(glyph, &QToolButton::clicked, this, [this] { showRecorder(); });
    host.addStatusGlyph(glyph);

    connect(&host, &host::WindowHost::aboutToClose, this, [this](host::CloseRequest* request) {
        // m_recorder is a QPointer, so it reads null both before the window was made and after it
        // was deleted.
        if (!m_recorder || !m_recorder->isRecording())
            return;
        if (request->interactive())
            m_recorder->StopRecording();
        else
            m_recorder->AbandonRecording();
    });
    connect(&host, &host::WindowHost::closing, this, [this] {
        // AbandonRecording returns at once when nothing records, so calling it whenever the window
        // exists is harmless.
        if (m_recorder)
            m_recorder->AbandonRecording();
    });
}

RecordingModule::~RecordingModule()
{
    // Through the QPointer this deletes nothing when the window is already gone, since deleting a
    // null pointer is a no-op.
    delete m_recorder;
}

void RecordingModule::setPlayerLink(PlayerLink link)
{
    m_link = std::move(link);
    // A window made later gets the link in recorder(); one that exists already is given it here.
    if (m_recorder)
        m_recorder->setPlayerLink(m_link);
}

TForm_LuYin* RecordingModule::recorder()
{
    if (!m_recorder) {
        // Parented to the host's main widget, so Qt deletes it with that widget if this module has
        // not.
        m_recorder = new TForm_LuYin(m_host.mainWidget());
        m_recorder->setPlayerLink(m_link);
    }
    return m_recorder;
}

void RecordingModule::showRecorder()
{
    TForm_LuYin* window = recorder();
    window->show();
    // raise and activateWindow bring a window that was already open to the front.
    window->raise();
    window->activateWindow();
}

RecordingModule* installRecording(host::WindowHost& host)
{
    // The module's QObject parent is the host, which owns and deletes it.
    return new RecordingModule(host);
}

} // namespace rudu::recording
