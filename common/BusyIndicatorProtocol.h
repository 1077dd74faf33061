#pragma once

#include <QByteArray>
#include <QString>

namespace rudu::busy {

// The busy indicator listens on a local socket named like its window class.
inline QString serverName()
{
    return QStringLiteral("TFormShuJuJiaZaiQmsxKeeperDengDai2012");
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

// "state" is answered with one line "visible <0|1> <left> <top>".
inline QByteArray stateCommand()
{
    return QByteArrayLiteral("state\n");
}

// The process the indicator watches; it ends when none of this name runs.
inline QString watchedProcessBaseName()
{
    return QStringLiteral("qmsx");
}

} // namespace rudu::busy
