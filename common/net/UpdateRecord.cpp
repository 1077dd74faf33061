/*
 * Keeps the update record in the update INI file and gives a few helpers around it. Each function
 * that touches the record first creates its folder, then loads the whole file into an IniDocument,
 * changes it and saves it back, so the file is never held open between calls.
 */
#include "common/net/UpdateRecord.h"

#include "common/core/IniDocument.h"
#include "common/net/NetworkSettings.h"
#include "common/net/Transfer.h"
#include "common/core/ProgramFolder.h"
#include "common/core/RuduError.h"
#include "common/core/SystemIni.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

namespace rudu::net {

void ensureUpdateFolder()
{
    QDir().mkpath(QFileInfo(updateIniPath()).absolutePath());
}

UpdateRecord UpdateRecord::read()
{
    ensureUpdateFolder();
    IniDocument ini;
    IniDocument::load(updateIniPath(), &ini); // an unreadable file gives the defaults
    UpdateRecord r;
    // Both WWW values fall back to their defaults when the file or the key is missing.
    r.url = ini.value(QStringLiteral("WWW"), QStringLiteral("URL"), defaultUpdateBaseUrl());
    r.localVerStr =
        ini.value(QStringLiteral("WWW"), QStringLiteral("LocalVerStr"), QStringLiteral("0.0.0.0"));
    const QString section = QStringLiteral("OleDownList");
    // Each key is joined again with its value, so the list has the same "name=value" form that
    // writeUpdateRecord takes.
    for (const QString& key : ini.keys(section))
        r.oleDownList.append(key + QLatin1Char('=') + ini.value(section, key));
    return r;
}

QString UpdateRecord::listAddress() const
{
    return url + QStringLiteral("qmsxkeeper/");
}

void removeOleDownKey(const QString& name)
{
    ensureUpdateFolder();
    const QString path = updateIniPath();
    IniDocument ini;
    // The file is saved only when it loaded and the key was present. Any failure passes silently.
    if (IniDocument::load(path, &ini) && ini.remove(QStringLiteral("OleDownList"), name))
        ini.save(path);
}

void writeUpdateRecord(const QString& url, const QString& localVerStr, const QStringList& lines)
{
    ensureUpdateFolder();
    const QString path = updateIniPath();
    IniDocument ini;
    bool done = IniDocument::load(path, &ini);
    if (done) {
        ini.setValue(QStringLiteral("WWW"), QStringLiteral("URL"), url);
        ini.setValue(QStringLiteral("WWW"), QStringLiteral("LocalVerStr"), localVerStr);
        // Keys that are already in OleDownList but absent from lines keep their values.
        for (const QString& line : lines) {
            const int eq = line.indexOf(QLatin1Char('='));
            // The line is split at the first '=': "a.dll=1=2" gives key "a.dll" and value "1=2". A
            // line with no '=' (eq -1) or an empty key (eq 0) is skipped.
            if (eq > 0)
                ini.setValue(QStringLiteral("OleDownList"), line.left(eq), line.mid(eq + 1));
        }
        done = ini.save(path);
    }
    // A failed load also ends here, before anything is written.
    if (!done)
        throw Error(QStringLiteral("无法写入配置文件：") + path);
}

void appendErrorLog(const QString& message)
{
    QFile log(ProgramPath(QStringLiteral("Error.Log")));
    // Logging never throws. When the log cannot be opened, the message is dropped.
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
    // The folder is removed with its contents when it goes out of scope, also when download
    // throws.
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
