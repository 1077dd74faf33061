// rudu-fuzz: a deterministic mutation driver for the parsers of outside data.
//
//   rudu-fuzz --list
//   rudu-fuzz <target> [--seconds N] [--seed S] [--out DIR] [--legacy-fixture FILE]
//   rudu-fuzz <target> --replay FILE...
//
// Each run starts from the target's seeds (and the files of fuzz/corpus/<target>
// when --corpus names that folder), applies one to eight random mutations with
// a generator seeded by --seed, and runs the target until the time is up. An
// input that crashes, trips a sanitizer, breaks a target's rule (qFatal) or
// runs longer than the hang limit is written to DIR as
// <kind>-<target>-<seed>-<n> before the process ends with a non-zero code.
// The same seed gives the same inputs.
#include "faults/FuzzTargets.h"

#include "common/core/RuduError.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// What the handlers need, kept in plain memory (they run in signal context).
const char* g_input = nullptr;
// Raw pointer and size of the input being run, so the handlers can write it with plain system
// calls.
std::size_t g_inputSize = 0;
// Filled with snprintf before each run, because formatting inside a signal handler is not
// async-signal-safe.
char g_crashPath[4096];
char g_hangPath[4096];
// Counts finished runs; the watch thread reads it to spot a run that does not end.
std::atomic<quint64> g_executions{0};

