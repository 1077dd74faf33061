#pragma once

#include "common/core/WinColor.h"
#include "host/VideoService.h"

#include <functional>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QAction;
class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QMenu;
class QAbstractButton;
class QVideoSink;
class QVideoWidget;

namespace rudu {
class TitleBar;
class WindowChrome;
} // namespace rudu

namespace rudu::video {

// An icon of the video window ("video").
QIcon videoIcon(const char* name);

// The music player as the video window sees it (the host's interface).
using VideoSource = host::VideoSource;

// A picture stretched over its whole area, or kept in proportion.
class PictureView : public QWidget
{
    Q_OBJECT

public:
    explicit PictureView(QWidget* parent = nullptr);
    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const { return m_pixmap; }
    void setProportional(bool proportional);
    bool proportional() const { return m_proportional; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixmap;
    bool m_proportional = false;
};

// The video window "视频窗口": a borderless, always-on-top, resizable window
// with the program's window chrome that shows the video the player plays or, without
// one, the current document's picture; videos can also be opened in it
// directly. Created once, shown and hidden while the program runs.
class TForm_ShiPin : public QWidget
{
    Q_OBJECT

public:
    explicit TForm_ShiPin(QWidget* parent = nullptr);
    ~TForm_ShiPin() override;

    static constexpr int kTitleHeight = 25;
    static constexpr int kFrame = 1;

    // The player's video; a source that goes away gets its video back first.
    void setVideoSource(VideoSource* source);
    // Where the document picture comes from (picture mode).
    void setPictureProvider(std::function<QPixmap()> provider)
    {
        m_pictureProvider = std::move(provider);
    }
    void setColours(WinColor start, WinColor stop);
    WinColor colourStart() const { return m_start; }
    WinColor colourStop() const { return m_stop; }

    // The double-click action of the main picture panel: video mode when a
    // video is loaded, else picture mode; shows the window.
    void Open();
    // An open window shows what plays now, without taking the focus (the
    // player loaded another file).
    void Refresh();
    // Opens a video file in the window and plays it. A file that is missing
    // or holds no video gets a message; false then.
    bool OpenVideoFile(const QString& path);
    // "打开视频文件...": chooses a file and opens it.
    void ChooseVideoFile();
    // The current document changed: normal state, the picture refreshed and
    // the window sized to what it shows.
    void DocumentChanged();
    // Client size (below the title bar) to the natural size of what is shown.
    void SizeToContent();
    void setClientSize(const QSize& size);
    QSize clientSize() const;
    // Centred over the main window (the screen when it is not shown), and
    // wholly on its screen; each opening of the hidden window places it so.
    void placeOverOwner();
    // Moved back onto its screen as far as it has left it (its top-left
    // corner first when it is larger).
    void keepOnScreen();

    void Zoom50();
    void Zoom100();
    void Zoom200();
    void ToggleFullScreen();
    void ToggleProportional();
    void TogglePlayback();

    bool isPictureMode() const;
    QMediaPlayer* player() const { return m_player; }
    QSize naturalVideoSize() const;

    // The resize zone of a window rectangle at a point (screen coordinates);
    // no edges for anywhere else.
    static Qt::Edges hitTest(const QRect& window, const QPoint& cursor);

    // The drawn title bar: its caption and the maximise, restore and close buttons.
    TitleBar* titleBar() const;

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void layoutBody();
    void showWhatPlays();
    void showPictureMode();
    void showVideoMode(const QString& fileName);
    void giveVideoBack();
    void updateFullScreenState();
    QPixmap currentPicture() const;
    QPixmap shownPicture() const;
    QSize normalSize() const;
    // Resized to `wanted`, but never larger than the screen's work area, and
    // moved wholly onto it.
    void resizeOnScreen(const QSize& wanted);

    QWidget* m_body = nullptr;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    VideoSource* m_source = nullptr;
    bool m_sourceHosted = false;
    QMetaObject::Connection m_frameCopy;
    bool m_ownVideo = false;
    bool m_sizeOnFirstFrame = false;
    std::function<QPixmap()> m_pictureProvider;
    WinColor m_start = 16706974;
    WinColor m_stop = 16763225;
    WindowChrome* m_chrome = nullptr;
    // The controls keep the form's names as object names (tests find them by those).
    QWidget* m_titleBar = nullptr;
    QLabel* m_caption = nullptr;
    QAbstractButton* m_maximizeButton = nullptr; // the chrome's "最大化"
    QAbstractButton* m_restoreButton = nullptr;  // "还原"
    QAbstractButton* m_closeButton = nullptr;    // "关闭"
    PictureView* m_picture = nullptr;
    QVideoWidget* m_video = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_zoom50Action = nullptr;
    QAction* m_zoom100Action = nullptr;
    QAction* m_zoom200Action = nullptr;
    QAction* m_fullScreenAction = nullptr;
    QAction* m_proportionalAction = nullptr;
    QAction* m_openVideoAction = nullptr;
    QAction* m_playPauseAction = nullptr;
};

} // namespace rudu::video
