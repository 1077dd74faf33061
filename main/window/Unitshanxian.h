#pragma once

#include "DataSet.h"
#include "IdleLock.h"
#include "SystemOptions.h"
#include "WinColor.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <functional>

class QMenu;
class QAction;
class QDialog;

namespace Ui {
class TFormshanxian;
}

namespace rudu {
class WebBrowser;
}

namespace rudu::window {

class DocumentListModel;
class DocumentListView;

// The main window: the collection's header, the group navigator with the
// document list, the document pane and the status bar. Every record change
// passes through the document data set ADODataSet1.
class TFormshanxian : public QWidget
{
    Q_OBJECT

public:
    explicit TFormshanxian(QWidget* parent = nullptr);
    ~TFormshanxian() override;

    static TFormshanxian* instance();

    // The creation sequence. False when the program must end (the message
    // has been shown).
    bool FormCreate();

    // --- Coordination flags -------------------------------------------------
    bool SuppressEvents = false;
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
    bool idleLockOn = false; // the idle lock as read at creation (off without a login password)
    WinColor skinStart = 16706974;
    WinColor skinStop = 16763225;

    Ui::TFormshanxian* ui;
    WebBrowser* dhtmlsf1 = nullptr;
    DocumentListModel* listModel = nullptr;
    DocumentListView* cxGrid_wenjiliebiao = nullptr;

    storage::DataSet ADODataSet1;
    storage::DataSet ds_gongyong;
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

    // Music hooks of the lock (the player sets them).
    std::function<void()> pauseMusic;
    std::function<void()> resumeMusic;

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
    void createMenus();
    void setupDataSets();
    void applySettingsRow();
    void loadGroup(int index);
    void FormActivate();
    void hideLocked();

    bool m_firstShowDone = false;
    QDialog* m_passwordDialog = nullptr;
    QDialog* m_unlockDialog = nullptr;
};

} // namespace rudu::window
