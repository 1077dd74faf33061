#pragma once

#include <QVariant>

class QLineEdit;

namespace rudu::startup {

// Checks what was typed into a password edit against the PASSWORD column of
// the settings row. A wrong entry, or a stored password that cannot be read
// (which lets nobody in), counts as a failed try: the count goes up, the
// message shows and the edit gets the focus again. A stored password that
// cannot be checked because the options file lacks the key is reported
// without counting the try. True when accepted.
bool AcceptPasswordEntry(QLineEdit* edit, const QVariant& passwordColumn, int& retryCount);

} // namespace rudu::startup
