/*
 * Wires the video window into the host's main window. The constructor creates the TForm_ShiPin
 * window and gives it a picture provider that reads the current document's stored picture from the
 * local database. It links a main-menu action, a status glyph and a double click on the header
 * picture to the window's Open, and forwards the host's document, skin, lock, unlock and closing
 * signals. Two flags record what a lock hid or paused, so unlocking restores only that. A
 * WindowVideo adapter is registered as the host's VideoService, so the music player passes its
 * video source to the window through the host.
 */
#include "media/video/InstallVideo.h"

#include "common/core/SkinService.h"
#include "common/core/StoredPicture.h"
#include "storage/DataSet.h"
#include "storage/DataModule.h"
#include "host/WindowHost.h"

#include <QAction>
#include <QMediaPlayer>
#include <QToolButton>

namespace rudu::video {

namespace {

// Runs the query on the ADOConnection_BenDi connection and decodes the first row's TUPIANE bytes
// using the text in TUPIANTYPE. A missing module, an empty result or an empty blob gives a null
// pixmap. A negative id skips binding the ID parameter, which the query without a parameter relies
// on.
QPixmap pictureOf(const QString& sql, int id)
{
    auto* module = storage::TDataModule_SJMK::instance();
    if (!module)
        return {};
    storage::DataSet ds(&module->ADOConnection_BenDi);
    ds.setCommandText(sql);
    if (id >= 0)
        ds.setParam(QStringLiteral("ID"), id);
    ds.open();
    if (ds.isEmpty())
        return {};
    const QByteArray bytes = ds.field(QStringLiteral("TUPIANE")).asBytes();
    if (bytes.isEmpty())
        return {};
    return decodeStoredPicture(bytes, ds.field(QStringLiteral("TUPIANTYPE")).asString().trimmed());
}

// The host's VideoService: the window as the music player uses it.
class WindowVideo : public host::VideoService
{
public:
    WindowVideo(TForm_ShiPin* window, QObject* parent)
        : host::VideoService(parent), m_window(window)
    {
    }

    void setVideoSource(host::VideoSource* source) override
    {
        m_source = source;
        if (m_window)
            m_window->setVideoSource(source);
    }
    // A visible window chooses again between video and picture and, unless it is maximised or full
    // screen, sizes itself to the content. A hidden window only takes on a non-empty video size,
    // so the next Open shows it at that size.
    void videoSourceChanged() override
    {
        if (!m_window || !m_source)
            return;
        // What the window shows follows the new file: its video, or the
        // document picture when it has none.
        if (m_window->isVisible()) {
            m_window->Refresh();
            if (!(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                m_window->SizeToContent();
        } else if (!m_source->videoSize().isEmpty()) {
            m_window->setClientSize(m_source->videoSize());
        }
    }
    void closeWindow() override
    {
        if (m_window && m_window->isVisible())
            m_window->close();
    }

private:
    QPointer<TForm_ShiPin> m_window;
    host::VideoSource* m_source = nullptr;
};

} // namespace

// The document's row is tried only for a non-negative id. The QMSX_gongyong row is used whenever
// the result is still null. An exception from either query becomes a null pixmap instead of
// reaching the window's picture provider.
QPixmap documentPicture(int documentId)
{
    QPixmap picture;
    try {
        if (documentId >= 0)
            picture =
                pictureOf(QStringLiteral(
                              "SELECT ID, TUPIANE, TUPIANTYPE FROM \"QMSX_xiaohua\" WHERE ID=:@ID"),
                          documentId);
        if (picture.isNull())
            picture =
                pictureOf(QStringLiteral("SELECT TUPIANE, TUPIANTYPE FROM \"QMSX_gongyong\""), -1);
    } catch (const std::exception&) {
        return {};
    }
    return picture;
}

VideoModule::VideoModule(host::WindowHost& host) : QObject(&host), m_host(host)
{
    m_window = new TForm_ShiPin(host.mainWidget());
    m_window->setColours(host.skinStart(), host.skinStop());
    // The provider runs each time the window needs a picture, so it asks the host for whichever
    // document is current at that moment.
    m_window->setPictureProvider(
        [this] { return documentPicture(m_host.documents().currentDocument()); });

    N_ShiPin = new QAction(videoIcon("video"), QStringLiteral("视频窗口"), this);
    N_ShiPin->setObjectName(QStringLiteral("N_ShiPin"));
    connect(N_ShiPin, &QAction::triggered, this, [this] {
        if (m_window)
            m_window->Open();
    });
    host.addMenuAction(host::MenuPlace::MainMenu, N_ShiPin);

    glyph = new QToolButton;
    glyph->setObjectName(QStringLiteral("RzGlyph_ShiPin"));
    glyph->setIcon(videoIcon("video"));
    glyph->setAutoRaise(true);
    glyph->setToolTip(QStringLiteral("打开播放窗口"));
    glyph->setAccessibleName(QStringLiteral("打开播放窗口"));
    // The glyph triggers the action instead of opening the window itself, so every entry point
    // goes through the one slot on N_ShiPin.
    connect(glyph, &QToolButton::clicked, N_ShiPin, &QAction::trigger);
    host.addStatusGlyph(glyph);

    // "双击打开播放窗口": the header's picture panel.
    connect(&host, &host::WindowHost::pictureDoubleClicked, N_ShiPin, &QAction::trigger);

    connect(&host, &host::WindowHost::currentDocumentChanged, this, [this] {
        if (m_window)
            m_window->DocumentChanged();
    });
    connect(&host, &host::WindowHost::skinChanged, this, [this] {
        if (m_window)
            m_window->setColours(m_host.skinStart(), m_host.skinStop());
    });
    connect(&SkinService::instance(), &SkinService::changed, this, [this] {
        if (m_window)
            m_window->setColours(SkinService::instance().start(), SkinService::instance().stop());
    });
    // A locked collection shows nothing of itself, also not in this window.
    connect(&host, &host::WindowHost::locked, this, [this] {
        if (!m_window)
            return;
        // Each flag is set only when the lock actually paused or hid something. Unlock restores
        // just that and then clears both flags, even when nothing was restored.
        if (m_window->player()->playbackState() == QMediaPlayer::PlayingState) {
            m_pausedByLock = true;
            m_window->player()->pause();
        }
        if (m_window->isVisible()) {
            m_hiddenByLock = true;
            m_window->hide();
        }
    });
    connect(&host, &host::WindowHost::unlocked, this, [this] {
        if (m_window && m_hiddenByLock)
            m_window->show();
        if (m_window && m_pausedByLock)
            m_window->player()->play();
        m_hiddenByLock = false;
        m_pausedByLock = false;
    });
    connect(&host, &host::WindowHost::closing, this, [this] {
        if (m_window)
            m_window->close();
    });
    // The music player hands its video to the window through the host.
    host.provide<host::VideoService>(new WindowVideo(m_window, this), this);
}

VideoModule::~VideoModule()
{
    // m_window is a QPointer, so it is null here if its parent widget already destroyed the
    // window, and deleting null does nothing.
    delete m_window;
}

VideoModule* installVideo(host::WindowHost& host)
{
    return new VideoModule(host);
}

} // namespace rudu::video
