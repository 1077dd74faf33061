// The main program as the tests that run it build it: the same program with
// hooks the tests set through the environment. It is built into the tests'
// folder under the program's own file name and is never installed.
//
//   RUDU_TEST_MESSAGE_LOG     messages go to this file instead of the screen,
//   RUDU_TEST_MESSAGE_ANSWERS answered from this comma list (else the default);
//   RUDU_TEST_FRONT_LOG       a line per "come forward" ("window" or "dialog");
//   RUDU_TEST_EDIT_TITLE      once the window shows, the current document is
//                             edited to this title (RUDU_TEST_EDIT_READY names
//                             the file written when the edit runs);
//   RUDU_TEST_LOCK            then the program locks as the idle lock does;
//   RUDU_TEST_WINDOW_READY    names the file written once the main window has
//                             come up and run its first activation;
//   RUDU_TEST_ACCEPT_UPDATE   an offered update is accepted as the user would.
#include "QmsxApp.h"

#include "common/widgets/SlotGuard.h"
#include "common/widgets/MessageBox.h"
#include "update/UpdateMain.h"
#include "shell/MainWindow.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

void appendLine(const QString& path, const QString& line)
{
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

void editCurrentTitle(rudu::window::TFormshanxian& window, const QString& title)
{
    if (!window.host().documents().editCurrentDocument())
        return;
    auto* edit = window.pane()->findChild<QLineEdit*>(QStringLiteral("dbedttimu"));
    if (!edit)
        return;
    edit->setText(title);
    Q_EMIT edit->textEdited(title);
    const QString ready = qEnvironmentVariable("RUDU_TEST_EDIT_READY");
    if (!ready.isEmpty())
        appendLine(ready, QStringLiteral("editing"));
}

} // namespace

int main(int argc, char** argv)
{
    using namespace rudu;
    QmsxHooks hooks;
    hooks.applicationMade = [] { installMessBoxTestHookFromEnvironment(); };
    hooks.windowMade = [](window::TFormshanxian& window) {
        const QString frontLog = qEnvironmentVariable("RUDU_TEST_FRONT_LOG");
        if (!frontLog.isEmpty())
            QObject::connect(&window, &window::TFormshanxian::cameToFront, &window,
                             [frontLog](const QString& what) { appendLine(frontLog, what); });
        const QString title = qEnvironmentVariable("RUDU_TEST_EDIT_TITLE");
        const bool lock = qEnvironmentVariableIsSet("RUDU_TEST_LOCK");
        const QString ready = qEnvironmentVariable("RUDU_TEST_WINDOW_READY");
        QObject::connect(&window, &window::TFormshanxian::firstActivated, &window,
                         [&window, title, lock, ready] {
                             QTimer::singleShot(0, &window, guardedSlot([&window, title, lock, ready] {
                                                    if (!title.isEmpty())
                                                        editCurrentTitle(window, title);
                                                    if (lock)
                                                        window.lockAsWhenIdle();
                                                    if (!ready.isEmpty())
                                                        appendLine(ready, QStringLiteral("window"));
                                                }));
                         });
    };
    if (qEnvironmentVariableIsSet("RUDU_TEST_ACCEPT_UPDATE"))
        hooks.updateWindowMade = [](update::TForm_UpdateMain& offer) {
            QPushButton* accept = offer.btn_Update;
            QObject::connect(&offer, &update::TForm_UpdateMain::updateOffered, accept,
                             [accept] { QTimer::singleShot(0, accept, &QPushButton::click); });
        };
    return runQmsx(argc, argv, hooks);
}
