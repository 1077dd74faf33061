#pragma once

#include <QByteArray>
#include <QString>

namespace rudu::net {

// The version text of a program file, "%d.%d.%d.%d", read without running it:
// our programs carry their version in an ELF note (owner "RUDU", type 1, four
// 16-bit parts, most significant first) in the section ".note.rudu.version",
// written at build time (cmake/VersionNote.c). A missing or unreadable file,
// or a file without the note, gives "65535.65535.65535.65535".
QString fileVersionText(const QString& path);

// The note as it stands in a program file (little-endian): for tools and tests
// that make program files of a given version.
QByteArray versionNoteBytes(quint16 a, quint16 b, quint16 c, quint16 d);

} // namespace rudu::net
