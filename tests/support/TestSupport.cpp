#include "TestSupport.h"

#include "storage/Connection.h"
#include "common/ProgramFolder.h"
#include "storage/Schema.h"
#include "common/SystemIni.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSqlQuery>

namespace rudu::test {

QString sourceDir()
{
    return QStringLiteral(RUDU_SOURCE_DIR);
}

QString buildProgramDir()
{
    return QStringLiteral(RUDU_PROGRAM_DIR);
}

QString distFile(const QString& name)
{
    return sourceDir() + QStringLiteral("/dist/") + name;
}

void createFreshDatabase(const QString& path)
{
    static QTemporaryDir cache;
    const QString master = cache.filePath(QStringLiteral("QMSX.FDB"));
    if (!QFile::exists(master)) {
        QSettings ini(distFile(QStringLiteral("Update.ini")), QSettings::IniFormat);
        storage::createCollectionDatabase(master, ini.value(QStringLiteral("AnQuanSheZhi/ShuJuKuMiMa")).toString());
    }
    QFile::remove(path);
    if (!QFile::copy(master, path))
        qFatal("cannot copy the fresh database to %s", qPrintable(path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TempProgramFolder::TempProgramFolder(Option option)
{
    QDir dir(m_dir.path());
    dir.mkpath(QStringLiteral("update"));
    QFile::copy(distFile(QStringLiteral("Update.ini")), file(QStringLiteral("update/Update.ini")));
    QFile::setPermissions(file(QStringLiteral("update/Update.ini")), QFile::ReadOwner | QFile::WriteOwner);
    QFile::copy(distFile(QStringLiteral("index.htm")), file(QStringLiteral("index.htm")));
    if (option == WithDatabase)
        createFreshDatabase(databasePath());
    setProgramFolderForTesting(m_dir.path());
}

TempProgramFolder::~TempProgramFolder()
{
    setProgramFolderForTesting(QString());
}

QString TempProgramFolder::path() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString TempProgramFolder::file(const QString& relative) const
{
    return path() + relative;
}

QVariant scalar(storage::Connection& connection, const QString& sql, const QVariantList& values)
{
    QSqlQuery q = connection.run(sql, values);
    return q.next() ? q.value(0) : QVariant();
}

QList<LoggedMessage> readMessageLog(const QString& path)
{
    QList<LoggedMessage> messages;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return messages;
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() < 4)
            continue;
        const QString escaped = parts.mid(3).join(QLatin1Char('\t'));
        QString text;
        for (int i = 0; i < escaped.size(); ++i) {
            QChar c = escaped.at(i);
            if (c == QLatin1Char('\\') && i + 1 < escaped.size()) {
                const QChar e = escaped.at(++i);
                c = e == QLatin1Char('r') ? QChar(u'\r') : e == QLatin1Char('n') ? QChar(u'\n') : e == QLatin1Char('t') ? QChar(u'\t') : e;
            }
            text += c;
        }
        messages.append({parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2), text});
    }
    return messages;
}

} // namespace rudu::test
