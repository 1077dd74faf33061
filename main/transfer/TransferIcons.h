#pragma once

#include <QIcon>
#include <QString>

namespace rudu::transfer {

// The pictures of the import page (SVG in the library's resource).
QIcon transferIcon(const QString& name);
// The list picture of a file by the kind it becomes ("DOC", "XLS", "WEBDR").
QIcon kindIcon(const QString& kind);

} // namespace rudu::transfer
