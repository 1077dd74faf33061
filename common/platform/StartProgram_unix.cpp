#include "common/platform/StartProgram.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace rudu::platform {

qint64 spawnProgram(const QString& program, const QStringList& arguments,
                    const QString& workingFolder, const SpawnOptions& options, QString* error)
{
    QList<QByteArray> args{QFile::encodeName(program)};
    for (const QString& a : arguments)
        args << QFile::encodeName(a);
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingFolder);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (options.errorFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.errorFd, 2);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    // None of this program's open files (the database, the locks) goes with it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownGroup) {
        // A Ctrl+C or a signal to this program's group does not reach it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    } else {
        // A session of its own: the end of this program or of its terminal does not reach it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    }
    pid_t pid = 0;
    const int result =
        ::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(result));
        return -1;
    }
    return pid;
}

bool startProgram(const QString& program, const QStringList& arguments,
                  const QString& workingFolder, QString* error)
{
    const qint64 pid = spawnProgram(program, arguments, workingFolder, {}, error);
    if (pid < 0)
        return false;
    // Collected when it ends, so that it never lingers as a zombie of ours.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid_t(pid), &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace rudu::platform
