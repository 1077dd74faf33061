#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

namespace Ui {
class TForm_InsertImage;
}

namespace rudu {
class WebBrowser;
}

namespace rudu::window {

// The alignment choices of the picture dialog: shown text and the value the
// markup carries ("No" leaves the alignment out).
const QList<QPair<QString, QString>>& imageAlignments();

// The picture markup, piece by piece: border, spacing, alternative text
// (written as given, without quotes; a blank text becomes ""), alignment
// (left out for "No") and the address.
QString imageMarkup(const QString& border, const QString& hspace, const QString& alt,
                    const QString& vspace, const QString& align, const QString& address);

// Insert picture: a local picture (copied into the picture folder) or a
// network address, pasted at the caret of the page being edited.
class TForm_InsertImage : public QDialog
{
    Q_OBJECT

public:
    // `document` is the page being edited; without one the markup is only
    // built (insertedMarkup()).
    explicit TForm_InsertImage(WebBrowser* document, QWidget* parent = nullptr);
    ~TForm_InsertImage() override;

    // The markup of the last successful "确定".
    QString insertedMarkup() const { return m_markup; }

private Q_SLOTS:
    void on_RadioButton_Bendi_clicked();
    void on_RadioButton_wanglu_clicked();
    void on_RzBitBtn_LiuLan_clicked();
    void on_RzBitBtn_QueDing_clicked();
    void on_RzBitBtn_CanCel_clicked();

private:
    Ui::TForm_InsertImage* ui;
    WebBrowser* m_document = nullptr;
    QString m_markup;
};

} // namespace rudu::window
