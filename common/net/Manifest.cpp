/*
 * Parses the update manifest and the lines of its FilesList section, and decides which files need
 * updating. parseManifest reads the INI sections, then splits every FilesList line and checks its
 * version once, so a bad manifest is rejected before anything is selected. selectLines later
 * splits the lines again and compares each one with the local record, using whichever version rule
 * is passed in. Names and paths are checked so that nothing named in the manifest can point
 * outside the program folder.
 */
#include "common/net/Manifest.h"

#include "common/core/IniDocument.h"
#include "common/core/RuduError.h"

#include <QRegularExpression>

#include <optional>

namespace rudu::net {

// Backslashes count as separators. Examples: "bin/a.so" passes; "bin//a.so", a trailing "/", ".."
// and "..." fail, because a part is empty or only dots; a single "." part passes.
bool isSafeRelativePath(const QString& path)
{
    QString p = path.trimmed();
    if (p.isEmpty())
        return false;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.startsWith(QLatin1Char('/')) || p.startsWith(QLatin1Char('~')))
        return false;
    if (p.contains(QLatin1Char(':')))
        return false; // drive letters ("C:") and other device forms
    for (const QString& part : p.split(QLatin1Char('/'))) {
        const QString t = part.trimmed();
        if (t.isEmpty())
            return false;
        if (t.size() >= 2 && t.count(QLatin1Char('.')) == t.size())
            return false; // "..", and "..." which some systems read the same way
    }
    return true;
}

