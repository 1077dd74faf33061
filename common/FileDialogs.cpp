/*
 * Wraps the Qt file and folder dialogs so that answers queued beforehand can stand in for them.
 * Each get function first builds a DialogCall from its kind, caption, folder and filter and offers
 * it to the shared DialogAnswers object; only when that has no answer does the real dialog open,
 * starting in the folder startIn picks. setNextFileName and setNextFileNames queue answers, and
 * takeCalls hands back the calls the shared object collected.
 */
#include "common/FileDialogs.h"

#include "common/DialogAnswers.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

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

// Dialogs open in the user's documents folder unless the caller names a
// folder; a bare file name (a suggested name to save under) is placed there.
QString startIn(const QString& dir)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        return documents;
    // Example: "report.txt" becomes report.txt inside the documents folder, while an absolute path
    // is returned unchanged.
    if (QFileInfo(dir).isRelative())
        return QDir(documents).filePath(dir);
    return dir;
}
} // namespace

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    QStringList answer;
    if (answerFromSeam({DialogCall::Open, caption, dir, filter}, &answer))
        return answer.value(0);
    return QFileDialog::getOpenFileName(parent, caption, startIn(dir), filter);
}

QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    QStringList answer;
    if (answerFromSeam({DialogCall::OpenMany, caption, dir, filter}, &answer))
        return answer;
    return QFileDialog::getOpenFileNames(parent, caption, startIn(dir), filter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    QStringList answer;
    if (answerFromSeam({DialogCall::Save, caption, dir, filter}, &answer))
        return answer.value(0);
    return QFileDialog::getSaveFileName(parent, caption, startIn(dir), filter);
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    QStringList answer;
    // The folder dialog takes no filter, so its call carries an empty one.
    if (answerFromSeam({DialogCall::Folder, caption, dir, QString()}, &answer))
        return answer.value(0);
    return QFileDialog::getExistingDirectory(parent, caption, startIn(dir), QFileDialog::ShowDirsOnly);
}

void setNextFileName(const QString& answer)
{
    // An empty name is queued as an empty list, so the next call reads as cancelled.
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
