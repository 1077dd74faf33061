#pragma once

namespace rudu::host {
class WindowHost;
}

namespace rudu::favorites {

class TForm_WenJianShouCangJia;

// Gives the document pane the favorites window as the viewer of "WJSCJ"
// documents, and registers the favorites page with the host's
// NewDocumentPages whenever they are provided. The viewer lives as long as
// the host.
void installFavorites(host::WindowHost& host);

// The favorites window installed into the host last (for tests and the
// dialog's wiring); nullptr before installFavorites().
TForm_WenJianShouCangJia* installedFavoritesWindow();

} // namespace rudu::favorites
