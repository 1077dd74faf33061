#pragma once

#include "common/core/RuduError.h"

#include <QLoggingCategory>
#include <exception>
#include <type_traits>
#include <utility>

namespace rudu {

// The log of errors the program deliberately goes on without ("rudu.ignored").
inline const QLoggingCategory& ignoredErrorsLog()
{
    static const QLoggingCategory category("rudu.ignored");
    return category;
}

// Writes an error that is ignored, with the reason it may be, to the log.
inline void logIgnoredError(const char* reason, const std::exception& error)
{
    const auto* own = dynamic_cast<const Error*>(&error);
    qCWarning(ignoredErrorsLog).noquote()
        << QString::fromUtf8(reason) << QStringLiteral("—")
        << (own ? own->message() : QString::fromLocal8Bit(error.what()));
}

// The few places where an error is expected and the program rightly goes on
// without it: runs `body`; an exception of type E (rudu::Error unless named)
// that it lets out is logged with `reason` and ends here. Any other exception
// goes on to the caller. True when the body finished.
//   ignoreErrors("a page that does not answer keeps its place", [&] { browser->scrollTo(0, 0); });
template <typename E = Error, typename F> bool ignoreErrors(const char* reason, F&& body)
{
    static_assert(std::is_base_of_v<std::exception, E>, "ignoreErrors logs standard exceptions");
    try {
        std::forward<F>(body)();
        return true;
    } catch (const E& e) {
        logIgnoredError(reason, e);
        return false;
    }
}

} // namespace rudu
