#pragma once

#include <QString>
#include <exception>
#include <type_traits>
#include <utility>

namespace rudu {

// The one place that reports an error no handler expected: a message box
// ("程序出现意外错误:" and the error's text); the program goes on.
void reportUnexpectedError(const QString& detail);
// The text of any exception (rudu::Error, std::exception, anything else).
QString exceptionText(std::exception_ptr error);
// Ends an exception no handler expected: reported (with report true) or
// logged; a report that fails is logged too. Never throws.
void endUnexpectedError(std::exception_ptr error, bool report) noexcept;

// Runs `body`; an exception it lets out is reported (or, with report false,
// only logged) and never reaches the caller. True when the body finished.
template <typename F>
bool runGuarded(F&& body, bool report = true) noexcept
{
    try {
        std::forward<F>(body)();
        return true;
    } catch (...) {
        endUnexpectedError(std::current_exception(), report);
        return false;
    }
}

// A slot body that no exception leaves: connect(sender, signal, this, guardedSlot([..] { .. })).
// The body takes all of the signal's arguments or none of them.
template <typename F>
auto guardedSlot(F body)
{
    return [body = std::move(body)](auto&&... args) {
        runGuarded([&] {
            if constexpr (std::is_invocable_v<const F&, decltype(args)...>)
                body(std::forward<decltype(args)>(args)...);
            else
                body();
        });
    };
}

} // namespace rudu
