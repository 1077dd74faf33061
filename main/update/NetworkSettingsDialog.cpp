/*
 * A proxy settings dialog. The constructor builds the fields, loads the stored NetworkSettings and
 * leaves OK disabled until something changes. Choosing a type resets the fields, the test button
 * fetches a file through the proxy the fields describe, and OK writes the settings. m_loading
 * marks field changes made by code, so they do not count as edits. The enabled state of OK also
 * serves as the "unsaved changes" flag that saveIfPending reads. embedInto turns the dialog into a
 * plain page of a tab, where saving no longer closes it.
 */
#include "update/NetworkSettingsDialog.h"

#include "common/widgets/Accessibility.h"
#include "common/core/PasswordCodec.h"
#include "common/net/NetworkSettings.h"
#include "common/core/RuduError.h"
#include "common/widgets/SmallDialogChrome.h"
#include "update/UpdateWindowColours.h"
#include "common/net/Transfer.h"
#include "common/widgets/MessageBox.h"
#include "common/net/UpdateRecord.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace rudu::update {

namespace {
const QString kCaption = QStringLiteral("系统提示");
}

TForm_WangLuoSheZhi::TForm_WangLuoSheZhi(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TForm_WangLuoSheZhi"));
    setWindowTitle(QStringLiteral("网络设置"));
    initUpdateResources();
    // The chrome supplies the frameless title bar, its colours, the close button and the body
    // widget that holds all content.
    m_chrome = new SmallDialogChrome(this, QStringLiteral("网络设置"), updateWindowStartColour(),
                                     updateWindowStopColour(), 9);
    QWidget* body = m_chrome->body();

    auto* grid = new QGridLayout;
    auto addRow = [&](int row, const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, body);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    m_connectionType = new QComboBox(body);
    m_connectionType->setObjectName(QStringLiteral("cxComboBox_LeiXing"));
    // Each item's index is what is stored as LeiXing and what the type handler's switch compares
    // with the net:: proxy constants, so the order of the items carries meaning.
    m_connectionType->addItems({QStringLiteral("不使用代理"), QStringLiteral("HTTP代理"),
                                QStringLiteral("SOCKS5代理"), QStringLiteral("使用浏览器设置")});
    m_addressEdit = new QLineEdit(body);
    m_addressEdit->setObjectName(QStringLiteral("cxTextEdit_DiZhi"));
    m_portEdit = new QLineEdit(body);
    m_portEdit->setObjectName(QStringLiteral("cxTextEdit_DuanKou"));
    // Accepts empty text or up to five digits. The value itself is not bounded, so "99999" passes.
    m_portEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), this));
    m_userEdit = new QLineEdit(body);
    m_userEdit->setObjectName(QStringLiteral("cxTextEdit_username"));
    m_passwordEdit = new QLineEdit(body);
    m_passwordEdit->setObjectName(QStringLiteral("cxTextEdit_Password"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    addRow(0, QStringLiteral("代理类型"), m_connectionType);
    addRow(1, QStringLiteral("地址"), m_addressEdit);
    addRow(2, QStringLiteral("端口"), m_portEdit);
    addRow(3, QStringLiteral("用户名"), m_userEdit);
    addRow(4, QStringLiteral("密码"), m_passwordEdit);

    // The browser-settings button and the exceptions edit are created hidden.
    // Button_liulaqishezhiClick is still called directly for the desktop type.
    m_browserSettingsButton = new QPushButton(QStringLiteral("获取IE中的代理配置"), body);
    m_browserSettingsButton->setObjectName(QStringLiteral("Button_liulaqishezhi"));
    m_browserSettingsButton->setVisible(false);
    m_exceptionsEdit = new QLineEdit(body);
    m_exceptionsEdit->setObjectName(QStringLiteral("Edit1"));
    m_exceptionsEdit->setAccessibleName(QStringLiteral("代理例外"));
    m_exceptionsEdit->setVisible(false);

    m_testButton = new QPushButton(QStringLiteral("测试"), body);
    m_testButton->setObjectName(QStringLiteral("btn_CeShi"));
    m_okButton = new QPushButton(QStringLiteral("确定"), body);
    m_okButton->setObjectName(QStringLiteral("cxButton_QueDing"));
    m_cancelButton = new QPushButton(QStringLiteral("取消"), body);
    m_cancelButton->setObjectName(QStringLiteral("cxButton_quxiao"));
    // With autoDefault off, Enter in a field does not press any of these buttons.
    for (QPushButton* b : {m_testButton, m_okButton, m_cancelButton, m_browserSettingsButton})
        b->setAutoDefault(false);
    m_buttons = new QHBoxLayout;
    m_buttons->addWidget(m_testButton);
    m_buttons->addStretch();
    m_buttons->addWidget(m_okButton);
    m_buttons->addWidget(m_cancelButton);

    auto* picture = new QLabel(body);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QIcon(QStringLiteral(":/update/network.svg")).pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(grid, 1);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addLayout(top);
    layout->addWidget(m_browserSettingsButton);
    layout->addWidget(m_exceptionsEdit);
    layout->addLayout(m_buttons);
    resize(360, 250);

    // The connections are made before loading. Loading under m_loading keeps these handlers from
    // clearing fields or enabling OK.
    connect(m_connectionType, &QComboBox::currentIndexChanged, this,
            &TForm_WangLuoSheZhi::cxComboBox_LeiXingPropertiesChange);
    for (QLineEdit* e : {m_addressEdit, m_portEdit, m_userEdit, m_passwordEdit})
        connect(e, &QLineEdit::textChanged, this, &TForm_WangLuoSheZhi::fieldChanged);
    connect(m_testButton, &QPushButton::clicked, this, &TForm_WangLuoSheZhi::btn_CeShiClick);
    connect(m_okButton, &QPushButton::clicked, this, &TForm_WangLuoSheZhi::cxButton_QueDingClick);
    connect(m_cancelButton, &QPushButton::clicked, this,
            &TForm_WangLuoSheZhi::cxButton_quxiaoClick);
    connect(m_chrome->closeButton(), &QToolButton::clicked, this,
            &TForm_WangLuoSheZhi::cxButton_quxiaoClick);
    connect(m_browserSettingsButton, &QPushButton::clicked, this,
            &TForm_WangLuoSheZhi::Button_liulaqishezhiClick);

    // Read the stored settings into the fields (type 3 when none is stored).
    m_loading = true;
    // DesktopProxy is passed as the type used when none is stored. qBound clamps only the shown
    // item (a stored 7 shows item 3); the field and desktop checks below use the raw value.
    const net::NetworkSettings s = net::NetworkSettings::read(net::DesktopProxy);
    m_connectionType->setCurrentIndex(qBound(0, s.LeiXing, 3));
    m_addressEdit->setText(s.DiZhi);
    m_portEdit->setText(s.DuanKou);
    m_userEdit->setText(s.UserName);
    m_passwordEdit->setText(s.Password);
    // The test fetches QMSXUpdate.txt from the update record's list address.
    m_testAddress = net::UpdateRecord::read().listAddress() + QStringLiteral("QMSXUpdate.txt");
    setFields(s.LeiXing == net::HttpProxy || s.LeiXing == net::Socks5Proxy);
    // For the desktop type, the system's proxy address and port replace the stored ones in the
    // fields.
    if (s.LeiXing == net::DesktopProxy)
        Button_liulaqishezhiClick();
    m_loading = false;
    // OK is disabled after loading in every case, so only the user's later edits enable saving.
    m_okButton->setEnabled(false);
    applyAccessibleNames(this);
}

void TForm_WangLuoSheZhi::setFields(bool enabled)
{
    for (QLineEdit* e : {m_addressEdit, m_portEdit, m_userEdit, m_passwordEdit})
        e->setEnabled(enabled);
}

void TForm_WangLuoSheZhi::cxComboBox_LeiXingPropertiesChange(int index)
{
    // Does nothing while the constructor loads or while code sets the type.
    if (m_loading)
        return;
    // A type chosen by the user clears address, user and password and sets a default port: 80 for
    // HTTP, 0 otherwise. Only HTTP and SOCKS5 leave the fields editable, and the desktop type
    // fills address and port from the system.
    m_loading = true;
    m_addressEdit->clear();
    m_userEdit->clear();
    m_passwordEdit->clear();
    switch (index) {
    case net::NoProxy:
        m_portEdit->setText(QStringLiteral("0"));
        setFields(false);
        break;
    case net::HttpProxy:
        m_portEdit->setText(QStringLiteral("80"));
        setFields(true);
        break;
    case net::Socks5Proxy:
        m_portEdit->setText(QStringLiteral("0"));
        setFields(true);
        break;
    default:
        m_portEdit->setText(QStringLiteral("0"));
        setFields(false);
        Button_liulaqishezhiClick();
        break;
    }
    m_testButton->setEnabled(true);
    m_loading = false;
    // The clear and setText calls above emitted textChanged while m_loading was set, so
    // fieldChanged ignored them; OK is enabled here explicitly instead.
    m_okButton->setEnabled(true);
}

void TForm_WangLuoSheZhi::fieldChanged()
{
    if (!m_loading)
        m_okButton->setEnabled(true);
}

void TForm_WangLuoSheZhi::Button_liulaqishezhiClick()
{
    const net::DesktopProxySetting d = net::desktopProxy();
    // Saves and restores m_loading rather than clearing it, because the constructor and the type
    // handler call this while the flag is set. Filling the fields this way never enables OK.
    const bool wasLoading = m_loading;
    m_loading = true;
    m_addressEdit->setText(d.host);
    m_portEdit->setText(d.port);
    m_exceptionsEdit->setText(d.exceptions);
    m_loading = wasLoading;
}

void TForm_WangLuoSheZhi::btn_CeShiClick()
{
    try {
        // Any rudu::Error from building the proxy or from the fetch ends in the failure message,
        // with the reason after a CR.
        net::Transfer transfer;
        transfer.setProxy(net::proxyForTest(m_connectionType->currentIndex(), m_addressEdit->text(),
                                            m_portEdit->text(), m_userEdit->text(),
                                            m_passwordEdit->text()));
        transfer.get(m_testAddress);
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("测试连接成功！"), kCaption, MB_OK);
    } catch (const Error& e) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("测试连接失败！\r") + e.message(), kCaption,
                    MB_OK);
    }
}

