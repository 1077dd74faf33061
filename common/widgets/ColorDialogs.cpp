/*
 * Sends every colour request through a shared DialogAnswers queue. A queued answer, either a
 * colour or nullopt for a cancel, is returned in turn and the initial colour is recorded. With
 * nothing queued, QColorDialog opens and its choice is converted to a Windows colour.
 */
#include "common/widgets/ColorDialogs.h"

#include "common/widgets/DialogAnswers.h"

#include <optional>
#include <QColorDialog>

namespace rudu::ColorDialogs {

namespace {
DialogAnswers<std::optional<WinColor>, WinColor>& seam()
{
    static DialogAnswers<std::optional<WinColor>, WinColor> s;
    return s;
}
} // namespace

bool getColor(QWidget* parent, const QString& caption, WinColor initial, WinColor* chosen)
{
    std::optional<WinColor> answer;
    if (seam().take(initial, &answer)) {
        if (answer)
            *chosen = *answer;
        return answer.has_value();
    }
    const QColor color = QColorDialog::getColor(colorFromWin(initial), parent, caption);
    // QColorDialog returns an invalid colour when the user cancels.
    if (!color.isValid())
        return false;
    *chosen = winFromColor(color);
    return true;
}

void setNextColor(WinColor color)
{
    seam().queue(color);
}

void cancelNext()
{
    seam().queue(std::nullopt);
}

bool hasQueuedAnswers()
{
    return seam().hasQueued();
}

QList<WinColor> takeCalls()
{
    return seam().takeCalls();
}

void resetForTesting()
{
    seam().reset();
}

} // namespace rudu::ColorDialogs
