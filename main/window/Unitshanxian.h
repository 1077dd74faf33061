#pragma once

#include "storage/DataSet.h"
#include "storage/SettingsRow.h"
#include "startup/IdleLock.h"
#include "common/SystemOptions.h"
#include "common/WinColor.h"
#include "window/editing/toolbars/HtmlToolbar.h"
#include "window/host/WindowHost.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

class QMenu;
class QAction;
class QDialog;

namespace Ui {
class TFormshanxian;
}

class QToolButton;

namespace rudu {
class OleContainer;
class WebBrowser;
}

namespace rudu::window {

class DocumentListModel;
class DocumentListView;
class MainWindowHost;
class RichTextToolbar;

// The main window: the collection's header, the group navigator with the
// document list, the document pane and the status bar. Every record change
// passes through the document data set ADODataSet1.
class TFormshanxian : public QWidget, public HtmlToolbarHost
{
    Q_OBJECT

public:
    explicit TFormshanxian(QWidget* parent = nullptr);
    ~TFormshanxian() override;

    static TFormshanxian* instance();

    // The creation sequence. False when the program must end (the message
    // has been shown).
    bool FormCreate();

    // The window as the feature libraries see it; they install themselves
    // through it (installXxx(window.host())).
    host::WindowHost& host();
    host::DocumentsController& documentsController();

    // --- Coordination flags -------------------------------------------------
    // Held (counted) by host::EventSuppression; true/false still set it by hand.
    int SuppressEvents = 0;
    static bool DisplayReady;
    static bool EditingDocument;
    bool BulkDelete = false;
    int SavedCacheSize = 1;
    bool FirstActivationDone = false;
    bool SystemLocked = false;
    int PlaylistPaneWidth = 180;
    int RightClickedGroup = -1; // navigator index, -1 for none
    int trayTag = 0;            // 1 while minimised to the tray

    SystemOptions options;
    storage::SettingsRow settings; // the collection's settings row, as read at creation
    bool idleLockOn = false; // the idle lock as read at creation (off without a login password)
    WinColor skinStart = 16706974;
    WinColor skinStop = 16763225;

    Ui::TFormshanxian* ui;
    WebBrowser* dhtmlsf1 = nullptr;
    DocumentListModel* listModel = nullptr;
    DocumentListView* cxGrid_wenjiliebiao = nullptr;

    storage::DataSet ADODataSet1;
    storage::DataSet ADODataSet_Leibie;
    storage::DataSet ADODataSet_filelist;
    storage::DataSet ADODataSet_EJLeiBie;
    storage::DataSet ADODataSet_Temp;

    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu_WenDangFenZuList = nullptr;
    QMenu* PopupMenu_WenDangList = nullptr;
    QAction* N9 = nullptr;
    QAction* N8 = nullptr;
    QAction* N3 = nullptr;
    QAction* N19 = nullptr;
    QAction* N22 = nullptr;
    QAction* N26 = nullptr;
    QAction* N_ZhanKaiShouQiFenLei = nullptr;
    QSystemTrayIcon* RzTrayIcon1 = nullptr;
    QTimer Timer_LiuShi;
    startup::InputIdleTimer idleTimer;

    // The tray icon's own menu: the items features put there, then the main menu's.
    QMenu* PopupMenu_Tray = nullptr;
    int trayOwnActions = 0;

    // --- The document pane --------------------------------------------------
    HtmlToolbar* htmlToolbar = nullptr;         // inside RzPanelweb
    RichTextToolbar* richTextToolbar = nullptr; // inside RzPanelKZMB

    // The HTML toolbar's commands on the document being edited.
    QString documentTitle() override;
    void setBackgroundColour(std::optional<WinColor> colour) override;
    void setBackgroundPicture(std::optional<QString> address) override;

    QWidget* OleContainer_ZW = nullptr; // the office preview box with its toolbar
    QWidget* RzPanel_OLEToolS = nullptr;
    QToolButton* RzToolButton_Open = nullptr;
    QToolButton* RzToolButton_EditOLE = nullptr;
    OleContainer* OleContainer_ZWNR = nullptr;
    QMenu* PopupMenu_OLE = nullptr;
    QMenu* PopupMenu_img1 = nullptr;
    QAction* N15 = nullptr;
    QAction* N16 = nullptr;
    QAction* N32 = nullptr;
    QMenu* N_XinZengWenDang = nullptr;     // "新增文档" of the list menu
    QMenu* PopupMenu_NewWenDang = nullptr; // the drop-down of RzToolButton_NewWenDang
    QMenu* N_wenDangListYidong = nullptr;
    QMenu* N_GaiZuWenJianListYidongdao = nullptr;
    QVector<int> DraggedIds;