void TForm_WangLuoSheZhi::cxButton_QueDingClick()
{
    // The password is checked before anything is written. On refusal nothing is saved and OK stays
    // enabled.
    if (!IsStorableText(m_passwordEdit->text())) {
        // The stored form would hold "?" for such characters: the proxy would
        // refuse a password that reads back changed.
        ShowMessBox(MB_ICONWARNING, QStringLiteral("代理密码含有不能保存的字符，请重新填写！"), kCaption,
                    MB_OK);
        m_passwordEdit->setFocus();
        return;
    }
    net::NetworkSettings s;
    // The current item index becomes the stored type, and the fields are stored as typed. The
    // exceptions edit is not saved.
    s.LeiXing = m_connectionType->currentIndex();
    s.DiZhi = m_addressEdit->text();
    s.DuanKou = m_portEdit->text();
    s.UserName = m_userEdit->text();
    s.Password = m_passwordEdit->text();
    try {
        s.write();
    } catch (const Error& e) {
        // After a failed write OK stays enabled, so saveIfPending still reports the change as
        // pending.
        ShowFailure(MB_ICONWARNING, QStringLiteral("保存网络设置失败！"), e.message());
        return;
    }
    // Disabling OK marks the settings as saved. A standalone dialog also closes with accept, while
    // an embedded page stays open.
    m_okButton->setEnabled(false);
    if (!m_embedded)
        accept();
}

