#include "business_logic/platform_and_web_services/api/InProcessProxiedHttpRequest.h"

#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/ProxyTestError.h"
#include "business_logic/platform_and_web_services/api/ProxyTextFactory.h"
#include "business_logic/platform_and_web_services/api/SystemProxy.h"
#include "business_logic/services/SafeUri.h"
#include "business_logic/services/foundation/CompactJsonAppender.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/services/foundation/StateError.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstring>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace {

// Answers above this many bytes are decoded, and bodies written, in a worker
// thread.
constexpr qsizetype kInProcessWorkerDecodeThreshold = 1'000'000;

HttpHeaderList jsonHeaders() {
    return {{QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")},
            {QByteArrayLiteral("accept"), QByteArrayLiteral("application/json")}};
}

// Well-formed UTF-8 as the standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut short.
bool isWellFormedUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII (a vault's encrypted text is nothing else) are passed
        // over eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i == n) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;  // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c == 0xE0) length = 3, low = 0xA0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) length = 3;
        else if (c == 0xED) length = 3, high = 0x9F;
        else if (c == 0xF0) length = 4, low = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) length = 4;
        else if (c == 0xF4) length = 4, high = 0x8F;
        else return false;
        if (i + length > n) return false;
        if (p[i + 1] < low || p[i + 1] > high) return false;
        for (int k = 2; k < length; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += length;
    }
    return true;
}

// A little more than the length of body's compact text (only escapes make it
// longer), so that the text of a request carrying a vault is written into one
// buffer instead of one that keeps doubling.
std::size_t inProcessBodySizeHint(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            std::size_t size = 2;
            for (auto it = value.begin(); it != value.end(); ++it) size += it.key().size() + 4 + inProcessBodySizeHint(*it);
            return size;
        }
        case Json::value_t::array: {
            std::size_t size = 2;
            for (const Json& element : value) size += 1 + inProcessBodySizeHint(element);
            return size;
        }
        case Json::value_t::string: return value.get_ref<const std::string&>().size() + 2;
        default: return 24;
    }
}

QString registeredProxyText(const QUrl& url) {
    const auto proxy = ServiceRegistry::instance().get<SystemProxy>();
    return proxy ? proxy->findProxy(url) : directProxyText();
}

}  // namespace

std::shared_ptr<SystemProxy> registeredSystemProxy() {
    auto proxy = ServiceRegistry::instance().get<SystemProxy>();
    if (!proxy) throw StateError("The proxy resolver is not set up.");
    return proxy;
}

QString addressTextForLog(const QUrl& uri) {
    return uriToText(uri.adjusted(QUrl::RemoveUserInfo));
}

InProcessProxiedHttpRequest::InProcessProxiedHttpRequest(HttpTransportSettings settings)
    : m_settings(std::move(settings)) {}

