/*
 * Reads and writes single values of update\Update.ini through IniDocument, loading the whole file
 * again on every call. The secrets functions read their keys from one section through
 * readIniValue.
 */
#include "common/core/SystemIni.h"

#include "common/core/ProgramFolder.h"

#include "common/core/IniDocument.h"

#include <QDir>
#include <QFileInfo>

namespace rudu {

QString updateIniPath()
{
    return ProgramPath(QStringLiteral("update\\Update.ini"));
}

QVariant readIniValue(const QString& section, const QString& key, const QVariant& defaultValue)
{
    IniDocument ini;
    // A failed load and an absent key both give the caller's default. Nothing is cached, so each
    // call sees the file as it is now.
    if (!IniDocument::load(updateIniPath(), &ini) || !ini.contains(section, key))
        return defaultValue;
    return ini.value(section, key);
}

bool writeIniValue(const QString& section, const QString& key, const QVariant& value)
{
    const QString path = updateIniPath();
    // The folder is made before loading. Writing stops at the first of load, setValue or save that
    // fails, and the value is stored as its toString() text.
    QDir().mkpath(QFileInfo(path).absolutePath());
    IniDocument ini;
    return IniDocument::load(path, &ini) && ini.setValue(section, key, value.toString()) &&
           ini.save(path);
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

bool loginPasswordKeyMissing()
{
    // A key of only whitespace also counts as missing.
    return loginPasswordKey().trimmed().isEmpty();
}

QString loginPasswordKeyMissingMessage()
{
    return QStringLiteral(
               "选项文件“%1”中缺少登录密码的密钥（[AnQuanSheZhi] DengLuMiMaMiYao），"
               "登录密码无法验证，也不能设置。\r请从备份恢复这个文件，或者重新安装程序。")
        .arg(QDir::toNativeSeparators(updateIniPath()));
}
} // namespace secrets

} // namespace rudu
