/*
 * Builds Flash markup and inserts it into the page being edited. The OK handler reads the movie
 * field and the optional background field. sourceAddress() turns each into an address: a local
 * file is checked and copied into the picture folder, while a network text is used as typed.
 * flashMarkup() assembles the markup, which is then pasted into the page. The markup is kept and
 * the dialog accepted only when that succeeds. For each group, the radio buttons switch between a
 * local file with a browse button and an address field preloaded with a web prefix.
 */
#include "editing/InsertFlashDialog.h"

#include "common/widgets/Accessibility.h"
#include "common/widgets/FileDialogs.h"
#include "editing/ImagesFolder.h"
#include "common/core/RuduError.h"
#include "ui_InsertFlashDialog.h"
#include "common/widgets/MessageBox.h"
#include "viewers/web/WebBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace rudu::window {

namespace {
const QChar CR = QLatin1Char('\r');

// Fills the "%S" places of `pattern` in order; the values themselves are not
// searched again.
QString fillPlaces(const QString& pattern, const QStringList& values)
{
    QString out;
    qsizetype from = 0;
    // Each value fills the next "%S" after the previous one. The pattern is copied piece by piece,
    // so a value that itself contains "%S" is never filled. Extra values are dropped, and unfilled
    // places stay as "%S": fillPlaces("a%Sb%S", {"1"}) gives "a1b%S".
    for (const QString& value : values) {
        const qsizetype at = pattern.indexOf(QStringLiteral("%S"), from);
        if (at < 0)
            break;
        out += pattern.mid(from, at - from) + value;
        from = at + 2;
    }
    return out + pattern.mid(from);
}

// The local file or address of one source group; false when the dialog
// must stay open (the message has been shown).
bool sourceAddress(bool local, const QString& text, const QString& missingText, QString* address)
{
    if (!local) {
        *address = text;
        return true;
    }
    // A local path must name an existing regular file; a folder or a missing file shows
    // `missingText` and keeps the dialog open.
    if (!QFileInfo(QDir::fromNativeSeparators(text)).isFile()) {
        ShowMessBox(MB_ICONWARNING, missingText, QStringLiteral("系统提示"), MB_OK);
        return false;
    }
    // A copy gets a lower-case extension, while a file already in the picture folder keeps its
    // name.
    return copyIntoImagesOrWarn(text, true, address);
}
} // namespace

QString flashPlayerCabAddress()
{
    return QStringLiteral("http://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab");
}

QString flashPlayerPageAddress()
{
    return QStringLiteral("http://www.macromedia.com/go/getflashplayer");
}

QString flashMarkup(int width, int height, const QString& movie, const QString& background,
                    bool transparent)
{
    const QString w = QString::number(width);
    const QString h = QString::number(height);
    QString prefix;
    QString suffix;
    // The table is added only when there is a background address, and its cell takes the movie's
    // height.
    if (!background.isEmpty()) {
        prefix =
            QStringLiteral(
                "<table border=\"0\" cellPadding=\"0\" cellSpacing=\"0\" width=\"100%\">") +
            CR + QStringLiteral("<tr>") +
            fillPlaces(QStringLiteral("<td height=\"%S\" background=\"%S\">"), {h, background});
        suffix = QStringLiteral("</td></tr></table>");
    }
    const QString wmode =
        (transparent
             ? QStringLiteral("document.write('  <param name=\"wmode\" value=\"transparent\">');")
             : QStringLiteral("document.write('  <param name=\"wmode\" value=\"window\">');")) +
        CR;
    const QString pattern =
        QStringLiteral(
            "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\"") +
        flashPlayerCabAddress() +
        QStringLiteral("#version=7,0,19,0\" width=\"%S\" height=\"%S\" ID=\"sf\" VIEWASTEXT>');") +
        CR + QStringLiteral("document.write('  <param name=\"movie\" value=\"%S\">');") + CR +
        QStringLiteral("document.write('  <param name=\"quality\" value=\"high\">');") + CR +
        wmode + QStringLiteral("document.write(") + QStringLiteral("'") +
        QStringLiteral("  <embed src=\"%S\" quality=\"high\" name=\"sf\" pluginspage=\"") +
        flashPlayerPageAddress() + QStringLiteral("\" type=\"application/x-shockwave-flash\" ") +
        QStringLiteral("width=\"%S\" height=\"%S\"></embed>") + QStringLiteral("'") +
        QStringLiteral(");") + QStringLiteral("</object>");
    // The six places are filled in order: the object's width and height, the movie param, the
    // embed src, then the embed's width and height. flashMarkup(400, 300, "Images/a.swf", "",
    // false) puts 400 and 300 in both size pairs and the movie address twice, with no table.
    return prefix + fillPlaces(pattern, {w, h, movie, movie, w, h}) + suffix;
}

