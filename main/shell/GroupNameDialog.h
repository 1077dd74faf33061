#pragma once

#include "common/core/WinColor.h"

#include <QDialog>
#include <QStringList>

namespace Ui {
class TForm_ZengJiaXiuGaiFenZu;
}

namespace rudu::window {

// New groups and renaming a group. The dialog collects the names; the main
// window stores them when the dialog ends with Accepted.
class TForm_ZengJiaXiuGaiFenZu : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { NewGroups, Rename };

    TForm_ZengJiaXiuGaiFenZu(Mode mode, WinColor start, WinColor stop, QWidget* parent = nullptr);
    ~TForm_ZengJiaXiuGaiFenZu() override;

    // Rename: the group's present name, shown in both edits.
    void setCurrentName(const QString& name);

    // The new names in list order, each trimmed (new groups).
    QStringList newNames() const;
    // The trimmed new name (rename).
    QString newName() const;

protected:
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void on_RzToolButton_TianJia_clicked();
    void on_cxTextEdit_appendfenlei_returnPressed();
    void on_RzToolButton_CheXiao_clicked();
    void on_RzToolButton_QingKong_clicked();
    void on_cxButton_appendqueding_clicked();
    void on_cxButton_appendquxiao_clicked();
    void on_btn_xiugaiQueDing_clicked();
    void on_btn_xiugaiQuXiao_clicked();

private:
    Ui::TForm_ZengJiaXiuGaiFenZu* ui;
};

} // namespace rudu::window
