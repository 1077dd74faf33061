/*
 * Runs single HTTP, HTTPS or FTP transfers with libcurl. get collects the body in memory, download
 * streams it into a device, and remoteSize asks only for the headers and reports the announced
 * length. All three share run, which builds an easy handle from the stored login, proxy and stall
 * limit. run then drives the handle through a multi handle in a polling loop that reports progress
 * and lets pending messages run. Any failure becomes an Error that puts a short reason before
 * curl's own text. onBegin, onProgress and onEnd, when set, are called from inside run.
 */
#include "common/net/Transfer.h"

#include "common/widgets/MyFun.h"
#include "common/core/RuduError.h"

#include <QBuffer>
#include <QIODevice>

#include <curl/curl.h>

namespace rudu::net {

namespace {

struct CurlGlobal
{
    // curl's global setup runs once, on the first Transfer, and its cleanup at program exit,
    // through a function-local static.
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

void ensureCurl()
{
    static CurlGlobal global;
}

// Passed to writeBody as curl's write data. out is null for header-only requests, and any body is
// then discarded.
struct Sink
{
    QIODevice* out = nullptr;
    bool writeFailed = false;
    QString writeError;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const qint64 n = qint64(size * count);
    if (!sink->out)
        return size_t(n);
    // A short write records the device's error and returns 0. libcurl treats that as a write error
    // and aborts the transfer, and run reports this text instead of curl's.
    if (sink->out->write(data, n) != n) {
        sink->writeFailed = true;
        sink->writeError = sink->out->errorString();
        return 0; // makes the transfer fail
    }
    return size_t(n);
}

struct Handle
{
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    // The easy handle is taken off the multi handle before either one is cleaned up. Either init
    // may return null, so each step checks.
    ~Handle()
    {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
    }
};

// A short reason in the user's language, put before the client's own text.
QString reasonFor(CURLcode code, long responseCode)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("无法连接到服务器");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("找不到服务器");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("找不到代理服务器");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("连接超时");
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return QStringLiteral("连接被中断");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("登录被拒绝");
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("服务器拒绝访问");
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("服务器上没有这个文件");
    case CURLE_PROXY:
        return QStringLiteral("代理服务器出错");
    // With FAILONERROR set in run, an HTTP status of 400 or more ends up here, and the status
    // picks the reason; e.g. 404 gives the not-found text.
    case CURLE_HTTP_RETURNED_ERROR:
        if (responseCode == 404 || responseCode == 410)
            return QStringLiteral("服务器上没有这个文件");
        if (responseCode == 401 || responseCode == 403)
            return QStringLiteral("服务器拒绝访问");
        if (responseCode == 407)
            return QStringLiteral("代理服务器拒绝了登录");
        return QStringLiteral("服务器返回了错误");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("安全连接失败");
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("地址不正确");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("重定向次数过多");
    default:
        return QStringLiteral("网络传输失败");
    }
}

} // namespace

Transfer::Transfer()
{
    ensureCurl();
}

Transfer::~Transfer() = default;

void Transfer::setLogin(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
    m_hasLogin = true;
}

void Transfer::download(const QString& url, QIODevice& out)
{
    run(url, &out, false, nullptr);
}

QByteArray Transfer::get(const QString& url)
{
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    run(url, &buffer, false, nullptr);
    return body;
}

qint64 Transfer::remoteSize(const QString& url)
{
    qint64 size = -1;
    run(url, nullptr, true, &size);
    return size;
}

