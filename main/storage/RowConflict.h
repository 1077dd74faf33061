#pragma once

#include <QString>
#include <QVariantList>

#include <functional>

namespace rudu::storage {

// A row that another connection changed or deleted after this one read it,
// found when this one posts its edit of the row (a collection on a server).
struct RowConflict
{
    enum class Kind
    {
        Changed,
        Deleted
    };
    Kind kind = Kind::Changed;
    QString table;
    QVariantList key;
};

// What becomes of the edit.
enum class ConflictAnswer
{
    KeepMine,    // write the edit over the other change
    TakeTheirs,  // give the edit up; the row shows what is stored now
    KeepCopy,    // store the edit as a new row; the row keeps the other change
    StoreAsNew,  // (a deleted row) store the edit as a new row
    KeepEditing, // store nothing; the edit goes on
};

using ConflictHandler = std::function<ConflictAnswer(const RowConflict&)>;

} // namespace rudu::storage
