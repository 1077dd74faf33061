#pragma once

#include <QString>
#include <QVariant>

namespace rudu {

// The system options file "update\Update.ini" in the program folder.
QString updateIniPath();

// One value of the options file (see IniDocument); the default when the file
// or the key is missing or the file cannot be read.
QVariant readIniValue(const QString& section, const QString& key, const QVariant& defaultValue = QVariant());
// Changes one key, leaving the rest of the file as it is. False when the file
// cannot be read or written.
bool writeIniValue(const QString& section, const QString& key, const QVariant& value);

// Secrets the program needs but must not carry in its code. They are set by
// the installation in the section "AnQuanSheZhi" of the options file.
namespace secrets {
QString databasePassword();   // the database account's password
QString legacyFilePassword(); // the old data file's password
QString loginPasswordKey();   // key of the stored login password
// True when the options file gives no key for the login password (the file or
// its section was lost or replaced). The login password can then be neither
// checked nor set: an empty key would read every stored password as damaged.
bool loginPasswordKeyMissing();
// What the user is told about it, naming the options file.
QString loginPasswordKeyMissingMessage();
} // namespace secrets

} // namespace rudu
