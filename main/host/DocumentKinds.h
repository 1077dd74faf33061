#pragma once

#include <QList>
#include <QString>

namespace rudu::host {

// How the document pane shows a kind.
enum class ViewerKind {
    Page,      // the HTML page in the browser, edited in place
    RichText,  // the rich edit
    WebAddress,// the browser navigated to the stored address
    Office,    // a temporary copy in the embedded-object container
    Favorites, // the file favorites viewer
    WebFile,   // a stored web file written out and shown in the browser
};

// One document kind: the value of WENJIANLEIXING and everything the program
// decides by it.
struct DocumentKind
{
    QString kind;            // "HtmlN", "TextN", "Url", "DOC", "XLS", "WJSCJ", "WEBDR"
    QString listIcon;        // resource path of the list's icon
    ViewerKind viewer;
    QString exportExtension; // what an export writes (".htm", ".rtf", ".url", ".doc", ".xls"; empty: a folder)
    bool officeCopy;         // its bytes live in FileList and are shown from a copy in MyDocuments
    bool editableInPlace;    // the document pane edits its body (page or rich text)
};

// The kinds in their list order. A row whose kind is empty or unknown is an
// HTML page (the oldest rows have no kind).
const QList<DocumentKind>& documentKinds();
const DocumentKind& documentKind(const QString& kind);

} // namespace rudu::host
