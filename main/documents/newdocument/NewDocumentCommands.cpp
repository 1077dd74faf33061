#include "documents/newdocument/NewDocumentCommands.h"

#include "common/core/RuduError.h"
#include "common/widgets/MessageBox.h"
#include "documents/newdocument/NewDocumentDialog.h"
#include "host/WindowHost.h"

#include <QAction>

namespace rudu::documents {

namespace {
void openDialog(host::WindowHost& host, TForm_NewWenJian::Pages pages)
{
    if (!host.documents().resolvePendingEdit())
        return;
    try {
        TForm_NewWenJian::open(host, pages);
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("新建文档出现错误:"), e.message());
    }
}
} // namespace

void N_NewHtmlKongClick(host::WindowHost& host)
{
    // The record editor's own insert lays out the editor and gives the blank
    // HTML document its defaults.
    host.documents().beginNewDocument();
}

void N_HtmlMobanClick(host::WindowHost& host)
{
    openDialog(host, TForm_NewWenJian::Pages::Templates);
}

void N_NewBenDiTextClick(host::WindowHost& host)
{
    if (host.documents().resolvePendingEdit())
        createNewDocument(host, QStringLiteral("Text"));
}

void N_NewUrlWenDangClick(host::WindowHost& host)
{
    if (host.documents().resolvePendingEdit())
        createNewDocument(host, QStringLiteral("Url"));
}

void N_NewWaiBuWenJianQianRuClick(host::WindowHost& host)
{
    openDialog(host, TForm_NewWenJian::Pages::Import);
}

void N_NewWenJianShouCangJiaClick(host::WindowHost& host)
{
    openDialog(host, TForm_NewWenJian::Pages::Favorites);
}

void N_NweXinJianChuangTiClick(host::WindowHost& host)
{
    openDialog(host, TForm_NewWenJian::Pages::All);
}

void installNewDocumentCommands(host::WindowHost& host)
{
    if (host.findChild<QAction*>(QStringLiteral("N_NewHtmlKong"), Qt::FindDirectChildrenOnly))
        return; // installed already

    struct Command
    {
        const char* name;
        QString caption;
        void (*handler)(host::WindowHost&);
    };
    const Command commands[] = {
        {"N_NewHtmlKong", QStringLiteral("新建空本地Html文档"), &N_NewHtmlKongClick},
        {"N_HtmlMoban", QStringLiteral("利用模板新建本地Html文档"), &N_HtmlMobanClick},
        {"N_NewBenDiText", QStringLiteral("新建空本地文本文档"), &N_NewBenDiTextClick},
        {"N_NewUrlWenDang", QStringLiteral("新建网址收集类文档"), &N_NewUrlWenDangClick},
        {"N_NewWaiBuWenJianQianRu", QStringLiteral("新建外部文件嵌入文档"), &N_NewWaiBuWenJianQianRuClick},
        {"N_NewWenJianShouCangJia", QStringLiteral("新建文件收藏夹"), &N_NewWenJianShouCangJiaClick},
        {"N_NweXinJianChuangTi", QStringLiteral("新建文档窗体"), &N_NweXinJianChuangTiClick},
    };
    for (const Command& command : commands) {
        // The actions belong to the host (and so to the window).
        auto* action = new QAction(command.caption, &host);
        action->setObjectName(QString::fromLatin1(command.name));
        QObject::connect(action, &QAction::triggered, &host,
                         [&host, handler = command.handler] { handler(host); });
        // The dialog of everything stands apart from the single commands.
        if (command.handler == &N_NweXinJianChuangTiClick)
            host.addMenuSeparator(host::MenuPlace::NewDocumentMenu);
        host.addMenuAction(host::MenuPlace::NewDocumentMenu, action);
    }
}

} // namespace rudu::documents
