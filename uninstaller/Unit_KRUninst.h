#pragma once

#include <functional>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace rudu::uninstaller {

struct SelfRemovalJob;

// Where the uninstaller works: its program folder (with a trailing "/"), its
// own file and the folders that hold the shortcuts of the installation.
struct UninstallPlaces
{
    QString programFolder;
    QString programFile;
    QString menuFolder;    // the user's program menu (applications folder)
    QString desktopFolder; // the user's desktop
    QString startupFolder; // the user's autostart folder

    // The running uninstaller's own places.
    static UninstallPlaces current();
};

// Program file names (this platform has no ".exe").
QString programFileName(const QString& baseName);

// The built-in removal list, one entry a line.
QStringList removalList();

// The uninstaller window: the removal with its log, saving the log, the
// maker's home page, and the self-removal when the window closes.
class TForm_KRUninst : public QWidget
{
    Q_OBJECT

public:
    explicit TForm_KRUninst(const UninstallPlaces& places, QWidget* parent = nullptr);

    // Lines of the log as shown.
    QStringList logLines() const { return m_lines; }
    const UninstallPlaces& places() const { return m_places; }
    // True after a removal without failures that left only the uninstaller.
    bool selfRemovalDue() const;

    bool Completed = false;
    QStringList Memo_List;

    QWidget* RzPanel_XuanXiang = nullptr; // option panel, never shown
    QCheckBox* RzCheckBox_Log = nullptr;
    QCheckBox* RzCheckBox_Backup = nullptr;
    QCheckBox* RzCheckBox_users = nullptr;
    QCheckBox* RzCheckBox_pring = nullptr;
    QPlainTextEdit* cxMemo_Log = nullptr;
    QProgressBar* cxProgressBar2 = nullptr;
    QPushButton* RzBitBtn1 = nullptr;       // save the log
    QPushButton* RzBitBtn_SheZhi = nullptr; // remove
    QPushButton* RzBitBtn_DengLu = nullptr; // close
    QToolButton* RzToolButton_ZhuYe = nullptr;
    QPushButton* RzURLLabel_ZhuYe = nullptr; // the link "开发商主页"

    // Test seams: the name the save dialog gives (empty: cancelled), what
    // opening a folder or an address does, and the start of the self-removal.
    static void setSaveFileNameForTesting(std::function<QString()> answer);
    static void setOpenerForTesting(std::function<void(const QString&)> opener);
    static void setSelfRemoverForTesting(std::function<void(const SelfRemovalJob&)> remover);

public Q_SLOTS:
    void RzBitBtn_SheZhiClick();
    void RzBitBtn1Click();
    void openHomePage();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void addLog(const QString& line);
    void appendToLastLog(const QString& text);
    void removeFile(const QString& name);
    void removeFolder(const QString& name);
    void removeShortcuts();
    void removeShortcut(const QString& path, const QString& what);
    void openFolder(const QString& folder);
    void pump();

    UninstallPlaces m_places;
    QStringList m_lines;
};

// What a build of the program adds to it (the shipped program adds nothing):
// a call once the application exists, and one once the window shows.
struct UninstallerHooks
{
    std::function<void()> applicationMade;
    std::function<void(TForm_KRUninst&)> windowShown;
};

// The program: single-instance and file-name checks, the folder check, the
// window and its message loop.
int runUninstaller(int argc, char** argv, const UninstallerHooks& hooks = {});

} // namespace rudu::uninstaller
