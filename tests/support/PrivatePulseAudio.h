#pragma once

// A private PulseAudio server with a null sink, for tests that play sound on
// machines without a sound card: its own runtime and home folders, a socket
// in a folder only this user can enter, gone when the object goes. Start it
// before the first media object is made; it sets PULSE_SERVER for this process.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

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

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_socket;
};

} // namespace rudu::test
