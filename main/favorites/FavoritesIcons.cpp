#include "favorites/FavoritesIcons.h"

#include "favorites/FavoritesStore.h"

#include <QHash>
#include <QMimeDatabase>

static void initFavoritesResource()
{
    Q_INIT_RESOURCE(favorites);
}

namespace rudu::favorites {

QIcon favoritesIcon(const QString& name)
{
    static bool loaded = (initFavoritesResource(), true);
    Q_UNUSED(loaded);
    return QIcon(QStringLiteral(":/rudu/favorites/icons/") + name + QStringLiteral(".svg"));
}

QIcon markIcon(ItemMark mark)
{
    switch (mark) {
    case ItemMark::File:
        return favoritesIcon(QStringLiteral("file"));
    case ItemMark::Folder:
        return favoritesIcon(QStringLiteral("folder"));
    case ItemMark::Stored:
        return favoritesIcon(QStringLiteral("stored"));
    case ItemMark::Missing:
        return favoritesIcon(QStringLiteral("missing"));
    case ItemMark::Failed:
        return favoritesIcon(QStringLiteral("failed"));
    case ItemMark::FolderFailed:
        return favoritesIcon(QStringLiteral("folder-failed"));
    }
    return {};
}

namespace {
QMimeType mimeOf(const QString& fileName)
{
    static QMimeDatabase db;
    return db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
}
} // namespace

QIcon fileTypeIcon(const QString& fileName)
{
    static QHash<QString, QIcon> cache;
    const QString key = extractFileExt(fileName).toLower();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    const QMimeType mime = mimeOf(fileName);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull())
        icon = favoritesIcon(QStringLiteral("file"));
    cache.insert(key, icon);
    return icon;
}

QString fileTypeName(const QString& fileName)
{
    const QMimeType mime = mimeOf(fileName);
    const QString ext = extractFileExt(fileName);
    if (mime.isDefault() || mime.comment().isEmpty())
        return ext.isEmpty() ? QStringLiteral("文件")
                             : ext.mid(1).toUpper() + QStringLiteral(" 文件");
    return mime.comment();
}

QString folderTypeName()
{
    return QStringLiteral("文件夹");
}

QIcon folderIcon()
{
    QIcon icon = QIcon::fromTheme(QStringLiteral("folder"));
    return icon.isNull() ? favoritesIcon(QStringLiteral("folder")) : icon;
}

} // namespace rudu::favorites
