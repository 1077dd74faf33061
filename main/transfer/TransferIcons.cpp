/*
 * Loads the transfer module's SVG icons from its compiled resource, registering that resource
 * once, and picks a list icon by document kind.
 */
#include "transfer/TransferIcons.h"

// Q_INIT_RESOURCE has to be called outside any namespace, hence this static helper.
static void initTransferResource()
{
    Q_INIT_RESOURCE(transfer);
}

namespace rudu::transfer {

QIcon transferIcon(const QString& name)
{
    static bool loaded = (initTransferResource(), true);
    Q_UNUSED(loaded);
    return QIcon(QStringLiteral(":/rudu/transfer/icons/") + name + QStringLiteral(".svg"));
}

QIcon kindIcon(const QString& kind)
{
    if (kind == QLatin1String("DOC"))
        return transferIcon(QStringLiteral("word"));
    if (kind == QLatin1String("XLS"))
        return transferIcon(QStringLiteral("excel"));
    // Any other kind, including empty, gets the web icon.
    return transferIcon(QStringLiteral("web"));
}

} // namespace rudu::transfer
