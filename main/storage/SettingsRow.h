#pragma once

#include "common/core/WinColor.h"

#include <optional>
#include <QByteArray>
#include <QString>

namespace rudu::storage {

class Connection;

// The single row of "QMSX_gongyong": the collection's titles, picture and
// description, the background music and play modes, the skin colours, the
// title fonts and the login password. Every window reads and writes the row
// through this one type; the column names live only in SettingsRow.cpp.
struct SettingsRow
{
    int id = 1;               // ID
    QString mainTitle;        // WJNAMEZ
    QString subTitle;         // WJNAMEF
    QString englishTitle;     // YINGWEN
    QString backgroundMusic;  // BEIJINGYINYUE
    QByteArray picture;       // TUPIANE
    QString pictureType;      // TUPIANTYPE (the picture class, "TJPEGImage" ...)
    QString description;      // BYMEMO1
    QString playType;         // BYSTR1
    QString playOrder;        // BYSTR2
    QString skinStartText;    // FORMCOLORSTAR (a Windows colour value as text)
    QString skinStopText;     // FORMCOLORSTOP
    QString mainTitleFont;    // ZHUBIAOTIZT (font text: name\size\colour\styles)
    QString subTitleFont;     // FUBIAOTIZT
    QString englishTitleFont; // YINGWENBIAOTIZT
    QString password;         // PASSWORD, as stored (encrypted and digit-encoded; empty for none)
    bool passwordEnabled = false; // SHIFOUDENGLUPASS = 1
    QString programFolder; // PATH: the program folder the documents' links were last written for

    // The skin colours, when both texts are whole numbers.
    std::optional<std::pair<WinColor, WinColor>> skinColours() const;
    void setSkinColours(WinColor start, WinColor stop);

    // Reads the row (the first by ID); a collection without one gives the
    // defaults. Throws DbError.
    static SettingsRow read(Connection& connection);
    // Writes every column in one statement, inserting the row when it is
    // missing. Throws DbError; the stored row is then unchanged.
    void write(Connection& connection) const;
};

} // namespace rudu::storage
