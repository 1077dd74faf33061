#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

namespace rudu::storage {

class DataSet;

// Shows chosen fields of a data set's rows to item views. Row i of the model
// is row i of the data set; the current row shows its edit buffer.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    DataSetModel(DataSet* dataSet, const QStringList& fields, QObject* parent = nullptr);

    DataSet* dataSet() const { return m_ds; }
    void setFields(const QStringList& fields);
    QStringList fields() const { return m_fields; }
    // Column of a field name, without regard to case; -1 when not shown.
    int columnOf(const QString& field) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QPointer<DataSet> m_ds;
    QStringList m_fields;
    bool m_resetting = false;
};

} // namespace rudu::storage
