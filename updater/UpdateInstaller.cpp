/*
 * Installs update files into a program folder with rollback. `backUp` copies the listed existing
 * files into a backup folder and resets tracking. For each download, `beginFile` opens a hidden
 * temporary beside the target; then `finishFile` checks its SHA-256, carries over or adds
 * permissions, backs up a not-yet-saved original and renames the temporary over the target, while
 * `discard` drops an unfinished one. `m_backedUp`, `m_created` and the open `m_current` are shared
 * across these calls. `rollBack` restores backups and deletes files the update created.
 */
#include "updater/UpdateInstaller.h"

#include "common/widgets/MyFun.h"
#include "common/core/RuduError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

namespace rudu::updater {

namespace {

QString parentOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// Moves `from` over `to` in one step (the target is replaced, never removed first).
bool replaceFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The temporary sits in the target's folder, so the final rename stays on one filesystem. For
// example, /opt/app/tool gives /opt/app/.tool.<first 12 of the id's hex digits>.part.
QString temporaryNameBeside(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".") +
           QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".part");
}

// Copies a file byte for byte through a temporary file beside the destination.
void copyExactly(const QString& source, const QString& destination)
{
    // Permissions are copied before the rename. On any failure the temporary is removed and
    // `Error` is thrown, so the destination is never left half-written.
    QDir().mkpath(parentOf(destination));
    const QString temporary = temporaryNameBeside(destination);
    if (!QFile::copy(source, temporary)) {
        QFile::remove(temporary);
        throw Error(QStringLiteral("无法复制文件 %1").arg(source));
    }
    QFile::setPermissions(temporary, QFileInfo(source).permissions());
    if (!replaceFile(temporary, destination)) {
        QFile::remove(temporary);
        throw Error(QStringLiteral("无法写入文件 %1").arg(destination));
    }
}

// True when the first four bytes are the ELF magic.
bool looksLikeProgram(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("\x7f"
                                                                  "ELF");
}

} // namespace

UpdateInstaller::UpdateInstaller(const QString& programFolder) : m_folder(programFolder) {}

void UpdateInstaller::backUp(const QStringList& relativeTargets)
{
    // Starts a new backup set by calling `ShellDeleteFolder` on the backup folder, recreating it
    // and resetting both lists. Duplicates and targets that are not regular files are skipped; a
    // target missing now is later recorded as created by `finishFile`.
    const QString backup = backupFolder();
    ShellDeleteFolder(backup);
    if (!QDir().mkpath(backup))
        throw Error(QStringLiteral("无法创建备份文件夹 %1").arg(backup));
    m_backedUp.clear();
    m_created.clear();
    for (const QString& rel : relativeTargets) {
        if (m_backedUp.contains(rel))
            continue;
        const QString source = m_folder + rel;
        if (!QFileInfo(source).isFile())
            continue;
        copyExactly(source, backup + rel);
        m_backedUp.append(rel);
    }
}

QString UpdateInstaller::beginFile(const QString& relativeTarget, QIODevice*& device)
{
    // The returned temporary must go to `finishFile` or `discard`. `device` points to the
    // installer-owned `QFile`, which the next `beginFile` deletes, so callers must neither delete
    // it nor keep it.
    const QString target = m_folder + relativeTarget;
    if (!QDir().mkpath(parentOf(target)))
        throw Error(QStringLiteral("无法创建文件夹 %1").arg(parentOf(target)));
    const QString temporary = temporaryNameBeside(target);
    delete m_current;
    m_current = new QFile(temporary);
    if (!m_current->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("无法创建文件 %1：%2").arg(temporary, m_current->errorString()));
    device = m_current;
    return temporary;
}

void UpdateInstaller::finishFile(const QString& relativeTarget, const QString& temporary,
                                 const QString& sha256)
{
    const QString target = m_folder + relativeTarget;
    if (!m_current->flush())
        throw Error(QStringLiteral("写入文件失败：") + m_current->errorString());
    m_current->close();
    delete m_current;
    m_current = nullptr;
    // An empty `sha256` skips the check. Otherwise it is compared as a string with the lowercase
    // hex from `toHex()`. On a throw the temporary stays behind for `discard` to remove.
    if (!sha256.isEmpty()) {
        QFile f(temporary);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
            throw Error(QStringLiteral("无法读取下载的文件 %1").arg(relativeTarget));
        if (QString::fromLatin1(hash.result().toHex()) != sha256)
            throw Error(QStringLiteral(
                            "文件【%1】的SHA-256校验值与升级配置文件不符，文件可能已损坏或被篡改。")
                            .arg(relativeTarget));
    }
    // A replacement keeps the existing target's permissions. A new file that looks like a program
    // gets execute bits for everyone.
    const bool existed = QFileInfo::exists(target);
    if (existed)
        QFile::setPermissions(temporary, QFileInfo(target).permissions());
    else if (looksLikeProgram(temporary))
        QFile::setPermissions(temporary, QFile::permissions(temporary) | QFile::ExeOwner |
                                             QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser);
    if (existed && !m_backedUp.contains(relativeTarget)) {
        // Never replace a file the rollback could not bring back.
        copyExactly(target, backupFolder() + relativeTarget);
        m_backedUp.append(relativeTarget);
    }
    if (!replaceFile(temporary, target))
        throw Error(QStringLiteral("无法替换文件 %1").arg(target));
    // Only files that did not exist go to `m_created`, so `rollBack` deletes them rather than
    // restoring them.
    if (!existed && !m_created.contains(relativeTarget))
        m_created.append(relativeTarget);
}

void UpdateInstaller::discard(const QString& temporary)
{
    if (m_current) {
        m_current->close();
        delete m_current;
        m_current = nullptr;
    }
    QFile::remove(temporary);
}

void UpdateInstaller::rollBack()
{
    // Every backed-up file is tried even after a failure, then each created file is removed.
    // Failures are collected and thrown together. `m_created` is cleared, but `m_backedUp` is
    // kept.
    QStringList failed;
    for (const QString& rel : std::as_const(m_backedUp)) {
        try {
            copyExactly(backupFolder() + rel, m_folder + rel);
        } catch (const Error&) {
            failed << rel;
        }
    }
    for (const QString& rel : std::as_const(m_created))
        if (!QFile::remove(m_folder + rel))
            failed << rel;
    m_created.clear();
    if (!failed.isEmpty())
        throw Error(QStringLiteral("以下文件未能恢复：") + failed.join(QStringLiteral("，")));
}

} // namespace rudu::updater
