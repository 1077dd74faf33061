#pragma once

class QAction;

namespace rudu::window {
class TFormshanxian;
}

namespace rudu::documents {

// Puts the new-document commands into the main window: the drop-down menu of
// the tool button RzToolButton_NewWenDang and the list menu's sub-menu
// "新增文档" get the items N_NewHtmlKong, N_HtmlMoban, N_NewBenDiText,
// N_NewUrlWenDang and N_NweXinJianChuangTi (QActions of the window with those
// object names), and both become visible. Call once, after FormCreate().
void installNewDocumentCommands(window::TFormshanxian* window);

// The commands. Each first posts a document that is being edited; when that
// fails (the error is shown) the command does nothing more.
void N_NewHtmlKongClick(window::TFormshanxian* window);   // "新建空本地Html文档"
void N_HtmlMobanClick(window::TFormshanxian* window);     // "利用模板新建本地Html文档"
void N_NewBenDiTextClick(window::TFormshanxian* window);  // "新建空本地文本文档"
void N_NewUrlWenDangClick(window::TFormshanxian* window); // "新建网址收集类文档"
void N_NweXinJianChuangTiClick(window::TFormshanxian* window); // "新建文档窗体"

} // namespace rudu::documents
