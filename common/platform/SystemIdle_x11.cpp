/*
 * Reads the session's idle time from the X screen-saver extension, and only under the xcb
 * platform. The libraries are resolved once, on first use, and kept for the life of the process.
 * Each query allocates an info block, fills it for the default root window and frees it again.
 */
#include "common/platform/SystemIdle.h"

#include <QGuiApplication>
#include <QLibrary>

namespace rudu::platform {

namespace {
// The X screen-saver extension's idle counter, loaded at run time so that the
// program neither needs nor links the X libraries when they are absent.
struct ScreenSaverInfo
{
    // These fields mirror the extension's info structure in order, because the library writes
    // straight into this memory.
    unsigned long window;
    int state;
    int kind;
    unsigned long tilOrSince;
    unsigned long idle;
    unsigned long eventMask;
};

using AllocInfo = ScreenSaverInfo* (*)();
using QueryInfo = int (*)(void* display, unsigned long drawable, ScreenSaverInfo* info);
using RootWindow = unsigned long (*)(void* display);
using Free = int (*)(void* data);

struct XssApi
{
    AllocInfo alloc = nullptr;
    QueryInfo query = nullptr;
    RootWindow root = nullptr;
    Free free = nullptr;
    bool loaded = false;
};

const XssApi& api()
{
    static XssApi a = [] {
        XssApi x;
        // The numbers are library major versions, so these calls load libXss.so.1 and libX11.so.6.
        QLibrary xss(QStringLiteral("Xss"), 1);
        QLibrary x11(QStringLiteral("X11"), 6);
        if (!xss.load() || !x11.load())
            return x;
        x.alloc = reinterpret_cast<AllocInfo>(xss.resolve("XScreenSaverAllocInfo"));
        x.query = reinterpret_cast<QueryInfo>(xss.resolve("XScreenSaverQueryInfo"));
        x.root = reinterpret_cast<RootWindow>(x11.resolve("XDefaultRootWindow"));
        x.free = reinterpret_cast<Free>(x11.resolve("XFree"));
        // All four symbols must resolve. If any is missing, every call returns nothing for the
        // rest of the run.
        x.loaded = x.alloc && x.query && x.root && x.free;
        return x;
    }();
    return a;
}
} // namespace

std::optional<quint32> systemIdleMs()
{
    // Wayland and other platform plugins have no X display to ask.
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return std::nullopt;
    const XssApi& x = api();
    if (!x.loaded)
        return std::nullopt;
    ScreenSaverInfo* info = x.alloc();
    if (!info)
        return std::nullopt;
    std::optional<quint32> idle;
    // The extension reports idle time in milliseconds, and the cast keeps only its low 32 bits.
    if (x.query(x11->display(), x.root(x11->display()), info))
        idle = quint32(info->idle);
    x.free(info);
    return idle;
}

} // namespace rudu::platform
