#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QTreeView>
#include <QVector>
#include <functional>

namespace rudu::storage {
class DataSet;
}

namespace rudu::window {

// The document list over the document data set: grouped by second-level
// group (FENLEI1, ascending) with the documents of each group in PAIXU order,
// or flat in the data set's order. Each document row shows its kind's icon and
// its title.
class DocumentListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Roles { DataSetRowRole = Qt::UserRole + 1, IsGroupRole };

    explicit DocumentListModel(storage::DataSet* dataSet, QObject* parent = nullptr);

    storage::DataSet* dataSet() const { return m_ds; }
    void setGrouped(bool grouped);
    bool isGrouped() const { return m_grouped; }
    // Ungrouped rows in the data set's own order (a full-text search's
    // ranking) instead of by PAIXU.
    void setRanked(bool ranked);
    bool isRanked() const { return m_ranked; }

    // The model index of a data-set row (0-based), or an invalid index.
    QModelIndex indexOfRow(int dataSetRow) const;
    // The data-set row of a document index, or -1 for a group row.
    int dataSetRow(const QModelIndex& index) const;
    int groupCount() const { return m_grouped ? int(m_groups.size()) : 0; }
    // The place (1-based) of a data-set row among the documents as the list shows them; 0 for none.
    int listPosition(int dataSetRow) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QIcon kindIcon(const QString& kind);

private:
    struct Group
    {
        QString name;
        QVector<int> rows;
    };
    struct Key
    {
        QString group;
        qint64 order = 0;
        qint64 id = 0;
    };

    void rebuild();
    void onRowChanged(int row);
    Key keyOf(int row) const;

    QPointer<storage::DataSet> m_ds;
    bool m_grouped = true;
    bool m_ranked = false;
    QVector<Group> m_groups;
    QVector<int> m_flat;
    QVector<QPair<int, int>> m_position; // data-set row -> (group, place); group -1 when flat
    QVector<Key> m_keys;
    int m_fTitle = -1, m_fGroup = -1, m_fOrder = -1, m_fKind = -1, m_fId = -1;
};

// The list view: no header, several rows selectable, groups expanded after
// every reload, the current document kept in step with the data set's row.
class DocumentListView : public QTreeView
{
    Q_OBJECT

public:
    explicit DocumentListView(QWidget* parent = nullptr);

    void setDocumentModel(DocumentListModel* model);
    DocumentListModel* documentModel() const { return m_model; }

    // Data-set rows of the selected documents, top to bottom.
    QVector<int> selectedDataSetRows() const;
    void selectAllDocuments();

    // Moving to another row goes through this when set (the window posts a
    // pending edit first); false keeps the list on the data set's row.
    void setRowRequest(std::function<bool(int dataSetRow)> request) { m_rowRequest = std::move(request); }

    // The document cell under the pointer (painted in the hover colour).
    QModelIndex hotIndex() const { return m_hot; }

Q_SIGNALS:
    // Dragging selected documents: started (their rows, top to bottom), dropped
    // on the document row `targetRow`, or ended without a drop on the list.
    void dragStarted(const QVector<int>& rows);
    void rowsDropped(int targetRow);
    void dragEnded();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void followDataSet(int row);
    void setHot(const QModelIndex& index);

    DocumentListModel* m_model = nullptr;
    bool m_syncing = false;
    // A right press is being handled: the row it chose is shown after it, so
    // the context menu opens at once, never inside the showing.
    bool m_rightPress = false;
    void requestRow(int row);
    bool m_dropped = false;
    QPersistentModelIndex m_hot;
    std::function<bool(int)> m_rowRequest;
};

} // namespace rudu::window
