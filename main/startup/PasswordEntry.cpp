#include "startup/PasswordEntry.h"

#include "common/core/PasswordCodec.h"
#include "common/core/SystemIni.h"
#include "common/widgets/MessageBox.h"

#include <QLineEdit>

namespace rudu::startup {

bool AcceptPasswordEntry(QLineEdit* edit, const QVariant& passwordColumn, int& retryCount)
{
    // Without the key a stored password cannot be checked; that is no wrong
    // entry of the user's and does not count as a try.
    const bool passwordStored = !passwordColumn.isNull() && !TrimControl(passwordColumn.toString()).isEmpty();
    if (passwordStored && secrets::loginPasswordKeyMissing()) {
        ShowMessBox(MB_ICONERROR, secrets::loginPasswordKeyMissingMessage(), QStringLiteral("系统提示"), MB_OK);
        edit->setFocus();
        return false;
    }
    const PasswordVerdict verdict = JudgePassword(edit->text(), passwordColumn, secrets::loginPasswordKey());
    if (verdict == PasswordVerdict::Accepted)
        return true;
    ++retryCount;
    ShowMessBox(MB_ICONWARNING,
                verdict == PasswordVerdict::Unreadable ? QStringLiteral("存储的登录密码已损坏，无法验证密码！")
                                                       : QStringLiteral("密码错误!请重新输入！"),
                QStringLiteral("系统提示"), MB_OK);
    edit->setFocus();
    return false;
}

} // namespace rudu::startup
