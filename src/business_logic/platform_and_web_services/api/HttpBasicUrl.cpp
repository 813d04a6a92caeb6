#include "business_logic/platform_and_web_services/api/HttpBasicUrl.h"

#include "business_logic/services/SafeUri.h"

namespace {

QString encodeUriComponent(const QString& text) {
    // Kept as they are besides letters and digits: - _ . ~ (always) and ! * ' ( ).
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

int defaultPortOf(const QString& scheme) {
    if (scheme == QStringLiteral("http")) return 80;
    if (scheme == QStringLiteral("https")) return 443;
    return -1;
}

}  // namespace

QString httpBasicUrlText(const QUrl& uri, const QString& login, const QString& password) {
    QString host = uri.host(QUrl::FullyEncoded);
    if (host.contains(u':')) host = u'[' + host + u']';
    QString text = uri.scheme() + QStringLiteral("://") + encodeUriComponent(login) + u':' +
                   encodeUriComponent(password) + u'@' + host;
    const int port = uri.port();
    if (port != -1 && port != defaultPortOf(uri.scheme())) text += u':' + QString::number(port);
    const QString path = uri.path(QUrl::FullyEncoded);
    if (path != QStringLiteral("/")) text += path;
    return text;
}

QUrl buildHttpBasicUrl(const QUrl& uri, const QString& login, const QString& password) {
    return QUrl(httpBasicUrlText(uri, login, password), QUrl::StrictMode);
}

QString buildHttpBasicUrlString(const QString& url, const QString& login, const QString& password) {
    return httpBasicUrlText(parseUnsafeUri(url), login, password);
}
