/*
 * Builds a group of three labelled line edits for the collection address, the user name and the
 * password, fills them from the stored location, and writes them back only when they differ from
 * what was loaded. save checks the address format, requires a user name for a server address,
 * writes the location and then reloads it, so the loaded copies match the new values and isChanged
 * turns false.
 */
#include "settings/CollectionLocationBox.h"

#include "common/widgets/MessageBox.h"
#include "storage/CollectionLocation.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace rudu::settings {

namespace {
const QString kCaption = QStringLiteral("系统提示");
}

CollectionLocationBox::CollectionLocationBox(QWidget* parent)
    : QGroupBox(QStringLiteral("文集位置"), parent)
{
    setObjectName(QStringLiteral("RzGroupBox_WenJiWeiZhi"));
    auto* grid = new QGridLayout(this);
    // Each edit gets an object name, an accessible name, and a buddy label; the label goes in
    // column 0 and the edit in column 1 of the given row.
    auto edit = [this, grid](QLineEdit*& e, const char* name, const QString& caption, int row) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(caption);
        auto* label = new QLabel(caption + QLatin1Char(':'), this);
        label->setBuddy(e);
        grid->addWidget(label, row, 0);
        grid->addWidget(e, row, 1);
    };
    edit(m_address, "RzEdit_FuWuQi", QStringLiteral("服务器上的文集"), 0);
    m_address->setPlaceholderText(QStringLiteral("空：本机文集；服务器：主机[/端口]:路径或别名"));
    edit(m_user, "RzEdit_FuWuQiYongHu", QStringLiteral("用户名"), 1);
    edit(m_password, "RzEdit_FuWuQiMiMa", QStringLiteral("密码"), 2);
    m_password->setEchoMode(QLineEdit::Password);
    auto* hint = new QLabel(QStringLiteral("更改后下次启动时生效"), this);
    // The hint sits in column 1, under the three edits.
    grid->addWidget(hint, 3, 1);
}

void CollectionLocationBox::load()
{
    const storage::CollectionLocation location = storage::CollectionLocation::read();
    m_loadedAddress = location.address;
    m_loadedUser = location.userName;
    m_loadedPassword = location.password;
    m_address->setText(location.address);
    m_user->setText(location.userName);
    m_password->setText(location.password);
}

bool CollectionLocationBox::isChanged() const
{
    // The address and the user name are compared trimmed, but the password is compared as typed,
    // so leading or trailing spaces in it count as a change.
    return m_address->text().trimmed() != m_loadedAddress ||
           m_user->text().trimmed() != m_loadedUser || m_password->text() != m_loadedPassword;
}

bool CollectionLocationBox::save()
{
    // An unchanged box succeeds silently, without validating or writing anything.
    if (!isChanged())
        return true;
    const QString address = m_address->text().trimmed();
    if (!storage::CollectionLocation::isValidAddress(address)) {
        ShowMessBox(MB_ICONWARNING,
                    QStringLiteral("文集位置的格式不正确，应为“主机[/端口]:路径或别名”，例如 "
                                   "“192.168.1.5/3050:/srv/wenji/QMSX.FDB”；留空表示本机文集。"),
                    kCaption, MB_OK);
        return false;
    }
    storage::CollectionLocation location{address, m_user->text().trimmed(), m_password->text()};
    // Only a server location needs a user name; a local collection may have none.
    if (location.isServer() && location.userName.isEmpty()) {
        ShowMessBox(MB_ICONWARNING, QStringLiteral("请填写服务器的用户名。"), kCaption, MB_OK);
        return false;
    }
    QString error;
    // The reason from save is shown after a line break in the warning.
    if (!location.save(&error)) {
        ShowMessBox(MB_ICONWARNING,
                    QStringLiteral("文集位置保存失败：") + QLatin1Char('\r') + error, kCaption,
                    MB_OK);
        return false;
    }
    // Reloading sets the loaded copies to the saved values before the success message.
    load();
    ShowMessBox(MB_ICONINFORMATION, QStringLiteral("文集位置已更改，下次启动系统时生效。"),
                kCaption, MB_OK);
    return true;
}

} // namespace rudu::settings
