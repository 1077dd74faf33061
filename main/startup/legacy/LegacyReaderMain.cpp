// rudu-legacyreader: reads an old installation's data file with libmdb and
// writes what it read as frames (LegacyFrames.h) on its standard output.
//
//   rudu-legacyreader <file>          the names of the user tables
//   rudu-legacyreader <file> <table>  every row of one table
//
// The program runs it as a separate process with a time limit, so that a
// damaged file that makes libmdb loop or crash cannot take the program with it.

#include "startup/legacy/LegacyFrames.h"
#include "startup/legacy/MdbLegacySource.h"

#include "common/core/RuduError.h"
#include "common/core/Ignore.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>
#include <memory>

using namespace rudu::startup;
namespace frames = rudu::startup::legacyframes;

namespace {

QFile out;

void send(const QByteArray& bytes)
{
    if (out.write(bytes) != bytes.size() || !out.flush())
        throw rudu::Error(QStringLiteral("无法写出读取结果"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() > 2 || !out.open(stdout, QIODevice::WriteOnly))
        return frames::Usage;

    try {
        std::unique_ptr<MdbLegacySource> source;
        try {
            source = std::make_unique<MdbLegacySource>(args.at(0));
        } catch (const LegacyFileUnreadable& e) {
            send(frames::frame(frames::Failure, e.message()));
            return frames::CannotOpen;
        }
        if (args.size() == 1) {
            send(frames::frame(frames::TableNames, source->tableNames()));
        } else {
            quint32 written = 0;
            source->readTable(
                args.at(1),
                [&](const QStringList& columns, quint32 declaredRows) {
                    send(frames::frame(frames::TableStart, args.at(1), columns, declaredRows));
                },
                [&](const QVariantList& values) {
                    send(frames::frame(frames::Row, values));
                    ++written;
                });
            send(frames::frame(frames::TableEnd, written));
        }
        send(frames::encodeFrame(frames::End, {}));
        return frames::Complete;
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const rudu::Error*>(&e);
        const QString failure = own ? own->message() : QString::fromLocal8Bit(e.what());
        rudu::ignoreErrors<std::exception>(
            "a failure that cannot be written out: the exit code tells it",
            [&] { send(frames::frame(frames::Failure, failure)); });
    }
    return frames::ReadFailed;
}
