// The uninstaller as the tests that run it build it: the same program with
// hooks the tests set through the environment. Built into the tests' folder
// under the uninstaller's file name, never installed.
//
//   RUDU_TEST_MESSAGE_LOG     messages go to this file instead of the screen
//                             (a line each: icon, buttons, caption and text
//                             separated by tabs, "\r", "\n", "\t", "\\" escaped),
//   RUDU_TEST_MESSAGE_ANSWERS answered from this comma list (else the default);
//   RUDU_TEST_OPEN_LOG        folders and addresses to open are listed here;
//   RUDU_TEST_SAVE_FILE_NAME  the name the log's save dialog gives;
//   RUDU_TEST_PRESS           buttons pressed by object name, in turn, once
//                             the window shows.
#include "uninstaller/UninstMessBox.h"
#include "uninstaller/Unit_KRUninst.h"

#include <QAbstractButton>
#include <QFile>
#include <QTimer>

namespace {

using namespace rudu::uninstaller;

void appendLine(const QString& path, const QString& line)
{
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

struct MessageLog
{
    QString path;
    QList<int> answers;
};

int logMessage(const MessBoxCall& call, void* context)
{
    auto* log = static_cast<MessageLog*>(context);
    QString text = call.text;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    appendLine(log->path, QString::number(call.icon) + QLatin1Char('\t') +
                              QString::number(call.buttons) + QLatin1Char('\t') + call.caption +
                              QLatin1Char('\t') + text);
    if (!log->answers.isEmpty())
        return log->answers.takeFirst();
    return defaultMessBoxAnswer(call.buttons);
}

void installHooks()
{
    const QString messages = qEnvironmentVariable("RUDU_TEST_MESSAGE_LOG");
    if (!messages.isEmpty()) {
        static MessageLog log;
        log.path = messages;
        const QStringList parts = qEnvironmentVariable("RUDU_TEST_MESSAGE_ANSWERS")
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& p : parts)
            log.answers << p.trimmed().toInt();
        setMessBoxAnswerer(&logMessage, &log);
    }
    const QString opened = qEnvironmentVariable("RUDU_TEST_OPEN_LOG");
    if (!opened.isEmpty())
        TForm_KRUninst::setOpenerForTesting(
            [opened](const QString& folder) { appendLine(opened, folder); });
    if (qEnvironmentVariableIsSet("RUDU_TEST_SAVE_FILE_NAME")) {
        const QString name = qEnvironmentVariable("RUDU_TEST_SAVE_FILE_NAME");
        TForm_KRUninst::setSaveFileNameForTesting([name] { return name; });
    }
}

} // namespace

int main(int argc, char** argv)
{
    UninstallerHooks hooks;
    hooks.applicationMade = installHooks;
    hooks.windowShown = [](TForm_KRUninst& window) {
        const QStringList presses =
            qEnvironmentVariable("RUDU_TEST_PRESS").split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (presses.isEmpty())
            return;
        QTimer::singleShot(0, &window, [&window, presses] {
            for (const QString& name : presses)
                if (auto* button = window.findChild<QAbstractButton*>(name.trimmed()))
                    button->click();
        });
    };
    return runUninstaller(argc, argv, hooks);
}
