/*
 * Builds the 44-byte header of a PCM WAV file with no data and writes it to disk atomically.
 * emptyWavHeader lays out the RIFF, "fmt " and "data" chunks with little-endian integers, and
 * WriteEmptyWav stores that header through QSaveFile.
 */
#include "media/recording/WavFile.h"

#include "common/core/RuduError.h"

#include <QSaveFile>
#include <QtEndian>

namespace rudu::recording {

namespace {

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

QByteArray emptyWavHeader(int channels, int bitsPerSample, int sampleRate)
{
    // For example 1 channel of 8 bits gives 1 byte per frame and a byte rate of 11025 × 1 = 11025.
    const int blockAlign = channels * (bitsPerSample / 8);
    QByteArray out;
    out.reserve(44);
    out.append("RIFF", 4);
    // RIFF size is the total length minus the 8 bytes of "RIFF" and this field: 44 − 8 = 36 with
    // no samples.
    put32(out, 36);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    // Length of the PCM "fmt " body: six fields of 2+2+4+4+2+2 = 16 bytes.
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, quint16(channels));
    put32(out, quint32(sampleRate));
    put32(out, quint32(sampleRate * blockAlign));
    put16(out, quint16(blockAlign));
    put16(out, quint16(bitsPerSample));
    out.append("data", 4);
    // Data length zero: no samples follow the header.
    put32(out, 0);
    return out;
}

void WriteEmptyWav(int channels, int bitsPerSample, int sampleRate, const QString& path)
{
    // QSaveFile replaces `path` only on commit, so a failed write leaves any previous file
    // untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(file.errorString());
    const QByteArray header = emptyWavHeader(channels, bitsPerSample, sampleRate);
    if (file.write(header) != header.size() || !file.commit())
        throw Error(file.errorString());
}

} // namespace rudu::recording
