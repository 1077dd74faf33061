// Writes the message sounds: short sine tones as 16-bit mono WAV files.
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdio>

namespace {
// Appends one tone per entry of frequencies, each secondsEach long, into one 22050 Hz sample
// buffer, then puts the 44-byte RIFF header in front and writes the file; false when it cannot be
// opened or fully written.
bool writeTone(const QString& path, const QList<double>& frequencies, double secondsEach)
{
    const int rate = 22050;
    QByteArray pcm;
    QDataStream out(&pcm, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (double f : frequencies) {
        // Samples per tone, rounded down: 0.12 s gives 2646.
        const int n = int(rate * secondsEach);
        for (int i = 0; i < n; ++i) {
            // A linear ramp over the first and last 220.5 samples (10 ms) of each tone, so it
            // starts and stops without a click.
            const double fade = std::min(1.0, std::min(i, n - i) / (rate * 0.01));
            out << qint16(std::lround(9000.0 * fade * std::sin(2 * M_PI * f * i / rate)));
        }
    }
    QByteArray wav;
    QDataStream w(&wav, QIODevice::WriteOnly);
    w.setByteOrder(QDataStream::LittleEndian);
    w.writeRawData("RIFF", 4);
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus the
    // samples.
    w << quint32(36 + pcm.size());
    w.writeRawData("WAVEfmt ", 8);
    // A 16-byte fmt chunk: PCM, one channel, 22050 samples and 44100 bytes a second, 2-byte frames
    // of 16 bits.
    w << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    w.writeRawData("data", 4);
    w << quint32(pcm.size());
    wav += pcm;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: rudu-gentones <Media folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath(QStringLiteral("."));
    const bool ok = writeTone(dir.filePath(QStringLiteral("SYS_16_48.wav")), {440.0, 330.0}, 0.12) &&
                    writeTone(dir.filePath(QStringLiteral("SYS_32.wav")), {660.0, 880.0}, 0.10) &&
                    writeTone(dir.filePath(QStringLiteral("SYS_64.wav")), {880.0}, 0.15);
    return ok ? 0 : 1;
}
