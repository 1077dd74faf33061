#pragma once

#include "documents/viewers/ViewerSurface.h"
#include "host/WindowHost.h"

namespace rudu::documents {

// Rich text ("TextN"): the stored RTF in the rich edit beside the viewer panel.
class RichTextViewer : public host::DocumentViewer
{
public:
    explicit RichTextViewer(const ViewerSurface& surface) : m_s(surface) {}

    QWidget* widget() override;
    void showDocument(int documentId) override;
    bool leaveDocument() override { return true; }
    void layOutEditor(bool inserting) override;
    void storeEdit() override;
    void editEnded() override;
    QString bodyColumn() const override { return QStringLiteral("NEIRONG"); }
    void clear() override;
    // The edited text goes into the record as RTF.
    void storeWithoutEventLoop(bool editing) override;

private:
    // The edited text into the record as RTF.
    void storeText();
    ViewerSurface m_s;
};

} // namespace rudu::documents
