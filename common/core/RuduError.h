#pragma once

#include <QString>
#include <stdexcept>

namespace rudu {

// An error a routine raises for its caller to report. The text is the one the
// user sees after "错误信息:" in the program's message box.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace rudu
