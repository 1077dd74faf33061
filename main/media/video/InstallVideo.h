#pragma once

#include "media/video/VideoWindow.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>

class QAction;
class QToolButton;

namespace rudu::host {
class WindowHost;
}

namespace rudu::video {

// The current document's picture (TUPIANE of QMSX_xiaohua), else the
// collection's (QMSX_gongyong); a null pixmap when neither can be shown.
QPixmap documentPicture(int documentId);

// The video window in the main window: the main menu item "视频窗口", the
// status bar's video glyph and a double click on the header's picture open it; it follows document changes and the skin,
// hides (and pauses a video of its own) while the window is locked and closes
// with the window.
class VideoModule : public QObject
{
    Q_OBJECT

public:
    explicit VideoModule(host::WindowHost& host);
    ~VideoModule() override;

    TForm_ShiPin* window() const { return m_window; }

    QAction* N_ShiPin = nullptr; // "视频窗口"
    QToolButton* glyph = nullptr;

private:
    host::WindowHost& m_host;
    QPointer<TForm_ShiPin> m_window;
    bool m_hiddenByLock = false;
    bool m_pausedByLock = false;
};

// Installs the video window into the main window; call once after the window
// was created. The module lives as long as the host.
VideoModule* installVideo(host::WindowHost& host);

} // namespace rudu::video
