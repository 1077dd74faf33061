#pragma once

#include <QString>

namespace rudu::startup {

// What the user chose after the collection's server could not be reached.
enum class ServerAnswer { Retry, Local, Quit };

// Tells the user that the server at `address` could not be reached, with the
// engine's own text, and asks whether to try again, to start with the local
// collection (the embedded file) or to end the program.
ServerAnswer askAfterServerFailure(const QString& address, const QString& engineText);

} // namespace rudu::startup
