#pragma once

#include "common/core/SkinService.h"
#include "common/core/SystemOptions.h"
#include "settings/CollectionPicture.h"
#include "storage/SettingsRow.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QCheckBox;
class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolButton;

namespace rudu {
class GradientPanel;
class SmallDialogChrome;
} // namespace rudu

namespace rudu::host {
class LentPage;
class MusicTrial;
class SettingsPage;
class WindowHost;
} // namespace rudu::host

namespace rudu::startup {
class LoginPasswordPage;
}

namespace rudu::settings {

class ColourButton;
class GroupTable;
class SkinTile;

// Who opens the dialog; each opener shows its own pages, active page and caption.
enum class SettingsOpener
{
    System,        // "系统设置": every page but the music page, the system options active
    Groups,        // "分组设置": the groups alone
    Appearance,    // "换肤": personal settings and skins, the skins active
    Password,      // the lock glyph: the login password alone
    DocumentMusic, // "文档配乐": the document's music alone
};

// "参数设置": the collection's options on seven pages. Made once and kept for
// the run; every opening chooses its pages first. It works on the window's
// settings row (through the host): edits are kept in a copy that is stored
// with "保存记录", with a skin that is applied, and when the dialog closes.
class TForm_shezhi : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_shezhi(host::WindowHost& host, QWidget* parent = nullptr);
    ~TForm_shezhi() override;

    // Chooses the pages, the active page and the caption and runs the page
    // change once (the showing steps). The music page is shown for
    // DocumentMusic only; the caller keeps it.
    void prepare(SettingsOpener opener, host::LentPage* musicPage = nullptr);
    // prepare(), then modal; the closing steps run when it closes.
    int openFor(SettingsOpener opener, host::LentPage* musicPage = nullptr);
    // The groups (or the whole collection) changed while the dialog was open:
    // the window shows its current document again once its events are on.
    bool groupsReloaded() const { return m_groupsReloaded; }

    startup::LoginPasswordPage* passwordPage() const { return m_passwordPage; }
    // The update's page "网络设置" (made at the first showing of its tab).
    host::SettingsPage* networkPage() const;

    // --- Operations (the controls' handlers; tests call them too) -------------
    // Writes the system options, reads them back and brings the start-up entry
    // in line; false when the file could not be written (the user was told).
    bool saveSystemOptions();
    // The colours of the first custom box: the skin service, both boxes, the
    // dialog, and the settings row (stored at once).
    void applySkin();
    void choosePreset(int index);
    // "还原默认" without its question.
    void restoreDefaults();
    // A title font chosen: the skin service and the settings row's column.
    void setTitleFont(TitleLine line, const FontText& font);
    // "载入图片" with the chosen file.
    void loadPictureFile(const QString& file);
    void takePicture(const CollectionPicture& picture);
    // The collection picture's menu. Cut, paste and delete change the row and so
    // need its edit state; copy and save only read the picture.
    void cutPicture();
    void copyPicture();
    void pastePicture();
    void deletePicture();
    void savePicture();
    // Drops the groups (numbers in selection order) on the group at `targetRow`
    // of the table; the changed places are written in one transaction.
    bool dropGroups(const QVector<int>& bihaos, int targetRow);
    // "插入记录" on the group page: a new group at the end, its name being edited.
    bool insertGroup();
    // "删除" on the group page: the current group after its question; never
    // group 1 or a group that holds documents.
    bool deleteCurrentGroup();
    // "清空文集" after its question.
    bool clearCollection();
    // The settings row's edit state ("编辑", "保存记录", "取消").
    bool rowEditing() const { return m_rowEditing; }
    void editRow();
    bool postRow();
    void cancelRow();
    const storage::SettingsRow& pendingRow() const { return m_row; }
    // The groups in their order (number, place, name) as the table shows them.
    struct GroupRow
    {
        int bihao;
        int paixu;
        QString name;
    };
    QVector<GroupRow> groupRows() const;

    // Test seam: the title-font dialog (nothing when cancelled).
    using FontChooser =
        std::function<std::optional<FontText>(const FontText& current, QWidget* parent)>;
    static void setFontChooserForTesting(FontChooser chooser);

protected:
    void done(int result) override;

private:
    void buildFrame();
    QWidget* buildSkinPage();
    QWidget* buildPersonalPage();
    QWidget* buildSystemPage();
    QWidget* buildGroupPage();
    QWidget* buildColourBox(const QString& name, ColourButton*& start, ColourButton*& stop,
                            QPushButton*& apply, const char* startName, const char* stopName,
                            const char* applyName);
    void pageChanged();
    void showRow();
    void setRowWritable(bool writable);
    void showPicture();
    bool pictureChangeAllowed();
    void updatePictureMenu();
    void colourDialog();
    void loadGroups();
    bool postGroupNames();
    void moveSelectedGroups(int step);
    void chooseTitleFont(TitleLine line);
    void chooseBackgroundMusic();
    void tryBackgroundMusic();
    void closeSteps();
    void showSystemOptions();
    void setColourBoxes(WinColor start, WinColor stop);