void Transfer::run(const QString& url, QIODevice* out, bool headOnly, qint64* size)
{
    // Both flags are reset so that a cancel or a connection failure from an earlier call does not
    // carry into this one.
    m_cancelled = false;
    m_connectionFailed = false;
    Handle h;
    if (!h.easy || !h.multi)
        throw Error(QStringLiteral("网络组件初始化失败"));

    // curl writes its message into this buffer during the transfer, so the buffer must live until
    // the result is read below.
    char errorText[CURL_ERROR_SIZE] = {};
    Sink sink;
    sink.out = out;
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray user = m_user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    const QByteArray proxyHost = m_proxy.host.trimmed().toUtf8();
    const QByteArray proxyUser = m_proxy.user.toUtf8();
    const QByteArray proxyPassword = m_proxy.password.toUtf8();

    CURL* c = h.easy;
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // An HTTP error status fails the transfer instead of writing the error page into the output.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // Redirects stay on HTTP(S), and an HTTPS address never falls back to plain HTTP.
    const bool secure = url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // The transfer aborts when less than 1 byte per second arrives for m_stallSeconds seconds in a
    // row.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(m_stallSeconds));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "rudu-update");
    if (headOnly) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_FILETIME, 0L);
    }
    if (m_hasLogin) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const bool isFtp = url.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive);
    if (m_proxy.kind == ProxyKind::None || proxyHost.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, ""); // no proxy, also none from the environment
    } else {
        curl_easy_setopt(c, CURLOPT_PROXY, proxyHost.constData());
        curl_easy_setopt(c, CURLOPT_PROXYPORT, long(m_proxy.port));
        // With SOCKS5 the proxy resolves host names, so names known only on the proxy's network
        // still work.
        curl_easy_setopt(c, CURLOPT_PROXYTYPE,
                         m_proxy.kind == ProxyKind::Socks5 ? long(CURLPROXY_SOCKS5_HOSTNAME)
                                                           : long(CURLPROXY_HTTP));
        if (!proxyUser.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
            curl_easy_setopt(c, CURLOPT_PROXYAUTH,
                             long(CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM));
        }
        // FTP goes through an HTTP proxy in a tunnel (control and data connections).
        if (isFtp && m_proxy.kind == ProxyKind::Http)
            curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
    }
    curl_multi_add_handle(h.multi, c);

    // onBegin is called first with -1, then once more with the length as soon as one is announced.
    // When no length is ever sent, the second call never happens.
    if (onBegin)
        onBegin(-1);
    bool begun = false;
    int running = 1;
    CURLMcode mc = CURLM_OK;
    while (running) {
        mc = curl_multi_perform(h.multi, &running);
        if (mc != CURLM_OK)
            break;
        curl_off_t received = 0, total = -1;
        curl_easy_getinfo(c, CURLINFO_SIZE_DOWNLOAD_T, &received);
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        if (!begun && total >= 0 && onBegin) {
            begun = true;
            onBegin(qint64(total));
        }
        // Called on every pass with the bytes received so far; the total is -1 while the length is
        // unknown.
        if (onProgress)
            onProgress(qint64(received), qint64(total));
        processPendingMessages();
        // Checked right after pending messages are handled, so a cancel made while they run stops
        // the loop before the next wait of up to 50 ms.
        if (m_cancelled)
            break;
        if (running)
            curl_multi_poll(h.multi, nullptr, 0, 50, nullptr);
    }

    CURLcode result = CURLE_OK;
    bool finished = false;
    int left = 0;
    // Only this handle's DONE message gives a result. Leaving the loop early, by a cancel or a
    // multi error, leaves finished false.
    while (CURLMsg* msg = curl_multi_info_read(h.multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) {
            result = msg->data.result;
            finished = true;
        }
    }
    if (size) {
        curl_off_t length = -1;
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        *size = qint64(length);
    }
    // onEnd runs before any of the errors below is thrown, so every onBegin is followed by an
    // onEnd.
    if (onEnd)
        onEnd();

    if (m_cancelled)
        throw Error(QStringLiteral("传输被用户中断"));
    if (mc != CURLM_OK)
        throw Error(QString::fromUtf8(curl_multi_strerror(mc)));
    if (!finished)
        throw Error(QStringLiteral("传输未完成"));
    // m_connectionFailed marks failures where no server or proxy was reached, or where the login
    // was refused. A failed write to the output takes precedence over curl's reason.
    if (result != CURLE_OK) {
        m_connectionFailed = result == CURLE_COULDNT_CONNECT ||
                             result == CURLE_COULDNT_RESOLVE_HOST ||
                             result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_LOGIN_DENIED;
        if (sink.writeFailed)
            throw Error(QStringLiteral("写入文件失败：") + sink.writeError);
        // curl's buffer text is preferred; the generic text for the code is used when the buffer
        // stayed empty.
        const QString detail = errorText[0] ? QString::fromUtf8(errorText).trimmed()
                                            : QString::fromUtf8(curl_easy_strerror(result));
        long responseCode = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &responseCode);
        throw Error(reasonFor(result, responseCode) + QStringLiteral("：") + detail);
    }
}

} // namespace rudu::net
