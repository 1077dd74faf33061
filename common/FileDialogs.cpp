#include "FileDialogs.h"

#include <QFileDialog>

namespace rudu::FileDialogs {

namespace {
struct Seam
{
    QList<QStringList> answers;
    QList<DialogCall> calls;
};

Seam& seam()
{
    static Seam s;
    return s;
}

bool answerFromSeam(const DialogCall& call, QStringList* out)
{
    Seam& s = seam();
    if (s.answers.isEmpty())
        return false;
    s.calls.append(call);
    *out = s.answers.takeFirst();
    return true;
}
} // namespace

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    QStringList answer;
    if (answerFromSeam({DialogCall::Open, caption, dir, filter}, &answer))
        return answer.value(0);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    QStringList answer;
    if (answerFromSeam({DialogCall::OpenMany, caption, dir, filter}, &answer))
        return answer;
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    QStringList answer;
    if (answerFromSeam({DialogCall::Save, caption, dir, filter}, &answer))
        return answer.value(0);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    QStringList answer;
    if (answerFromSeam({DialogCall::Folder, caption, dir, QString()}, &answer))
        return answer.value(0);
    return QFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
}

void setNextFileName(const QString& answer)
{
    seam().answers.append(answer.isEmpty() ? QStringList() : QStringList{answer});
}

void setNextFileNames(const QStringList& answer)
{
    seam().answers.append(answer);
}

bool hasQueuedAnswers()
{
    return !seam().answers.isEmpty();
}

QList<DialogCall> takeCalls()
{
    QList<DialogCall> calls;
    calls.swap(seam().calls);
    return calls;
}

void resetForTesting()
{
    seam().answers.clear();
    seam().calls.clear();
}

} // namespace rudu::FileDialogs
