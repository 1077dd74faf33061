/*
 * Writes the bytes to a fresh temporary folder and converts them to plain text with
 * OfficeConverter within the time limit. The result is read back through the text codec. Every
 * failure, from writing the file to a conversion error, gives an empty string, and the folder is
 * removed on return.
 */
#include "fulltext/OfficeText.h"

#include "common/core/RuduError.h"
#include "common/core/TextCodec.h"
#include "viewers/office/OfficeConverter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace rudu::fulltext {

QString officeFileText(const QByteArray& bytes, const QString& extension, int timeLimitMs,
                       const std::atomic_bool* stop)
{
    // Without bytes or an office program, no temporary folder is made.
    if (bytes.isEmpty() || OfficeConverter::officeProgram().isEmpty())
        return {};
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/rudu-fulltext-XXXXXX"));
    if (!folder.isValid())
        return {};
    // The file's name is the program's own: no part of it comes from the document.
    static const QRegularExpression plainExtension(QStringLiteral("^\\.[A-Za-z0-9]{1,8}$"));
    // ".docx" is kept; an empty extension or one with a path such as "../x" becomes ".doc".
    const QString input = folder.filePath(
        QStringLiteral("document") +
        (plainExtension.match(extension).hasMatch() ? extension : QStringLiteral(".doc")));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
    }
    try {
        OfficeConverter converter;
        // Checks the stop flag every 100 ms and cancels a running conversion when it is set.
        QTimer stopping;
        if (stop) {
            QObject::connect(&stopping, &QTimer::timeout, &converter, [&converter, stop] {
                if (stop->load())
                    converter.cancel();
            });
            stopping.start(100);
        }
        const QString output = converter.convert(
            input, QStringLiteral("txt"), folder.filePath(QStringLiteral("out")), timeLimitMs);
        QFile text(output);
        if (output.isEmpty() || !text.open(QIODevice::ReadOnly))
            return {};
        return textcodec::decodeText(text.readAll()).text;
    } catch (const Error& e) {
        qWarning("full-text index: an office file's text: %s", qPrintable(e.message()));
        return {};
    }
}

} // namespace rudu::fulltext
