#pragma once

#include "documents/viewers/ViewerSurface.h"
#include "host/WindowHost.h"

namespace rudu::documents {

// A web address ("Url"): the browser goes to the stored address; the address
// bar shows it and, while the document is edited, changes it.
class AddressViewer : public host::DocumentViewer
{
public:
    explicit AddressViewer(const ViewerSurface& surface) : m_s(surface) {}

    QWidget* widget() override;
    void showDocument(int documentId) override;
    // The browser stops and goes back to the display page.
    bool leaveDocument() override;
    void layOutEditor(bool inserting) override;
    void editEnded() override;

private:
    ViewerSurface m_s;
};

} // namespace rudu::documents
