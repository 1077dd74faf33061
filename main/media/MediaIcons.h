#pragma once

#include <QIcon>

namespace rudu::media {

// A picture of the media library's resource (icons/<name>.svg).
QIcon mediaIcon(const char* name);

} // namespace rudu::media
