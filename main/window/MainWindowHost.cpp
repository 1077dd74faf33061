#include "window/MainWindowHost.h"

#include "common/RuduError.h"
#include "common/Unit_MessBoX.h"
#include "storage/Command.h"
#include "ui_Unitshanxian.h"
#include "window/DocumentList.h"
#include "window/Unitshanxian.h"
#include "window/web/WebBrowser.h"
#include "window/widgets/NavBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QSqlQuery>
#include <QToolButton>
#include <QVBoxLayout>

namespace rudu::window {

namespace {
constexpr int kAllDocumentsTag = 99999;

QVBoxLayout* paneLayout(QWidget* pane)
{
    if (auto* layout = qobject_cast<QVBoxLayout*>(pane->layout()))
        return layout;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}
} // namespace

// The documents of the window over its document data set and navigator.
class MainWindowHost::Documents : public host::DocumentsController
{
public:
    explicit Documents(TFormshanxian* window) : w(window) {}

    storage::DataSet& ds() const { return w->ADODataSet1; }
    bool hasCurrent() const { return ds().isActive() && (!ds().isEmpty() || ds().isEditing()); }

    int activeGroup() const override
    {
        const NavBar* nav = w->ui->dxNavBar_ZongFenLei;
        const int tag = nav->groupTag(nav->activeIndex());
        return tag == kAllDocumentsTag ? -1 : tag;
    }
    int currentDocument() const override
    {
        return hasCurrent() && !ds().field(QStringLiteral("ID")).isNull()
                   ? ds().field(QStringLiteral("ID")).asInteger()
                   : -1;
    }
    QString currentKind() const override { return hasCurrent() ? w->currentKind() : QString(); }
    QVector<int> selectedDocuments() const override
    {
        QVector<int> ids;
        const int idField = ds().fieldIndex(QStringLiteral("ID"));
        for (int row : w->cxGrid_wenjiliebiao->selectedDataSetRows())
            ids << ds().valueAt(row, idField).toInt();
        return ids;
    }
    bool isEditing() const override { return ds().isEditing(); }

    bool resolvePendingEdit(const QString& question) override
    {
        if (!ds().isEditing())
            return true;
        if (!question.isEmpty()) {
            w->resolvePendingEdit(question);
            return !ds().isEditing();
        }
        try {
            return ds().post();
        } catch (const Error& e) {
            ShowFailure(MB_ICONWARNING, QStringLiteral("数据保存出现错误！"), e.message());
            return false;
        }
    }

    int insertDocument(const host::NewDocument& d) override
    {
        if (!resolvePendingEdit({}))
            return -1;
        int group = d.group >= 0 ? d.group : activeGroup();
        if (group < 0)
            group = 1; // all documents or search results: the default group
        QString subCategory = d.subCategory;
        if (subCategory.trimmed().isEmpty()) {
            subCategory = QStringLiteral("...");
            if (hasCurrent() &&
                !ds().field(QStringLiteral("FENLEI1")).asString().trimmed().isEmpty())
                subCategory = ds().field(QStringLiteral("FENLEI1")).asString();
        }
        const QString kind = d.kind.isEmpty() ? QStringLiteral("HtmlN") : d.kind;
        QString bodyField = QStringLiteral("NEIRONG");
        if (kind == QStringLiteral("HtmlN"))
            bodyField = QStringLiteral("HTML");
        else if (kind == QStringLiteral("Url"))
            bodyField = QStringLiteral("FILENAME");

        // The insertion runs with the events held back, so the current document
        // is left first: an edited office file is written back and a web page
        // gives way to the display page.
        w->ADODataSet1BeforeScroll();
        QString failure;
        int id = -1;
        {
            const host::EventSuppression quiet(w->SuppressEvents);
            try {
                if (!ds().insert())
                    return -1;
                ds().setValue(QStringLiteral("TIMU"),
                              d.title.trimmed().isEmpty() ? QStringLiteral("新建文档") : d.title);
                ds().setValue(QStringLiteral("ZUOZHE"), d.author);
                ds().setValue(QStringLiteral("WENJIANLEIXING"), kind);
                ds().setValue(QStringLiteral("FEILEI"), group);
                ds().setValue(QStringLiteral("FENLEI1"), subCategory);
                ds().setValue(QStringLiteral("CHUANGJIANSHIJIAN"), QDateTime::currentDateTime());
                if (!d.body.isEmpty())
                    ds().setValue(bodyField, d.body);
                ds().post();
                if (ds().field(QStringLiteral("PAIXU")).asString().trimmed().isEmpty()) {
                    ds().edit();
                    ds().setValue(QStringLiteral("PAIXU"),
                                  ds().field(QStringLiteral("ID")).value());
                    ds().post();
                }
                id = ds().field(QStringLiteral("ID")).asInteger();
            } catch (const Error& e) {
                if (ds().isEditing())
                    ds().cancel(); // still held back: the display is untouched
                failure = e.message();
            }
        }
        if (id < 0) {
            ShowFailure(MB_ICONWARNING, QStringLiteral("新建文档出现错误:"), failure);
            return -1;
        }
        w->ADODataSet1AfterScroll();
        return id;
    }

