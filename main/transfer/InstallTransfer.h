#pragma once

namespace rudu::host {
class WindowHost;
}

namespace rudu::transfer {

// Puts the export commands into the main window's menus: the document list's
// "所选文档导出到..." (N_SuoXuanWenDangDaoChuDao) and "该分组所有文档导出到..."
// (N34), and the office viewer's "导出文档" (N_DaoChuOLE). The import page
// (ImportPage) and the file button (replaceOfficeFile) are called by the
// new-document dialog and the window themselves.
void installTransfer(host::WindowHost& host);

} // namespace rudu::transfer
