#include "common/widgets/SlotGuard.h"

#include "common/core/RuduError.h"
#include "common/widgets/MessageBox.h"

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
    }
    return QStringLiteral("未知错误");
}

void reportUnexpectedError(const QString& detail)
{
    static int depth = 0; // an error while reporting one is not reported again
    if (depth > 0)
        return;
    ++depth;
    ShowFailure(MB_ICONERROR, QStringLiteral("程序出现意外错误:"), detail);
    --depth;
}

} // namespace rudu
