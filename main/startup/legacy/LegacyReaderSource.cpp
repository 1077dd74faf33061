/*
 * Runs the reader program as a child process, once for the table names and once per table, gathers
 * its standard output while watching for silence, and turns a failed exit into an exception that
 * carries the reader's own Failure message when one can be parsed. tableNames caches its answer
 * for the object's lifetime; rows pairs each row's positional values with the column names of the
 * table's start frame.
 */
#include "startup/legacy/LegacyReaderSource.h"

#include "startup/legacy/LegacyFrames.h"

#include "common/core/ProgramFolder.h"
#include "common/core/Ignore.h"

#include <QElapsedTimer>
#include <QProcess>

namespace rudu::startup {

namespace frames = legacyframes;

QString DefaultLegacyReaderProgram()
{
    return ProgramPath(QStringLiteral("rudu-legacyreader"));
}

LegacyReaderSource::LegacyReaderSource(const QString& path, LegacyReaderOptions options)
    : m_path(path), m_options(std::move(options))
{
    if (m_options.program.isEmpty())
        m_options.program = DefaultLegacyReaderProgram();
}

QByteArray LegacyReaderSource::run(const QStringList& arguments)
{
    QProcess reader;
    reader.setProgram(m_options.program);
    reader.setArguments(QStringList{m_path} + arguments);
    reader.setStandardErrorFile(QProcess::nullDevice()); // libmdb's warnings
    reader.setStandardInputFile(QProcess::nullDevice());
    reader.start(QIODevice::ReadOnly);
    // Starting gets the same limit as the silence check below.
    if (!reader.waitForStarted(m_options.timeLimitMs))
        throw Error(QStringLiteral("无法启动旧数据读取程序 %1").arg(m_options.program));

    QByteArray output;
    QElapsedTimer quiet;
    quiet.start();
    // Polls every 50 ms, and the timer restarts on each chunk of output, so only silence counts:
    // with the default 60000 ms, a reader that sends a row every second may run for any length of
    // time.
    for (;;) {
        reader.waitForReadyRead(50);
        const QByteArray chunk = reader.readAllStandardOutput();
        if (!chunk.isEmpty()) {
            output += chunk;
            quiet.restart();
        }
        // The loop ends only after the chunk above was taken, and the final read below picks up
        // whatever arrived after it.
        if (reader.state() == QProcess::NotRunning)
            break;
        if (quiet.elapsed() > m_options.timeLimitMs) {
            reader.kill();
            reader.waitForFinished(5000);
            throw Error(QStringLiteral("读取旧数据文件超时（%1 秒无进展），已停止读取")
                            .arg(m_options.timeLimitMs / 1000.0));
        }
        if (m_options.letMessagesRun)
            m_options.letMessagesRun();
    }
    output += reader.readAllStandardOutput();

    if (reader.exitStatus() != QProcess::NormalExit)
        throw Error(QStringLiteral("读取旧数据文件时读取程序异常终止"));
    const int code = reader.exitCode();
    // Output that cannot be parsed leaves the message empty, and the exit code is reported
    // instead.
    if (code != frames::Complete) {
        QString message;
        ignoreErrors("an unreadable answer of the reader: its exit code is told instead",
                     [&] { message = frames::parseAnswer(output).failure; });
        if (message.isEmpty())
            message = QStringLiteral("读取旧数据文件失败（读取程序退出码 %1）").arg(code);
        // Kept apart so that a file of another format can be told from a damaged one.
        if (code == frames::CannotOpen)
            throw LegacyFileUnreadable(message);
        throw Error(message);
    }
    return output;
}

QStringList LegacyReaderSource::tableNames()
{
    if (!m_haveNames) {
        const frames::Answer answer = frames::parseAnswer(run({}));
        if (!answer.failure.isEmpty())
            throw Error(answer.failure);
        m_names = answer.tableNames;
        m_haveNames = true;
    }
    return m_names;
}

QVector<QVariantMap> LegacyReaderSource::rows(const QString& table)
{
    const frames::Answer answer = frames::parseAnswer(run({table}));
    if (!answer.failure.isEmpty())
        throw Error(answer.failure);
    // Compared exactly, not ignoring case.
    if (answer.table != table)
        throw Error(QStringLiteral("旧数据读取程序的输出不完整或无效: 表名不符"));
    QVector<QVariantMap> rows;
    rows.reserve(answer.rows.size());
    for (const QVariantList& values : answer.rows) {
        QVariantMap row;
        for (int i = 0; i < answer.columns.size(); ++i)
            row.insert(answer.columns.at(i), values.at(i));
        rows.append(row);
    }
    return rows;
}

} // namespace rudu::startup