void TForm_WangLuoSheZhi::cxButton_quxiaoClick()
{
    // Cancel and the title bar's close button both reject without saving.
    reject();
}

void TForm_WangLuoSheZhi::embedInto(QWidget* tab)
{
    m_embedded = true;
    m_chrome->titleBar()->hide();
    m_chrome->setRounded(false);
    // Becomes a plain child widget of the tab. The tab's existing layout is reused, or a new one
    // is made, and its margins are zeroed.
    setParent(tab, Qt::Widget);
    auto* layout = tab->layout() ? tab->layout() : new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
    // The OK button takes the place of Cancel and reads "保存".
    m_buttons->removeWidget(m_okButton);
    m_buttons->insertWidget(m_buttons->indexOf(m_cancelButton) + 1, m_okButton);
    m_okButton->setText(QStringLiteral("保存"));
    m_okButton->setAccessibleName(QStringLiteral("保存"));
    m_cancelButton->hide();
    show();
}

bool TForm_WangLuoSheZhi::saveIfPending()
{
    // True when nothing is left unsaved: either nothing was pending or the save succeeded. False
    // when the password was refused or the write failed.
    if (m_okButton->isEnabled())
        cxButton_QueDingClick();
    return !m_okButton->isEnabled();
}

} // namespace rudu::update
