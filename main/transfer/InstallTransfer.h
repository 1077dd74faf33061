#pragma once

namespace rudu::host {
class WindowHost;
}

namespace rudu::transfer {

// Puts the export commands into the main window's menus: the document list's
// "所选文档导出到..." (N_SuoXuanWenDangDaoChuDao) and "该分组所有文档导出到..."
// (N34), the office viewer's "导出文档" (N_DaoChuOLE) and its toolbar's "导出"
// (RzToolButton_DaoChuOLE); and gives the document pane the file button's
// command (replaceOfficeFile). The import page (ImportPage) is registered with
// the host's NewDocumentPages, whenever they are provided.
void installTransfer(host::WindowHost& host);

} // namespace rudu::transfer
