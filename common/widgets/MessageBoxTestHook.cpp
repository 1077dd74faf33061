// The message hook of tests that run a whole program in its own process. It
// lives apart from the message box so that a program which never installs it
// does not carry it.
#include "common/widgets/MessageBox.h"

#include <QFile>

namespace rudu {

namespace {
// Appends each message to a file and answers from a list; for tests that run
// a whole program in its own process.
class FileLoggingAnswerer : public MessBoxAnswerer
{
public:
    FileLoggingAnswerer(QString logPath, QList<int> answers)
        : m_logPath(std::move(logPath)), m_answers(std::move(answers))
    {
    }
    int answer(const MessBoxCall& call) override
    {
        QFile log(m_logPath);
        if (log.open(QIODevice::Append)) {
            QString text = call.text;
            text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
            text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
            const QString line = QString::number(call.icon) + QLatin1Char('\t') +
                                 QString::number(call.buttons) + QLatin1Char('\t') + call.caption +
                                 QLatin1Char('\t') + text + QLatin1Char('\n');
            log.write(line.toUtf8());
        }
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return defaultMessBoxAnswer(call.buttons);
    }

private:
    QString m_logPath;
    QList<int> m_answers;
};
} // namespace

void installMessBoxTestHookFromEnvironment()
{
    const QString log = qEnvironmentVariable("RUDU_TEST_MESSAGE_LOG");
    if (log.isEmpty())
        return;
    QList<int> answers;
    const QStringList parts = qEnvironmentVariable("RUDU_TEST_MESSAGE_ANSWERS")
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& p : parts)
        answers << p.trimmed().toInt();
    static FileLoggingAnswerer answerer(log, answers);
    setMessBoxAnswerer(&answerer);
}

} // namespace rudu
