#include "startup/ServerConnect.h"

#include "common/widgets/MessageBox.h"

namespace rudu::startup {

ServerAnswer askAfterServerFailure(const QString& address, const QString& engineText)
{
    const QString text = QStringLiteral("无法连接文集服务器 %1 ：").arg(address) + QLatin1Char('\r') +
                         engineText.trimmed() + QLatin1Char('\r') +
                         QStringLiteral("选择“是”重新连接，选择“否”使用本机文集启动，选择“取消”退出系统。");
    switch (ShowMessBox(MB_ICONQUESTION, text, QStringLiteral("系统提示"), MB_YESNOCANCEL)) {
    case IDSHI:
        return ServerAnswer::Retry;
    case IDFOU:
        return ServerAnswer::Local;
    default:
        return ServerAnswer::Quit;
    }
}

} // namespace rudu::startup
