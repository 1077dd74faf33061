#pragma once

#include "common/net/Manifest.h"

#include <QString>
#include <QStringList>

namespace rudu::net {

class Transfer;

// The local update record in "update\Update.ini": sections WWW (URL,
// LocalVerStr) and OleDownList (one key per installed file, the value part of
// its manifest line).
struct UpdateRecord
{
    QString url;                                     // the base address B
    QString localVerStr = QStringLiteral("0.0.0.0"); // version of the installed release
    QStringList oleDownList;                         // lines "name=value"

    static UpdateRecord read();
    // The list address: URL + "qmsxkeeper/".
    QString listAddress() const;
};

// Removes one key of OleDownList (the check window offers "qmsx.myw" again).
void removeOleDownKey(const QString& name);

// Writes URL, LocalVerStr and every line's key in OleDownList in one go (the
// file is replaced whole, never half-written). Throws rudu::Error when the
// file cannot be written.
void writeUpdateRecord(const QString& url, const QString& localVerStr, const QStringList& lines);

// Creates the folder "update" of the program folder when missing.
void ensureUpdateFolder();

// Appends "date time: message" to "Error.Log" in the program folder.
void appendErrorLog(const QString& message);

// Fetches a text file from the server into a private temporary folder (created
// with a unique name, removed after reading) and returns its bytes.
QByteArray fetchToPrivateTemp(Transfer& transfer, const QString& url, const QString& fileName);

} // namespace rudu::net
