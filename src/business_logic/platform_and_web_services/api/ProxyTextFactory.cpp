/*
 * Reads a proxy text such as "PROXY bob:pw@host:8080" into the proxy object Qt connects through.
 * queryProxy gets the text for the connection's address from its callback, proxyFromText takes the
 * first entry apart (keyword, credentials, host, port) and parseProxyPort checks the port. A step
 * that fails gives no value, which queryProxy turns into an empty list.
 */
#include "business_logic/platform_and_web_services/api/ProxyTextFactory.h"

std::optional<quint16> parseProxyPort(const QString& text) {
    // Five digits at most keep toInt far from overflow: 99999 still fits and is then refused by
    // the range check.
    if (text.isEmpty() || text.size() > 5) return std::nullopt;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return std::nullopt;
    const int value = text.toInt();
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<quint16>(value);
}

std::optional<QNetworkProxy> proxyFromText(const QString& text) {
    const QString entry = text.section(u';', 0, 0).trimmed();
    if (entry.isEmpty() || entry.compare(QStringLiteral("DIRECT"), Qt::CaseInsensitive) == 0)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    // The length is tested before entry[5] is read, as a bare "PROXY" has five characters.
    if (!entry.startsWith(QStringLiteral("PROXY"), Qt::CaseInsensitive) || entry.size() < 6 || !entry[5].isSpace())
        return std::nullopt;

    QString rest = entry.mid(6).trimmed();
    QString user;
    QString password;
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0) {
        const QString userInfo = rest.left(at);
        rest = rest.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(u':');
        user = colon < 0 ? userInfo : userInfo.left(colon);
        if (colon >= 0) password = userInfo.mid(colon + 1);
    }

    QString host;
    QString portText;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        // For "[::1]:3128" the bracket closes at 4, so the host is "::1" and the port text starts
        // at 6.
        if (close < 0 || rest.mid(close + 1, 1) != QStringLiteral(":")) return std::nullopt;
        host = rest.mid(1, close - 1);
        portText = rest.mid(close + 2);
    } else {
        const qsizetype colon = rest.lastIndexOf(u':');
        if (colon < 0) return std::nullopt;
        host = rest.left(colon);
        portText = rest.mid(colon + 1);
        // An IPv6 address needs brackets; without them its last group could pass for the port.
        if (host.contains(u':')) return std::nullopt;
    }
    const std::optional<quint16> port = parseProxyPort(portText);
    if (host.isEmpty() || host.contains(u' ') || host.contains(u'/') || !port) return std::nullopt;
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, *port, user, password);
}

QList<QNetworkProxy> ProxyTextFactory::queryProxy(const QNetworkProxyQuery& query) {
    const std::optional<QNetworkProxy> proxy = proxyFromText(m_proxyTextForUrl(query.url()));
    if (!proxy) return {};
    return {*proxy};
}
