/*
 * Compresses one QIODevice into another with zlib and inflates it back, in 64 KB chunks starting
 * from the source's beginning. Both functions seek the source to 0, feed zlib each chunk and write
 * every output buffer zlib fills. They call progress after each input chunk with the bytes read so
 * far and the source size. Failures throw Error, and a local guard ends the zlib stream on every
 * exit path, including a throw.
 */
#include "common/core/ZlibStream.h"

#include "common/core/RuduError.h"

#include <QIODevice>

#include <zlib.h>

#include <vector>

namespace rudu {

// ---------------------------------------------------------------------------
// zlib streams

namespace {
constexpr qint64 kChunk = 64 * 1024;

int zlibLevel(int levelCode)
{
    switch (levelCode) {
    case 1:
        return Z_NO_COMPRESSION;
    case 2:
        return Z_BEST_SPEED;
    case 3:
        return Z_DEFAULT_COMPRESSION;
    case 4:
        return Z_BEST_COMPRESSION;
    default:
        return Z_BEST_SPEED;
    }
}

void writeAll(QIODevice& destination, const char* data, qint64 size)
{
    // A short write counts as a failure just as an error does.
    if (size > 0 && destination.write(data, size) != size)
        throw Error(QStringLiteral("写入数据失败: %1").arg(destination.errorString()));
}
} // namespace

void CompressFileToStream(QIODevice& source, QIODevice& destination, int levelCode, const StreamProgress& progress)
{
    if (!source.seek(0))
        throw Error(QStringLiteral("读取数据失败: %1").arg(source.errorString()));
    const qint64 total = source.size();

    z_stream zs{};
    if (deflateInit(&zs, zlibLevel(levelCode)) != Z_OK)
        throw Error(QStringLiteral("压缩初始化失败"));
    struct End
    {
        z_stream* s;
        ~End() { deflateEnd(s); }
    } end{&zs};

    std::vector<char> in(kChunk), out(kChunk);
    qint64 done = 0;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 got = source.read(in.data(), kChunk);
        if (got < 0)
            throw Error(QStringLiteral("读取数据失败: %1").arg(source.errorString()));
        done += got;
        // Z_FINISH is set on the last chunk so that deflate writes the stream end. An empty source
        // gives got == 0 at once and still produces a complete empty stream.
        flush = (got == 0 || source.atEnd()) ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = reinterpret_cast<Bytef*>(in.data());
        zs.avail_in = static_cast<uInt>(got);
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(kChunk);
            deflate(&zs, flush);
            writeAll(destination, out.data(), kChunk - zs.avail_out);
        } while (zs.avail_out == 0);
        if (progress)
            progress(done, total);
    } while (flush != Z_FINISH);
}

void DecompressStreamToFile(QIODevice& source, QIODevice& destination, const StreamProgress& progress)
{
    if (!source.seek(0))
        throw Error(QStringLiteral("读取数据失败: %1").arg(source.errorString()));
    // total is the compressed size, so progress reports input consumed, not output written.
    const qint64 total = source.size();

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw Error(QStringLiteral("解压初始化失败"));
    struct End
    {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&zs};

    std::vector<char> in(kChunk), out(kChunk);
    qint64 done = 0;
    int ret = Z_OK;
    // The loop stops at the stream's end marker, not at the source end. Source bytes after the
    // marker are ignored.
    while (ret != Z_STREAM_END) {
        const qint64 got = source.read(in.data(), kChunk);
        if (got < 0)
            throw Error(QStringLiteral("读取数据失败: %1").arg(source.errorString()));
        // Running out of input before Z_STREAM_END means the compressed data was cut short.
        if (got == 0)
            throw Error(QStringLiteral("压缩数据不完整"));
        done += got;
        zs.next_in = reinterpret_cast<Bytef*>(in.data());
        zs.avail_in = static_cast<uInt>(got);
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = static_cast<uInt>(kChunk);
            ret = inflate(&zs, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR)
                throw Error(QStringLiteral("压缩数据已损坏"));
            writeAll(destination, out.data(), kChunk - zs.avail_out);
        } while (zs.avail_out == 0 && ret != Z_STREAM_END);
        if (progress)
            progress(done, total);
    }
}

} // namespace rudu
