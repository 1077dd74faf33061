/*
 * Sends every font request through a shared DialogAnswers queue. A queued font or nullopt (a
 * cancel) is returned in turn and the initial font is recorded. With nothing queued, QFontDialog
 * opens.
 */
#include "common/widgets/FontDialogs.h"

#include "common/widgets/DialogAnswers.h"

#include <optional>
#include <QFontDialog>

namespace rudu::FontDialogs {

namespace {
DialogAnswers<std::optional<QFont>, QFont>& seam()
{
    static DialogAnswers<std::optional<QFont>, QFont> s;
    return s;
}
} // namespace

bool getFont(QWidget* parent, const QString& caption, const QFont& initial, QFont* chosen)
{
    std::optional<QFont> answer;
    if (seam().take(initial, &answer)) {
        if (answer)
            *chosen = *answer;
        return answer.has_value();
    }
    // The ok flag, not the returned font, tells whether the user cancelled.
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent, caption);
    if (ok)
        *chosen = font;
    return ok;
}

void setNextFont(const QFont& font)
{
    seam().queue(font);
}

void cancelNext()
{
    seam().queue(std::nullopt);
}

QList<QFont> takeCalls()
{
    return seam().takeCalls();
}

void resetForTesting()
{
    seam().reset();
}

} // namespace rudu::FontDialogs
