#pragma once

// Stands in for the window system's move and resize: records what the
// program's window chrome asks of it while it lives.

#include "common/widgets/WindowChrome.h"

#include <QList>
#include <QPair>
#include <QWindow>

namespace rudu::test {

class RecordingMoves : public SystemMoves
{
public:
    RecordingMoves() { setSystemMoves(this); }
    ~RecordingMoves() override { setSystemMoves(nullptr); }
    bool startMove(QWindow* window) override
    {
        moves << window;
        return true;
    }
    bool startResize(QWindow* window, Qt::Edges edges) override
    {
        resizes << qMakePair(window, edges);
        return true;
    }
    QList<QWindow*> moves;
    QList<QPair<QWindow*, Qt::Edges>> resizes;
};

} // namespace rudu::test
