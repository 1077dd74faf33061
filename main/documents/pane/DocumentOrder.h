#pragma once

#include <QString>
#include <QVector>

namespace rudu::window {

// A document of the list as reordering sees it.
struct OrderRow
{
    int id = 0;
    qint64 order = 0; // PAIXU
    QString group;    // FENLEI1
};

// The new place (and second-level group) of one document.
struct OrderChange
{
    int id = 0;
    qint64 order = 0;
    QString group;
    bool operator==(const OrderChange&) const = default;
};

// Dropping the documents `dragged` (their IDs, top to bottom as the list shows
// them) onto the document `targetId`: the dropped documents take the places
// from the target's on (before it when they come from below, after it when
// they come from above) and join its second-level group; the documents in
// between move up or down. The list keeps the places it had, so the result
// only reuses them, and every document ends with a place of its own (places
// that were equal before are made distinct). Returns only the documents whose
// place or group changes; nothing when the target is one of the dragged.
QVector<OrderChange> reorderDocuments(const QVector<OrderRow>& rows, const QVector<int>& dragged, int targetId);

} // namespace rudu::window
