#pragma once

#include <QtGlobal>

#include <functional>

class QIODevice;

namespace rudu {

// Progress of a stream operation: bytes of the source done so far and in all.
using StreamProgress = std::function<void(qint64 done, qint64 total)>;

// Compresses the whole source (from its start) into a zlib stream (RFC 1950)
// written to the destination. Level code: 1 none, 2 fastest, 3 default,
// 4 best, any other value fastest. Throws rudu::Error on read or write errors.
void CompressFileToStream(QIODevice& source, QIODevice& destination, int levelCode,
                          const StreamProgress& progress = {});

// Decompresses a zlib stream (from its start) into the destination. A corrupt
// or truncated stream throws rudu::Error; it never yields silently short output.
void DecompressStreamToFile(QIODevice& source, QIODevice& destination, const StreamProgress& progress = {});

} // namespace rudu
