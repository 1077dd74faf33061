#pragma once

#include "documents/viewers/ViewerSurface.h"
#include "host/WindowHost.h"

namespace rudu::documents {

// An HTML page ("HtmlN"): its body poured into the display page of the
// browser, edited there in design mode. A new document of any kind starts
// as a page.
class PageViewer : public host::DocumentViewer
{
public:
    explicit PageViewer(const ViewerSurface& surface) : m_s(surface) {}

    QWidget* widget() override;
    void showDocument(int documentId) override;
    bool leaveDocument() override { return true; }
    void layOutEditor(bool inserting) override;
    void editBegun(bool inserting) override;
    void storeEdit() override;
    void editEnded() override;
    void cancelEdit() override;
    void postFailed() override;
    QString bodyColumn() const override { return QStringLiteral("HTML"); }
    // The display page with an empty body.
    void clear() override;

private:
    // The record's background colour and picture on the page.
    void applyBackground();
    ViewerSurface m_s;
};

} // namespace rudu::documents
