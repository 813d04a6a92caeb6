#pragma once

// Turns proxy texts into the proxies the network stack uses. A proxy text is
// one or more entries separated by ";", each "DIRECT" or "PROXY " followed by
// host, ":" and port, optionally with "login:password@" before the host (the
// password may hold ":" and "@": the login ends at the first ":", the host
// starts after the last "@"). Keywords ignore case. Only the first entry is
// used: the network stack does not fall back to the next one. An empty text
// means "DIRECT".

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The proxy text of a direct connection.
inline QString directProxyText() { return QStringLiteral("DIRECT"); }

// A port written in decimal digits, 1 to 65535; none otherwise.
std::optional<quint16> parseProxyPort(const QString& text);

// The proxy of the text's first entry: NoProxy for "DIRECT", an HTTP proxy
// (tunnelling https with CONNECT) with the entry's credentials for "PROXY …";
// none when the entry cannot be read.
std::optional<QNetworkProxy> proxyFromText(const QString& text);

// Asks a callback for the proxy text of each connection's address.
class ProxyTextFactory final : public QNetworkProxyFactory {
public:
    using ProxyTextForUrl = std::function<QString(const QUrl&)>;

    explicit ProxyTextFactory(ProxyTextForUrl proxyTextForUrl) : m_proxyTextForUrl(std::move(proxyTextForUrl)) {}

    // An unreadable text gives no proxy at all, which fails the request
    // instead of silently going direct.
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

private:
    ProxyTextForUrl m_proxyTextForUrl;
};
