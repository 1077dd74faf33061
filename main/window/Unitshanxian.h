#pragma once

#include "storage/DataSet.h"
#include "storage/SettingsRow.h"
#include "startup/IdleLock.h"
#include "common/RuduError.h"
#include "common/SystemOptions.h"
#include "common/WinColor.h"
#include "window/editing/toolbars/HtmlToolbar.h"
#include "window/host/WindowHost.h"

#include <QHash>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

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
class TFormshanxian : public QWidget, public HtmlToolbarHost, private host::DocumentsController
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
    // The documents of the window as the feature libraries use them.
    host::DocumentsController& documentsController() { return *this; }
    // While the returned object lives the document data set's events do nothing.
    host::EventSuppression suppressEvents() { return host::EventSuppression(m_suppressDepth); }

    // Ends the program without questions (a signal, a lost display): a pending
    // edit is posted as a row switch posts it, office edits are stored, the
    // database is disconnected, and the event loop ends with code 0.
    void closeWithoutQuestions();
    // The display went away: no event loop runs any more. What the user typed
    // is stored as far as it can be without one (the page body stays as
    // stored), office edits are stored and the database is disconnected.
    void closeAfterLostDisplay();
    // The program was started again: the window (or its unlock dialog) comes to the front.
    void bringToFront();
    // The closing sequence has run (the database is disconnected).
    bool hasClosed() const { return m_closed; }

    // For tests: the document data set, the settings row and the coordination state.
    storage::DataSet& documentsForTesting() { return ADODataSet1; }
    bool eventsSuppressed() const { return m_suppressDepth > 0; }
    bool bulkDeleting() const { return BulkDelete; }
    static bool displayReady() { return DisplayReady; }
    static bool editingDocument() { return EditingDocument; }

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
    // Leaves the current document before the window shows another one, reloads
    // the list, locks or closes: an edited office copy is stored (or kept and
    // reported when it cannot be), a web page gives way to the display page.
    void leaveCurrentDocument();
    // Posts the document being edited; a failure is shown and the document
    // stays in edit state with what the user typed.
    bool postDocument();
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
    // The office preview of the current document; `failureText` heads the message of a failure.
    void showOlePreview(const QString& failureText = QStringLiteral("创建OLE失败！错误信息:"));

    // --- Operations ---------------------------------------------------------
    static QString documentSelect();
    void actchangjianzb();
    void reloadFirstGroup();
    void refreshRecordPosition();
    void ADODataSet1AfterScroll();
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
    // After the settings were saved: the system options, the titles and the picture again.
    void reloadSettings();
    void applySkin(WinColor start, WinColor stop);
    bool trayAvailable() const;
    // The dialog that is open while the window waits for it (for tests).
    QDialog* unlockDialog() const { return m_unlockDialog; }

    // Tests run where no tray exists; they pretend there is one.
    static void setTrayAvailableForTesting(bool available);

    // host::DocumentsController
    int activeGroup() const override;
    int currentDocument() const override;
    QString currentKind() const override;
    QVector<int> selectedDocuments() const override;
    bool isEditing() const override;
    bool resolvePendingEdit(const QString& question = {}) override;
    int insertDocument(const host::NewDocument& document) override;
    void refresh() override;
    bool moveTo(int documentId) override;
    bool beginNewDocument() override;
    bool editCurrentDocument() override;
    void reloadGroups() override;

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
    // --- Coordination state -------------------------------------------------
    int m_suppressDepth = 0; // SuppressEvents: set while any EventSuppression lives
    bool suppressing() const { return m_suppressDepth > 0; }
    static bool DisplayReady;
    static bool EditingDocument;
    bool BulkDelete = false;
    int SavedCacheSize = 1;
    // A delete that asked and suppressed the events itself (before delete).
    std::optional<host::EventSuppression> m_deleteSuppression;

    storage::DataSet ADODataSet1;
    storage::DataSet ADODataSet_Leibie;
    storage::DataSet ADODataSet_filelist;
    storage::DataSet ADODataSet_EJLeiBie;
    storage::DataSet ADODataSet_Temp;

    // An office copy whose edits are not stored yet (the office program holds
    // it open, or storing failed): kept in MyDocuments and stored at the next
    // leaving or at exit.
    struct PendingOfficeCopy
    {
        int id = 0;
        QString path;
        QByteArray writtenHash; // the copy as it was written out
    };
    QVector<PendingOfficeCopy> m_pendingOfficeCopies;
    bool storePendingOfficeCopies(bool atExit);
    bool storeOfficeCopy(int id, const QString& path);
    static bool officeCopyHeldOpen(const QString& path);
    QByteArray m_writtenHash; // of the current document's copy

    void runClosingSequence(bool interactive);
    void limitEditorsToColumns();
    void clearViewer();
    void postFailed(const Error& error);
    bool m_closed = false;
    bool m_closing = false;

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
    storage::DataSet& openOfficeFileRow(int id);
    void writeOfficeFileBack(const QString& copyPath);
    void showAddressPanel();
    QVector<int> idsOfRows(const QVector<int>& rows);
    // A text value cut to its column's length.
    QString fitColumn(const QString& column, const QString& value) const;
    QHash<QString, int> m_columnLengths; // text columns of QMSX_xiaohua
    int m_fileNameLength = 0;
    std::optional<host::EventSuppression> m_dragSuppression;
    int m_loadedGroupIndex = 0; // the navigator group whose documents the list shows
    void applyPageBackground();
    QString officeCopyPath();
    void startTestEdit(); // the test hook RUDU_TEST_EDIT_TITLE
    bool m_loadingEditors = false;
    QPixmap m_defaultPicture;

    bool m_firstShowDone = false;
    MainWindowHost* m_host = nullptr;
    QDialog* m_unlockDialog = nullptr;
};

} // namespace rudu::window
