#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace rudu {

// Every file and folder dialog of the system goes through these, so that tests
// can answer them without a modal loop.
namespace FileDialogs {

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter);
QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                             const QString& filter);
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter);
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);

// What one dialog was asked to show.
struct DialogCall
{
    enum Kind
    {
        Open,
        OpenMany,
        Save,
        Folder
    } kind = Open;
    QString caption;
    QString dir;
    QString filter;
};

// The folder (or folder and suggested file name, for Save) a dialog opens
// with for the caller's `dir`: always an existing folder, the documents folder
// (or home) when `dir` is empty or names none.
QString startFolder(DialogCall::Kind kind, const QString& dir);

// Test seam: while answers are queued the next dialogs return them in turn
// instead of opening; an empty answer means the dialog was cancelled.
void setNextFileName(const QString& answer);
void setNextFileNames(const QStringList& answer);
bool hasQueuedAnswers();
QList<DialogCall> takeCalls();
void resetForTesting();

} // namespace FileDialogs

} // namespace rudu
