#pragma once

#include <QIcon>
#include <QString>

namespace rudu::favorites {

// The pictures of the favorites page and window (SVG in the library's resource).
QIcon favoritesIcon(const QString& name);

// Marks of the page's list items.
enum class ItemMark
{
    File,
    Folder,
    Stored,
    Missing,
    Failed,
    FolderFailed
};
QIcon markIcon(ItemMark mark);

// The icon and type name the desktop associates with a file name, judged by
// the name alone (no file is opened or created); the shipped file picture
// and the generic type when the desktop knows none. Type names are the
// desktop's Chinese ones ("HTML 文档", "纯文本文档"), whatever the locale;
// "<EXT> 文件" for a type that has none in Chinese.
QIcon fileTypeIcon(const QString& fileName);
QString fileTypeName(const QString& fileName);

// The folder type name and picture.
QString folderTypeName();
QIcon folderIcon();

} // namespace rudu::favorites
