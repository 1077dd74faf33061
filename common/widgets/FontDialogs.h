#pragma once

#include <QFont>
#include <QList>
#include <QString>

class QWidget;

namespace rudu {

// Every font dialog of the system goes through this, so that tests can answer
// it without a modal loop (the counterpart of FileDialogs for fonts).
namespace FontDialogs {

// Asks for a font starting from `initial`. False when the user cancelled;
// `chosen` is then left alone.
bool getFont(QWidget* parent, const QString& caption, const QFont& initial, QFont* chosen);

// Test seam: while answers are queued the next dialogs return them in turn
// instead of opening; cancelNext() queues a cancelled dialog.
void setNextFont(const QFont& font);
void cancelNext();
// The fonts the dialogs were opened with, oldest first.
QList<QFont> takeCalls();
void resetForTesting();

} // namespace FontDialogs

} // namespace rudu
