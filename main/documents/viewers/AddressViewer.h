#pragma once

#include "documents/viewers/ViewerSurface.h"
#include "host/WindowHost.h"

#include <QMetaObject>

namespace rudu::documents {

// A web address ("Url"): the browser goes to the stored address; the address
// bar shows it and, while the document is edited, changes it; its button
// goes to the address in the bar.
class AddressViewer : public host::DocumentViewer
{
public:
    explicit AddressViewer(const ViewerSurface& surface);
    ~AddressViewer() override;
    AddressViewer(const AddressViewer&) = delete;
    AddressViewer& operator=(const AddressViewer&) = delete;

    QWidget* widget() override;
    void showDocument(int documentId) override;
    // The browser stops and goes back to the display page.
    bool leaveDocument() override;
    void layOutEditor(bool inserting) override;
    void editEnded() override;
    QString bodyColumn() const override { return QStringLiteral("FILENAME"); }
    // The browser goes to the address in the bar.
    void addressButtonPressed() override;
    void clear() override;

private:
    // Outside editing the address stays readable in the address bar.
    void showAddressBar();
    ViewerSurface m_s;
    QMetaObject::Connection m_pageLoaded;
};

} // namespace rudu::documents
