#pragma once

#include "documents/viewers/ViewerSurface.h"
#include "host/DocumentKinds.h"
#include "host/WindowHost.h"

#include <map>
#include <memory>

namespace rudu::documents {

class OfficeViewer;

// The document pane's own viewers, one for each way a kind is shown
// (host::ViewerKind). A kind that features show (the file favorites) has
// none here: the feature gives its viewer to the pane.
class KindViewers
{
public:
    explicit KindViewers(const ViewerSurface& surface);
    ~KindViewers();
    KindViewers(const KindViewers&) = delete;
    KindViewers& operator=(const KindViewers&) = delete;

    // The viewer of a kind (WENJIANLEIXING; empty or unknown: a page); null
    // for a kind a feature shows.
    host::DocumentViewer* forKind(const QString& kind) const;
    host::DocumentViewer* forViewer(host::ViewerKind viewer) const;
    // One of these viewers (not one a feature gave).
    bool owns(const host::DocumentViewer* viewer) const;

    // What the file button of an office document being edited does.
    void setOfficeFileReplacer(host::OfficeFileReplacer replacer);

private:
    std::map<host::ViewerKind, std::unique_ptr<host::DocumentViewer>> m_viewers;
    OfficeViewer* m_office = nullptr;
};

} // namespace rudu::documents
