/*
 * Reads and writes values in the file ProgramPath gives for update\Update.ini through QSettings in
 * INI format, each call opening the file afresh; the secrets functions read three keys of section
 * AnQuanSheZhi as text.
 */
#include "common/SystemIni.h"

#include "common/ProgramFolder.h"

#include <QSettings>

namespace rudu {

QString updateIniPath()
{
    return ProgramPath(QStringLiteral("update\\Update.ini"));
}

QVariant readIniValue(const QString& section, const QString& key, const QVariant& defaultValue)
{
    QSettings ini(updateIniPath(), QSettings::IniFormat);
    // Keys are addressed as section/key, which QSettings maps to the key under [section]; a
    // missing key yields defaultValue.
    return ini.value(section + QLatin1Char('/') + key, defaultValue);
}

void writeIniValue(const QString& section, const QString& key, const QVariant& value)
{
    QSettings ini(updateIniPath(), QSettings::IniFormat);
    ini.setValue(section + QLatin1Char('/') + key, value);
    ini.sync();
}

namespace secrets {
namespace {
const QString kSection = QStringLiteral("AnQuanSheZhi");
}

QString databasePassword()
{
    return readIniValue(kSection, QStringLiteral("ShuJuKuMiMa")).toString();
}

QString legacyFilePassword()
{
    return readIniValue(kSection, QStringLiteral("JiuWenJianMiMa")).toString();
}

QString loginPasswordKey()
{
    return readIniValue(kSection, QStringLiteral("DengLuMiMaMiYao")).toString();
}
} // namespace secrets

} // namespace rudu
