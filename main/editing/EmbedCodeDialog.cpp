/*
 * Collects a piece of markup in a memo dialog that the program keeps as one shared instance.
 * instance() creates the dialog at its first use and returns the same pointer afterwards. Each
 * show requested by the program empties and focuses the memo. The buttons paste, clear, fill in
 * the example, accept or reject, and callers read code() after the dialog ends.
 */
#include "editing/EmbedCodeDialog.h"

#include "common/widgets/Accessibility.h"
#include "ui_EmbedCodeDialog.h"

#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

namespace rudu::window {

QString embedCodeExample()
{
    return QStringLiteral("<form action=\"http://www.baidu.com/baidu\" target=\"_blank\">\n"
                          "<table bgcolor=\"#FFFFFF\"><tr><td>\n"
                          "<input name=\"tn\" type=\"hidden\" value=\"baidu\">\n"
                          "<a href=\"http://www.baidu.com/\">百度</a>\n"
                          "<input type=\"text\" name=\"word\" size=\"30\">\n"
                          "<input type=\"submit\" value=\"百度搜索\">\n"
                          "</td></tr></table>\n"
                          "</form>");
}

TForm_QUDM* TForm_QUDM::instance(QWidget* parent)
{
    // QPointer turns null when the dialog is destroyed, so the next call builds a new one instead
    // of returning a dangling pointer; `parent` matters only for that creation.
    static QPointer<TForm_QUDM> shared;
    if (!shared)
        shared = new TForm_QUDM(parent);
    return shared;
}

TForm_QUDM::TForm_QUDM(QWidget* parent) : QDialog(parent), ui(new Ui::TForm_QUDM)
{
    ui->setupUi(this);
    // Enter in the memo starts a new line; it never closes the dialog.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    applyAccessibleNames(this);
}

TForm_QUDM::~TForm_QUDM()
{
    delete ui;
}

QString TForm_QUDM::code() const
{
    return ui->mmo1->toPlainText();
}

void TForm_QUDM::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show requested by the program starts with an empty memo, so text from the previous use is
    // not carried over.
    if (event->spontaneous())
        return; // the window came back from being minimised
    ui->mmo1->clear();
    ui->mmo1->setFocus();
}

void TForm_QUDM::on_btn_NianTie_clicked()
{
    ui->mmo1->paste();
}

void TForm_QUDM::on_btnguangbocut_clicked()
{
    ui->mmo1->clear();
}

void TForm_QUDM::on_btn3_clicked()
{
    ui->mmo1->setPlainText(embedCodeExample());
}

void TForm_QUDM::on_btn_QueDing_clicked()
{
    accept();
}

void TForm_QUDM::on_btn_QuXiao_clicked()
{
    reject();
}

} // namespace rudu::window