ManifestLine splitManifestLine(const QString& line)
{
    ManifestLine m;
    m.line = line;
    const int eq = line.indexOf(QLatin1Char('='));
    const int open = line.indexOf(QLatin1Char('['));
    const int close = line.indexOf(QLatin1Char(']'));
    if (eq <= 0 || open < eq || close < open)
        throw Error(QStringLiteral("升级配置文件中的文件行格式不正确：") + line);
    m.name = line.left(eq);
    m.value = line.mid(eq + 1);
    m.path = line.mid(eq + 1, open - eq - 1);
    m.version = line.mid(open + 1, close - open - 1);
    m.rest = line.mid(close + 1);
    const QString name = m.name.trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        throw Error(QStringLiteral("升级配置文件中的文件名不正确：") + m.name);
    if (!isSafeRelativePath(m.path))
        throw Error(QStringLiteral("升级配置文件中的路径不安全：") + m.path);
    static const QRegularExpression digest(
        QStringLiteral("^\\s*(?:sha256\\s*[:=]\\s*)?([0-9a-fA-F]{64})\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // The digest must start the rest and be followed by a word boundary, so a run of 65
    // hexadecimal digits gives no digest.
    const QRegularExpressionMatch match = digest.match(m.rest);
    if (match.hasMatch())
        m.sha256 = match.captured(1).toLower();
    return m;
}

QList<qint64> versionParts(const QString& version)
{
    QList<qint64> parts;
    for (const QString& part : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 n = part.trimmed().toLongLong(&ok);
        if (!ok)
            throw Error(QStringLiteral("“%1”不是有效的整数").arg(part));
        parts.append(n);
    }
    return parts;
}

namespace {
// The differences N - R, or nothing when the numbers of parts differ.
std::optional<QList<qint64>> differences(const QString& n, const QString& r)
{
    // Both calls throw on a part that is not a whole number, so a bad local version propagates out
    // of the version rules and out of selectLines.
    const QList<qint64> a = versionParts(n);
    const QList<qint64> b = versionParts(r);
    if (a.size() != b.size())
        return std::nullopt;
    QList<qint64> d;
    for (int i = 0; i < a.size(); ++i)
        d.append(a[i] - b[i]);
    return d;
}
} // namespace

bool isNewerForCheck(const QString& manifestVersion, const QString& localVersion)
{
    const auto d = differences(manifestVersion, localVersion);
    if (!d)
        return false;
    qint64 sum = 0;
    // Stops at the first negative difference but keeps the sum gathered before it. Example: N
    // "2.0.1" and R "1.5.0" give differences 1, -5, 1; only the 1 is summed, so this rule says
    // newer while isNewerForUpdater says not.
    for (qint64 v : *d) {
        if (v < 0)
            break;
        sum += v;
    }
    return sum > 0;
}

bool isNewerForUpdater(const QString& manifestVersion, const QString& localVersion)
{
    const auto d = differences(manifestVersion, localVersion);
    if (!d)
        return false;
    qint64 sum = 0;
    for (qint64 v : *d) {
        if (v < 0)
            return false;
        sum += v;
    }
    return sum > 0;
}

bool hasGreaterPart(const QString& manifestVersion, const QString& fileVersion)
{
    const QStringList a = manifestVersion.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList b = fileVersion.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (a.size() != b.size())
        return false;
    // Parts are compared one by one, with no order of significance between them. Example: "0.9"
    // against "1.0" is true, because 9 > 0, even though the first part is smaller.
    for (int i = 0; i < a.size(); ++i)
        if (a[i].trimmed().toLongLong() > b[i].trimmed().toLongLong())
            return true;
    return false;
}

QStringList selectLines(const QStringList& filesList, const QStringList& localList,
                        const std::function<bool(const QString&, const QString&)>& newer)
{
    QStringList selected;
    for (const QString& line : filesList) {
        const ManifestLine m = splitManifestLine(line);
        bool offered = true;
        // Matches on the exact, untrimmed text before "=". A local line without a bracketed
        // version gives an empty version with zero parts, which never counts as older than a
        // non-empty manifest version, so the file is not offered. With several local lines of one
        // name, the file is offered if any one of them is older.
        for (const QString& local : localList) {
            const int eq = local.indexOf(QLatin1Char('='));
            if (eq < 0 || local.left(eq) != m.name)
                continue;
            offered = false;
            const int open = local.indexOf(QLatin1Char('['));
            const int close = local.indexOf(QLatin1Char(']'));
            const QString localVersion =
                (open >= 0 && close > open) ? local.mid(open + 1, close - open - 1) : QString();
            if (newer(m.version, localVersion)) {
                offered = true;
                break;
            }
        }
        if (offered)
            selected.append(line);
    }
    return selected;
}

Manifest parseManifest(const QByteArray& bytes)
{
    const IniDocument ini = IniDocument::fromBytes(bytes);
    Manifest m;
    m.filesList = ini.sectionLines(QStringLiteral("FilesList"));
    m.paiChuWenJianList = ini.sectionLines(QStringLiteral("PaiChuWenJianList"));
    m.exeFileList = ini.sectionLines(QStringLiteral("Exe FileList"));
    m.mainChengXu = ini.value(QStringLiteral("Version Info"), QStringLiteral("MainChengXu"));
    m.mainNane = ini.value(QStringLiteral("Version Info"), QStringLiteral("MainNane"));
    bool ok = false;
    m.sqlCount = ini.value(QStringLiteral("SQL"), QStringLiteral("SQLCount"), QStringLiteral("15"))
                     .toInt(&ok);
    if (!ok)
        m.sqlCount = 15;
    m.url = ini.value(QStringLiteral("WWW"), QStringLiteral("URL"));
    // Only the first three characters count. Example: "3.5.2" gives 3.5 and "12345" gives 123;
    // blank text throws like a non-number.
    const QString head = m.mainChengXu.left(3);
    m.mainNumber = head.trimmed().toDouble(&ok);
    if (!ok || head.trimmed().isEmpty())
        throw Error(QStringLiteral("“%1”不是有效的数值").arg(head));
    const QString mainName = m.mainNane.trimmed();
    if (!mainName.isEmpty() && !isSafeRelativePath(mainName))
        throw Error(QStringLiteral("升级配置文件中的路径不安全：") + mainName);
    // The results are discarded; this loop only makes a bad line or version throw here.
    for (const QString& line : m.filesList)
        versionParts(splitManifestLine(line).version);
    return m;
}

} // namespace rudu::net
