#pragma once

#include "common/core/WinColor.h"
#include "host/SettingsService.h"

#include <QDialog>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rudu {
class SmallDialogChrome;
}

namespace rudu::update {

// The network settings "网络设置": how the update check and the updater reach
// the update server (section WangLuoSheZhi of update\Update.ini). Shown
// modally from the tray menu, or embedded in a tab of the settings dialog.
class TForm_WangLuoSheZhi : public QDialog, public host::SettingsPage
{
    Q_OBJECT

public:
    explicit TForm_WangLuoSheZhi(QWidget* parent = nullptr);

    // Makes the dialog a child filling `tab`: no title bar and frame, the OK
    // button moves to Cancel's place and reads "保存", Cancel is hidden.
    void embedInto(QWidget* tab);
    bool embedded() const { return m_embedded; }
    // For the settings dialog when it closes: runs "保存" when changes are unsaved.
    // Stores changes not saved yet; false when they could not be stored (the
    // reason has been shown) and are still pending.
    bool saveIfPending() override;
    QWidget* widget() override { return this; }

private Q_SLOTS:
    void cxComboBox_LeiXingPropertiesChange(int index);
    void fieldChanged();
    void btn_CeShiClick();
    void cxButton_QueDingClick();
    void cxButton_quxiaoClick();
    void Button_liulaqishezhiClick();

private:
    void setFields(bool enabled);

    SmallDialogChrome* m_chrome = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    bool m_embedded = false;
    bool m_loading = false;
    // The controls keep the form's names as object names (tests find them by those).
    QComboBox* m_connectionType = nullptr;
    QLineEdit* m_addressEdit = nullptr;
    QLineEdit* m_portEdit = nullptr;
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_browserSettingsButton = nullptr;
    QLineEdit* m_exceptionsEdit = nullptr;
    QString m_testAddress; // URL of WWW + "qmsxkeeper/QMSXUpdate.txt"
};

} // namespace rudu::update