    void refresh() override
    {
        const int id = currentDocument();
        try {
            {
                const host::EventSuppression quiet(w->SuppressEvents);
                ds().requery();
                if (id >= 0)
                    ds().locate(QStringLiteral("ID"), id);
            }
            w->ADODataSet1AfterScroll();
        } catch (const Error& e) {
            ShowFailure(MB_ICONERROR, QStringLiteral("读取文档出现错误:"), e.message());
        }
        w->refreshRecordPosition();
    }

    bool moveTo(int documentId) override
    {
        if (!resolvePendingEdit({}))
            return false;
        try {
            if (ds().locate(QStringLiteral("ID"), documentId))
                return true;
            QSqlQuery q = ds().connection()->run(
                QStringLiteral("select FEILEI from \"QMSX_xiaohua\" where ID=?"), {documentId});
            if (!q.next())
                return false;
            NavBar* nav = w->ui->dxNavBar_ZongFenLei;
            const int index = nav->indexOfTag(q.value(0).toInt());
            if (index < 0)
                return false;
            nav->setActiveIndex(index);
            return ds().locate(QStringLiteral("ID"), documentId);
        } catch (const Error& e) {
            ShowFailure(MB_ICONERROR, QStringLiteral("读取文档出现错误:"), e.message());
            return false;
        }
    }

    bool editCurrent() override
    {
        if (currentDocument() < 0)
            return false;
        try {
            return ds().isEditing() || ds().edit();
        } catch (const Error& e) {
            ShowFailure(MB_ICONWARNING, QStringLiteral("编辑文档出现错误:"), e.message());
            return false;
        }
    }

