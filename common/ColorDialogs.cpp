/*
 * Asks for a colour through the Qt colour dialog unless answers were queued beforehand, in which
 * case the next queued answer is used and the initial colour is recorded instead. The queue and
 * the record live in one function-local static shared by every function here.
 */
#include "ColorDialogs.h"

#include <optional>
#include <QColorDialog>

namespace rudu::ColorDialogs {

namespace {
struct Seam
{
    QList<std::optional<WinColor>> answers;
    QList<WinColor> calls;
};

Seam& seam()
{
    static Seam s;
    return s;
}
} // namespace

bool getColor(QWidget* parent, const QString& caption, WinColor initial, WinColor* chosen)
{
    Seam& s = seam();
    if (!s.answers.isEmpty()) {
        s.calls.append(initial);
        // Answers are used in queue order; a nullopt queued by cancelNext acts as a cancelled
        // dialog and leaves *chosen untouched.
        const std::optional<WinColor> answer = s.answers.takeFirst();
        if (!answer)
            return false;
        *chosen = *answer;
        return true;
    }
    const QColor color = QColorDialog::getColor(colorFromWin(initial), parent, caption);
    if (!color.isValid())
        return false;
    *chosen = winFromColor(color);
    return true;
}

void setNextColor(WinColor color)
{
    seam().answers.append(color);
}

void cancelNext()
{
    seam().answers.append(std::nullopt);
}

bool hasQueuedAnswers()
{
    return !seam().answers.isEmpty();
}

QList<WinColor> takeCalls()
{
    QList<WinColor> calls;
    calls.swap(seam().calls);
    return calls;
}

void resetForTesting()
{
    seam().answers.clear();
    seam().calls.clear();
}

} // namespace rudu::ColorDialogs
