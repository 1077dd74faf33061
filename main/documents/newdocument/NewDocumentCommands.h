#pragma once

namespace rudu::host {
class WindowHost;
}

namespace rudu::documents {

// Installs the new-document commands through the window host: the items
// N_NewHtmlKong, N_HtmlMoban, N_NewBenDiText, N_NewUrlWenDang and
// N_NweXinJianChuangTi (QActions with those object names) go into the
// host's new-document menu (the drop-down of the new-document button and the
// list menu's "新增文档"), and it provides the host's NewDocumentPages: the
// commands of the pages features register come before N_NweXinJianChuangTi
// when those features are installed first. Call once, after FormCreate().
void installNewDocumentCommands(host::WindowHost& host);

// The commands. Each first stores a document that is being edited; when that
// fails (the error is shown) the command does nothing more.
void N_NewHtmlKongClick(host::WindowHost& host);        // "新建空本地Html文档"
void N_HtmlMobanClick(host::WindowHost& host);          // "利用模板新建本地Html文档"
void N_NewBenDiTextClick(host::WindowHost& host);       // "新建空本地文本文档"
void N_NewUrlWenDangClick(host::WindowHost& host);      // "新建网址收集类文档"
void N_NweXinJianChuangTiClick(host::WindowHost& host); // "新建文档窗体"

} // namespace rudu::documents
