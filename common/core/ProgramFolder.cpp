/*
 * Builds paths to the program's files from the folder of the running executable, or from a folder
 * set for tests, always with "/" separators and a trailing "/".
 */
#include "common/core/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace rudu {

namespace {
QString& overrideFolder()
{
    // Empty means no override is set.
    static QString folder;
    return folder;
}

QString withTrailingSlash(QString folder)
{
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
} // namespace

QString ProgramFolder()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

QString toLocalSeparators(const QString& stored)
{
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString ProgramPath(const QString& relative)
{
    QString rel = toLocalSeparators(relative);
    // Leading separators are stripped so "\Images\a.jpg" joins as the folder plus "Images/a.jpg",
    // with no doubled "/".
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return ProgramFolder() + rel;
}

void setProgramFolderForTesting(const QString& folder)
{
    // An empty folder clears the override, so ProgramFolder() returns to the executable's folder.
    overrideFolder() = folder.isEmpty() ? QString() : withTrailingSlash(folder);
}

QString programFileName(const QString& baseName)
{
#ifdef Q_OS_WIN
    return baseName + QStringLiteral(".exe");
#else
    return baseName;
#endif
}

} // namespace rudu
