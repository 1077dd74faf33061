#include "transfer/InstallTransfer.h"

#include "transfer/ExportDocuments.h"
#include "window/host/WindowHost.h"

#include <QAction>

namespace rudu::transfer {

void installTransfer(host::WindowHost& host)
{
    const auto add = [&host](host::MenuPlace place, const char* name, const QString& caption,
                             void (*run)(host::WindowHost&)) {
        auto* action = new QAction(caption, &host);
        action->setObjectName(QLatin1String(name));
        host::WindowHost* h = &host;
        QObject::connect(action, &QAction::triggered, &host, [h, run] { run(*h); });
        host.addMenuAction(place, action);
    };
    host.addMenuSeparator(host::MenuPlace::DocumentListMenu);
    add(host::MenuPlace::DocumentListMenu, "N_SuoXuanWenDangDaoChuDao",
        QStringLiteral("所选文档导出到..."), &exportSelectedDocuments);
    add(host::MenuPlace::DocumentListMenu, "N34", QStringLiteral("该分组所有文档导出到..."),
        &exportGroupDocuments);
    add(host::MenuPlace::OfficeMenu, "N_DaoChuOLE", QStringLiteral("导出文档"),
        &exportCurrentOfficeFile);
}

} // namespace rudu::transfer
