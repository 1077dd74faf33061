/*
 * Edits a page's body markup as plain text in a memo. The constructor reads the body before
 * building the form and puts it into the memo. done() is reached by OK, Cancel, closing or Escape.
 * Whatever the result, it writes the memo back into the page while the window is still visible,
 * then closes the find dialog. Clipboard actions follow the memo's undo and copy signals, and Save
 * As writes UTF-8. Find and replace run through a FindReplaceDialog created on first use, whose
 * callbacks lead back to findNext(), replaceNext() and replaceAll().
 */
#include "editing/PageSourceWindow.h"

#include "common/widgets/Accessibility.h"
#include "editing/FindReplaceDialog.h"
#include "common/widgets/FileDialogs.h"
#include "common/widgets/FontDialogs.h"
#include "common/core/RuduError.h"
#include "ui_PageSourceWindow.h"
#include "common/widgets/MessageBox.h"
#include "viewers/web/WebBrowser.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>

namespace rudu::window {

namespace {
QString readBody(WebBrowser* document)
{
    return document ? document->bodyInnerHtml() : QString();
}
} // namespace

TForm_ZhengWenYuanWenJian::TForm_ZhengWenYuanWenJian(WebBrowser* document,
                                                     const QString& documentTitle, QWidget* parent)
    : QDialog(parent), m_document(document)
{
    // Read first: a body that cannot be read must never be replaced by an empty memo.
    const QString body = readBody(document);
    ui = new Ui::TForm_ZhengWenYuanWenJian;
    ui->setupUi(this);
    setWindowTitle(documentTitle + QStringLiteral("--") + windowTitle());
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    ui->RzMemo1->setPlainText(body);
    // Applies the wrap setting stored in the form, because the toggled slot only runs on later
    // changes.
    on_N_ZiDongHuanHang_toggled(ui->N_ZiDongHuanHang->isChecked());

    // Nothing is undoable or selected yet; the connections below keep these actions in step with
    // the memo.
    ui->EditUndo1->setEnabled(false);
    for (QAction* a : {ui->EditCut1, ui->EditCopy1, ui->EditDelete1})
        a->setEnabled(false);
    connect(ui->RzMemo1, &QPlainTextEdit::undoAvailable, ui->EditUndo1, &QAction::setEnabled);
    for (QAction* a : {ui->EditCut1, ui->EditCopy1, ui->EditDelete1})
        connect(ui->RzMemo1, &QPlainTextEdit::copyAvailable, a, &QAction::setEnabled);
    applyAccessibleNames(this);
}

TForm_ZhengWenYuanWenJian::~TForm_ZhengWenYuanWenJian()
{
    delete ui;
}

void TForm_ZhengWenYuanWenJian::done(int result)
{
    // isVisible() stops a second done() on an already hidden window from writing again; a write
    // error is reported, but the dialog still closes.
    if (m_document && isVisible()) {
        try {
            m_document->setBodyInnerHtml(ui->RzMemo1->toPlainText());
        } catch (const Error& e) {
            ShowMessBox(MB_ICONERROR, QStringLiteral("写回源文件失败！错误信息:") + e.message(),
                        QStringLiteral("系统提示"), MB_OK);
        }
    }
    if (m_find)
        m_find->close();
    QDialog::done(result);
}

void TForm_ZhengWenYuanWenJian::on_N_LingCunWei_triggered()
{
    QString file =
        FileDialogs::getSaveFileName(this, QStringLiteral("另存为"), QString(),
                                     QStringLiteral("文本文件 (*.txt);;web文件 (*.htm *.html)"));
    if (file.isEmpty())
        return;
    // A name without a suffix gets ".txt": "notes" becomes "notes.txt".
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".txt");
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves an existing file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(ui->RzMemo1->toPlainText().toUtf8()) < 0 ||
        !out.commit()) {
        ShowMessBox(MB_ICONERROR, QStringLiteral("保存文件失败！错误信息:") + out.errorString(),
                    QStringLiteral("系统提示"), MB_OK);
    }
}

void TForm_ZhengWenYuanWenJian::on_N_TuiChu_triggered()
{
    close();
}

void TForm_ZhengWenYuanWenJian::on_EditUndo1_triggered()
{
    ui->RzMemo1->undo();
}

void TForm_ZhengWenYuanWenJian::on_EditCut1_triggered()
{
    ui->RzMemo1->cut();
}

void TForm_ZhengWenYuanWenJian::on_EditCopy1_triggered()
{
    ui->RzMemo1->copy();
}

void TForm_ZhengWenYuanWenJian::on_EditPaste1_triggered()
{
    ui->RzMemo1->paste();
}

