#pragma once

#include "storage/RowConflict.h"

#include <QString>

namespace rudu::startup {

// What the user chose after the collection's server could not be reached.
enum class ServerAnswer
{
    Retry,
    Local,
    Quit
};

// Tells the user that the server at `address` could not be reached, with the
// engine's own text, and asks whether to try again, to start with the local
// collection (the embedded file) or to end the program.
ServerAnswer askAfterServerFailure(const QString& address, const QString& engineText);

// Asks what becomes of an edit whose row another machine changed ("是" keeps
// mine over theirs, "否" takes theirs, "取消" keeps mine as a new row and
// theirs as it is) or deleted ("是" stores mine as a new row, "否" goes on
// editing). The handler of the collection connection on a server.
storage::ConflictAnswer askAboutConflict(const storage::RowConflict& conflict);

} // namespace rudu::startup
