/*
 * Loads and stores SystemOptions in one section of the options file. read() starts from the member
 * defaults and replaces each one only with a value that parses and passes its check. write() sets
 * each key through its own writeIniValue call, so the file is loaded and saved once per key.
 * save() loads once, puts all six keys at the section head, checks that the file may be written,
 * saves once and reports why it failed.
 */
#include "common/core/SystemOptions.h"

#include "common/core/IniDocument.h"
#include "common/core/SystemIni.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace rudu {

namespace {
const QString kSection = QStringLiteral("XiTongSheZhi");

bool readBool(const QString& key, bool defaultValue)
{
    // The default goes in as 1 or 0, so a missing key parses as the default too. Text that is not
    // an integer, such as "yes", falls back to the default, while "2" or "-1" read as true.
    const QVariant v = readIniValue(kSection, key, defaultValue ? 1 : 0);
    bool ok = false;
    const int i = v.toString().trimmed().toInt(&ok);
    return ok ? i != 0 : defaultValue;
}

int readInt(const QString& key, int defaultValue)
{
    bool ok = false;
    const int i = readIniValue(kSection, key, defaultValue).toString().trimmed().toInt(&ok);
    // Negative numbers fall back to the default, and zero is kept. With a default of 5, "-3" gives
    // 5 and "0" gives 0.
    return ok && i >= 0 ? i : defaultValue;
}

QString readChoice(const QString& key, const QString& defaultValue, const QStringList& choices)
{
    const QString value = readIniValue(kSection, key, defaultValue).toString().trimmed();
    // Matching is exact after trimming, so a choice written in different case is replaced by the
    // default.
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
    // Each call loads and saves the whole file on its own, and the result is not checked. save()
    // writes the same values in one pass and reports failure.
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
    // Values become the same text that read() accepts: "1" or "0" for booleans and a decimal
    // number for the minutes.
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("XianShiYiYueList"), XianShiYiYueList ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("ZiDongSuoDingShiFou"), ZiDongSuoDingShiFou ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("ZiDongSuoDingTime"), QString::number(ZiDongSuoDingTime)},
        {QStringLiteral("KaiJiQiDong"), KaiJiQiDong ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("RuanJianGengXin"), RuanJianGengXin},
        {QStringLiteral("TuiChuBackup"), TuiChuBackup},
    };
    const QString path = updateIniPath();
    // The folder is created before loading so that the save has a folder to write into.
    QDir().mkpath(QFileInfo(path).absolutePath());

    IniDocument ini;
    QString reason;
    if (!IniDocument::load(path, &ini, &reason))
        return fail(reason);
    // The six keys first in the section, in this order; its other lines stay after them.
    ini.setSectionHead(kSection, values);

    // A file marked read-only stays as it is, whoever runs the program.
    const QFileInfo target(path);
    // Both the running user's write access and the owner write permission bit must be present. A
    // file that does not exist yet skips this check.
    if (target.exists() && (!target.isWritable() || !(target.permissions() & QFile::WriteOwner)))
        return fail(QStringLiteral("文件是只读的。"));
    if (!ini.save(path, &reason))
        return fail(reason);
    return true;
}

} // namespace rudu
