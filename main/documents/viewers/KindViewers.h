#pragma once

#include "documents/viewers/ViewerSurface.h"
#include "host/DocumentKinds.h"

#include <functional>
#include <map>
#include <memory>

namespace rudu::host {
class DocumentViewer;
}

namespace rudu::documents {

class OfficeViewer;
class PageViewer;
class RichTextViewer;

// The document pane's own viewers, one for each way a kind is shown
// (host::ViewerKind). A kind that features show (the file favorites) has
// none here: the feature gives its viewer to the pane.
class KindViewers
{
public:
    KindViewers(const ViewerSurface& surface, std::function<bool()> canReplaceOfficeFile);
    ~KindViewers();
    KindViewers(const KindViewers&) = delete;
    KindViewers& operator=(const KindViewers&) = delete;

    // The viewer of a kind (WENJIANLEIXING; empty or unknown: a page); null
    // for a kind a feature shows.
    host::DocumentViewer* forKind(const QString& kind) const;
    host::DocumentViewer* forViewer(host::ViewerKind viewer) const;

    // The viewers the pane needs beyond the common interface: a new document
    // starts as a page, the rich text is stored without an event loop, and the
    // office copies are stored at exit.
    PageViewer& page() const { return *m_page; }
    RichTextViewer& richText() const { return *m_richText; }
    OfficeViewer& office() const { return *m_office; }

private:
    std::map<host::ViewerKind, std::unique_ptr<host::DocumentViewer>> m_viewers;
    PageViewer* m_page = nullptr;
    RichTextViewer* m_richText = nullptr;
    OfficeViewer* m_office = nullptr;
};

} // namespace rudu::documents
