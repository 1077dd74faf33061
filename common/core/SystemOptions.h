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

    // Missing or malformed values (text where a number belongs, a value that
    // is none of the choices, a missing section or file) read as the defaults.
    static SystemOptions read();
    void write() const;
    // Writes the six keys, in the order of the members above, into the
    // section and leaves the rest of the file as it was; the file is replaced
    // whole or not at all. False with the reason when it cannot be written
    // (a read-only file or folder).
    bool save(QString* error = nullptr) const;
};

} // namespace rudu
