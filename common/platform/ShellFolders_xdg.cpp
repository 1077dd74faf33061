/*
 * Maps the shell folder numbers to freedesktop locations through QStandardPaths. The common
 * programs and system folders get fixed system paths, and any number not handled gets an empty
 * path.
 */
#include "common/platform/ShellFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace rudu::platform {

QString specialFolderPath(int csidl)
{
    auto strip = [](QString path) {
        // A lone "/" is kept, so the root folder never becomes an empty string.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        return path;
    };
    // The user's folder of that kind, or the home folder when the desktop names none that exists.
    auto existingOrHome = [&strip](QStandardPaths::StandardLocation location) {
        const QString path = strip(QStandardPaths::writableLocation(location));
        // An empty location and one that is not an existing folder both give the home folder.
        return !path.isEmpty() && QFileInfo(path).isDir() ? path : strip(QDir::homePath());
    };
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return existingOrHome(QStandardPaths::DesktopLocation);
    case CSIDL_PROGRAMS:
        return strip(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    case CSIDL_PERSONAL:
        return existingOrHome(QStandardPaths::DocumentsLocation);
    // For example, "/home/u/.config" gives "/home/u/.config/autostart". The result is not checked
    // for existence.
    case CSIDL_STARTUP:
        // freedesktop autostart folder
        return strip(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation)) +
               QStringLiteral("/autostart");
    case CSIDL_COMMON_PROGRAMS:
        return QStringLiteral("/usr/share/applications");
    case CSIDL_APPDATA:
        return strip(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    case CSIDL_SYSTEM:
        return QStringLiteral("/usr/lib");
    default:
        return QString();
    }
}

} // namespace rudu::platform
