#pragma once

#include "common/core/PasswordCodec.h" // protectSecret, unprotectSecret

#include "common/net/Transfer.h"

#include <QString>

namespace rudu::net {

// Proxy types, the indexes of the type list of the network settings dialog.
enum ProxyType
{
    NoProxy = 0,
    HttpProxy = 1,
    Socks5Proxy = 2,
    DesktopProxy = 3
};

// Section "WangLuoSheZhi" of "update\Update.ini". The proxy password is kept
// protected under the key "PasswordMiWen"; a plain "Password" left by an older
// version is read once and replaced by its protected form at that read.
struct NetworkSettings
{
    int LeiXing = DesktopProxy;
    QString DiZhi;
    QString DuanKou = QStringLiteral("0");
    QString UserName;
    QString Password;

    // The main program's windows default the type to 3, the updater to 0.
    static NetworkSettings read(int defaultType);
    void write() const;
};

// The desktop's proxy: host, port ("0" when none) and the exceptions.
struct DesktopProxySetting
{
    QString host;
    QString port = QStringLiteral("0");
    QString exceptions;
};

// The proxy text rule: an "http=" entry is taken up to the next ";", then
// host and port are split at the first ":" (port "0" when there is none).
DesktopProxySetting parseProxyText(const QString& text);

// The desktop's proxy settings, read afresh: the GNOME setting
// org.gnome.system.proxy when its mode is "manual", else the environment
// (http_proxy, then https_proxy). A proxy switched off gives host "" and "0".
DesktopProxySetting desktopProxy();

// The proxy the update windows use for the stored settings: type 3 takes the
// desktop proxy without a login; 1 and 3 use an HTTP proxy; 0 and 2 none.
Proxy proxyForUpdateWindows(const NetworkSettings& settings);

// The proxy of the dialog's connection test, from the fields as they stand:
// none for type 0, SOCKS5 for type 2, HTTP otherwise. Throws rudu::Error when
// the port is not a whole number.
Proxy proxyForTest(int type, const QString& host, const QString& port, const QString& user,
                   const QString& password);

// The update server's base address when none is stored.
QString defaultUpdateBaseUrl();

} // namespace rudu::net
