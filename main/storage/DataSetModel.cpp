/*
 * Presents a DataSet to Qt item views as a flat table, one column for each name in m_fields. The
 * constructor turns the data set's reset, insert, remove and change signals into the model's begin
 * and end notices, one row at a time. m_resetting pairs a reset begun on aboutToReset with the
 * reset signal that ends it. Cells are looked up by field name on every read, so a listed field
 * the data set lacks shows as empty.
 */
#include "storage/DataSetModel.h"

#include "storage/DataSet.h"

namespace rudu::storage {

DataSetModel::DataSetModel(DataSet* dataSet, const QStringList& fields, QObject* parent)
    : QAbstractTableModel(parent), m_ds(dataSet), m_fields(fields)
{
    connect(m_ds, &DataSet::aboutToReset, this, [this] {
        // Guards against a second aboutToReset before reset, which would begin a reset twice.
        if (!m_resetting) {
            m_resetting = true;
            beginResetModel();
        }
    });
    connect(m_ds, &DataSet::reset, this, [this] {
        // A reset that arrives without aboutToReset still begins one here, so begin and end stay
        // paired.
        if (!m_resetting)
            beginResetModel();
        m_resetting = false;
        endResetModel();
    });
    connect(m_ds, &DataSet::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(m_ds, &DataSet::rowInserted, this, [this](int) { endInsertRows(); });
    connect(m_ds, &DataSet::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(m_ds, &DataSet::rowRemoved, this, [this](int) { endRemoveRows(); });
    connect(m_ds, &DataSet::rowChanged, this, [this](int row) {
        // Rows outside the current count are ignored, and with no columns there is no valid index
        // to report.
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void DataSetModel::setFields(const QStringList& fields)
{
    beginResetModel();
    m_fields = fields;
    endResetModel();
}

int DataSetModel::columnOf(const QString& field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    // A data set that is inactive, or gone (the QPointer is then null), shows no rows.
    if (parent.isValid() || !m_ds || !m_ds->isActive())
        return 0;
    return m_ds->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_ds || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    // value() gives an empty name for a column past the list, which fieldIndex is expected not to
    // find.
    const int fi = m_ds->fieldIndex(m_fields.value(index.column()));
    if (fi < 0)
        return QVariant();
    return m_ds->valueAt(index.row(), fi);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal)
        return m_fields.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace rudu::storage
