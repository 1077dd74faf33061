#pragma once

#include <QString>

namespace rudu::storage {

// Creates a new collection database file with the installation's schema and
// first rows. Throws DbError when the file exists or cannot be created.
void createCollectionDatabase(const QString& path, const QString& password);

// The statements of the schema script, in order.
QStringList schemaStatements();

} // namespace rudu::storage
