#pragma once

#include "documents/viewers/ViewerSurface.h"
#include "host/WindowHost.h"

namespace rudu::documents {

// An imported web file ("WEBDR"): its stored file written out to MyDocuments
// like an office file and shown in the browser; the copy goes when the
// document is left.
class WebFileViewer : public host::DocumentViewer
{
public:
    explicit WebFileViewer(const ViewerSurface& surface) : m_s(surface) {}

    QWidget* widget() override;
    void showDocument(int documentId) override;
    bool leaveDocument() override;
    void layOutEditor(bool inserting) override;

private:
    ViewerSurface m_s;
};

} // namespace rudu::documents
