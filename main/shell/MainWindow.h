#pragma once

#include "storage/DataSet.h"
#include "storage/SettingsRow.h"
#include "startup/IdleLock.h"
#include "common/core/RuduError.h"
#include "common/core/SystemOptions.h"
#include "common/core/WinColor.h"
#include "documents/pane/DocumentPane.h"
#include "host/WindowHost.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;
class QAction;
class QDialog;
class QFrame;
class QStyledItemDelegate;

namespace Ui {
class TFormshanxian;
}

class QToolButton;

namespace rudu {
class OleContainer;
class WebBrowser;
class WindowChrome;
class TwinPictureButton;
struct FontText;
}

namespace rudu::window {

class MainWindowHost;
class LockedWindow;

// The main window: the collection's header, the group navigator with the
// document list, the document pane (DocumentPane, which owns the documents)
// and the status bar.
class TFormshanxian : public QWidget, private DocumentPaneShell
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
    // The document pane: the list, the record editor and the document data set.
    DocumentPane* pane() const;
    // The documents of the window as the feature libraries use them.
    host::DocumentsController& documentsController();
    // While the returned object lives the document data set's events do nothing.
    host::EventSuppression suppressEvents();

    // Ends the program without questions (a signal, a lost display): a pending
    // edit is posted as a row switch posts it, office edits are stored, the
    // database is disconnected, and the event loop ends with code 0.
    void closeWithoutQuestions();
    // Another program takes over (the updater): as closeWithoutQuestions, but
    // a post that fails is shown and keeps the program open (false), messages
    // are shown, and the exit backup follows the system option (asking means
    // backing up).
    bool closeForHandOver();
    // The display went away: no event loop runs any more. What the user typed
    // is stored as far as it can be without one (the page body stays as
    // stored), office edits are stored and the database is disconnected.
    void closeAfterLostDisplay();
    // The program was started again: the window (or its unlock dialog) comes to the front.
    void bringToFront();
    // The closing sequence has run (the database is disconnected).
    bool hasClosed() const { return m_closed; }

    // For tests: the document data set and the coordination state.
    storage::DataSet& documentsForTesting();
    bool eventsSuppressed() const;
    bool displayReady() const { return pane()->displayReady(); }
    bool editingDocument() const { return pane()->editingDocument(); }

    // The window's state as the creation and the lock left it.
    bool firstActivationDone() const { return m_firstActivationDone; }
    bool systemLocked() const { return m_systemLocked; }
    // The group whose menu was opened last (navigator index, -1 for none).
    int rightClickedGroup() const { return m_rightClickedGroup; }
    void setRightClickedGroup(int index) { m_rightClickedGroup = index; }
    bool minimizedToTray() const { return m_trayTag == 1; }
    const SystemOptions& options() const { return m_options; }
    // The idle lock as read at creation (off without a login password).
    bool idleLockOn() const { return m_idleLockOn; }
    startup::InputIdleTimer& idleTimer() { return m_idleTimer; }

    void hideHeader();
    void showHeader();
    bool headerHidden() const { return m_headerHidden; }
    // The player panel a feature puts into the dock of the header.
    void dockPlayer(QWidget* pane);
    QWidget* playerPane() const { return m_playerPane; }
    bool playerFloating() const;
    // Takes the player out of the dock into a window of its own at `topLeft` (screen).
    void floatPlayer(const QPoint& topLeft);
    void dockPlayerBack();
    // Floats a docked player beside its dock, or docks a floating one.
    void togglePlayerFloating();
    void showPlayer();
    // The skin's colours (SkinService) on the window's parts; follows SkinService::changed().
    void applySkinColours();
    // The title fonts of SkinService on the three titles and their white shadows.
    void applyTitleFonts();
    // A title font, with installed families to fall back on.
    static QFont titleFont(const FontText& text);

    // Puts a feature's entry into the main menu: the known entries in their
    // order, any other before 帮助; an entry of the same caption as one the
    // menu holds already is not repeated.
    void addToMainMenu(QAction* action);

    // --- Operations ---------------------------------------------------------
    void actchangjianzb();
    void reloadFirstGroup();
    void searchDocuments();
    void listAllDocuments();
    void fixDocumentFolder();
    static QString fileUrlPrefix(const QString& folder);
    // 800 x 600 on screens smaller than 1024 x 768, else 1024 x 720.
    static QSize windowSizeFor(const QSize& screen);
    void lockSystem();
    void checkIdleLock();
    // Locks as the idle lock does when the user has been away too long.
    void lockAsWhenIdle();
    void unlockFromTray();
    void minimizeToTray();
    void restoreFromTray();
    bool passwordEnabled();
    // After the settings were saved: the system options, the titles and the picture again.
    void reloadSettings();
    // Sets the skin (SkinService); every part follows.
    void applySkin(WinColor start, WinColor stop);
    bool trayAvailable() const;
    // The dialog that is open while the window waits for it (for tests).
    QDialog* unlockDialog() const { return m_unlockDialog; }
    // The small window that stays on screen while the program is locked where
    // no tray icon can be shown (null until first needed).
    LockedWindow* lockedWindow() const { return m_lockedWindow; }

