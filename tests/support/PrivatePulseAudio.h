#pragma once

// A private PulseAudio server with a null sink, for tests that play sound on
// machines without a sound card: its own runtime and home folders, a socket
// in a folder only this user can enter, gone when the object goes. Start it
// before the first media object is made; it sets PULSE_SERVER for this process.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace rudu::test {

class PrivatePulseAudio
{
public:
    ~PrivatePulseAudio() { stop(); }

    bool start(QString* why)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty()) {
            *why = QStringLiteral("pulseaudio is not installed (scripts/install-deps.sh installs it)");
            return false;
        }
        if (!m_dir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        const QString run = m_dir.filePath(QStringLiteral("run"));
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QDir().mkpath(run);
        QDir().mkpath(home);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_socket = run + QStringLiteral("/native");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(env);
        // The server never holds the test's output open (a runner waits for
        // that to close), and it ends with the test process even when that
        // dies without cleaning up.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // -n: no default configuration; only a null sink and the socket.
        // Running as root (CI) is allowed without --system.
        m_process.start(program, {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                                  QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                                  QStringLiteral("--log-level=error"), QStringLiteral("-n"),
                                  QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=rudu_null"),
                                  QStringLiteral("-L"),
                                  QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + m_socket});
        if (!m_process.waitForStarted(10000)) {
            *why = QStringLiteral("pulseaudio did not start: ") + m_process.errorString();
            return false;
        }
        for (int i = 0; i < 200 && !QFileInfo::exists(m_socket); ++i) {
            if (m_process.state() != QProcess::Running)
                break;
            QThread::msleep(50);
        }
        if (!QFileInfo::exists(m_socket)) {
            *why = QStringLiteral("pulseaudio did not open its socket");
            stop();
            return false;
        }
        qputenv("PULSE_SERVER", ("unix:" + m_socket).toLocal8Bit());
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // Makes the monitor of the null sink an ordinary source (monitors are not
    // listed as inputs) and the default one: what is played into the sink
    // can be recorded back.
    static bool makeMonitorTheDefaultSource()
    {
        auto pactl = [](const QStringList& arguments) {
            QProcess p;
            p.start(QStringLiteral("pactl"), arguments);
            return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        return pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                      QStringLiteral("master=rudu_null.monitor"), QStringLiteral("source_name=rudu_mic")}) &&
               pactl({QStringLiteral("set-default-source"), QStringLiteral("rudu_mic")});
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_socket;
};

enum class SoundInput { NullSink, MonitorAsDefaultSource };

// The main() of a test that plays or records sound: the private server comes
// up before the first media object. With RUDU_TEST_NO_SOUND_SERVER=1 there is
// no server to reach at all. The process ends with _exit: the embedded
// database engine can hang in its own exit handler while joining one of its
// threads, and everything of the test is finished by then.
template <class Test>
int runWithPrivateSound(int argc, char** argv, SoundInput input)
{
    const QByteArray name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toLocal8Bit();
    PrivatePulseAudio pulse;
    if (qEnvironmentVariableIntValue("RUDU_TEST_NO_SOUND_SERVER") == 1) {
        qputenv("PULSE_SERVER", "unix:/nonexistent/rudu-no-sound");
    } else {
        QString why;
        if (!pulse.start(&why)) {
            fprintf(stderr, "%s: %s\n", name.constData(), qPrintable(why));
            return 1;
        }
        if (input == SoundInput::MonitorAsDefaultSource && !PrivatePulseAudio::makeMonitorTheDefaultSource()) {
            fprintf(stderr, "%s: the test source could not be made (pactl)\n", name.constData());
            return 1;
        }
    }
    QApplication app(argc, argv);
    Test test;
    const int result = QTest::qExec(&test, argc, argv);
    pulse.stop();
    fflush(stdout);
    fflush(stderr);
    _exit(result);
}

} // namespace rudu::test