    // --- Record lifecycle (the events of ADODataSet1) --------------------------
    void ADODataSet1BeforeInsert();
    void ADODataSet1AfterInsert();
    void ADODataSet1BeforeEdit();
    void ADODataSet1AfterEdit();
    void ADODataSet1BeforePost();
    void ADODataSet1AfterPost();
    void ADODataSet1BeforeCancel();
    void ADODataSet1BeforeDelete();
    void ADODataSet1AfterDelete();
    void ADODataSet1BeforeScroll();

    // Deletes the current document (and the stored files of a favorites
    // folder) in one transaction; false when the delete was declined.
    bool deleteCurrentDocument();
    void N15Click();
    void N16Click();
    void N32Click();
    void deleteSelectedDocuments(const QVector<int>& rows);
    void MoveSelectedToGroup(int bihao);
    void MoveAllToGroup(int bihao);
    void buildMoveMenus();
    // Drops the dragged documents at the list row `targetRow` (a data-set row).
    void dropDocuments(int targetRow);
    // "载入图片": a picture file for the document being edited.
    void loadDocumentPicture();
    void showOlePreview();
    QString currentKind();

    // --- Operations ---------------------------------------------------------
    static QString documentSelect();
    void actchangjianzb();
    void reloadFirstGroup();
    void refreshRecordPosition();
    void ADODataSet1AfterScroll();
    // A document being edited is resolved first: Yes posts, No cancels.
    void resolvePendingEdit(const QString& question);
    void searchDocuments();
    void listAllDocuments();
    void fixDocumentFolder();
    static QString fileUrlPrefix(const QString& folder);
    // 800 x 600 on screens smaller than 1024 x 768, else 1024 x 720.
    static QSize windowSizeFor(const QSize& screen);
    void lockSystem();
    void checkIdleLock();
    void unlockFromTray();
    void minimizeToTray();
    void restoreFromTray();
    bool passwordEnabled();
    void showPasswordSettings();
    void applySkin(WinColor start, WinColor stop);
    bool trayAvailable() const;
    // The dialogs that are open while the window waits for them (for tests).
    QDialog* passwordDialog() const { return m_passwordDialog; }
    QDialog* unlockDialog() const { return m_unlockDialog; }

    // Tests run where no tray exists; they pretend there is one.
    static void setTrayAvailableForTesting(bool available);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void dxNavBar_ZongFenLeiActiveGroupChanging(int index);
    void dxNavBar_ZongFenLeiEndDrag();
    void on_RzGlyphStatus2_clicked();
    void on_RzGlyphStatus_denglumima_clicked();
    void on_Image_xialacadan_clicked();
    void on_cxTextEdit_ChaZhao_returnPressed();
    void N19Click();
    void N22Click();
    void N26Click();
    void N_ZhanKaiShouQiFenLeiClick();
    void RzTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason);

private:
    friend class MainWindowHost;
    // The display routine has shown the current document (or none).
    void documentShown();
    void createMenus();
    void createGlyphs();
    void setupDataSets();
    void applySettingsRow();
    void loadGroup(int index);
    void FormActivate();
    void hideLocked();
    void setupDocumentPane();
    void browserLayout();
    void showDocumentPicture();
    void layoutEditorFor(const QString& kind, bool inserting);
    void setEditorsWritable(bool writable);
    void loadEditors();
    void bindEditors();
    storage::DataSet& openOfficeFileRow();
    void writeOfficeFileBack();
    void removeOfficeCopy();
    void applyPageBackground();
    QString officeCopyPath();
    bool m_loadingEditors = false;
    QPixmap m_defaultPicture;

    bool m_firstShowDone = false;
    MainWindowHost* m_host = nullptr;
    QDialog* m_passwordDialog = nullptr;
    QDialog* m_unlockDialog = nullptr;
};

} // namespace rudu::window
