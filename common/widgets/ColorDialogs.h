#pragma once

#include "common/core/WinColor.h"

#include <QList>
#include <QString>

class QWidget;

namespace rudu {

// Every colour dialog of the system goes through this, so that tests can
// answer it without a modal loop (the counterpart of FileDialogs for colours).
// Colours are Windows colour values (blue * 65536 + green * 256 + red).
namespace ColorDialogs {

// Asks for a colour starting from `initial`. False when the user cancelled;
// `chosen` is then left alone.
bool getColor(QWidget* parent, const QString& caption, WinColor initial, WinColor* chosen);

// Test seam: while answers are queued the next dialogs return them in turn
// instead of opening; cancelNext() queues a cancelled dialog.
void setNextColor(WinColor color);
void cancelNext();
bool hasQueuedAnswers();
// The colours the dialogs were opened with, oldest first.
QList<WinColor> takeCalls();
void resetForTesting();

} // namespace ColorDialogs

} // namespace rudu
