#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class TForm_ZhengWenYuanWenJian;
}

namespace rudu {
class WebBrowser;
}

namespace rudu::window {

class FindReplaceDialog;

// The source window of the HTML editor: the page body's markup in a plain
// memo. Whenever the window closes (there is no cancel) the body becomes the
// memo's text.
class TForm_ZhengWenYuanWenJian : public QDialog
{
    Q_OBJECT

public:
    // Reads the body of `document` into the memo; the caption becomes
    // `documentTitle` + "--源文件". Throws rudu::Error when the body cannot be
    // read (nothing is created then, so nothing is written back).
    TForm_ZhengWenYuanWenJian(WebBrowser* document, const QString& documentTitle,
                              QWidget* parent = nullptr);
    ~TForm_ZhengWenYuanWenJian() override;

    void done(int result) override;

    // Find and replace on the memo; false when the text was not found (the
    // message has been shown).
    bool findNext(const QString& text, bool caseSensitive);
    bool replaceNext(const QString& text, const QString& replacement, bool caseSensitive);
    int replaceAll(const QString& text, const QString& replacement, bool caseSensitive);

private Q_SLOTS:
    void on_N_LingCunWei_triggered();
    void on_N_TuiChu_triggered();
    void on_EditUndo1_triggered();
    void on_EditCut1_triggered();
    void on_EditCopy1_triggered();
    void on_EditPaste1_triggered();
    void on_EditDelete1_triggered();
    void on_SearchFind1_triggered();
    void on_SearchFindNext1_triggered();
    void on_SearchReplace1_triggered();
    void on_EditSelectAll1_triggered();
    void on_N_ZiDongHuanHang_toggled(bool checked);
    void on_N_ZiTi_triggered();

private:
    Ui::TForm_ZhengWenYuanWenJian* ui = nullptr;
    void showFindDialog(bool replace);

    WebBrowser* m_document = nullptr;
    FindReplaceDialog* m_find = nullptr;
    QString m_lastFind;
    bool m_lastCaseSensitive = false;
};

} // namespace rudu::window
