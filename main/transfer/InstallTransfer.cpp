/*
 * Wires the transfer features into the main window host. installTransfer registers the import page
 * with NewDocumentPages whenever the host provides them, and adds four export actions to the
 * document list menu, the office menu and the office toolbar. It also gives the host a callback
 * that replaces an office document's stored file, turning the transfer layer's OfficeReplacement
 * into the host's own ReplacedOfficeFile.
 */
#include "transfer/InstallTransfer.h"

#include "transfer/ExportDocuments.h"
#include "transfer/ImportFiles.h"
#include "host/NewDocumentPages.h"
#include "host/WindowHost.h"

#include <QAction>

namespace rudu::transfer {

void installTransfer(host::WindowHost& host)
{
    // Each action is parented to the host, which owns it. The host is also the connection context,
    // so the triggered connection ends with the host.
    const auto add = [&host](host::MenuPlace place, const char* name, const QString& caption,
                             void (*run)(host::WindowHost&)) {
        auto* action = new QAction(caption, &host);
        action->setObjectName(QLatin1String(name));
        host::WindowHost* h = &host;
        QObject::connect(action, &QAction::triggered, &host, [h, run] { run(*h); });
        host.addMenuAction(place, action);
    };
    // The page "外部文件嵌入" of the new-document dialog.
    host.whenProvided<host::NewDocumentPages>(&host, [](host::NewDocumentPages* pages) {
        pages->addPage({QStringLiteral("TabSheet_WaiBuWenJian"), QStringLiteral("外部文件嵌入"),
                        QStringLiteral("N_NewWaiBuWenJianQianRu"),
                        QStringLiteral("新建外部文件嵌入文档"), QStringLiteral("WaiBuDaoRu"),
                        [](host::WindowHost& h, QWidget* parent, std::function<void()> finished) {
                            // The page's importFinished signal runs the dialog's `finished`
                            // callback. The page is the context, so the connection ends when the
                            // page is deleted.
                            auto* page = new ImportPage(h, parent);
                            QObject::connect(page, &ImportPage::importFinished, page,
                                             std::move(finished));
                            return static_cast<host::NewDocumentPage*>(page);
                        }});
    });
    host.addMenuSeparator(host::MenuPlace::DocumentListMenu);
    add(host::MenuPlace::DocumentListMenu, "N_SuoXuanWenDangDaoChuDao",
        QStringLiteral("所选文档导出到..."), &exportSelectedDocuments);
    add(host::MenuPlace::DocumentListMenu, "N34", QStringLiteral("该分组所有文档导出到..."),
        &exportGroupDocuments);
    add(host::MenuPlace::OfficeMenu, "N_DaoChuOLE", QStringLiteral("导出文档"),
        &exportCurrentOfficeFile);
    add(host::MenuPlace::OfficeToolbar, "RzToolButton_DaoChuOLE", QStringLiteral("导出"),
        &exportCurrentOfficeFile);
    // The toolbar action is looked up by object name among the host's children after it was added;
    // when it is not found, the tooltip is simply not set.
    if (QAction* button = host.findChild<QAction*>(QStringLiteral("RzToolButton_DaoChuOLE")))
        button->setToolTip(QStringLiteral("导出此文档"));

    // The file button of an office document being edited replaces its stored file.
    host::WindowHost* h = &host;
    host.setOfficeFileReplacer(
        [h](int documentId,
            const std::function<void()>& releaseViewer) -> std::optional<host::ReplacedOfficeFile> {
            const std::optional<OfficeReplacement> replaced =
                replaceOfficeFile(*h, documentId, releaseViewer);
            // A cancelled, refused or failed replacement has already shown its message, so it only
            // passes on as nullopt.
            if (!replaced)
                return std::nullopt;
            return host::ReplacedOfficeFile{replaced->kind, replaced->title, replaced->fileName,
                                            replaced->modified};
        });
}

} // namespace rudu::transfer
