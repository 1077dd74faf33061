#pragma once

#include "common/core/WinColor.h"
#include "media/MediaDevice.h"
#include "storage/DataSet.h"

#include <QTableView>
#include <QVector>
#include <QWidget>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace rudu {
class GradientPanel;
}
namespace rudu::host {
class WindowHost;
}
namespace rudu::storage {
class DataSetModel;
}

namespace rudu::media {

class MusicPlayer;

// The playlist grid: whole rows, several selected, rows dragged onto other rows.
class PlaylistGrid : public QTableView
{
    Q_OBJECT

public:
    explicit PlaylistGrid(QWidget* parent = nullptr);

Q_SIGNALS:
    void dragStarted();
    void droppedOn(int row);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptsDropAt(const QPoint& pos) const;
};

// The playlist window (播放列表, "我的音乐"): the FileList rows of LEIBIE
// 'yinyuelist' sorted by PAIXU, adding music into the music folder, removing
// rows, deleting the files, reordering by dragging, playing a row and giving
// a row to the current document.
class TForm_YinYueList : public QWidget
{
    Q_OBJECT

public:
    TForm_YinYueList(host::WindowHost& host, MusicPlayer& player, std::unique_ptr<MediaDevice> measuringDevice = {},
                     QWidget* parent = nullptr);
    ~TForm_YinYueList() override;

    enum class PlayResult { Played, Missing, Failed };

    // Opens the playlist data set (at the main window's creation).
    void openList();
    storage::DataSet& dataSet() { return m_list; }

    // Plays the data set's current row (the grid's double click).
    PlayResult PlayCurrentRow();
    void Add();
    void Remove();
    void Clear();
    void DeleteFiles();
    void DeleteAllFiles();
    void OpenFolder();
    void GiveToDocument();
    // Remembers the selected rows as the dragged ones.
    void StartDrag();
    // Drops the dragged rows onto the row (0-based row of the data set).
    void DropOnRow(int row);
    // The IDs of the selected rows in selection order.
    QVector<int> selectedIds() const;
    void selectRows(const QVector<int>& rows);
    // The colours of the heading and the bottom bar from the skin.
    void applySkin(WinColor start, WinColor stop);
    // Adds or updates the row of a music file (found by name without regard
    // to case) with its length. Throws on a database error.
    void storeRow(const QString& name, qint64 length);
    // The player learned the real length of a file while playing it: the
    // row of that name (without regard to case), if any, shows it. The
    // current row stays; a database error leaves the row as it was.
    void updateLength(const QString& name, qint64 length);

    QSize sizeHint() const override;

    // The playlist pane's width in the main window.
    static constexpr int PlaylistPaneWidth = 180;

private:
    void buildControls();
    void keepGridInStep();
    bool addOneFile(const QString& path);
    void deleteRows(const QVector<int>& ids);

    // The controls keep the form's names as object names (tests find them by those).
    storage::DataSet m_list;
    std::unique_ptr<MediaDevice> m_measuringDevice;

    rudu::GradientPanel* m_heading = nullptr;
    PlaylistGrid* m_grid = nullptr;
    rudu::GradientPanel* m_bottomBar = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_removeButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    QMenu* m_menu = nullptr;

    host::WindowHost& m_host;
    MusicPlayer& m_player;
    storage::DataSetModel* m_model = nullptr;
    QVector<int> m_draggedIds;
    bool m_syncing = false;
};

} // namespace rudu::media