// Uses only open, write and close, so it can run in a signal handler. It loops over partial
// writes, stops at the first error, and writes an empty file when there is no input.
void writeInput(const char* path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    std::size_t done = 0;
    while (g_input && done < g_inputSize) {
        const ssize_t n = ::write(fd, g_input + done, g_inputSize - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
}

// Resetting to the default action and raising again ends the process with the original signal, so
// its exit status and any core dump match the real crash.
void onFatalSignal(int sig)
{
    writeInput(g_crashPath);
    const char msg[] = "rudu-fuzz: crash, input kept\n";
    (void)!::write(2, msg, sizeof msg - 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Called by the address sanitizer after its report, before the process exits.
void onDeath()
{
    writeInput(g_crashPath);
}

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Other message types are dropped. A fatal message saves the input and exits with code 4;
    // _Exit skips destructors and atexit handlers.
    if (type == QtFatalMsg) {
        writeInput(g_crashPath);
        std::fprintf(stderr, "rudu-fuzz: rule broken: %s\n", qPrintable(message));
        std::fflush(stderr);
        std::_Exit(4);
    }
}

QByteArray mutate(const QByteArray& base, const QList<QByteArray>& seeds,
                  const QList<QByteArray>& dictionary, QRandomGenerator& rng, qsizetype maxLength,
                  bool pages)
{
    QByteArray b = base;
    // One to eight mutation steps, each chosen at random.
    const int steps = 1 + int(rng.bounded(8));
    for (int s = 0; s < steps; ++s) {
        // extra widens the range: +1 lets an insert land at the end, and -3 keeps a 4-byte write
        // inside, so a 10-byte buffer gives positions 0 to 6.
        const auto pos = [&](qsizetype extra) -> qsizetype {
            const qsizetype n = b.size() + extra;
            if (n <= 0)
                return 0;
            // A data file's catalogue and definitions lie in its first pages.
            if (pages && rng.bounded(2) == 0)
                return qsizetype(rng.bounded(quint32(qMin<qsizetype>(n, 16384))));
            return qsizetype(rng.bounded(quint32(n)));
        };
        // With pages on, only the first four steps run, and they change bytes in place without
        // changing the length.
        switch (rng.bounded(pages ? 4 : 9)) {
        case 0: // flip a bit
            if (!b.isEmpty()) {
                const qsizetype p = pos(0);
                b[p] = char(b.at(p) ^ (1 << rng.bounded(8)));
            }
            break;
        case 1: { // an interesting byte
            static const char values[] = {0,   1,   0x7f, char(0x80), char(0xff), '\\',
                                          '{', '}', '[',  ']',        '=',        '\n'};
            if (!b.isEmpty())
                b[pos(0)] = values[rng.bounded(int(sizeof values))];
            break;
        }
        case 2: // a random byte
            if (!b.isEmpty())
                b[pos(0)] = char(rng.bounded(256));
            break;
        case 3: { // an interesting 32-bit value
            static const quint32 values[] = {0,      1,       0x7fffffff, 0x80000000, 0xffffffff,
                                             0xffff, 0x10000, 2048,       4096};
            if (b.size() >= 4) {
                const qsizetype p = pos(-3);
                const quint32 v = values[rng.bounded(int(std::size(values)))];
                // The value is copied in host byte order.
                std::memcpy(b.data() + p, &v, 4);
            }
            break;
        }
        case 4: // insert a token
            if (!dictionary.isEmpty())
                b.insert(pos(1), dictionary.at(rng.bounded(int(dictionary.size()))));
            break;
        case 5: // delete a range
            if (!b.isEmpty()) {
                const qsizetype p = pos(0);
                // Removes 1 to min(bytes left, 64) bytes; since p is below the size, at least one
                // byte is always there.
                b.remove(p, 1 + qsizetype(rng.bounded(quint32(qMin<qsizetype>(b.size() - p, 64)))));
            }
            break;
        case 6: // repeat a range
            if (!b.isEmpty()) {
                const qsizetype p = pos(0);
                // Near the end the piece can be shorter than asked; it is repeated 1 to 8 times at
                // another position.
                const QByteArray piece = b.mid(p, 1 + rng.bounded(32));
                b.insert(pos(1), piece.repeated(1 + int(rng.bounded(8))));
            }
            break;
        case 7: { // splice with another seed
            const QByteArray& other = seeds.at(rng.bounded(int(seeds.size())));
            if (!other.isEmpty()) {
                const qsizetype from = qsizetype(rng.bounded(quint32(other.size())));
                // Keeps a prefix of the current input and appends a suffix of another seed.
                b = b.left(pos(1)) + other.mid(from);
            }
            break;
        }
        // Covers the value 8.
        default: // cut short
            if (!b.isEmpty())
                b.truncate(pos(0));
            break;
        }
    }
    // The cap applies only after all steps, so intermediate buffers can be longer.
    if (b.size() > maxLength)
        b.truncate(maxLength);
    return b;
}

int usage()
{
    // Exit code 2 marks bad usage.
    std::fprintf(stderr, "usage: rudu-fuzz --list | <target> [--seconds N] [--seed S] [--out DIR] "
                         "[--corpus DIR] [--legacy-fixture FILE] [--replay FILE...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the application is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the rich-text reader needs fonts
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();

    QString targetName, out = QDir::currentPath(), corpus, fixture;
    double seconds = 10;
    quint32 seed = 1;
    QStringList replay;
    bool listOnly = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        const auto next = [&]() -> QString {
            // A missing option value comes back empty, so it becomes 0 for --seconds and --seed.
            return i + 1 < args.size() ? args.at(++i) : QString();
        };
        if (a == QLatin1String("--list"))
            listOnly = true;
        else if (a == QLatin1String("--seconds"))
            seconds = next().toDouble();
        else if (a == QLatin1String("--seed"))
            seed = next().toUInt();
        else if (a == QLatin1String("--out"))
            out = next();
        else if (a == QLatin1String("--corpus"))
            corpus = next();
        else if (a == QLatin1String("--legacy-fixture"))
            fixture = next();
        else if (a == QLatin1String("--replay")) {
            // --replay takes every remaining argument as a file.
            while (i + 1 < args.size())
                replay << args.at(++i);
        } else if (targetName.isEmpty() && !a.startsWith(QLatin1String("--")))
            targetName = a;
        else
            return usage();
    }

    // Scratch folder for the targets, removed when main returns.
    QTemporaryDir work;
    const QString reader =
        QCoreApplication::applicationDirPath() + QStringLiteral("/rudu-legacyreader");
    const QList<rudu::fuzz::Target> targets =
        rudu::fuzz::allTargets(work.path(), QFile::exists(reader) ? reader : QString(), fixture);
    if (listOnly) {
        for (const auto& t : targets)
            std::printf("%-14s %s\n", qPrintable(t.name), qPrintable(t.what));
        return 0;
    }
    const rudu::fuzz::Target* target = nullptr;
    for (const auto& t : targets)
        if (t.name == targetName)
            target = &t;
    if (!target) {
        std::fprintf(stderr, "rudu-fuzz: no target %s\n", qPrintable(targetName));
        return 2;
    }

    QDir().mkpath(out);
    // Exported as an absolute path so code that reads this variable finds the output folder.
    qputenv("RUDU_FUZZ_OUT", QFile::encodeName(QDir(out).absolutePath()));
    qInstallMessageHandler(messageHandler);
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL})
        std::signal(sig, onFatalSignal);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(onDeath);
#else
    (void)onDeath;
#endif

    const auto runOne = [&](const QByteArray& input) {
        // The globals are set before the run, so a crash during it saves this input.
        g_input = input.constData();
        g_inputSize = std::size_t(input.size());
        try {
            // An exception leaving the target becomes a fatal message, which the handler saves and
            // turns into exit code 4.
            target->run(input);
        } catch (const rudu::Error& e) {
            qFatal("a rudu::Error left the parser: %s", qPrintable(e.message()));
        } catch (const std::exception& e) {
            qFatal("an exception left the parser: %s", e.what());
        }
        ++g_executions;
    };

    // Replay runs each file once and saves a crash next to it with ".again" appended. The watch
    // thread is not started here, so there is no hang limit, and an unreadable file ends with code
    // 2.
    if (!replay.isEmpty()) {
        for (const QString& file : replay) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                return usage();
            std::snprintf(g_crashPath, sizeof g_crashPath, "%s",
                          qPrintable(file + QStringLiteral(".again")));
            runOne(f.readAll());
            std::printf("%s: ok\n", qPrintable(file));
        }
        return 0;
    }

    QList<QByteArray> seeds = target->seeds;
    // Corpus files join the built-in seeds in name order; files that cannot be opened are skipped.
    if (!corpus.isEmpty())
        for (const QFileInfo& fi : QDir(corpus).entryInfoList(QDir::Files, QDir::Name)) {
            QFile f(fi.filePath());
            if (f.open(QIODevice::ReadOnly))
                seeds << f.readAll();
        }

    // The hang watch: an input that runs longer than the limit is kept and the
    // process ends.
    const int hangLimitMs = target->slow ? 30000 : 10000;
    std::atomic<bool> finished{false};
    // Polls every 100 ms, so a hang is caught up to about 100 ms after the limit. last starts at
    // all ones, so the first poll always records the time.
    std::thread watch([&] {
        quint64 last = ~quint64(0);
        auto since = std::chrono::steady_clock::now();
        while (!finished) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const quint64 now = g_executions.load();
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since >
                       std::chrono::milliseconds(hangLimitMs)) {
                writeInput(g_hangPath);
                std::fprintf(stderr, "rudu-fuzz: hang (over %d ms), input kept\n", hangLimitMs);
                std::_Exit(3);
            }
        }
    });

    // The same seed gives the same input sequence, while the number of inputs run depends on the
    // time allowed.
    QRandomGenerator rng(seed);
    // Slow targets allow 1 MiB inputs instead of 64 KiB, and their mutations are limited to
    // in-place byte changes biased towards the first pages.
    const qsizetype maxLength = target->slow ? (1 << 20) : 64 * 1024;
    QElapsedTimer clock;
    clock.start();
    quint64 n = 0;
    for (const QByteArray& s : seeds) { // the seeds themselves first
        // The seeds are named with a "seed" prefix, and n keeps counting into the mutants: with
        // three seeds, seed0 to seed2 come first and the first mutant is 3.
        std::snprintf(g_crashPath, sizeof g_crashPath, "%s/crash-%s-%u-seed%llu", qPrintable(out),
                      qPrintable(target->name), seed, static_cast<unsigned long long>(n));
        std::snprintf(g_hangPath, sizeof g_hangPath, "%s/hang-%s-%u-seed%llu", qPrintable(out),
                      qPrintable(target->name), seed, static_cast<unsigned long long>(n));
        runOne(s);
        ++n;
    }
    // The time is checked only before each input, so one long run can go past it.
    while (clock.elapsed() < qint64(seconds * 1000)) {
        const QByteArray input = mutate(seeds.at(rng.bounded(int(seeds.size()))), seeds,
                                        target->dictionary, rng, maxLength, target->slow);
        std::snprintf(g_crashPath, sizeof g_crashPath, "%s/crash-%s-%u-%llu", qPrintable(out),
                      qPrintable(target->name), seed, static_cast<unsigned long long>(n));
        std::snprintf(g_hangPath, sizeof g_hangPath, "%s/hang-%s-%u-%llu", qPrintable(out),
                      qPrintable(target->name), seed, static_cast<unsigned long long>(n));
        runOne(input);
        ++n;
    }
    // The watch stops before the summary so it cannot report a hang during a clean exit.
    finished = true;
    watch.join();
    std::printf("%s: %llu inputs in %.1f s, no fault\n", qPrintable(target->name),
                static_cast<unsigned long long>(n), clock.elapsed() / 1000.0);
    if (target->name == QLatin1String("legacyfile"))
        std::printf("%s: %s\n", qPrintable(target->name),
                    qPrintable(rudu::fuzz::legacyReaderSummary()));
    return 0;
}
