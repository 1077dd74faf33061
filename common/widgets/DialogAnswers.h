#pragma once

#include <QList>

namespace rudu {

// The test seam of a kind of dialog: while answers are queued the next
// dialogs return them in turn (recording what they were asked) instead of
// opening.
template <typename Answer, typename Call>
class DialogAnswers
{
public:
    void queue(const Answer& answer) { m_answers.append(answer); }
    bool hasQueued() const { return !m_answers.isEmpty(); }

    // When an answer is queued: records the call, hands the answer over, true.
    bool take(const Call& call, Answer* answer)
    {
        if (m_answers.isEmpty())
            return false;
        m_calls.append(call);
        *answer = m_answers.takeFirst();
        return true;
    }

    QList<Call> takeCalls()
    {
        QList<Call> calls;
        calls.swap(m_calls);
        return calls;
    }

    void reset()
    {
        m_answers.clear();
        m_calls.clear();
    }

private:
    QList<Answer> m_answers;
    QList<Call> m_calls;
};

} // namespace rudu
