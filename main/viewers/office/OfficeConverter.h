#pragma once

#include <QObject>
#include <QString>

class QProcess;

namespace rudu {

// The office program of this platform, LibreOffice: converts documents in a
// separate headless process and opens documents for the user.
class OfficeConverter : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultTimeLimitMs = 60000;

    explicit OfficeConverter(QObject* parent = nullptr);
    ~OfficeConverter() override;

    // Converts `input` into `format` (the extension of the result: "pdf",
    // "docx", "xlsx") in `outputFolder`. LibreOffice runs headless with a
    // throw-away profile folder of its own (so that it never meets the user's
    // running office program) while window messages keep running here, for at
    // most `timeLimitMs`. Returns the path of the new file, or empty text when
    // cancel() ended the conversion. Throws rudu::Error with the reason.
    QString convert(const QString& input, const QString& format, const QString& outputFolder,
                    int timeLimitMs = kDefaultTimeLimitMs);
    // Ends a conversion in progress (its process is stopped).
    void cancel();

    // The office program to run, empty when none is installed.
    static QString officeProgram();
    // Tests choose the program; a path that does not exist stands for "none
    // installed"; empty text searches the machine again.
    static void setOfficeProgramForTesting(const QString& path);
    // False for an installation that cannot show windows (a server
    // installation without any window-system plug-in).
    static bool canShowWindows(const QString& program);

    // Throws rudu::Error when the file's content is not a document an office
    // program reads (judged from its first bytes: office containers, RTF,
    // markup and plain text pass; empty files and binary rubbish do not).
    static void checkDocumentContent(const QString& path);

Q_SIGNALS:
    void cancelRequested();

private:
    QProcess* m_process = nullptr;
    bool m_cancelled = false;
};

// Opens the file for the user: in the office program when it can show
// windows, else (or when it fails) in the desktop's program for the file's
// type. Each is watched for kOpenWatchMs: one that ends with an error within
// that time has failed. Returns the process id of a started office program (0
// when the desktop opened the file). Throws rudu::Error naming why neither
// could open it.
qint64 openInOfficeProgram(const QString& path);
inline constexpr int kOpenWatchMs = 2000;

// True while the process with that id runs.
bool isProcessRunning(qint64 pid);

} // namespace rudu
