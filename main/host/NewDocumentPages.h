#pragma once

#include <QString>
#include <QVector>
#include <functional>

class QWidget;

namespace rudu::host {

class WindowHost;

// A page a feature brings to the new-document dialog (the import of external
// files, the file favorites). It carries its own work; its widget is a
// child of the dialog's tab.
class NewDocumentPage
{
public:
    virtual ~NewDocumentPage() = default;
    virtual QWidget* widget() = 0;
    // True while its work runs: the dialog does not close then.
    virtual bool busy() const = 0;
};

// What a feature registers: the page's tab, its command in the new-document
// menu, and how a page is made for each dialog.
struct NewDocumentPageKind
{
    QString tabName;  // the tab's object name ("TabSheet_WaiBuWenJian")
    QString tabTitle; // the tab's text ("外部文件嵌入")
    QString command;  // the command's object name ("N_NewWaiBuWenJianQianRu")
    // The command's text, and the dialog's caption when it shows the page alone.
    QString caption;
    QString pageMode; // the dialog's page mode on the page ("WaiBuDaoRu")
    // Makes the page inside `parent`; the page calls `finished` when its work
    // is done (the dialog then closes as its OK button does).
    std::function<NewDocumentPage*(WindowHost& host, QWidget* parent,
                                   std::function<void()> finished)>
        create;
};

// The new-document dialog's pages, provided by the documents feature: the
// features that bring a page register it (host.whenProvided); the dialog and
// the new-document menu show the pages in the order they came.
class NewDocumentPages
{
public:
    virtual ~NewDocumentPages() = default;
    virtual void addPage(const NewDocumentPageKind& kind) = 0;
    virtual QVector<NewDocumentPageKind> pages() const = 0;
};

} // namespace rudu::host
