#include "common/net/UpdateRecord.h"

#include "common/net/NetworkSettings.h"
#include "common/ProgramFolder.h"
#include "common/RuduError.h"
#include "common/SystemIni.h"
#include "common/net/Transfer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

namespace rudu::net {

namespace {
QString text(const QVariant& v)
{
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}
} // namespace

void ensureUpdateFolder()
{
    QDir().mkpath(QFileInfo(updateIniPath()).absolutePath());
}

UpdateRecord UpdateRecord::read()
{
    ensureUpdateFolder();
    QSettings ini(updateIniPath(), QSettings::IniFormat);
    UpdateRecord r;
    r.url = text(ini.value(QStringLiteral("WWW/URL"), defaultUpdateBaseUrl()));
    r.localVerStr = text(ini.value(QStringLiteral("WWW/LocalVerStr"), QStringLiteral("0.0.0.0")));
    ini.beginGroup(QStringLiteral("OleDownList"));
    for (const QString& key : ini.childKeys())
        r.oleDownList.append(key + QLatin1Char('=') + text(ini.value(key)));
    ini.endGroup();
    return r;
}

QString UpdateRecord::listAddress() const
{
    return url + QStringLiteral("qmsxkeeper/");
}

void removeOleDownKey(const QString& name)
{
    ensureUpdateFolder();
    QSettings ini(updateIniPath(), QSettings::IniFormat);
    ini.remove(QStringLiteral("OleDownList/") + name);
    ini.sync();
}

void writeUpdateRecord(const QString& url, const QString& localVerStr, const QStringList& lines)
{
    ensureUpdateFolder();
    QSettings ini(updateIniPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("WWW/URL"), url);
    ini.setValue(QStringLiteral("WWW/LocalVerStr"), localVerStr);
    ini.beginGroup(QStringLiteral("OleDownList"));
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            ini.setValue(line.left(eq), line.mid(eq + 1));
    }
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw Error(QStringLiteral("无法写入配置文件：") + updateIniPath());
}

void appendErrorLog(const QString& message)
{
    QFile log(ProgramPath(QStringLiteral("Error.Log")));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          locale.toString(now.time(), QLocale::LongFormat);
    log.write((stamp + QStringLiteral(": ") + message + QLatin1Char('\n')).toUtf8());
}

QByteArray fetchToPrivateTemp(Transfer& transfer, const QString& url, const QString& fileName)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Error(QStringLiteral("无法创建临时文件夹：") + folder.errorString());
    QFile file(folder.filePath(fileName));
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("无法创建临时文件：") + file.errorString());
    transfer.download(url, file);
    file.close();
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法读取临时文件：") + file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();
    file.remove();
    return bytes;
}

} // namespace rudu::net
