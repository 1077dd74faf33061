#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class TForm_InsertFlash;
}

namespace rudu {
class WebBrowser;
}

namespace rudu::window {

// Where a page without the Flash player gets it: the player's installation
// cabinet (the object's codebase) and its download page (the embed's
// pluginspage).
QString flashPlayerCabAddress();
QString flashPlayerPageAddress();

// The Flash markup: the object element with its script fragments for the
// movie `movie` at `width` x `height` (wmode "transparent" or "window"),
// wrapped in a one-cell table with `background` as its picture when
// `background` is not empty.
QString flashMarkup(int width, int height, const QString& movie, const QString& background,
                    bool transparent);

// Insert Flash: a movie (local file copied into the picture folder, or a
// network address) with an optional background picture, pasted at the caret
// of the page being edited.
class TForm_InsertFlash : public QDialog
{
    Q_OBJECT

public:
    // `document` is the page being edited; without one the markup is only
    // built (insertedMarkup()).
    explicit TForm_InsertFlash(WebBrowser* document, QWidget* parent = nullptr);
    ~TForm_InsertFlash() override;

    // The markup of the last successful "确定".
    QString insertedMarkup() const { return m_markup; }

private Q_SLOTS:
    void on_RadioButton_BendiFL_clicked();
    void on_RadioButton_wangluFL_clicked();
    void on_RzBitBtn_LiuLanFL_clicked();
    void on_RadioButton_Bendi_clicked();
    void on_RadioButton_wanglu_clicked();
    void on_RzBitBtn_LiuLan_clicked();
    void on_RzBitBtn_QueDing_clicked();
    void on_RzBitBtn_CanCel_clicked();

private:
    Ui::TForm_InsertFlash* ui;
    WebBrowser* m_document = nullptr;
    QString m_markup;
};

} // namespace rudu::window
