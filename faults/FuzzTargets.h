#pragma once

// The parsers of outside data, each as a fuzz target: a function that takes
// any bytes and must neither crash, hang nor break its own rules. A broken
// rule is reported with qFatal (the driver then keeps the input).

#include <functional>
#include <QByteArray>
#include <QList>
#include <QString>

namespace rudu::fuzz {

struct Target
{
    QString name;
    QString what;
    std::function<void(const QByteArray&)> run;
    QList<QByteArray> seeds;      // valid inputs to start the mutations from
    QList<QByteArray> dictionary; // tokens the mutations insert
    bool slow = false;            // one run starts a process
};

// Every target. `workFolder` is a private folder the targets may write into
// (the options file, the old data file); `legacyReader` the reader program.
QList<Target> allTargets(const QString& workFolder, const QString& legacyReader,
                         const QString& legacyFixture);

// What the legacy file target saw of the reader program itself.
QString legacyReaderSummary();

} // namespace rudu::fuzz
