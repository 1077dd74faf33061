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
    cxComboBox_LeiXing = new QComboBox(body);
    cxComboBox_LeiXing->setObjectName(QStringLiteral("cxComboBox_LeiXing"));
    cxComboBox_LeiXing->addItems({QStringLiteral("不使用代理"), QStringLiteral("HTTP代理"),
                                  QStringLiteral("SOCKS5代理"), QStringLiteral("使用浏览器设置")});
    cxTextEdit_DiZhi = new QLineEdit(body);
    cxTextEdit_DiZhi->setObjectName(QStringLiteral("cxTextEdit_DiZhi"));
    cxTextEdit_DuanKou = new QLineEdit(body);
    cxTextEdit_DuanKou->setObjectName(QStringLiteral("cxTextEdit_DuanKou"));
    cxTextEdit_DuanKou->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), this));
    cxTextEdit_username = new QLineEdit(body);
    cxTextEdit_username->setObjectName(QStringLiteral("cxTextEdit_username"));
    cxTextEdit_Password = new QLineEdit(body);
    cxTextEdit_Password->setObjectName(QStringLiteral("cxTextEdit_Password"));
    cxTextEdit_Password->setEchoMode(QLineEdit::Password);
    addRow(0, QStringLiteral("代理类型"), cxComboBox_LeiXing);
    addRow(1, QStringLiteral("地址"), cxTextEdit_DiZhi);
    addRow(2, QStringLiteral("端口"), cxTextEdit_DuanKou);
    addRow(3, QStringLiteral("用户名"), cxTextEdit_username);
    addRow(4, QStringLiteral("密码"), cxTextEdit_Password);

    Button_liulaqishezhi = new QPushButton(QStringLiteral("获取IE中的代理配置"), body);
    Button_liulaqishezhi->setObjectName(QStringLiteral("Button_liulaqishezhi"));
    Button_liulaqishezhi->setVisible(false);
    Edit1 = new QLineEdit(body);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("代理例外"));
    Edit1->setVisible(false);

    btn_CeShi = new QPushButton(QStringLiteral("测试"), body);
    btn_CeShi->setObjectName(QStringLiteral("btn_CeShi"));
    cxButton_QueDing = new QPushButton(QStringLiteral("确定"), body);
    cxButton_QueDing->setObjectName(QStringLiteral("cxButton_QueDing"));
    cxButton_quxiao = new QPushButton(QStringLiteral("取消"), body);
    cxButton_quxiao->setObjectName(QStringLiteral("cxButton_quxiao"));
    for (QPushButton* b : {btn_CeShi, cxButton_QueDing, cxButton_quxiao, Button_liulaqishezhi})
        b->setAutoDefault(false);
    m_buttons = new QHBoxLayout;
    m_buttons->addWidget(btn_CeShi);
    m_buttons->addStretch();
    m_buttons->addWidget(cxButton_QueDing);
    m_buttons->addWidget(cxButton_quxiao);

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
    layout->addWidget(Button_liulaqishezhi);
    layout->addWidget(Edit1);
    layout->addLayout(m_buttons);
    resize(360, 250);

    connect(cxComboBox_LeiXing, &QComboBox::currentIndexChanged, this,
            &TForm_WangLuoSheZhi::cxComboBox_LeiXingPropertiesChange);
    for (QLineEdit* e :
         {cxTextEdit_DiZhi, cxTextEdit_DuanKou, cxTextEdit_username, cxTextEdit_Password})
        connect(e, &QLineEdit::textChanged, this, &TForm_WangLuoSheZhi::fieldChanged);
    connect(btn_CeShi, &QPushButton::clicked, this, &TForm_WangLuoSheZhi::btn_CeShiClick);
    connect(cxButton_QueDing, &QPushButton::clicked, this,
            &TForm_WangLuoSheZhi::cxButton_QueDingClick);
    connect(cxButton_quxiao, &QPushButton::clicked, this,
            &TForm_WangLuoSheZhi::cxButton_quxiaoClick);
    connect(m_chrome->closeButton(), &QToolButton::clicked, this,
            &TForm_WangLuoSheZhi::cxButton_quxiaoClick);
    connect(Button_liulaqishezhi, &QPushButton::clicked, this,
            &TForm_WangLuoSheZhi::Button_liulaqishezhiClick);

    // Read the stored settings into the fields (type 3 when none is stored).
    m_loading = true;
    const net::NetworkSettings s = net::NetworkSettings::read(net::DesktopProxy);
    cxComboBox_LeiXing->setCurrentIndex(qBound(0, s.LeiXing, 3));
    cxTextEdit_DiZhi->setText(s.DiZhi);
    cxTextEdit_DuanKou->setText(s.DuanKou);
    cxTextEdit_username->setText(s.UserName);
    cxTextEdit_Password->setText(s.Password);
    TestAddress = net::UpdateRecord::read().listAddress() + QStringLiteral("QMSXUpdate.txt");
    setFields(s.LeiXing == net::HttpProxy || s.LeiXing == net::Socks5Proxy);
    if (s.LeiXing == net::DesktopProxy)
        Button_liulaqishezhiClick();
    m_loading = false;
    cxButton_QueDing->setEnabled(false);
    applyAccessibleNames(this);
}

