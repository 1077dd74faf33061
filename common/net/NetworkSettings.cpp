/*
 * Loads and stores the proxy settings of section WangLuoSheZhi in the update settings file, and
 * turns them into the Proxy a transfer uses. The desktop's proxy is read afresh on each call, from
 * GNOME through the gsettings tool and otherwise from the usual proxy environment variables. read
 * and write both create the settings folder first. write reloads the file so its other sections
 * are kept. The password is stored only in protected form.
 */
#include "common/net/NetworkSettings.h"

#include "common/core/IniDocument.h"
#include "common/core/PasswordCodec.h"
#include "common/core/RuduError.h"
#include "common/core/SystemIni.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace rudu::net {

namespace {
const QString kSection = QStringLiteral("WangLuoSheZhi");
const QString kProtectedKey = QStringLiteral("PasswordMiWen");

void ensureUpdateFolder()
{
    QDir().mkpath(QFileInfo(updateIniPath()).absolutePath());
}

// Runs the tool synchronously with a 2-second limit; a hung process is killed and waited on for up
// to 1 second more. A timeout, crash or non-zero exit gives an empty value, which callers treat as
// not set.
QString runGsettings(const QString& gsettings, const QStringList& args)
{
    QProcess p;
    p.start(gsettings, args);
    if (!p.waitForFinished(2000)) {
        p.kill();
        p.waitForFinished(1000);
        return QString();
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    // A value printed wrapped in single quotes is unwrapped, e.g. 'manual' becomes manual. Other
    // text, such as a number or a bracketed list, is kept as printed.
    QString value = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) &&
        value.endsWith(QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2);
    return value;
}

// "http://user:pw@host:3128/" -> "host:3128".
QString hostPortOfProxyAddress(QString text)
{
    // Each step cuts only when its marker is present. The last "@" is used, so a password that
    // contains "@" is still skipped whole.
    text = text.trimmed();
    const int scheme = text.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        text = text.mid(scheme + 3);
    const int at = text.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        text = text.mid(at + 1);
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        text = text.left(slash);
    return text;
}
} // namespace

NetworkSettings NetworkSettings::read(int defaultType)
{
    ensureUpdateFolder();
    const QString path = updateIniPath();
    IniDocument ini;
    IniDocument::load(path, &ini); // an unreadable file gives the defaults
    NetworkSettings s;
    bool ok = false;
    // The default goes in as text, so a missing key and a non-numeric value both end at
    // defaultType.
    s.LeiXing =
        ini.value(kSection, QStringLiteral("LeiXing"), QString::number(defaultType)).toInt(&ok);
    if (!ok)
        s.LeiXing = defaultType;
    s.DiZhi = ini.value(kSection, QStringLiteral("DiZhi"));
    s.DuanKou = ini.value(kSection, QStringLiteral("DuanKou"), QStringLiteral("0"));
    s.UserName = ini.value(kSection, QStringLiteral("UserName"));
    // The protected key wins when both keys are present. The plain key is read only when no
    // protected value exists, and the file is then rewritten at this read.
    if (ini.contains(kSection, kProtectedKey)) {
        s.Password = unprotectSecret(ini.value(kSection, kProtectedKey));
    } else if (ini.contains(kSection, QStringLiteral("Password"))) {
        // A plain value of an older version: read once, kept protected from now on.
        s.Password = ini.value(kSection, QStringLiteral("Password"));
        ini.setValue(kSection, kProtectedKey, protectSecret(s.Password));
        ini.remove(kSection, QStringLiteral("Password"));
        ini.save(path);
    }
    return s;
}

void NetworkSettings::write() const
{
    ensureUpdateFolder();
    const QString path = updateIniPath();
    IniDocument ini;
    QString reason;
    // Nothing is written unless the current file loaded, so an unreadable file is never replaced
    // by one holding only this section. Either a failed load or a failed save throws with the
    // path.
    bool done = IniDocument::load(path, &ini, &reason);
    if (done) {
        ini.setValue(kSection, QStringLiteral("LeiXing"), QString::number(LeiXing));
        ini.setValue(kSection, QStringLiteral("DiZhi"), DiZhi);
        ini.setValue(kSection, QStringLiteral("DuanKou"), DuanKou);
        ini.setValue(kSection, QStringLiteral("UserName"), UserName);
        ini.remove(kSection, QStringLiteral("Password"));
        ini.setValue(kSection, kProtectedKey, protectSecret(Password));
        done = ini.save(path, &reason);
    }
    if (!done)
        throw Error(QStringLiteral("无法写入配置文件：") + path);
}

