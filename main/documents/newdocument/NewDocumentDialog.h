#pragma once

#include <optional>
#include <QDialog>
#include <QString>
#include <QVector>

class QAction;

namespace Ui {
class TForm_NewWenJian;
}

namespace rudu::host {
class NewDocumentPage;
class WindowHost;
} // namespace rudu::host

namespace rudu {
class WindowChrome;
}

namespace rudu::documents {

// What an attempt to create a document came to.
enum class NewDocumentResult
{
    Created,  // the new document is stored and open for editing
    NoGroup,  // refused: the all-records pseudo-group is selected ("请选择一个分组。")
    Declined, // the template page is missing and the user did not want an empty page
    Failed    // an error was shown; nothing was created
};

// The number of the group shown in the main window; for all documents (and
// the search results shown in their pane) the warning "请选择一个分组。" is
// shown and nothing is returned.
std::optional<int> chosenGroupOrWarn(host::WindowHost& host);

// Creates a document of the kind "Html", "Text" or "Url" in the group shown,
// through the host's documents, the way the OK button of the new-document
// dialog does: title, kind, group and the sub-category of the current
// document; for "Html" with a template (a sub-folder name of Template/, empty
// for the blank page) the template's pictures are copied into Images/ and its
// page becomes the document's text. A missing template page declined leaves
// everything as it was. The document is inserted through the window's
// documents controller (which resolves a pending edit first) and then opened
// for editing.
NewDocumentResult createNewDocument(host::WindowHost& host, const QString& kindChoice,
                                    const QString& templateName = QString());

// A template page refers to its pictures as "images/...", but they are copied
// into the program's "Images" folder and file names are case-sensitive here.
// Rewrites relative references starting with "images/" (or "./images/") in
// src, href and background attributes and in CSS url() to "Images/".
QString pointToImagesFolder(const QString& pageText);

// The template names under ProgramFolder/Template/ in the order the folder
// lists them. Hidden folders (a name starting with ".") and folders the user
// cannot write are left out.
QStringList templateNames();

// The new-document dialog (caption "新建文档"): the first page creates blank
// HTML, rich-text and web-address documents and HTML documents from a
// template; the pages the features register (host::NewDocumentPages: the
// import, the file favorites) follow it and carry their own work.
class TForm_NewWenJian : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_NewWenJian(host::WindowHost& host);
    ~TForm_NewWenJian() override;

    // The dialog being shown, or nullptr (progress reports reach it through this).
    static TForm_NewWenJian* current();

    // Which pages the opening command shows.
    enum class Pages
    {
        All,       // "新建文档窗体"
        Templates, // "利用模板新建本地Html文档": only the template part of the first page
        One,       // only the registered page of the tab name given, captioned with its command
    };
    // Chooses the pages, runs the page-change handler once and shows the
    // dialog modally; the dialog is freed when it returns, also on an error.
    static int open(host::WindowHost& host, Pages pages, const QString& tabName = QString());

    // "Html", "Text" or "Url": the kind chosen on the first page.
    QString kindChoice() const { return m_kindChoice; }

    // The selected template's name; empty for "空白页" or no selection.
    QString chosenTemplate() const;
    // The title-bar caption.
    void setCaption(const QString& text);

    // The registered page of the tab name, or nullptr.
    host::NewDocumentPage* page(const QString& tabName) const;

    // Not while a registered page's work (an import, a storing loop) runs.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Skin, registered pages, the first page and its templates.
    void prepare();
    // "加载模板" (Action_JiaZaiMoBan): the template list read again.
    void loadTemplates();
    // The kind list of the first page (cxCheckListBox_WenDanLeiXing).
    void kindChosen();
    // The template list (cxListBox_WenDanMoban): its name and thumbnail.
    void templateChosen();
    // A double click on the thumbnail (Image1) previews the template.
    void previewTemplate();
    // "确定" (btn_QueDing), or "关闭" on a registered page.
    void confirm();
    // Another page (RzPageControl1) became current.
    void pageChanged();
    bool busy() const;
    void addRegisteredPages();

    // The controls keep their form's names as object names (tests find them by those).
    Ui::TForm_NewWenJian* ui;
    WindowChrome* m_chrome = nullptr; // the drawn title bar, moving and the rounded outline
    QAction* m_loadTemplatesAction = nullptr;
    // "NewWenDang" or a registered page's mode ("WaiBuDaoRu", "WJSCJ"): what the OK button does.
    QString m_pageMode = QStringLiteral("NewWenDang");
    QString m_kindChoice = QStringLiteral("Html");
    host::WindowHost& m_host;
    struct RegisteredPage
    {
        QString tabName;
        QString caption;
        QString pageMode;
        QWidget* tab = nullptr;
        host::NewDocumentPage* page = nullptr; // its widget is a child of the tab
    };
    QVector<RegisteredPage> m_pages;
};

} // namespace rudu::documents