TForm_InsertFlash::TForm_InsertFlash(WebBrowser* document, QWidget* parent)
    : QDialog(parent), ui(new Ui::TForm_InsertFlash), m_document(document)
{
    ui->setupUi(this);
    ui->cxTextEdit_UrlFL->clear();
    ui->cxTextEdit_Url->clear();
    ui->RzBitBtn_QueDing->setDefault(true);
    applyAccessibleNames(this);
}

TForm_InsertFlash::~TForm_InsertFlash()
{
    delete ui;
}

void TForm_InsertFlash::on_RadioButton_BendiFL_clicked()
{
    // Switching to a local movie clears the field and enables browsing, so an address typed for
    // the network choice is not taken as a path.
    ui->cxTextEdit_UrlFL->clear();
    ui->RzBitBtn_LiuLanFL->setEnabled(true);
}

void TForm_InsertFlash::on_RadioButton_wangluFL_clicked()
{
    ui->cxTextEdit_UrlFL->setText(QStringLiteral("http://"));
    ui->RzBitBtn_LiuLanFL->setEnabled(false);
}

void TForm_InsertFlash::on_RzBitBtn_LiuLanFL_clicked()
{
    // OpenDialog1
    const QString file =
        FileDialogs::getOpenFileName(this, QStringLiteral("插入Flash"), imagesFolder(),
                                     QStringLiteral("Flash文件 (*.swf);;所有文件 (*.*)"));
    if (!file.isEmpty())
        ui->cxTextEdit_UrlFL->setText(QDir::toNativeSeparators(file));
}

void TForm_InsertFlash::on_RadioButton_Bendi_clicked()
{
    ui->cxTextEdit_Url->clear();
    ui->RzBitBtn_LiuLan->setEnabled(true);
}

void TForm_InsertFlash::on_RadioButton_wanglu_clicked()
{
    ui->cxTextEdit_Url->setText(QStringLiteral("http://"));
    ui->RzBitBtn_LiuLan->setEnabled(false);
}

void TForm_InsertFlash::on_RzBitBtn_LiuLan_clicked()
{
    const QString file = FileDialogs::getOpenFileName(this, QStringLiteral("背景图片"),
                                                      imagesFolder(), pictureFileFilter());
    if (!file.isEmpty())
        ui->cxTextEdit_Url->setText(QDir::toNativeSeparators(file));
}

void TForm_InsertFlash::on_RzBitBtn_QueDing_clicked()
{
    const QString movieText = ui->cxTextEdit_UrlFL->text().trimmed();
    // An empty movie field does nothing and leaves the dialog open without a message.
    if (movieText.isEmpty())
        return;
    QString movie;
    if (!sourceAddress(ui->RadioButton_BendiFL->isChecked(), movieText,
                       QStringLiteral("没有找到该Flash文件，请重新选择！"), &movie))
        return;
    QString background;
    const QString pictureText = ui->cxTextEdit_Url->text().trimmed();
    // The background is optional: an empty field skips it, but a missing local file or a failed
    // copy keeps the dialog open.
    if (!pictureText.isEmpty() &&
        !sourceAddress(ui->RadioButton_Bendi->isChecked(), pictureText,
                       QStringLiteral("没有找到该图片文件，请重新选择！"), &background))
        return;
    const QString markup =
        flashMarkup(ui->cxSpinEdit_width->value(), ui->cxSpinEdit_highi->value(), movie, background,
                    ui->cxCheckBox_ShiFouTouMIng->isChecked());
    // Without a page the markup is only built; a paste error shows the message and leaves m_markup
    // and the dialog as they were.
    if (m_document) {
        try {
            m_document->pasteHtml(markup);
        } catch (const Error& e) {
            ShowMessBox(MB_ICONERROR, QStringLiteral("插入Flash失败！错误信息:") + e.message(),
                        QStringLiteral("系统提示"), MB_OK);
            return;
        }
    }
    m_markup = markup;
    accept();
}

void TForm_InsertFlash::on_RzBitBtn_CanCel_clicked()
{
    reject();
}

} // namespace rudu::window
