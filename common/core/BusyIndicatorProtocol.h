#pragma once

#include "common/platform/Installation.h"

#include <QByteArray>
#include <QString>

namespace rudu::busy {

// The busy indicator listens on a local socket named like its window class
// and keyed by its installation (user id and program folder), so that the
// indicators of two installations never meet.
inline QString serverName(const QString& programFolder)
{
    return platform::installationName(QStringLiteral("TFormShuJuJiaZaiQmsxKeeperDengDai2012"),
                                      programFolder);
}

// One command per line: "show <left> <top>" moves the window there, top-most,
// and shows it; "close" closes the window, which ends the program.
inline QByteArray showCommand(int left, int top)
{
    return "show " + QByteArray::number(left) + ' ' + QByteArray::number(top) + '\n';
}

inline QByteArray closeCommand()
{
    return QByteArrayLiteral("close\n");
}

// "state" is answered with one line "visible <0|1> <left> <top> <looks>",
// <looks> counting the indicator's looks at its main program so far (each
// found the program running; the first that does not ends the indicator).
inline QByteArray stateCommand()
{
    return QByteArrayLiteral("state\n");
}

// The program the indicator watches: the main program of its own program
// folder; it ends when no process runs that file.
inline QString watchedProcessBaseName()
{
    return QStringLiteral("qmsx");
}

} // namespace rudu::busy