    // Tests run where no tray exists; they pretend there is one.
    static void setTrayAvailableForTesting(bool available);
    // Tests end a lock without its dialog.
    void setSystemLockedForTesting(bool locked) { m_systemLocked = locked; }

Q_SIGNALS:
    // The window ("window") or its unlock dialog ("dialog") was brought to the
    // front, for a second start of the program.
    void cameToFront(const QString& what);
    // The window was activated the first time and shows its first group.
    void firstActivated();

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
    void on_cxTextEdit_ChaZhao_returnPressed();
    void N19Click();
    void N22Click();
    void N26Click();
    void RzTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason);

private:
    // DocumentPaneShell
    int activeGroupTag() const override;
    bool showGroup(int bihao) override;
    storage::DataSet& groups() override;
    QPixmap collectionPicture() const override;
    void showRecordPosition(const QString& text) override;
    void showProgress(int percent) override;
    void showHint(const QString& text) override;
    void documentShown(int documentId, const QString& kind) override;
    void reloadGroups() override;

    bool m_firstActivationDone = false;
    bool m_systemLocked = false;
    int m_playlistPaneWidth = 180;
    int m_rightClickedGroup = -1; // navigator index, -1 for none
    int m_trayTag = 0;            // 1 while minimised to the tray

    SystemOptions m_options;
    storage::SettingsRow m_settings; // the collection's settings row, as read at creation
    bool m_idleLockOn = false; // the idle lock as read at creation (off without a login password)

    // The controls keep the form's names as object names (tests find them by those).
    WindowChrome* m_chrome = nullptr; // title bar, border, moving and resizing, rounded outline
    TwinPictureButton* m_skinButton = nullptr;       // "换肤": the host's appearanceRequested()
    TwinPictureButton* m_mainMenuButton = nullptr;   // "主菜单"
    TwinPictureButton* m_hideHeaderButton = nullptr; // "隐藏题头"
    TwinPictureButton* m_showHeaderButton = nullptr; // "显示题头"
    QAction* m_showPlayerAction = nullptr;           // "显示播放器"
    QAction* m_floatPlayerAction = nullptr;          // "浮动播放器" / "停靠播放器"

    Ui::TFormshanxian* ui;

    QMenu* m_mainMenu = nullptr;
    QMenu* m_groupMenu = nullptr;
    QAction* m_helpAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_exitAction = nullptr;
    QAction* m_exitSeparator = nullptr; // the main menu's line above 退出
    QAction* m_newGroupAction = nullptr;
    QAction* m_renameGroupAction = nullptr;
    QAction* m_deleteGroupAction = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QTimer m_idleCheckTimer;
    startup::InputIdleTimer m_idleTimer;

    // The tray icon's own menu: the items features put there, then the main menu's.
    QMenu* m_trayMenu = nullptr;
    int m_trayOwnActions = 0;

    int SavedCacheSize = 1;

    storage::DataSet ADODataSet_Leibie;
    storage::DataSet ADODataSet_filelist;
    storage::DataSet ADODataSet_Temp;

    void runClosingSequence(bool interactive, bool handOver = false);
    bool m_closed = false;
    bool m_closing = false;

    friend class MainWindowHost;
    void createMenus();
    void createGlyphs();
    void setupDataSets();
    void applySettingsRow();
    void loadGroup(int index);
    void FormActivate();
    void hideLocked();
    // Where no tray icon can bring the program back, the locked window stays
    // on screen and the password is asked for at once.
    void offerWayBack();
    void showLockedWindow();
    void hideLockedWindow();
    int m_loadedGroupIndex = 0; // the navigator group whose documents the list shows

    void setupChrome();
    void paintSplitterHandle(QWidget* handle);
    void beginPlayerDrag(const QPoint& global, bool fromFloating);
    void movePlayerDrag(const QPoint& global);
    void endPlayerDrag(const QPoint& global);
    bool m_headerHidden = false;
    QWidget* m_playerPane = nullptr;
    QFrame* m_dockFrame = nullptr;
    QFrame* m_floatFrame = nullptr;
    QPoint m_playerDragOffset;
    bool m_playerDragPending = false; // pressed on the dock, not yet out
    QStyledItemDelegate* m_listStyle = nullptr;

    bool m_firstShowDone = false;
    MainWindowHost* m_host = nullptr;
    // The 全文 choice beside the search box (remembered in the options file)
    // and the words of the full-text search whose results the list shows.
    QToolButton* m_fullTextToggle = nullptr;
    QStringList m_highlightWords;
    void setupFullTextToggle();
    void highlightSearchWords();
    QDialog* m_unlockDialog = nullptr;
    LockedWindow* m_lockedWindow = nullptr; // a window of its own, deleted with the main window
};

} // namespace rudu::window