void TForm_WangLuoSheZhi::setFields(bool enabled)
{
    for (QLineEdit* e :
         {cxTextEdit_DiZhi, cxTextEdit_DuanKou, cxTextEdit_username, cxTextEdit_Password})
        e->setEnabled(enabled);
}

void TForm_WangLuoSheZhi::cxComboBox_LeiXingPropertiesChange(int index)
{
    if (m_loading)
        return;
    m_loading = true;
    cxTextEdit_DiZhi->clear();
    cxTextEdit_username->clear();
    cxTextEdit_Password->clear();
    switch (index) {
    case net::NoProxy:
        cxTextEdit_DuanKou->setText(QStringLiteral("0"));
        setFields(false);
        break;
    case net::HttpProxy:
        cxTextEdit_DuanKou->setText(QStringLiteral("80"));
        setFields(true);
        break;
    case net::Socks5Proxy:
        cxTextEdit_DuanKou->setText(QStringLiteral("0"));
        setFields(true);
        break;
    default:
        cxTextEdit_DuanKou->setText(QStringLiteral("0"));
        setFields(false);
        Button_liulaqishezhiClick();
        break;
    }
    btn_CeShi->setEnabled(true);
    m_loading = false;
    cxButton_QueDing->setEnabled(true);
}

void TForm_WangLuoSheZhi::fieldChanged()
{
    if (!m_loading)
        cxButton_QueDing->setEnabled(true);
}

void TForm_WangLuoSheZhi::Button_liulaqishezhiClick()
{
    const net::DesktopProxySetting d = net::desktopProxy();
    const bool wasLoading = m_loading;
    m_loading = true;
    cxTextEdit_DiZhi->setText(d.host);
    cxTextEdit_DuanKou->setText(d.port);
    Edit1->setText(d.exceptions);
    m_loading = wasLoading;
}

void TForm_WangLuoSheZhi::btn_CeShiClick()
{
    try {
        net::Transfer transfer;
        transfer.setProxy(net::proxyForTest(
            cxComboBox_LeiXing->currentIndex(), cxTextEdit_DiZhi->text(),
            cxTextEdit_DuanKou->text(), cxTextEdit_username->text(), cxTextEdit_Password->text()));
        transfer.get(TestAddress);
        ShowMessBox(MB_ICONINFORMATION, QStringLiteral("测试连接成功！"), kCaption, MB_OK);
    } catch (const Error& e) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("测试连接失败！\r") + e.message(), kCaption,
                    MB_OK);
    }
}

void TForm_WangLuoSheZhi::cxButton_QueDingClick()
{
    if (!IsStorableText(cxTextEdit_Password->text())) {
        // The stored form would hold "?" for such characters: the proxy would
        // refuse a password that reads back changed.
        ShowMessBox(MB_ICONWARNING, QStringLiteral("代理密码含有不能保存的字符，请重新填写！"), kCaption,
                    MB_OK);
        cxTextEdit_Password->setFocus();
        return;
    }
    net::NetworkSettings s;
    s.LeiXing = cxComboBox_LeiXing->currentIndex();
    s.DiZhi = cxTextEdit_DiZhi->text();
    s.DuanKou = cxTextEdit_DuanKou->text();
    s.UserName = cxTextEdit_username->text();
    s.Password = cxTextEdit_Password->text();
    try {
        s.write();
    } catch (const Error& e) {
        ShowFailure(MB_ICONWARNING, QStringLiteral("保存网络设置失败！"), e.message());
        return;
    }
    cxButton_QueDing->setEnabled(false);
    if (!m_embedded)
        accept();
}

void TForm_WangLuoSheZhi::cxButton_quxiaoClick()
{
    reject();
}

void TForm_WangLuoSheZhi::embedInto(QWidget* tab)
{
    m_embedded = true;
    m_chrome->titleBar()->hide();
    m_chrome->setRounded(false);
    setParent(tab, Qt::Widget);
    auto* layout = tab->layout() ? tab->layout() : new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
    // The OK button takes the place of Cancel and reads "保存".
    m_buttons->removeWidget(cxButton_QueDing);
    m_buttons->insertWidget(m_buttons->indexOf(cxButton_quxiao) + 1, cxButton_QueDing);
    cxButton_QueDing->setText(QStringLiteral("保存"));
    cxButton_QueDing->setAccessibleName(QStringLiteral("保存"));
    cxButton_quxiao->hide();
    show();
}

bool TForm_WangLuoSheZhi::saveIfPending()
{
    if (cxButton_QueDing->isEnabled())
        cxButton_QueDingClick();
    return !cxButton_QueDing->isEnabled();
}

} // namespace rudu::update
