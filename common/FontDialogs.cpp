/*
 * Asks for a font through the Qt font dialog unless answers were queued, in which case the next
 * queued font, or a cancel, is used and the initial font is recorded for takeCalls to return.
 */
#include "FontDialogs.h"

#include <optional>
#include <QFontDialog>

namespace rudu::FontDialogs {

namespace {
struct Seam
{
    QList<std::optional<QFont>> answers;
    QList<QFont> calls;
};

Seam& seam()
{
    static Seam s;
    return s;
}
} // namespace

bool getFont(QWidget* parent, const QString& caption, const QFont& initial, QFont* chosen)
{
    Seam& s = seam();
    if (!s.answers.isEmpty()) {
        s.calls.append(initial);
        const std::optional<QFont> answer = s.answers.takeFirst();
        if (!answer)
            return false;
        *chosen = *answer;
        return true;
    }
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent, caption);
    // *chosen changes only when the dialog was accepted, so a cancel keeps the caller's font.
    if (ok)
        *chosen = font;
    return ok;
}

void setNextFont(const QFont& font)
{
    seam().answers.append(font);
}

void cancelNext()
{
    seam().answers.append(std::nullopt);
}

QList<QFont> takeCalls()
{
    QList<QFont> calls;
    calls.swap(seam().calls);
    return calls;
}

void resetForTesting()
{
    seam().answers.clear();
    seam().calls.clear();
}

} // namespace rudu::FontDialogs
