#include "common/SystemOptions.h"

#include "common/SystemIni.h"

namespace rudu {

namespace {
const QString kSection = QStringLiteral("XiTongSheZhi");

bool readBool(const QString& key, bool defaultValue)
{
    const QVariant v = readIniValue(kSection, key, defaultValue ? 1 : 0);
    bool ok = false;
    const int i = v.toString().trimmed().toInt(&ok);
    return ok ? i != 0 : defaultValue;
}

int readInt(const QString& key, int defaultValue)
{
    bool ok = false;
    const int i = readIniValue(kSection, key, defaultValue).toString().trimmed().toInt(&ok);
    return ok ? i : defaultValue;
}
} // namespace

SystemOptions SystemOptions::read()
{
    SystemOptions o;
    o.XianShiYiYueList = readBool(QStringLiteral("XianShiYiYueList"), o.XianShiYiYueList);
    o.ZiDongSuoDingShiFou = readBool(QStringLiteral("ZiDongSuoDingShiFou"), o.ZiDongSuoDingShiFou);
    o.ZiDongSuoDingTime = readInt(QStringLiteral("ZiDongSuoDingTime"), o.ZiDongSuoDingTime);
    o.KaiJiQiDong = readBool(QStringLiteral("KaiJiQiDong"), o.KaiJiQiDong);
    o.RuanJianGengXin = readIniValue(kSection, QStringLiteral("RuanJianGengXin"), o.RuanJianGengXin).toString();
    o.TuiChuBackup = readIniValue(kSection, QStringLiteral("TuiChuBackup"), o.TuiChuBackup).toString();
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

} // namespace rudu
