#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class TForm_QUDM;
}

namespace rudu::window {

// The example of the "百度代码实例" button: a small search box.
QString embedCodeExample();

// Embed code: collects a piece of markup (a video player's embed code, a
// search box) that the HTML editor appends to the end of the page body when
// the dialog ends with Accepted. One instance serves the whole program.
class TForm_QUDM : public QDialog
{
    Q_OBJECT

public:
    // The shared instance, created at its first use; `parent` (the main
    // window) owns it from then on.
    static TForm_QUDM* instance(QWidget* parent = nullptr);

    ~TForm_QUDM() override;

    // The text of the memo `mmo1`.
    QString code() const;

protected:
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void on_btn_NianTie_clicked();
    void on_btnguangbocut_clicked();
    void on_btn3_clicked();
    void on_btn_QueDing_clicked();
    void on_btn_QuXiao_clicked();

private:
    Ui::TForm_QUDM* ui;
    explicit TForm_QUDM(QWidget* parent);
};

} // namespace rudu::window
