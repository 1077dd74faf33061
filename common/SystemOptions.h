#pragma once

#include <QString>

namespace rudu {

// The system options, section "XiTongSheZhi" of "update\Update.ini". Booleans
// are stored as "1"/"0" and read as true for any non-zero integer.
struct SystemOptions
{
    bool XianShiYiYueList = true;               // the playlist pane opens at start
    bool ZiDongSuoDingShiFou = true;            // idle lock on
    int ZiDongSuoDingTime = 5;                  // idle minutes before the lock
    bool KaiJiQiDong = true;                    // start with the session
    QString RuanJianGengXin = QStringLiteral("ZiDongTiXing"); // update reminder
    QString TuiChuBackup = QStringLiteral("TiXingBeiFen");    // backup on exit

    static SystemOptions read();
    void write() const;
};

} // namespace rudu
