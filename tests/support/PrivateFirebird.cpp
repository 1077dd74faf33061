/*
 * Runs a Firebird server of the tests' own out of a temporary folder and creates databases on it
 * through isql-fb. prepare lays out the folder once: links to the installed engine's files, a
 * copied security database, a configuration on a freshly chosen loopback port, and the SYSDBA
 * account, made through the embedded engine before any server holds that file. start then launches
 * the server with that folder as its engine root and waits until the port accepts connections;
 * stop and kill end it, and start can run again over the same folder.
 */
#include "PrivateFirebird.h"

#include "NetServers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace rudu::test {

namespace {
const QString kServer = QStringLiteral("/usr/sbin/firebird");
const QString kEngineRoot = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
const QString kSecurityTemplate = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");

QString sqlText(QString value)
{
    // Doubles each single quote and wraps the value for a SQL string literal: O'Neil becomes
    // 'O''Neil'.
    value.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}
} // namespace

PrivateFirebird::~PrivateFirebird()
{
    stop();
}

QString PrivateFirebird::databasePath(const QString& fileName) const
{
    return m_dir.filePath(QStringLiteral("db/") + fileName);
}

QString PrivateFirebird::address(const QString& fileName) const
{
    return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(databasePath(fileName));
}

bool PrivateFirebird::runIsql(const QStringList& arguments, const QByteArray& input,
                              const QProcessEnvironment& env)
{
    QProcess isql;
    isql.setProcessEnvironment(env);
    isql.setWorkingDirectory(m_dir.path());
    isql.start(QStringLiteral("isql-fb"), arguments);
    if (!isql.waitForStarted(5000)) {
        m_error = QStringLiteral("isql-fb did not start");
        return false;
    }
    // The script goes in on standard input; closing the channel gives isql-fb end of input, so it
    // runs the script and exits.
    isql.write(input);
    isql.closeWriteChannel();
    if (!isql.waitForFinished(30000)) {
        isql.kill();
        isql.waitForFinished(1000);
        m_error = QStringLiteral("isql-fb did not finish");
        return false;
    }
    const QByteArray err = isql.readAllStandardError();
    // Any text on standard error counts as failure even with exit code 0; the error keeps standard
    // error followed by standard output.
    if (isql.exitCode() != 0 || !err.trimmed().isEmpty()) {
        m_error = QString::fromLocal8Bit(err + isql.readAllStandardOutput());
        return false;
    }
    return true;
}

bool PrivateFirebird::prepare()
{
    // Runs once per object; later starts reuse the folder, port and account made here.
    if (m_prepared)
        return true;
    if (!m_dir.isValid() || !QFile::exists(kServer) || !QFile::exists(kSecurityTemplate)) {
        m_error = QStringLiteral("the Firebird server package is not installed");
        return false;
    }
    const QDir root(m_dir.path());
    root.mkpath(QStringLiteral("db"));
    root.mkpath(QStringLiteral("lock"));
    // The temporary folder becomes the engine root through FIREBIRD below, so the engine's
    // plugins, character sets, messages and libraries must be reachable from it.
    for (const char* entry : {"plugins", "intl", "UDF", "firebird.msg", "plugins.conf", "lib"})
        QFile::link(kEngineRoot + QLatin1Char('/') + QLatin1String(entry),
                    root.filePath(QLatin1String(entry)));
    const QString security = root.filePath(QStringLiteral("security3.fdb"));
    if (!QFile::copy(kSecurityTemplate, security)) {
        m_error = QStringLiteral("cannot copy the security database");
        return false;
    }
    QFile::setPermissions(security, QFile::ReadOwner | QFile::WriteOwner);
    // The same port also names the IPC objects below, so two private servers on one machine keep
    // apart.
    m_port = freeLoopbackPort();
    const QString conf = QStringLiteral("RemoteServicePort = %1\n"
                                        "RemoteBindAddress = 127.0.0.1\n"
                                        "SecurityDatabase = %2\n"
                                        "IpcName = rudu_fbtest_%1\n"
                                        "RemotePipeName = rudu_fbtest_%1\n"
                                        "ServerMode = Super\n"
                                        "UdfAccess = None\n"
                                        "AuthServer = Srp\n"
                                        "UserManager = Srp\n")
                             .arg(m_port)
                             .arg(security);
    QFile confFile(root.filePath(QStringLiteral("firebird.conf")));
    // databases.conf is left empty: no aliases, databases are opened by full path.
    QFile aliases(root.filePath(QStringLiteral("databases.conf")));
    if (!confFile.open(QIODevice::WriteOnly) || confFile.write(conf.toUtf8()) < 0 ||
        !aliases.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the server configuration");
        return false;
    }
    confFile.close();
    aliases.close();

    // The account is made in the copied security database through the
    // embedded engine, before the server holds it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // FIREBIRD points the engine at this folder's configuration and FIREBIRD_LOCK keeps its lock
    // files here; ISC_USER and ISC_PASSWORD are removed so only the credentials given explicitly
    // apply.
    env.insert(QStringLiteral("FIREBIRD"), m_dir.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root.filePath(QStringLiteral("lock")));
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    // isql-fb opens the security database by file path, through the embedded engine with this
    // environment.
    if (!runIsql({QStringLiteral("-q"), QStringLiteral("-user"), user(), security},
                 (QStringLiteral("create or alter user SYSDBA password ") + sqlText(password()) +
                  QStringLiteral(" using plugin Srp;\ncommit;\n"))
                     .toUtf8(),
                 env))
        return false;
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(m_dir.path());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(root.filePath(QStringLiteral("server.log")));
    // The server ends with the test process, even when a test crashes.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_prepared = true;
    return true;
}

bool PrivateFirebird::start()
{
    if (!prepare())
        return false;
    if (isRunning())
        return true;
    m_process.start(kServer, {});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("the server did not start");
        return false;
    }
    const QDeadlineTimer deadline(15000);
    // Each probe waits up to 500 ms, with 100 ms between probes, for 15 s in all; a server that
    // has exited ends the wait early.
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
        if (probe.waitForConnected(500)) {
            probe.disconnectFromHost();
            return true;
        }
        if (!isRunning())
            break;
        QThread::msleep(100);
    }
    m_error = QStringLiteral("the server did not listen on port %1").arg(m_port);
    // A server that runs but never listens is killed so the failed start leaves nothing running.
    kill();
    return false;
}

void PrivateFirebird::stop()
{
    if (!isRunning())
        return;
    m_process.terminate();
    // Gives the server 10 s to shut down after SIGTERM before killing it.
    if (!m_process.waitForFinished(10000))
        kill();
}

void PrivateFirebird::kill()
{
    // Tests the state directly rather than isRunning, so a process still starting is killed too.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool PrivateFirebird::createEmptyDatabase(const QString& fileName)
{
    // A client of the server like any other: no engine settings of the server's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without FIREBIRD, isql-fb uses the default client settings and reaches the server over TCP
    // through address(), as the program does.
    env.remove(QStringLiteral("FIREBIRD"));
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return runIsql({QStringLiteral("-q")},
                   (QStringLiteral("create database ") + sqlText(address(fileName)) +
                    QStringLiteral(" user ") + sqlText(user()) + QStringLiteral(" password ") +
                    sqlText(password()) +
                    QStringLiteral(" page_size 16384 default character set UTF8;\n"))
                       .toUtf8(),
                   env);
}

} // namespace rudu::test
