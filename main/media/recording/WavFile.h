#pragma once

#include <QByteArray>
#include <QString>

namespace rudu::recording {

// The 44-octet header of a PCM WAV file with no samples (little-endian).
QByteArray emptyWavHeader(int channels, int bitsPerSample, int sampleRate);

// Writes an empty PCM WAV file (header only) to `path`, replacing it; throws
// rudu::Error when it cannot be written.
void WriteEmptyWav(int channels, int bitsPerSample, int sampleRate, const QString& path);

} // namespace rudu::recording
