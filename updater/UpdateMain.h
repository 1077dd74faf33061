#pragma once

#include <functional>

#include "common/net/Transfer.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace rudu::updater {

class UpdateInstaller;

// The updater's window "升级程序": fetches the manifest, decides file by file
// what to download, backs up, downloads over HTTP or FTP, rolls back on any
// failure, records the new state and starts the main program again.
class TForm_UpdateMain : public QWidget
{
    Q_OBJECT

public:
    // `cxdl`: started by the main program (the update starts by itself).
    explicit TForm_UpdateMain(bool cxdl, QWidget* parent = nullptr);
    ~TForm_UpdateMain() override;

    // Reads the settings and fetches the list. False when the program should
    // end (nothing to do, the list could not be fetched, or the user said No).
    bool FormShow();
    // Runs the update. True when it finished and the program should end.
    bool runUpdate();

    // How long the update waits for the main program of its folder to end
    // before it gives up without touching a file.
    static constexpr int kMainProgramWaitMs = 120000;
    static void setMainProgramWaitForTesting(int ms);

    // True once the program should end (after success, an interruption or the user's "退出").
    bool finished() const { return m_finished; }

    QLabel* Panel1 = nullptr;
    QLabel* Label_fubiaotitext = nullptr;
    QPlainTextEdit* cxMemo_UpdateLog = nullptr;
    QProgressBar* PB_Cur = nullptr;
    QProgressBar* PB_Whole = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* btn_Update = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QTimer Timer1;

    // Window state.
    QStringList FilesList;
    QStringList PaiChuWenJianList;
    QStringList ExeFileList;
    QString MainChengXu;
    QString MainNane;
    QString ManifestUrl;
    QString LocalVerStr;
    QStringList LocalList;
    QString ListAddress;
    bool CancelFlag = false;
    qint64 FtpRemoteSize = -1;

Q_SIGNALS:
    // The program should end.
    void finishedUpdater();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void on_btn_Update_clicked();
    void on_Btn_Cancel_clicked();
    void on_Timer1_timeout();

private:
    enum class FileResult
    {
        Done,
        Skipped,
        Failed,
        Interrupted
    };
    bool fetchList(QString& error);
    enum class WaitResult
    {
        Ended,
        StillRunning,
        Interrupted
    };
    WaitResult waitForMainProgram();
    void writeVersionText();
    void stepWhole();
    void end();
    FileResult updateFile(const QString& address, const QString& name, const QString& version,
                          const QString& sha256, const QString& relativeFolder);
    FileResult download(const QString& address, const QString& relativeTarget,
                        const QString& sha256);
    FileResult failTransfer(const QString& error);

    bool m_cxdl = false;
    bool m_running = false;
    bool m_finished = false;
    bool m_placed = false;
    net::Transfer m_transfer;
    UpdateInstaller* m_installer = nullptr;
    QStringList m_notInstalled; // names whose FTP connection failed (kept out of the record)
};

// The updater program: start checks, then the window. `applicationMade` is
// called once the application object exists (the test build installs its
// hooks there; the shipped program passes none).
int runUpdater(int argc, char** argv, const std::function<void()>& applicationMade = {});

} // namespace rudu::updater
