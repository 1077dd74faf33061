/*
 * Writes freedesktop ".desktop" launcher files. The target path gets Exec quoting and then string
 * escaping, and the other text values get string escaping only. The whole entry is built in memory
 * and committed through QSaveFile, so a failed write leaves any earlier file in place.
 */
#include "common/platform/Shortcut.h"

#include "common/core/RuduError.h"

#include <QFileInfo>
#include <QSaveFile>

namespace rudu::platform {

QString shortcutExtension()
{
    return QStringLiteral(".desktop");
}

namespace {
// Quoting of one argument of the Exec key (Desktop Entry Specification).
QString quoteExecArgument(const QString& arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted, so it still counts as an argument of its own.
    bool needsQuotes = arg.isEmpty();
    for (QChar c : arg)
        if (reserved.contains(c))
            needsQuotes = true;
    QString escaped = arg;
    // In Exec, '%' starts a field code, so a literal one is doubled whether or not the argument is
    // quoted.
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (!needsQuotes)
        return escaped;
    QString quoted;
    for (QChar c : escaped) {
        // Inside double quotes, these four characters must be preceded by a backslash.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Values of string keys escape backslashes and line breaks.
QString escapeValue(QString value)
{
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return value;
}
} // namespace

void writeShortcut(const QString& target, const QString& arguments, const QString& shortcutPath,
                   const QString& description)
{
    const QFileInfo targetInfo(target);
    // The Exec value is string-unescaped before its arguments are split, so each doubled backslash
    // from quoting is doubled again. A path containing "a\b" quotes to "a\\b" and is written as
    // "a\\\\b".
    QString exec = quoteExecArgument(targetInfo.absoluteFilePath()).replace(QStringLiteral("\\\\"), QStringLiteral("\\\\\\\\"));
    // Arguments are appended exactly as given, with no quoting or escaping.
    if (!arguments.isEmpty())
        exec += QLatin1Char(' ') + arguments;

    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    // The shown name is the shortcut's file name without its last extension: "My.Tool.desktop"
    // gives "My.Tool".
    text += QStringLiteral("Name=") + escapeValue(QFileInfo(shortcutPath).completeBaseName()) + QLatin1Char('\n');
    if (!description.isEmpty())
        text += QStringLiteral("Comment=") + escapeValue(description) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + exec + QLatin1Char('\n');
    text += QStringLiteral("Path=") + escapeValue(targetInfo.absolutePath()) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");

    QSaveFile file(shortcutPath);
    // The destination is replaced only when commit succeeds. The error text of the first failing
    // step becomes the thrown message.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw rudu::Error(file.errorString());
}

} // namespace rudu::platform