    // The controls. Their object names are the form's names (tests find them by those).
    // --- Frame --------------------------------------------------------------
    QTabWidget* m_pages = nullptr;
    QWidget* m_skinPage = nullptr;
    QWidget* m_personalPage = nullptr;
    QWidget* m_systemPage = nullptr;
    QWidget* m_groupPage = nullptr;
    QWidget* m_musicSheet = nullptr;
    QWidget* m_passwordSheet = nullptr;
    QWidget* m_networkSheet = nullptr;
    QLabel* m_caption = nullptr;
    QPushButton* m_clearCollectionButton = nullptr; // "清空文集"
    QWidget* m_navigator = nullptr;                 // the record navigator
    QToolButton* m_navFirst = nullptr;
    QToolButton* m_navPrior = nullptr;
    QToolButton* m_navNext = nullptr;
    QToolButton* m_navLast = nullptr;
    QToolButton* m_navInsert = nullptr;
    QToolButton* m_navDelete = nullptr;
    QToolButton* m_navEdit = nullptr;
    QToolButton* m_navPost = nullptr;
    QToolButton* m_navCancel = nullptr;

    // --- Skins and custom colours --------------------------------------------
    std::array<SkinTile*, 12> m_skinTiles{};
    QWidget* m_colourBox = nullptr;
    ColourButton* m_colourStart = nullptr;
    ColourButton* m_colourStop = nullptr;
    QPushButton* m_colourApply = nullptr;
    QWidget* m_bottomColourBox = nullptr;
    ColourButton* m_bottomColourStart = nullptr;
    ColourButton* m_bottomColourStop = nullptr;
    QPushButton* m_bottomColourApply = nullptr;

    // --- Personal settings ----------------------------------------------------
    QLabel* m_picture = nullptr;
    QMenu* m_pictureMenu = nullptr; // 剪切, 复制, 粘贴, 删除, 保存, 载入图片
    QAction* m_pictureCut = nullptr;
    QAction* m_pictureCopy = nullptr;
    QAction* m_picturePaste = nullptr;
    QAction* m_pictureDelete = nullptr;
    QAction* m_pictureSave = nullptr;
    QAction* m_pictureLoad = nullptr;
    QPushButton* m_loadPictureButton = nullptr;
    QLineEdit* m_mainTitleEdit = nullptr;    // main title
    QLineEdit* m_subtitleEdit = nullptr;     // subtitle
    QLineEdit* m_englishTitleEdit = nullptr; // English title
    QLineEdit* m_musicEdit = nullptr;        // default music
    QToolButton* m_chooseMusicButton = nullptr;
    QToolButton* m_tryMusicButton = nullptr;
    QPlainTextEdit* m_descriptionEdit = nullptr;
    QPushButton* m_mainTitleFontButton = nullptr;
    QPushButton* m_subtitleFontButton = nullptr;
    QPushButton* m_englishTitleFontButton = nullptr;
    QPushButton* m_restoreDefaultsButton = nullptr; // "还原默认"

    // --- System options -------------------------------------------------------
    QCheckBox* m_showPlaylistBox = nullptr;
    QCheckBox* m_idleLockBox = nullptr;
    QSpinBox* m_idleMinutesEdit = nullptr;
    QCheckBox* m_autostartBox = nullptr;
    QButtonGroup* m_updateChoice = nullptr;
    QButtonGroup* m_exitBackupChoice = nullptr;
    class CollectionLocationBox* m_locationBox = nullptr;

    // --- Groups ---------------------------------------------------------------
    GroupTable* m_groupTable = nullptr;

    host::WindowHost& m_host;
    SmallDialogChrome* m_chrome = nullptr;
    startup::LoginPasswordPage* m_passwordPage = nullptr;
    host::SettingsPage* m_network = nullptr; // while m_networkWidget lives
    QPointer<QWidget> m_networkWidget;
    host::LentPage* m_musicPage = nullptr; // while m_musicWidget lives
    QPointer<QWidget> m_musicWidget;
    std::unique_ptr<host::MusicTrial> m_musicTrial; // the preview of the default music
    QStandardItemModel* m_groups = nullptr;
    storage::SettingsRow m_row;
    SystemOptions m_options;
    bool m_rowEditing = false;
    bool m_rowStored = false;     // the row was written while the dialog was open
    bool m_groupsChanged = false; // order, names or the collection changed
    bool m_groupsReloaded = false;
    bool m_groupNamesPending = false;
    bool m_loadingGroups = false;
    bool m_systemShown = false;
};

} // namespace rudu::settings
