#pragma once

#include <QHash>
#include <QVector>

namespace rudu::settings {

// A group of the navigator by its number (BIHAO) and its place (PAIXU).
struct GroupPlace
{
    int bihao = 0;
    int paixu = 0;
};

// Dropping the dragged groups (their numbers in the order they were selected)
// on the group whose place is `target`: moving up, the groups from the target
// to the first dragged one make room below; moving down, the groups after the
// last dragged one up to the target move up; the dragged groups then take the
// places from the drop place on, in their order. Gives the new place of every
// group whose place changes (number -> place); nothing for an empty drag.
QHash<int, int> reorderGroups(const QVector<GroupPlace>& groups, const QVector<int>& dragged,
                              int target);

} // namespace rudu::settings
