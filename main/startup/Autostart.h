#pragma once

#include <QString>

namespace rudu::startup {

// The entry that starts the program with the user's desktop session: the
// application title + this platform's shortcut extension, in the session's
// start-up folder (on Linux "~/.config/autostart/rudu.desktop"). Empty when
// the platform has no such folder.
QString autostartEntryPath(const QString& applicationTitle);

enum class AutostartChange
{
    None,    // already as asked (or the start-up folder is unknown)
    Written, // the entry was written
    Removed, // the entry was removed
    Failed   // the user was told "开机自动启动设置失败：" and the reason
};

// `Action_KaiJiZiDongQiDong`: brings the start-up entry in line with the
// switch `KaiJiQiDong`. On: writes the entry (target `programFile` with its
// full path, no arguments, working in the program folder, described by the
// title) unless it exists, creating the start-up folder when the session has
// none yet; an entry under another name that already starts this program
// counts as present (the user renamed it), so the program never starts twice.
// Off: removes the entry with the title's name; entries the user renamed are
// not touched.
AutostartChange Action_KaiJiZiDongQiDong(bool kaiJiQiDong, const QString& programFile,
                                         const QString& applicationTitle);

// The same for the running program, under the program's own title "rudu".
AutostartChange Action_KaiJiZiDongQiDong(bool kaiJiQiDong);

} // namespace rudu::startup
