#pragma once

namespace rudu::host {
class WindowHost;
}

namespace rudu::fulltext {

class FullTextService;

// Installs the full-text search into the main window: the index of
// "QMSX.FDB" in the program folder, kept in its own thread and provided as
// the host's FullTextSearch; a rebuild shows its progress in the status bar.
// The index stops when the window closes. Lives as long as the host.
FullTextService* installFullText(host::WindowHost& host);

} // namespace rudu::fulltext
