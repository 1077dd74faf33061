#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace rudu::test {

// A server of the update tests running as a child process on a free loopback
// port (tests/support/update_servers.py, or tinyproxy). Stopped when destroyed.
class LocalServer
{
public:
    LocalServer() = default;
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // update_servers.py with its arguments; false when it did not come up.
    bool startScript(const QStringList& arguments);
    // An HTTP proxy (tinyproxy) with basic authentication; its log lists the requests.
    bool startProxy(const QString& user, const QString& password);

    int port() const { return m_port; }
    QString log() const;

private:
    QProcess m_process;
    QTemporaryDir m_dir;
    int m_port = 0;
};

// A free TCP port on the loopback address.
int freeLoopbackPort();

// A minimal ELF file carrying the program version note (owner "RUDU", type 1,
// four 16-bit parts in the section ".note.rudu.version"), as our programs do.
QByteArray versionedProgram(quint16 a, quint16 b, quint16 c, quint16 d);

// Every file under the folder by relative path, with its bytes; paths that
// start with one of `skip` are left out.
QMap<QString, QByteArray> folderSnapshot(const QString& folder, const QStringList& skip = {});

} // namespace rudu::test
