#include "common/widgets/SlotGuard.h"

#include "common/core/RuduError.h"
#include "common/widgets/MessageBox.h"
#include "common/core/Ignore.h"

namespace rudu {

QString exceptionText(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("未知错误"); // an exception that carries no text
    }
    return QStringLiteral("未知错误");
}

void reportUnexpectedError(const QString& detail)
{
    // An error while reporting one is not reported again; a report that ends
    // by an exception still lets the next error be reported.
    static int depth = 0;
    if (depth > 0) {
        qCWarning(ignoredErrorsLog).noquote()
            << QStringLiteral("an error while another was reported —") << detail;
        return;
    }
    struct Depth
    {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } inReport;
    ShowFailure(MB_ICONERROR, QStringLiteral("程序出现意外错误:"), detail);
}

void endUnexpectedError(std::exception_ptr error, bool report) noexcept
{
    const QString text = exceptionText(error);
    if (!report) {
        qCWarning(ignoredErrorsLog).noquote()
            << QStringLiteral("ended without a message —") << text;
        return;
    }
    try {
        reportUnexpectedError(text);
    } catch (...) {
        qCCritical(ignoredErrorsLog).noquote()
            << QStringLiteral("could not be reported —") << text << QStringLiteral("—")
            << exceptionText(std::current_exception());
    }
}

} // namespace rudu
