#pragma once

#include "storage/CollectionLocation.h"
#include "storage/Command.h"
#include "storage/Connection.h"
#include "storage/DataSet.h"

#include <QObject>

namespace rudu::storage {

// The current version of the collection database.
constexpr int kDatabaseVersion = 6;

// The data module: the connection to the collection database and the data
// sets shared by several windows. One instance lives for the whole process.
class TDataModule_SJMK : public QObject
{
    Q_OBJECT

public:
    explicit TDataModule_SJMK(QObject* parent = nullptr);
    ~TDataModule_SJMK() override;

    // The instance created last (the program creates exactly one).
    static TDataModule_SJMK* instance();

    // Points the collection connection where the options file says the
    // collection lives (not connected yet): "QMSX.FDB" in the program folder
    // with the installed account settings, or the server database.
    void setCollectionConnection(const QString& programFolder);
    // The same for a given location; an embedded location is the file in
    // the program folder.
    void setCollectionConnection(const QString& programFolder, const CollectionLocation& location);

    Connection ADOConnection_BenDi;
    DataSet ADODataSet_BDtemp;
    DataSet ADODataSet_WenJianShouCangJia;
    DataSet ADODataSet_ShowWenJianShouCangJia;
    DataSet ADODataSet_WenJiOLEFileNeiRong;
    Command ADOCommand_DBtemp;
};

// Largest value of the column plus one (1 for an empty table), read through
// the given scratch data set. Table and column are names the program
// supplies; names with other characters than letters, digits and "_" are
// refused.
int NextNumber(DataSet& scratch, const QString& table, const QString& column);

// The same through the data module's scratch data set.
int NextNumber(const QString& table, const QString& column);

// A form's data set on the collection's connection (none without a data
// module): named as the form names it, with its command and a cache of a
// thousand rows; owned by `owner` when one is given.
void setUpDataSet(DataSet& ds, const char* name, const QString& command = QString(),
                  QObject* owner = nullptr);

// The longest text a text column of an old installation's data file holds.
constexpr int kLegacyTextLength = 255;

// Widens the text columns that older databases made narrower than
// kLegacyTextLength characters, so that every text of an old data file and of
// the program fits. Does nothing when they are wide enough already; skips
// tables the database lacks. Throws DbError when a statement fails.
void WidenTextColumns(Connection& connection);

// Creates the indexes the start's upgrade statements use when the database
// lacks them (databases made before they were part of the schema). A failure
// leaves the database without them; nothing else changes.
void EnsureUpgradeIndexes(Connection& connection);

// The upgrade statements run after each connection: the widening of the text
// columns, the two that always run, then the version check with the
// conditional upgrade and the version record. A failing statement throws
// DbError and stops the upgrade there.
void RunDatabaseUpgrade(Connection& connection);

} // namespace rudu::storage
