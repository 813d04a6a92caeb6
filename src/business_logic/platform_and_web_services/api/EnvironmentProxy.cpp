/*
 * Derives a proxy decision for an address from environment variables, written as a text such as
 * "PROXY host:port" or "DIRECT". environmentProxyText first consults the exclusion list, then
 * picks the variable by scheme and has its value normalised; a value that cannot be read yields an
 * empty text, which becomes DIRECT. The environment is passed in as a function, so lookups need
 * not touch the real process variables.
 */
#include "business_logic/platform_and_web_services/api/EnvironmentProxy.h"

#include "business_logic/platform_and_web_services/api/ProxyTextFactory.h"

#include <QStringList>

namespace {

constexpr int kDefaultProxyPort = 1080;

// The lower-case name wins; a value of blanks counts as unset and lets the upper-case one apply.
QString readVariable(const EnvironmentReader& environment, const char* lowerName, const char* upperName) {
    QString value = environment(lowerName).trimmed();
    if (value.isEmpty()) value = environment(upperName).trimmed();
    return value;
}

bool hostExcluded(const QString& host, const QString& noProxy) {
    if (host.isEmpty()) return false;
    const QString lowerHost = host.toLower();
    for (const QString& raw : noProxy.split(u',')) {
        const QString entry = raw.trimmed().toLower();
        if (entry.isEmpty() || entry == QStringLiteral("*")) continue;
        // A suffix comparison: the entry corp.example also excludes api.corp.example.
        if (lowerHost.endsWith(entry)) return true;
    }
    return false;
}

}  // namespace

EnvironmentReader systemEnvironment() {
    return [](const char* name) { return qEnvironmentVariable(name); };
}

QString proxyTextFromEnvironmentValue(const QString& value) {
    QString rest = value.trimmed();
    const qsizetype schemeEnd = rest.indexOf(QStringLiteral("://"));
    if (schemeEnd >= 0) rest = rest.mid(schemeEnd + 3);
    // Login and password end at the last "@" before the path.
    const qsizetype slash = rest.indexOf(u'/', rest.lastIndexOf(u'@') + 1);
    if (slash >= 0) rest.truncate(slash);
    QString userInfo;
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0) {
        userInfo = rest.left(at);
        rest = rest.mid(at + 1);
    }

    QString host;
    QString portText;
    // Brackets keep the colons of an IPv6 address apart from the port: [::1]:8080 gives host ::1
    // and port 8080, and the brackets are put back afterwards. Text after the closing bracket that
    // does not start with a colon rejects the value.
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0) return {};
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':')) return {};
            portText = after.mid(1);
        }
        if (host.isEmpty()) return {};
        host = u'[' + host + u']';
    } else if (rest.count(u':') > 1) {
        host = u'[' + rest + u']';  // a bare IPv6 address, no port
    } else {
        const qsizetype colon = rest.indexOf(u':');
        host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) portText = rest.mid(colon + 1);
    }
    if (host.isEmpty() || host.contains(u' ')) return {};
    int port = kDefaultProxyPort;
    if (!portText.isEmpty()) {
        const std::optional<quint16> parsed = parseProxyPort(portText);
        if (!parsed) return {};
        port = *parsed;
    }

    QString text = QStringLiteral("PROXY ");
    if (!userInfo.isEmpty()) text += userInfo + u'@';
    return text + host + u':' + QString::number(port);
}

QString environmentProxyText(const QUrl& uri, const EnvironmentReader& environment) {
    const QString direct = QStringLiteral("DIRECT");
    if (hostExcluded(uri.host(), readVariable(environment, "no_proxy", "NO_PROXY"))) return direct;
    const QString scheme = uri.scheme().toLower();
    QString value;
    // Other schemes match neither branch, leave the value empty and go direct.
    if (scheme == QStringLiteral("https")) value = readVariable(environment, "https_proxy", "HTTPS_PROXY");
    else if (scheme == QStringLiteral("http")) value = readVariable(environment, "http_proxy", "HTTP_PROXY");
    if (value.isEmpty()) return direct;
    const QString text = proxyTextFromEnvironmentValue(value);
    return text.isEmpty() ? direct : text;
}

QString joinProxyEntries(const QString& answer) {
    QString built;
    for (const QString& raw : answer.split(u';')) {
        const QString entry = raw.trimmed();
        // A blank entry is dropped here, since every text contains the empty text: "PROXY
        // a:80;;DIRECT" becomes "PROXY a:80; DIRECT".
        if (built.contains(entry)) continue;
        if (!built.isEmpty()) built += QStringLiteral("; ");
        built += entry;
    }
    return built;
}
