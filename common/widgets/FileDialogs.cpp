#include "common/widgets/FileDialogs.h"

#include "common/widgets/DialogAnswers.h"
#include "common/platform/ShellFolders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace rudu::FileDialogs {

namespace {
DialogAnswers<QStringList, DialogCall>& seam()
{
    static DialogAnswers<QStringList, DialogCall> s;
    return s;
}

bool answerFromSeam(const DialogCall& call, QStringList* out)
{
    return seam().take(call, out);
}
} // namespace

// Dialogs open in the user's documents folder unless the caller names a
// folder; a bare file name (a suggested name to save under) is placed there.
// The dialog gets an existing folder, never a missing one: it would take the
// missing folder's last part ("Documents") for the file name.
QString startFolder(DialogCall::Kind kind, const QString& dir)
{
    const QString documents = platform::specialFolderPath(platform::CSIDL_PERSONAL);
    if (dir.isEmpty())
        return documents;
    const QFileInfo info(dir);
    if (info.isRelative())
        return QDir(documents).filePath(dir);
    if (info.isDir())
        return dir;
    if (kind == DialogCall::Save) {
        // A folder and the name suggested in it.
        if (QFileInfo(info.absolutePath()).isDir())
            return dir;
        return QDir(documents).filePath(info.fileName());
    }
    // A folder that is gone: the nearest folder above it that exists.
    QString above = QDir::cleanPath(info.absoluteFilePath());
    while (!QFileInfo(above).isDir()) {
        const QString parent = QFileInfo(above).absolutePath();
        if (parent == above)
            break;
        above = parent;
    }
    return QFileInfo(above).isDir() && !QDir(above).isRoot() ? above : documents;
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter)
{
    QStringList answer;
    if (answerFromSeam({DialogCall::Open, caption, dir, filter}, &answer))
        return answer.value(0);
    return QFileDialog::getOpenFileName(parent, caption, startFolder(DialogCall::Open, dir),
                                        filter);
}

QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter)
{
    QStringList answer;
    if (answerFromSeam({DialogCall::OpenMany, caption, dir, filter}, &answer))
        return answer;
    return QFileDialog::getOpenFileNames(parent, caption, startFolder(DialogCall::OpenMany, dir),
                                         filter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter)
{
    QStringList answer;
    if (answerFromSeam({DialogCall::Save, caption, dir, filter}, &answer))
        return answer.value(0);
    return QFileDialog::getSaveFileName(parent, caption, startFolder(DialogCall::Save, dir),
                                        filter);
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    QStringList answer;
    if (answerFromSeam({DialogCall::Folder, caption, dir, QString()}, &answer))
        return answer.value(0);
    return QFileDialog::getExistingDirectory(parent, caption, startFolder(DialogCall::Folder, dir),
                                             QFileDialog::ShowDirsOnly);
}

void setNextFileName(const QString& answer)
{
    seam().queue(answer.isEmpty() ? QStringList() : QStringList{answer});
}

void setNextFileNames(const QStringList& answer)
{
    seam().queue(answer);
}

bool hasQueuedAnswers()
{
    return seam().hasQueued();
}

QList<DialogCall> takeCalls()
{
    return seam().takeCalls();
}

void resetForTesting()
{
    seam().reset();
}

} // namespace rudu::FileDialogs