DesktopProxySetting parseProxyText(const QString& text)
{
    DesktopProxySetting r;
    QString t = text.trimmed();
    // Example: "http=proxy:8080;https=other:443" keeps "proxy:8080", giving host "proxy" and port
    // "8080". Text without "http=" is split as it stands.
    const int http = t.indexOf(QLatin1String("http="));
    if (http >= 0) {
        t = t.mid(http + 5);
        const int semi = t.indexOf(QLatin1Char(';'));
        if (semi >= 0)
            t = t.left(semi);
    }
    const int colon = t.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        r.host = t;
        r.port = QStringLiteral("0");
    } else {
        r.host = t.left(colon);
        r.port = t.mid(colon + 1);
    }
    return r;
}

DesktopProxySetting desktopProxy()
{
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (!gsettings.isEmpty()) {
        // Any mode other than "manual", or no gsettings at all, falls through to the environment
        // variables, which are tried in the listed order, upper-case forms included.
        const QString mode = runGsettings(gsettings, {QStringLiteral("get"),
                                                      QStringLiteral("org.gnome.system.proxy"),
                                                      QStringLiteral("mode")});
        if (mode == QLatin1String("manual")) {
            const QString host = runGsettings(
                gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy.http"),
                            QStringLiteral("host")});
            const QString port = runGsettings(
                gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy.http"),
                            QStringLiteral("port")});
            DesktopProxySetting r;
            r.host = host;
            // The port falls back to "0" when the host is empty or the port could not be read, so
            // a missing host never carries a port.
            r.port = host.isEmpty() ? QStringLiteral("0")
                                    : (port.isEmpty() ? QStringLiteral("0") : port);
            r.exceptions = runGsettings(gsettings, {QStringLiteral("get"),
                                                    QStringLiteral("org.gnome.system.proxy"),
                                                    QStringLiteral("ignore-hosts")});
            return r;
        }
    }
    QString address;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        address = qEnvironmentVariable(name).trimmed();
        if (!address.isEmpty())
            break;
    }
    if (address.isEmpty())
        return DesktopProxySetting();
    DesktopProxySetting r = parseProxyText(hostPortOfProxyAddress(address));
    // NO_PROXY is used only when no_proxy is not set.
    r.exceptions = qEnvironmentVariable("no_proxy", qEnvironmentVariable("NO_PROXY"));
    return r;
}

Proxy proxyForUpdateWindows(const NetworkSettings& settings)
{
    Proxy p;
    QString host = settings.DiZhi;
    QString port = settings.DuanKou;
    QString user = settings.UserName;
    QString password = settings.Password;
    // Type 3 swaps in the desktop host and port and drops the stored login.
    if (settings.LeiXing == DesktopProxy) {
        const DesktopProxySetting d = desktopProxy();
        host = d.host;
        port = d.port;
        user.clear();
        password.clear();
    }
    if (settings.LeiXing == NoProxy)
        return p;
    // Type 2 matches neither branch and gives no proxy here. A port that is not a number becomes 0
    // instead of an error, and an empty host gives kind None.
    if (settings.LeiXing == HttpProxy || settings.LeiXing == DesktopProxy) {
        p.kind = host.trimmed().isEmpty() ? ProxyKind::None : ProxyKind::Http;
        p.host = host.trimmed();
        p.port = port.trimmed().toInt();
        p.user = user;
        p.password = password;
    }
    return p;
}

Proxy proxyForTest(int type, const QString& host, const QString& port, const QString& user,
                   const QString& password)
{
    Proxy p;
    if (type == NoProxy)
        return p;
    bool ok = false;
    // The port is checked before the host, so a bad port throws even when the host is empty. Type
    // 3 here gives an HTTP proxy from the typed fields, not the desktop setting.
    const int number = port.trimmed().toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("“%1”不是有效的整数").arg(port));
    p.kind = type == Socks5Proxy ? ProxyKind::Socks5 : ProxyKind::Http;
    p.host = host.trimmed();
    p.port = number;
    p.user = user;
    p.password = password;
    if (p.host.isEmpty())
        p.kind = ProxyKind::None;
    return p;
}

QString defaultUpdateBaseUrl()
{
    return QStringLiteral("https://rudu.example.org/");
}

} // namespace rudu::net
