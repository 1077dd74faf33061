#include "startup/FileGuard.h"

#include "common/core/RuduError.h"

#include <QFile>
#include <QFileInfo>

#include <array>

namespace rudu::startup {

namespace {

constexpr qint64 kBlockOffset = 64;
constexpr int kBlockSize = 64;

// Bytes 64 and 65 of every unguarded Jet 3, Jet 4 and ACE file.
constexpr unsigned char kPlain0 = 0xBC;
constexpr unsigned char kPlain1 = 0x4E;

// The program's own guard table, the same for every file and every run.
constexpr std::array<unsigned char, kBlockSize> kGuardTable = {
    0xC1, 0x76, 0xD1, 0x25, 0xE9, 0xC2, 0xDB, 0xE0, 0xD1, 0x71, 0x6C, 0xAF, 0xBE, 0x67, 0xDD, 0xCC,
    0xCF, 0xD6, 0x9E, 0xCE, 0x70, 0x63, 0xF3, 0x7D, 0xE0, 0x58, 0x08, 0x69, 0xCA, 0xF9, 0x29, 0x87,
    0x2E, 0x1A, 0x54, 0xA6, 0x7B, 0xCF, 0xEA, 0xA0, 0x30, 0xE1, 0xED, 0xCA, 0xF9, 0xCA, 0x0B, 0xBD,
    0x94, 0x5B, 0x13, 0xFB, 0x09, 0xF9, 0x36, 0x9A, 0xEC, 0x3D, 0x7C, 0x4A, 0x93, 0x68, 0xE6, 0x3D,
};
static_assert(kGuardTable[0] != 0 || kGuardTable[1] != 0, "the state test needs a non-zero start");

bool shows(const QByteArray& block, unsigned char first, unsigned char second)
{
    return static_cast<unsigned char>(block.at(0)) == first &&
           static_cast<unsigned char>(block.at(1)) == second;
}

[[noreturn]] void fail(const QFile& file)
{
    throw Error(QStringLiteral("文件 %1 读写失败: %2").arg(file.fileName(), file.errorString()));
}

} // namespace

int GuardFileHeader(const QString& path, GuardDirection direction)
{
    if (!QFileInfo(path).isFile())
        return -1;

    QFile file(path); // closed by its destructor on every path
    if (!file.open(QIODevice::ReadWrite))
        fail(file);
    if (!file.seek(kBlockOffset))
        fail(file);
    QByteArray block = file.read(kBlockSize);
    if (file.error() != QFileDevice::NoError)
        fail(file);
    if (block.size() < kBlockSize)
        return 0; // too short for a data file: neither state

    const bool plain = shows(block, kPlain0, kPlain1);
    const bool guarded = shows(block, kPlain0 ^ kGuardTable[0], kPlain1 ^ kGuardTable[1]);
    const bool wantPlain = direction == GuardDirection::Plain;
    if ((wantPlain && !guarded) || (!wantPlain && !plain))
        return 0; // already in the requested state, or in neither

    for (int i = 0; i < kBlockSize; ++i)
        block[i] = char(static_cast<unsigned char>(block.at(i)) ^ kGuardTable[size_t(i)]);
    if (!file.seek(kBlockOffset) || file.write(block) != kBlockSize || !file.flush())
        fail(file);
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(file);
    return 1;
}

} // namespace rudu::startup
