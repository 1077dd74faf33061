/*
 * Starts the helper servers of the update tests and builds the files those tests compare.
 * LocalServer owns one child process and a temporary folder: startScript or startProxy launches
 * the child and returns once it is reachable, port() gives where to connect, and the destructor
 * stops it. versionedProgram assembles in memory a tiny ELF image carrying a version note, and
 * folderSnapshot captures a folder's files so a test can compare them before and after.
 */
#include "NetServers.h"

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QThread>

namespace rudu::test {

LocalServer::~LocalServer()
{
    // Stops politely first; a child that ignores SIGTERM for 3 s is killed, so no server outlives
    // the test.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool LocalServer::startScript(const QStringList& arguments)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{sourceDir() + QStringLiteral("/tests/support/update_servers.py")} +
                        arguments);
    QElapsedTimer t;
    t.start();
    QByteArray out;
    while (t.elapsed() < 15000) {
        // Each pass waits up to 500 ms for output; no output from a script that has exited means
        // it failed before announcing a port.
        if (!m_process.waitForReadyRead(500) && m_process.state() == QProcess::NotRunning)
            return false;
        out += m_process.readAllStandardOutput();
        // The script announces its port as a line such as "PORT 8123"; output can arrive in
        // pieces, so bytes accumulate until that line's newline has come.
        const int at = out.indexOf("PORT ");
        const int end = out.indexOf('\n', at);
        if (at >= 0 && end > at) {
            // Takes what lies between "PORT " (5 bytes) and the newline: "PORT 8123\n" gives 8123,
            // and a non-number gives 0 and so false.
            m_port = out.mid(at + 5, end - at - 5).trimmed().toInt();
            return m_port > 0;
        }
    }
    return false;
}

bool LocalServer::startProxy(const QString& user, const QString& password)
{
    // The port is chosen here because the proxy is told in its configuration which port to use.
    m_port = freeLoopbackPort();
    const QString conf = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QString text =
        QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\nMaxClients 20\n"
                       "LogLevel Connect\nLogFile \"%2\"\nPidFile \"%3\"\n")
            .arg(m_port)
            .arg(m_dir.filePath(QStringLiteral("tinyproxy.log")),
                 m_dir.filePath(QStringLiteral("tinyproxy.pid")));
    // With an empty user the proxy accepts requests without authentication.
    if (!user.isEmpty())
        text += QStringLiteral("BasicAuth %1 %2\n").arg(user, password);
    f.write(text.toUtf8());
    f.close();
    m_process.start(QStringLiteral("tinyproxy"),
                    {QStringLiteral("-d"), QStringLiteral("-c"), conf});
    QElapsedTimer t;
    t.start();
    // Ready once a TCP connect succeeds; each try takes up to 200 ms plus a 100 ms pause, for 10
    // s, and a proxy that exits ends the wait early.
    while (t.elapsed() < 10000) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
        if (s.waitForConnected(200))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(100);
    }
    return false;
}

QString LocalServer::log() const
{
    QFile f(m_dir.filePath(QStringLiteral("tinyproxy.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

int freeLoopbackPort()
{
    QTcpServer server;
    // Port 0 lets the system pick an unused port; the server closes when it leaves scope, leaving
    // the port free for the caller.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QByteArray versionedProgram(quint16 a, quint16 b, quint16 c, quint16 d)
{
    auto u16 = [](QByteArray& out, quint16 v) {
        uchar b[2];
        qToLittleEndian(v, b);
        out.append(reinterpret_cast<char*>(b), 2);
    };
    auto u32 = [](QByteArray& out, quint32 v) {
        uchar b[4];
        qToLittleEndian(v, b);
        out.append(reinterpret_cast<char*>(b), 4);
    };
    auto u64 = [](QByteArray& out, quint64 v) {
        uchar b[8];
        qToLittleEndian(v, b);
        out.append(reinterpret_cast<char*>(b), 8);
    };
    QByteArray note;
    // Note header: name size 5 ("RUDU" and its terminating zero), descriptor size 8 (the four
    // 16-bit parts), type 1; the name is padded to 8 bytes.
    u32(note, 5);
    u32(note, 8);
    u32(note, 1);
    note.append("RUDU\0\0\0\0", 8);
    for (quint16 v : {a, b, c, d})
        u16(note, v);
    const QByteArray names("\0.shstrtab\0.note.rudu.version\0", 30);
    // The note (12 + 8 + 8 = 28 bytes) follows the 64-byte file header, so the names start at 92;
    // they are 30 bytes, ending at 122, and the section headers start at the next multiple of 8,
    // 128.
    const quint64 noteOffset = 64, namesOffset = noteOffset + quint64(note.size());
    const quint64 shoff = (namesOffset + quint64(names.size()) + 7) & ~quint64(7);
    QByteArray elf("\x7f"
                   "ELF\x02\x01\x01",
                   7);
    elf.append(QByteArray(9, '\0'));
    u16(elf, 2);  // executable
    u16(elf, 62); // x86-64
    u32(elf, 1);
    u64(elf, 0); // entry
    u64(elf, 0); // program headers
    u64(elf, shoff);
    u32(elf, 0);
    u16(elf, 64); // header size
    u16(elf, 0);
    u16(elf, 0);
    u16(elf, 64); // section header size
    u16(elf, 3);  // sections
    u16(elf, 1);  // names section
    elf.append(note);
    elf.append(names);
    elf.append(QByteArray(int(shoff) - elf.size(), '\0'));
    auto section = [&](quint32 name, quint32 type, quint64 offset, quint64 size) {
        u32(elf, name);
        u32(elf, type);
        u64(elf, 0);
        u64(elf, 0);
        u64(elf, offset);
        u64(elf, size);
        u32(elf, 0);
        u32(elf, 0);
        u64(elf, 1);
        u64(elf, 0);
    };
    // An empty first entry, then the names section and the note section; the name values 1 and 11
    // are the offsets of ".shstrtab" and ".note.rudu.version" inside names.
    section(0, 0, 0, 0);
    section(1, 3, namesOffset, quint64(names.size()));
    section(11, 7, noteOffset, quint64(note.size()));
    return elf;
}

QMap<QString, QByteArray> folderSnapshot(const QString& folder, const QStringList& skip)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        bool skipped = false;
        // A plain prefix test on the relative path, so "log" also leaves out "logs/a.txt" and
        // "login.cfg".
        for (const QString& s : skip)
            skipped = skipped || rel.startsWith(s);
        if (!skipped)
            files.insert(rel, readFile(path));
    }
    return files;
}

} // namespace rudu::test
