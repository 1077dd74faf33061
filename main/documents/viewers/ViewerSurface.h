#pragma once

#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QTextEdit;
class QToolButton;
class QWidget;

namespace rudu {
class OleContainer;
class WebBrowser;
namespace storage {
class DataSet;
}
} // namespace rudu

namespace rudu::documents {

// The parts of the document pane its own viewers work on: the document data
// set (its current row is the document shown or edited), the browser and the
// rich edit the kinds share, and the panels around them.
struct ViewerSurface
{
    storage::DataSet* record = nullptr;
    WebBrowser* browser = nullptr;
    QTextEdit* richEdit = nullptr;  // the rich text, beside the viewer panel
    QWidget* viewerPanel = nullptr; // holds the browser, the office box and the features' viewers
    QWidget* officeBox = nullptr;   // the office preview with its toolbar
    OleContainer* office = nullptr; // the office preview itself
    QWidget* pageToolbar = nullptr; // the HTML editing toolbar's panel
    QWidget* richTextToolbar = nullptr; // the rich text toolbar's panel
    QWidget* addressBar = nullptr;      // the address (or file) bar
    QLabel* addressLabel = nullptr;
    QLineEdit* addressEdit = nullptr;
    QToolButton* goButton = nullptr;
    // The length of a text column of the document row (0: unknown or unlimited).
    std::function<int(const QString& column)> columnLength;
    // A viewer replaced stored values of the record being edited: the editors
    // show them, and a cancel reads the stored row again.
    std::function<void()> storedValuesReplaced;

    // The browser fills the viewer panel.
    void browserLayout() const;
    // The viewer panel shows none of the pane's own viewers (a feature's viewer fills it).
    void emptyViewerPanel() const;
    // The current document's ID.
    int documentId() const;
    // The copy of the current document's stored file in MyDocuments.
    QString copyPath() const;
    // The display page the browser shows between documents.
    static QString displayPage();
};

} // namespace rudu::documents
