#pragma once

#include <QString>

namespace rudu::platform {

// Names that one installation's processes share with each other and with no
// one else: the single-instance lock, the "come forward" socket, the busy
// indicator's socket, the engine's lock area. Each is keyed by the user id and
// the program folder, so two installations on one machine (or two users of
// one installation) never meet, and an unset $USER changes nothing.
//
// The key: "<uid>-<16 hex digits of the SHA-1 of the canonical program folder>".
QString installationKey(const QString& programFolder);

// prefix + "-" + installationKey(programFolder), short enough for a local
// socket's path.
QString installationName(const QString& prefix, const QString& programFolder);

} // namespace rudu::platform
