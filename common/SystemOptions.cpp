/*
 * Loads and stores the system options kept in section XiTongSheZhi of the update INI file. read
 * fills each field through small helpers that fall back to the field's default when the stored
 * text is not a usable number or not one of the allowed choices. write stores the fields one by
 * one through QSettings, while save rewrites the file text itself so the options come first in
 * their section, other lines stay where they are, the line ending is kept and a read-only file is
 * refused with a message.
 */
#include "common/SystemOptions.h"

#include "common/SystemIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRegularExpression>
#include <QStringList>

namespace rudu {

namespace {
const QString kSection = QStringLiteral("XiTongSheZhi");

bool readBool(const QString& key, bool defaultValue)
{
    // The value is parsed from text, so "1", " 2 " or "-1" read as true, "0" as false, and text
    // such as "yes" falls back to the default.
    const QVariant v = readIniValue(kSection, key, defaultValue ? 1 : 0);
    bool ok = false;
    const int i = v.toString().trimmed().toInt(&ok);
    return ok ? i != 0 : defaultValue;
}

int readInt(const QString& key, int defaultValue)
{
    bool ok = false;
    const int i = readIniValue(kSection, key, defaultValue).toString().trimmed().toInt(&ok);
    // Negative numbers are rejected as well: "-3" gives the default, while "0" is kept.
    return ok && i >= 0 ? i : defaultValue;
}

QString readChoice(const QString& key, const QString& defaultValue, const QStringList& choices)
{
    const QString value = readIniValue(kSection, key, defaultValue).toString().trimmed();
    // The match is case-sensitive, so "shoudong" falls back to the default.
    return choices.contains(value) ? value : defaultValue;
}
} // namespace

SystemOptions SystemOptions::read()
{
    SystemOptions o;
    o.XianShiYiYueList = readBool(QStringLiteral("XianShiYiYueList"), o.XianShiYiYueList);
    o.ZiDongSuoDingShiFou = readBool(QStringLiteral("ZiDongSuoDingShiFou"), o.ZiDongSuoDingShiFou);
    o.ZiDongSuoDingTime = readInt(QStringLiteral("ZiDongSuoDingTime"), o.ZiDongSuoDingTime);
    o.KaiJiQiDong = readBool(QStringLiteral("KaiJiQiDong"), o.KaiJiQiDong);
    o.RuanJianGengXin = readChoice(QStringLiteral("RuanJianGengXin"), o.RuanJianGengXin,
                                   {QStringLiteral("ZiDongTiXing"), QStringLiteral("ShouDong")});
    o.TuiChuBackup = readChoice(QStringLiteral("TuiChuBackup"), o.TuiChuBackup,
                                {QStringLiteral("BeiFen"), QStringLiteral("NoBeiFen"), QStringLiteral("TiXingBeiFen")});
    return o;
}

void SystemOptions::write() const
{
    writeIniValue(kSection, QStringLiteral("XianShiYiYueList"), XianShiYiYueList ? 1 : 0);
    writeIniValue(kSection, QStringLiteral("ZiDongSuoDingShiFou"), ZiDongSuoDingShiFou ? 1 : 0);
    writeIniValue(kSection, QStringLiteral("ZiDongSuoDingTime"), ZiDongSuoDingTime);
    writeIniValue(kSection, QStringLiteral("KaiJiQiDong"), KaiJiQiDong ? 1 : 0);
    writeIniValue(kSection, QStringLiteral("RuanJianGengXin"), RuanJianGengXin);
    writeIniValue(kSection, QStringLiteral("TuiChuBackup"), TuiChuBackup);
}

bool SystemOptions::save(QString* error) const
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Values are formatted as write stores them, with booleans as 1 or 0.
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("XianShiYiYueList"), XianShiYiYueList ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("ZiDongSuoDingShiFou"), ZiDongSuoDingShiFou ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("ZiDongSuoDingTime"), QString::number(ZiDongSuoDingTime)},
        {QStringLiteral("KaiJiQiDong"), KaiJiQiDong ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("RuanJianGengXin"), RuanJianGengXin},
        {QStringLiteral("TuiChuBackup"), TuiChuBackup},
    };
    const QString path = updateIniPath();
    QDir().mkpath(QFileInfo(path).absolutePath());

    QString text;
    if (QFileInfo::exists(path)) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return fail(in.errorString());
        text = QString::fromUtf8(in.readAll());
    }
    // The file's line ending is kept: any CRLF in it makes every written line end in CRLF.
    const QString eol = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    // Drops the empty piece split leaves after a final line break, so each rewrite does not add a
    // blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    auto isHeader = [](const QString& line) { return line.trimmed().startsWith(QLatin1Char('[')); };
    auto keyOf = [](const QString& line) { return line.section(QLatin1Char('='), 0, 0).trimmed(); };
    QStringList ours;
    for (const auto& [key, value] : values)
        ours << key + QLatin1Char('=') + value;

    int header = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed().compare(QLatin1Char('[') + kSection + QLatin1Char(']'), Qt::CaseInsensitive) == 0) {
            header = i;
            break;
        }
    if (header < 0) {
        // A new section is set off from earlier text by one blank line, unless the file is empty
        // or already ends with a blank line.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + kSection + QLatin1Char(']');
        lines << ours;
    } else {
        // The section's own keys go; the others in it stay after them.
        int i = header + 1;
        while (i < lines.size() && !isHeader(lines[i])) {
            const QString key = keyOf(lines[i]);
            bool known = false;
            for (const auto& v : values)
                known |= key.compare(v.first, Qt::CaseInsensitive) == 0;
            // Only lines with an equals sign whose key names one of the options are dropped;
            // comments and other keys in the section stay.
            if (known && lines[i].contains(QLatin1Char('=')))
                lines.removeAt(i);
            else
                ++i;
        }
        // Inserting at header + 1 + k puts the options right under the header in their fixed
        // order, ahead of the kept lines.
        for (int k = 0; k < ours.size(); ++k)
            lines.insert(header + 1 + k, ours[k]);
    }

    // A file marked read-only stays as it is, whoever runs the program.
    const QFileInfo target(path);
    // Both the process's write access and the owner write bit are checked, so a file without owner
    // write permission is refused even when the current user could write it.
    if (target.exists() && (!target.isWritable() || !(target.permissions() & QFile::WriteOwner)))
        return fail(QStringLiteral("文件是只读的。"));
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed write
    // leaves the old file whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    out.write((lines.join(eol) + eol).toUtf8());
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

} // namespace rudu
