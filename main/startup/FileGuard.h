#pragma once

#include <QString>

namespace rudu::startup {

// The header guard of a data file: bytes 64 to 127 are XORed with a fixed table
// of the program's own. A plain file shows the bytes every unguarded Jet or ACE
// file has at offsets 64 and 65; a guarded file shows them XORed with the
// table's first two bytes. The legacy data file "QMSX.myw" is brought into its
// plain state before it is read for migration.
enum class GuardDirection
{
    Plain,
    Guarded
};

// Switches the file's header block to the requested state. Returns -1 when the
// file does not exist, 1 when the block was switched, 0 when it already was in
// that state or is in neither state (the file is then left as it was). Read and
// write errors throw rudu::Error; the file is closed in every case.
int GuardFileHeader(const QString& path, GuardDirection direction);

} // namespace rudu::startup
