/*
 * Reads a program file whole and looks for its version note without running it. versionInElf
 * parses the ELF section header table, finds the section named ".note.rudu.version" and hands that
 * section's bytes to versionInNotes. versionInNotes walks the notes and formats the four 16-bit
 * parts of the first matching note as "a.b.c.d". Every header read goes through Reader, so any
 * out-of-range read becomes a failed lookup rather than a bad access. versionNoteBytes builds the
 * same note layout that versionInNotes accepts, so a file carrying those bytes in that section
 * reads back as the given version.
 */
#include "common/net/FileVersion.h"

#include <QFile>
#include <QtEndian>

namespace rudu::net {

namespace {

const QString kNoVersion = QStringLiteral("65535.65535.65535.65535");
constexpr quint32 kNoteType = 1;

// Bounds-checked integer reads from the file bytes, in the file's own byte order. ok is sticky:
// once any read falls outside the data it stays false, so callers test it once after a group of
// reads.
struct Reader
{
    const QByteArray& data;
    bool little = true;
    bool ok = true;

    // Reads 2 or 4 bytes at those sizes, and 8 bytes for any other size. An offset out of range
    // clears ok and gives 0.
    quint64 get(qint64 offset, int size)
    {
        if (offset < 0 || offset + size > data.size()) {
            ok = false;
            return 0;
        }
        const uchar* p = reinterpret_cast<const uchar*>(data.constData()) + offset;
        switch (size) {
        case 2:
            return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
        case 4:
            return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
        default:
            return little ? qFromLittleEndian<quint64>(p) : qFromBigEndian<quint64>(p);
        }
    }
};

// Walks the notes of one section; the version text of the first "RUDU" note of type 1.
QString versionInNotes(Reader& r, qint64 offset, qint64 size)
{
    // Each note is a 12-byte header (name size, description size, type) followed by the name and
    // the description, each padded to a multiple of 4. Example: a name size of 5 pads to 8, so the
    // description starts 20 bytes in; a description of 8 then puts the next note 28 bytes after
    // this one.
    const qint64 end = offset + size;
    while (r.ok && offset + 12 <= end) {
        const quint64 nameSize = r.get(offset, 4);
        const quint64 descSize = r.get(offset + 4, 4);
        const quint64 type = r.get(offset + 8, 4);
        const qint64 name = offset + 12;
        const qint64 desc = name + qint64((nameSize + 3) & ~quint64(3));
        // The size caps reject garbage sizes before they can move the offset. A note that would
        // run past the section ends the walk with no version.
        if (nameSize > 64 || descSize > 4096 || desc + qint64(descSize) > end)
            return QString();
        if (type == kNoteType && nameSize == 5 && r.data.mid(name, 5) == QByteArray("RUDU\0", 5) &&
            descSize >= 8) {
            QStringList parts;
            for (int i = 0; i < 4; ++i)
                parts << QString::number(r.get(desc + 2 * i, 2));
            return r.ok ? parts.join(QLatin1Char('.')) : QString();
        }
        offset = desc + qint64((descSize + 3) & ~quint64(3));
    }
    return QString();
}

QString versionInElf(const QByteArray& data)
{
    if (data.size() < 52 || !data.startsWith("\x7f"
                                             "ELF"))
        return QString();
    const bool is64 = data.at(4) == 2;
    Reader r{data, data.at(5) != 2};
    // The section-table offset, entry size, entry count and name-table index sit at fixed header
    // positions that differ between the 32- and 64-bit layouts.
    const qint64 shoff = qint64(is64 ? r.get(0x28, 8) : r.get(0x20, 4));
    const int shentsize = int(r.get(is64 ? 0x3A : 0x2E, 2));
    const int shnum = int(r.get(is64 ? 0x3C : 0x30, 2));
    const int shstrndx = int(r.get(is64 ? 0x3E : 0x32, 2));
    if (!r.ok || shoff <= 0 || shnum <= 0 || shstrndx >= shnum || shentsize < (is64 ? 64 : 40))
        return QString();
    auto sectionOffset = [&](int i) {
        return qint64(is64 ? r.get(shoff + i * shentsize + 0x18, 8)
                           : r.get(shoff + i * shentsize + 0x10, 4));
    };
    auto sectionSize = [&](int i) {
        return qint64(is64 ? r.get(shoff + i * shentsize + 0x20, 8)
                           : r.get(shoff + i * shentsize + 0x14, 4));
    };
    const qint64 names = sectionOffset(shstrndx);
    const QByteArray wanted(".note.rudu.version");
    for (int i = 0; i < shnum && r.ok; ++i) {
        // A section's name is an offset into the section-name table. The comparison includes the
        // trailing NUL, so a longer name that merely starts with the wanted one does not match.
        const qint64 nameOffset = names + qint64(r.get(shoff + i * shentsize, 4));
        if (!r.ok || nameOffset + wanted.size() + 1 > data.size())
            continue;
        if (data.mid(nameOffset, wanted.size() + 1) != wanted + '\0')
            continue;
        const QString v = versionInNotes(r, sectionOffset(i), sectionSize(i));
        if (!v.isEmpty())
            return v;
    }
    return QString();
}

} // namespace

QString fileVersionText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return kNoVersion;
    // Programs are small enough to read whole; a huge file is no program of ours.
    if (f.size() > 512 * 1024 * 1024)
        return kNoVersion;
    const QByteArray data = f.readAll();
    const QString v = versionInElf(data);
    return v.isEmpty() ? kNoVersion : v;
}

QByteArray versionNoteBytes(quint16 a, quint16 b, quint16 c, quint16 d)
{
    QByteArray note;
    auto put32 = [&note](quint32 v) {
        uchar b4[4];
        qToLittleEndian(v, b4);
        note.append(reinterpret_cast<const char*>(b4), 4);
    };
    put32(5);
    put32(8);
    put32(kNoteType);
    note.append("RUDU\0\0\0\0", 8);
    for (quint16 v : {a, b, c, d}) {
        uchar b2[2];
        qToLittleEndian(v, b2);
        note.append(reinterpret_cast<const char*>(b2), 2);
    }
    return note;
}

} // namespace rudu::net
