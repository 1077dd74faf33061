#pragma once

#include <QSize>

namespace rudu::host {

// The size of the main window and of the windows that take its size:
// 800 x 600 on screens smaller than 1024 x 768, else 1024 x 720.
inline QSize mainWindowSizeFor(const QSize& screen)
{
    return (screen.width() < 1024 || screen.height() < 768) ? QSize(800, 600) : QSize(1024, 720);
}

} // namespace rudu::host