    bool insertBlankPage() override
    {
        if (!resolvePendingEdit({}))
            return false;
        try {
            return ds().insert();
        } catch (const Error& e) {
            if (ds().isEditing())
                ds().cancel();
            ShowFailure(MB_ICONWARNING, QStringLiteral("新建文档出现错误:"), e.message());
            return false;
        }
    }

private:
    TFormshanxian* w;
};

MainWindowHost::MainWindowHost(TFormshanxian* window)
    : host::WindowHost(window), m_window(window), m_documents(std::make_unique<Documents>(window))
{
    setObjectName(QStringLiteral("MainWindowHost"));
    // The automatic hints of the status bar: the hint of the control under the pointer.
    qApp->installEventFilter(this);
}

MainWindowHost::~MainWindowHost()
{
    qApp->removeEventFilter(this);
}

QWidget* MainWindowHost::mainWidget()
{
    return m_window;
}

void MainWindowHost::addMenuAction(host::MenuPlace place, QAction* action)
{
    TFormshanxian* w = m_window;
    switch (place) {
    case host::MenuPlace::MainMenu:
        // Before the window's own help, about and exit entries.
        w->PopupMenu1->insertAction(w->N9, action);
        break;
    case host::MenuPlace::TrayMenu:
        w->PopupMenu_Tray->insertAction(w->PopupMenu_Tray->actions().value(w->trayOwnActions),
                                        action);
        ++w->trayOwnActions;
        break;
    case host::MenuPlace::DocumentListMenu:
        w->PopupMenu_WenDangList->addAction(action);
        break;
    case host::MenuPlace::NewDocumentMenu:
        w->PopupMenu_NewWenDang->addAction(action);
        w->N_XinZengWenDang->addAction(action);
        w->N_XinZengWenDang->menuAction()->setVisible(true);
        w->ui->RzToolButton_NewWenDang->show();
        break;
    case host::MenuPlace::OfficeMenu:
        w->PopupMenu_OLE->addAction(action);
        break;
    case host::MenuPlace::GroupMenu:
        w->PopupMenu_WenDangFenZuList->addAction(action);
        break;
    }
}

void MainWindowHost::addMenuSeparator(host::MenuPlace place)
{
    auto* separator = new QAction(m_window);
    separator->setSeparator(true);
    if (place == host::MenuPlace::NewDocumentMenu) {
        m_window->PopupMenu_NewWenDang->addAction(separator);
        m_window->N_XinZengWenDang->addAction(separator);
        return;
    }
    addMenuAction(place, separator);
}

void MainWindowHost::addStatusGlyph(QAbstractButton* glyph)
{
    Ui::TFormshanxian* ui = m_window->ui;
    glyph->setParent(ui->RzStatusBar1);
    ui->layoutStatus->insertWidget(ui->layoutStatus->indexOf(ui->RzGlyphStatus2), glyph);
    if (auto* tool = qobject_cast<QToolButton*>(glyph))
        tool->setAutoRaise(true);
    if (glyph->accessibleName().isEmpty())
        glyph->setAccessibleName(glyph->toolTip().isEmpty() ? glyph->text() : glyph->toolTip());
    glyph->show();
}

void MainWindowHost::addPane(host::PanePlace place, QWidget* pane)
{
    QWidget* target = place == host::PanePlace::PlayerDock ? m_window->ui->RzPanel4
                                                           : m_window->ui->YinYueListPane;
    paneLayout(target)->addWidget(pane);
    pane->show();
}

void MainWindowHost::setDocumentViewer(const QString& kind, host::DocumentViewer* viewer)
{
    if (host::DocumentViewer* old = m_viewers.value(kind)) {
        if (old == m_shownViewer)
            m_shownViewer = nullptr;
        if (QWidget* widget = old->widget())
            widget->hide();
    }
    if (!viewer) {
        m_viewers.remove(kind);
        return;
    }
    m_viewers.insert(kind, viewer);
    if (QWidget* widget = viewer->widget()) {
        widget->hide();
        m_window->ui->layoutViewer->addWidget(widget);
    }
}

host::DocumentViewer* MainWindowHost::viewerFor(const QString& kind) const
{
    return m_viewers.value(kind.trimmed());
}

bool MainWindowHost::showViewer(const QString& kind, int documentId)
{
    host::DocumentViewer* viewer = viewerFor(kind);
    if (m_shownViewer && m_shownViewer != viewer && m_shownViewer->widget())
        m_shownViewer->widget()->hide();
    m_shownViewer = viewer;
    if (!viewer)
        return false;
    Ui::TFormshanxian* ui = m_window->ui;
    ui->dbredt_ZW->hide();
    m_window->dhtmlsf1->hide();
    m_window->OleContainer_ZW->hide();
    ui->rzpnlWEN->show();
    if (QWidget* widget = viewer->widget())
        widget->show();
    viewer->showDocument(documentId);
    return true;
}

bool MainWindowHost::leaveViewer()
{
    if (!m_shownViewer)
        return true;
    if (!m_shownViewer->leaveDocument())
        return false;
    if (QWidget* widget = m_shownViewer->widget())
        widget->hide();
    m_shownViewer = nullptr;
    return true;
}

void MainWindowHost::releaseViewers()
{
    for (host::DocumentViewer* viewer : std::as_const(m_viewers))
        if (QWidget* widget = viewer->widget()) {
            widget->hide();
            widget->setParent(nullptr);
        }
    m_viewers.clear();
    m_shownViewer = nullptr;
}

void MainWindowHost::documentShown(int documentId, const QString& kind)
{
    if (documentId == m_lastDocument && kind == m_lastKind)
        return;
    m_lastDocument = documentId;
    m_lastKind = kind;
    Q_EMIT currentDocumentChanged(documentId, kind);
}

host::DocumentsController& MainWindowHost::documents()
{
    return *m_documents;
}

host::EventSuppression MainWindowHost::suppressEvents()
{
    return host::EventSuppression(m_window->SuppressEvents);
}

void MainWindowHost::showProgress(int percent)
{
    QProgressBar* bar = m_window->ui->RzProgressBar_WebJinDu;
    bar->setVisible(percent >= 0);
    if (percent >= 0)
        bar->setValue(qBound(0, percent, 100));
}

void MainWindowHost::showHint(const QString& text)
{
    m_window->ui->RzStatusPane_TiShi->setText(text);
}

WinColor MainWindowHost::skinStart() const
{
    return m_window->skinStart;
}

WinColor MainWindowHost::skinStop() const
{
    return m_window->skinStop;
}

bool MainWindowHost::isLocked() const
{
    return m_window->SystemLocked;
}

bool MainWindowHost::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_window || widget->toolTip().isEmpty())
        return false;
    QString hint = widget->toolTip();
    hint.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (event->type() == QEvent::Enter)
        showHint(hint);
    else if (m_window->ui->RzStatusPane_TiShi->text() == hint)
        showHint(QString());
    return false;
}

} // namespace rudu::window
