#pragma once

#include <QString>

namespace rudu::platform {

// Special folders by the shell's folder numbers.
enum SpecialFolder {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PROGRAMS = 0x0002,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_STARTUP = 0x0007,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_COMMON_PROGRAMS = 0x0017,
    CSIDL_APPDATA = 0x001a,
    CSIDL_SYSTEM = 0x0025,
};

// Path of a special folder without a trailing separator; empty when this
// platform has no such folder. The documents folder and the desktop are
// folders that exist: when the desktop has none, the home folder stands for
// them (as the desktop's own programs do), so that a dialog opened there
// never takes the missing folder's name for a file name.
QString specialFolderPath(int csidl);

} // namespace rudu::platform
