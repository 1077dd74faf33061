#include "documents/newdocument/NewDocumentCommands.h"

#include "common/core/RuduError.h"
#include "common/widgets/MessageBox.h"
#include "documents/newdocument/NewDocumentDialog.h"
#include "host/NewDocumentPages.h"
#include "host/WindowHost.h"

#include <QAction>

namespace rudu::documents {

namespace {
void openDialog(host::WindowHost& host, TForm_NewWenJian::Pages pages,
                const QString& tabName = QString())
{
    if (!host.documents().resolvePendingEdit())
        return;
    try {
        TForm_NewWenJian::open(host, pages, tabName);
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("新建文档出现错误:"), e.message());
    }
}

// The host's NewDocumentPages: each registered page gets its command in the
// new-document menu, after the commands of the documents' own kinds.
class PageRegistry : public QObject, public host::NewDocumentPages
{
public:
    explicit PageRegistry(host::WindowHost& host) : QObject(&host), m_host(host)
    {
        setObjectName(QStringLiteral("NewDocumentPages"));
    }
    void addPage(const host::NewDocumentPageKind& kind) override
    {
        m_pages.append(kind);
        auto* action = new QAction(kind.caption, &m_host);
        action->setObjectName(kind.command);
        QObject::connect(action, &QAction::triggered, &m_host,
                         [window = &m_host, tab = kind.tabName] {
                             openDialog(*window, TForm_NewWenJian::Pages::One, tab);
                         });
        m_host.addMenuAction(host::MenuPlace::NewDocumentMenu, action);
    }
    QVector<host::NewDocumentPageKind> pages() const override { return m_pages; }

private:
    host::WindowHost& m_host;
    QVector<host::NewDocumentPageKind> m_pages;
};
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
        {"N_NweXinJianChuangTi", QStringLiteral("新建文档窗体"), &N_NweXinJianChuangTiClick},
    };
    for (const Command& command : commands) {
        // The actions belong to the host (and so to the window).
        auto* action = new QAction(command.caption, &host);
        action->setObjectName(QString::fromLatin1(command.name));
        QObject::connect(action, &QAction::triggered, &host,
                         [&host, handler = command.handler] { handler(host); });
        if (command.handler == &N_NweXinJianChuangTiClick) {
            // The pages features registered before (they come now) or register
            // later: their commands follow the own kinds'. The dialog of
            // everything stands apart from the single commands.
            auto* pages = new PageRegistry(host);
            host.provide<host::NewDocumentPages>(pages, pages);
            host.addMenuSeparator(host::MenuPlace::NewDocumentMenu);
        }
        host.addMenuAction(host::MenuPlace::NewDocumentMenu, action);
    }
}

} // namespace rudu::documents
