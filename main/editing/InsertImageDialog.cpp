/*
 * Builds picture markup and inserts it into the page being edited. The constructor fills the
 * alignment box from imageAlignments(), with the markup value as item data, and selects the
 * baseline entry. The OK handler takes the address from the picture folder or as typed and reads
 * the spin boxes as displayed text. It then builds the markup with imageMarkup() and pastes it
 * into the page, keeping the markup and accepting only when the paste succeeds.
 */
#include "editing/InsertImageDialog.h"

#include "common/widgets/Accessibility.h"
#include "common/widgets/FileDialogs.h"
#include "editing/ImagesFolder.h"
#include "common/core/RuduError.h"
#include "ui_InsertImageDialog.h"
#include "common/widgets/MessageBox.h"
#include "viewers/web/WebBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QSpinBox>

namespace rudu::window {

namespace {
// The number as the spin box shows it (also before the box was ever shown).
QString shownText(const QSpinBox* box)
{
    // Prefix and suffix are part of the result: a value of 5 with suffix "px" gives "5px", which
    // goes into the attribute unchanged.
    return box->prefix() + QString::number(box->value()) + box->suffix();
}
} // namespace

const QList<QPair<QString, QString>>& imageAlignments()
{
    static const QList<QPair<QString, QString>> items = {
        {QStringLiteral("未设置"), QStringLiteral("No")},
        {QStringLiteral("左"), QStringLiteral("left")},
        {QStringLiteral("右齐"), QStringLiteral("right")},
        {QStringLiteral("Texttop"), QStringLiteral("Texttop")},
        {QStringLiteral("Absmiddle"), QStringLiteral("absMiddle")},
        {QStringLiteral("基线"), QStringLiteral("baseline")},
        {QStringLiteral("Absbottom"), QStringLiteral("absBottom")},
        {QStringLiteral("下方"), QStringLiteral("bottom")},
        {QStringLiteral("中央"), QStringLiteral("middle")},
        {QStringLiteral("上方"), QStringLiteral("top")},
    };
    return items;
}

QString imageMarkup(const QString& border, const QString& hspace, const QString& alt,
                    const QString& vspace, const QString& align, const QString& address)
{
    // imageMarkup("0", "5", "", "5", "left", "Images/a.png") gives <IMG border=0 hspace=5 alt=""
    // vspace=5 align=left src="Images/a.png">.
    QString markup = QStringLiteral("<IMG border=") + border + QStringLiteral(" hspace=") + hspace +
                     QStringLiteral(" alt=") +
                     (alt.trimmed().isEmpty() ? QStringLiteral("\"\"") : alt) +
                     QStringLiteral(" vspace=") + vspace;
    // Only the exact value "No" is dropped, since the comparison is case-sensitive.
    if (align != QLatin1String("No"))
        markup += QStringLiteral(" align=") + align;
    markup += QStringLiteral(" src=\"") + address + QStringLiteral("\">");
    return markup;
}

TForm_InsertImage::TForm_InsertImage(WebBrowser* document, QWidget* parent)
    : QDialog(parent), ui(new Ui::TForm_InsertImage), m_document(document)
{
    ui->setupUi(this);
    for (const auto& item : imageAlignments())
        ui->RzComboBox_DuiQi->addItem(item.first, item.second);
    // The entry is selected by its shown text, so this line must match the label in
    // imageAlignments().
    ui->RzComboBox_DuiQi->setCurrentText(QStringLiteral("基线"));
    ui->cxTextEdit_Url->clear();
    ui->RzBitBtn_QueDing->setDefault(true);
    applyAccessibleNames(this);
}

TForm_InsertImage::~TForm_InsertImage()
{
    delete ui;
}

void TForm_InsertImage::on_RadioButton_Bendi_clicked()
{
    ui->cxTextEdit_Url->clear();
    ui->RzBitBtn_LiuLan->setEnabled(true);
}

void TForm_InsertImage::on_RadioButton_wanglu_clicked()
{
    ui->cxTextEdit_Url->setText(QStringLiteral("http://"));
    ui->RzBitBtn_LiuLan->setEnabled(false);
}

void TForm_InsertImage::on_RzBitBtn_LiuLan_clicked()
{
    const QString file = FileDialogs::getOpenFileName(this, QStringLiteral("插入图片"),
                                                      imagesFolder(), pictureFileFilter());
    if (!file.isEmpty())
        ui->cxTextEdit_Url->setText(QDir::toNativeSeparators(file));
}

void TForm_InsertImage::on_RzBitBtn_QueDing_clicked()
{
    const QString url = ui->cxTextEdit_Url->text().trimmed();
    if (url.isEmpty())
        return;
    QString address;
    if (ui->RadioButton_Bendi->isChecked()) {
        // A local path must be an existing file before it is copied; otherwise the warning shows
        // and the dialog stays open.
        if (!QFileInfo(QDir::fromNativeSeparators(url)).isFile()) {
            ShowMessBox(MB_ICONWARNING, QStringLiteral("没有找到该图片，请重新选择图片！"),
                        QStringLiteral("系统提示"), MB_OK);
            return;
        }
        // Picture copies keep the extension's case, unlike the Flash dialog's copies.
        if (!copyIntoImagesOrWarn(url, false, &address))
            return;
    } else {
        address = url;
    }
    const QString markup =
        imageMarkup(shownText(ui->cxSpinEdit_bujukuandu), shownText(ui->cxSpinEdit_jiangeshuiping),
                    ui->cxTextEdit_tihuanwenben->text(), shownText(ui->cxSpinEdit_jiangechuizhi),
                    ui->RzComboBox_DuiQi->currentData().toString(), address);
    // Without a page only m_markup is set; a paste error shows the message and leaves m_markup and
    // the dialog as they were.
    if (m_document) {
        try {
            m_document->pasteHtml(markup);
        } catch (const Error& e) {
            ShowMessBox(MB_ICONERROR, QStringLiteral("插入图片失败！错误信息:") + e.message(),
                        QStringLiteral("系统提示"), MB_OK);
            return;
        }
    }
    m_markup = markup;
    accept();
}

void TForm_InsertImage::on_RzBitBtn_CanCel_clicked()
{
    reject();
}

} // namespace rudu::window
