#pragma once

#include <functional>
#include <QString>

class QIODevice;

namespace rudu::net {

// How a transfer reaches the server.
enum class ProxyKind
{
    None,
    Http,
    Socks5
};

struct Proxy
{
    ProxyKind kind = ProxyKind::None;
    QString host;
    int port = 0;
    QString user;
    QString password; // never logged or shown
};

// One client for HTTP, HTTPS (certificates verified) and FTP, on libcurl.
// A transfer blocks its caller; while it runs, pending window messages are
// processed (so windows paint and a cancel button can be pressed) and the
// events below are called. Failures throw rudu::Error with a short reason
// ("无法连接到服务器", "连接被中断" ...), "：" and the client's own text.
class Transfer
{
public:
    Transfer();
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    void setProxy(const Proxy& proxy) { m_proxy = proxy; }
    const Proxy& proxy() const { return m_proxy; }
    // Login for FTP (anonymous when never set).
    void setLogin(const QString& user, const QString& password);
    void clearLogin()
    {
        m_hasLogin = false;
        m_user.clear();
        m_password.clear();
    }
    // Seconds without any received byte before a transfer gives up.
    void setStallTimeout(int seconds) { m_stallSeconds = seconds; }

    // Begin (the announced size, -1 when unknown), progress (received so far,
    // total or -1) and end of every transfer.
    std::function<void(qint64 announced)> onBegin;
    std::function<void(qint64 received, qint64 total)> onProgress;
    std::function<void()> onEnd;

    // Asks the transfer in progress to stop; it ends with an error. A
    // transfer that begins afterwards clears the request.
    void cancel() { m_cancelled = true; }
    bool cancelRequested() const { return m_cancelled; }

    // The body of a GET (HTTP) or RETR (FTP) written to `out` as it arrives.
    void download(const QString& url, QIODevice& out);
    // The body as bytes.
    QByteArray get(const QString& url);
    // The size of a remote FTP file (SIZE), -1 when the server does not say.
    qint64 remoteSize(const QString& url);

    // True when the last transfer failed before any data could flow: the
    // server (or proxy) could not be reached or refused the login.
    bool lastFailureWasConnection() const { return m_connectionFailed; }

private:
    void run(const QString& url, QIODevice* out, bool headOnly, qint64* size);

    Proxy m_proxy;
    QString m_user;
    QString m_password;
    bool m_hasLogin = false;
    bool m_cancelled = false;
    bool m_connectionFailed = false;
    int m_stallSeconds = 60;
};

} // namespace rudu::net