void TForm_ZhengWenYuanWenJian::on_EditDelete1_triggered()
{
    ui->RzMemo1->textCursor().removeSelectedText();
}

void TForm_ZhengWenYuanWenJian::on_SearchFind1_triggered()
{
    showFindDialog(false);
}

void TForm_ZhengWenYuanWenJian::on_SearchFindNext1_triggered()
{
    // Find Next before any search opens the dialog; after one, it repeats the last text and case
    // option.
    if (m_lastFind.isEmpty())
        showFindDialog(false);
    else
        findNext(m_lastFind, m_lastCaseSensitive);
}

void TForm_ZhengWenYuanWenJian::on_SearchReplace1_triggered()
{
    showFindDialog(true);
}

void TForm_ZhengWenYuanWenJian::on_EditSelectAll1_triggered()
{
    ui->RzMemo1->selectAll();
}

void TForm_ZhengWenYuanWenJian::on_N_ZiDongHuanHang_toggled(bool checked)
{
    // Wrapped lines need only the vertical scroll bar.
    ui->RzMemo1->setLineWrapMode(checked ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    ui->RzMemo1->setHorizontalScrollBarPolicy(checked ? Qt::ScrollBarAlwaysOff
                                                      : Qt::ScrollBarAlwaysOn);
    ui->RzMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TForm_ZhengWenYuanWenJian::on_N_ZiTi_triggered()
{
    QFont font;
    if (FontDialogs::getFont(this, QStringLiteral("字体"), ui->RzMemo1->font(), &font))
        ui->RzMemo1->setFont(font);
}

void TForm_ZhengWenYuanWenJian::showFindDialog(bool replace)
{
    // Created on first use with this window as parent, so it lives as long as the window and keeps
    // its texts between uses.
    if (!m_find)
        m_find = new FindReplaceDialog(
            this, {[this](const QString& t, bool cs) { return findNext(t, cs); },
                   [this](const QString& t, const QString& r, bool cs) { return replaceNext(t, r, cs); },
                   [this](const QString& t, const QString& r, bool cs) { return replaceAll(t, r, cs); }});
    // The memo's selection seeds the search text; with no selection the dialog keeps the previous
    // one.
    m_find->showAs(replace, ui->RzMemo1->textCursor().selectedText());
}

bool TForm_ZhengWenYuanWenJian::findNext(const QString& text, bool caseSensitive)
{
    if (text.isEmpty())
        return false;
    m_lastFind = text;
    m_lastCaseSensitive = caseSensitive;
    const QTextDocument::FindFlags flags =
        caseSensitive ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    // QPlainTextEdit::find searches forward from the cursor and does not wrap, so reaching the end
    // reports "not found".
    if (ui->RzMemo1->find(text, flags))
        return true;
    ShowMessBox(MB_ICONINFORMATION, QStringLiteral("找不到“") + text + QStringLiteral("”。"),
                QStringLiteral("系统提示"), MB_OK);
    return false;
}

bool TForm_ZhengWenYuanWenJian::replaceNext(const QString& text, const QString& replacement,
                                            bool caseSensitive)
{
    if (text.isEmpty())
        return false;
    QTextCursor cursor = ui->RzMemo1->textCursor();
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The selection is replaced only when it equals the search text, as a previous Find Next
    // leaves it. The search then moves on, so each press replaces one match and selects the next.
    if (cursor.hasSelection() && cursor.selectedText().compare(text, cs) == 0) {
        cursor.insertText(replacement);
        ui->RzMemo1->setTextCursor(cursor);
    }
    return findNext(text, caseSensitive);
}

int TForm_ZhengWenYuanWenJian::replaceAll(const QString& text, const QString& replacement,
                                          bool caseSensitive)
{
    if (text.isEmpty())
        return 0;
    const QTextDocument::FindFlags flags =
        caseSensitive ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    QTextDocument* doc = ui->RzMemo1->document();
    QTextCursor edit(doc);
    edit.beginEditBlock(); // one undo step
    int count = 0;
    // Each search resumes after the inserted text, so a replacement that contains the search text
    // is not matched again: replacing "a" with "aa" in "aba" gives "aabaa" and a count of 2.
    QTextCursor found = doc->find(text, 0, flags);
    while (!found.isNull()) {
        found.insertText(replacement);
        ++count;
        found = doc->find(text, found.position(), flags);
    }
    edit.endEditBlock();
    if (count == 0)
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("找不到“") + text + QStringLiteral("”。"),
                    QStringLiteral("系统提示"), MB_OK);
    return count;
}

} // namespace rudu::window
