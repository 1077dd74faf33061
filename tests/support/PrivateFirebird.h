#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace rudu::test {

// A Firebird server of the tests' own: the engine's server binary in the
// foreground on a free loopback port, with its own configuration, security
// database (SYSDBA with the password below), lock area and database folder in
// a temporary folder. The machine's Firebird service is never touched.
class PrivateFirebird
{
public:
    PrivateFirebird() = default;
    ~PrivateFirebird();
    PrivateFirebird(const PrivateFirebird&) = delete;
    PrivateFirebird& operator=(const PrivateFirebird&) = delete;

    // Prepares the folder and starts the server; false (with the reason in
    // error()) when it did not come up within 15 s. Starting again after
    // stop() or kill() reuses the folder, the port and the databases.
    bool start();
    // Ends the server and waits for it.
    void stop();
    // Ends the server at once (SIGKILL), as a crash or a pulled cable would.
    void kill();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    int port() const { return m_port; }
    static QString user() { return QStringLiteral("SYSDBA"); }
    static QString password() { return QStringLiteral("srv-Test-7q"); }
    QString error() const { return m_error; }
    QString root() const { return m_dir.path(); }

    // The path of a database file in the server's database folder.
    QString databasePath(const QString& fileName) const;
    // "127.0.0.1/<port>:<databasePath(fileName)>", the address the program takes.
    QString address(const QString& fileName) const;
    // Creates an empty database (no tables) on the server; false on failure.
    bool createEmptyDatabase(const QString& fileName);

private:
    bool prepare();
    bool runIsql(const QStringList& arguments, const QByteArray& input,
                 const QProcessEnvironment& env);

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_prepared = false;
    QString m_error;
};

} // namespace rudu::test