QString InProcessProxiedHttpRequest::decodeStrictUtf8(const QByteArray& bytes) {
    if (!isWellFormedUtf8(bytes)) throw BodyNotUtf8Error();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

QString InProcessProxiedHttpRequest::badCertificateLogLine(const QString& address) {
    return QStringLiteral("InProcessProxiedHttpRequest.requestForJson BadCertificate for ") + address +
           QStringLiteral(". Check for self-signed certificate, or incomplete certificate chain or bad time on the "
                          "server.");
}

HttpClientOptions InProcessProxiedHttpRequest::sharedClientOptions(
    std::optional<std::chrono::milliseconds> connectTimeout) const {
    HttpClientOptions options;
    options.connectTimeout = connectTimeout;
    options.inactivityTimeout = m_settings.inactivityTimeout;
    options.sslConfiguration = m_settings.sslConfiguration;
    options.proxyTextForUrl = registeredProxyText;
    return options;
}

std::shared_ptr<HttpClient> InProcessProxiedHttpRequest::jsonClient() {
    if (!m_jsonClient) {
        // A refused certificate is logged by the request that met it (ProxiedRequest).
        m_jsonClient = HttpClient::create(sharedClientOptions(m_settings.jsonConnectTimeout));
    }
    return m_jsonClient;
}

std::shared_ptr<HttpClient> InProcessProxiedHttpRequest::headerClient() {
    if (!m_headerClient) m_headerClient = HttpClient::create(sharedClientOptions(m_settings.headerConnectTimeout));
    return m_headerClient;
}

std::shared_ptr<HttpClient> InProcessProxiedHttpRequest::crashReportClient() {
    if (!m_crashReportClient) m_crashReportClient = HttpClient::create(sharedClientOptions(std::nullopt));
    return m_crashReportClient;
}

QCoro::Task<ProxiedNativeRequestResult> InProcessProxiedHttpRequest::requestForJSON(QUrl uri, QString method,
                                                                                     std::optional<Json> body) {
    if (!HttpClient::isAllowedAddress(uri)) throw UnsafeAddressError();
    const std::shared_ptr<SystemProxy> proxy = registeredSystemProxy();
    co_await proxy->getProxyForUrl(uri);

    HttpClientRequest request;
    request.method = method == QStringLiteral("GET") ? QByteArrayLiteral("GET") : QByteArrayLiteral("POST");
    request.url = uri;
    request.headers = jsonHeaders();
    if (body) {
        // Large bodies (a vault's encrypted data) are mostly plain ASCII text,
        // which the appender copies without the serializer's byte-by-byte walk,
        // into a text that the request then sends where it is. A body of a
        // megabyte or more (a vault upload, a support request with its logs)
        // is written in a worker thread: the UI thread goes on meanwhile.
        const std::size_t sizeHint = inProcessBodySizeHint(*body) + 256;
        auto write = [sizeHint](Json value) {
            auto text = std::make_shared<std::string>();
            text->reserve(sizeHint);
            CompactJsonAppender(*text).value(value);
            return text;
        };
        std::shared_ptr<std::string> text;
        if (sizeHint < static_cast<std::size_t>(kInProcessWorkerDecodeThreshold)) {
            text = write(std::move(*body));
        } else {
            QFuture<std::shared_ptr<std::string>> writing = QtConcurrent::run(write, std::move(*body));
            text = co_await writing;
        }
        body.reset();
        request.body = QByteArray::fromRawData(text->data(), static_cast<qsizetype>(text->size()));
        request.bodyOwner = std::move(text);
    }

    const std::shared_ptr<HttpClient> client = jsonClient();
    HttpClientResponse response = co_await client->send(std::move(request));
    if (response.body.size() <= kInProcessWorkerDecodeThreshold) {
        co_return ProxiedNativeRequestResult{response.statusCode, decodeStrictUtf8(response.body),
                                             response.reasonPhrase};
    }
    // A large answer (a vault's whole event log) is checked and decoded in a
    // worker thread: the UI thread goes on meanwhile. Its bytes are handed
    // over and freed there too (tens of megabytes given back to the system
    // page by page would otherwise stop the UI thread once more).
    QFuture<std::optional<QString>> decoding =
        QtConcurrent::run([bytes = std::move(response.body)]() mutable -> std::optional<QString> {
            std::optional<QString> text;
            try {
                text = decodeStrictUtf8(bytes);
            } catch (const BodyNotUtf8Error&) {
                text.reset();
            }
            bytes = QByteArray();
            return text;
        });
    std::optional<QString> text = co_await decoding;
    if (!text) throw BodyNotUtf8Error();
    co_return ProxiedNativeRequestResult{response.statusCode, std::move(*text), response.reasonPhrase};
}

QCoro::Task<std::optional<QString>> InProcessProxiedHttpRequest::requestForWWWAuthenticateHeader(QUrl uri) {
    if (!HttpClient::isAllowedAddress(uri)) throw UnsafeAddressError();
    const std::shared_ptr<SystemProxy> proxy = registeredSystemProxy();
    co_await proxy->getProxyForUrl(uri);

    HttpClientRequest request;
    request.method = QByteArrayLiteral("HEAD");
    request.url = uri;
    const std::shared_ptr<HttpClient> client = headerClient();
    const HttpClientResponse response = co_await client->send(std::move(request));
    const QList<QByteArray> values = response.headerValues(QByteArrayLiteral("www-authenticate"));
    if (values.isEmpty()) co_return std::nullopt;
    if (values.size() > 1) throw HttpProtocolError();
    co_return QString::fromLatin1(values.first());
}

QCoro::Task<> InProcessProxiedHttpRequest::testProxy(QString text) {
    const QString origin = m_settings.deployment.personalServiceOrigin;
    const QUrl originUrl = m_settings.deployment.personalServiceOriginUrl();
    const QString proxyText = text.isEmpty() ? directProxyText() : text;

    auto certificateRefused = std::make_shared<bool>(false);
    HttpClientOptions options;
    options.connectTimeout = m_settings.proxyTestConnectTimeout;
    options.inactivityTimeout = m_settings.inactivityTimeout;
    options.sslConfiguration = m_settings.sslConfiguration;
    options.proxyTextForUrl = [proxyText](const QUrl&) { return proxyText; };
    options.onBadCertificate = [certificateRefused](const QUrl&) { *certificateRefused = true; };
    const std::shared_ptr<HttpClient> client = HttpClient::create(std::move(options));

    HttpClientRequest request;
    request.method = QByteArrayLiteral("GET");
    request.url = originUrl;
    request.headers = jsonHeaders();
    HttpClientResponse response;
    try {
        response = co_await client->send(std::move(request));
    } catch (const TlsError&) {
        if (*certificateRefused)
            throw ProxyTestError(QStringLiteral("Bad certificate for ") + originUrl.host() + QStringLiteral("."));
        throw;
    }
    if (response.statusCode != 200) {
        throw ProxyTestError(QStringLiteral("Request to ") + origin + QStringLiteral(" returned a status ") +
                             QString::number(response.statusCode) + QStringLiteral(" instead of 200."));
    }
}

QCoro::Task<std::shared_ptr<HttpClient>> InProcessProxiedHttpRequest::errorReporterHttpClient() {
    if (!m_crashReportOriginResolved) {
        const QString dsn = m_settings.deployment.crashReportDsn.trimmed();
        if (!dsn.isEmpty()) {
            const QUrl dsnUrl(dsn);
            if (!dsnUrl.host().isEmpty()) {
                const std::shared_ptr<SystemProxy> proxy = registeredSystemProxy();
                co_await proxy->getProxyForUrl(dsnUrl);
            }
        }
        m_crashReportOriginResolved = true;
    }
    co_return crashReportClient();
}
