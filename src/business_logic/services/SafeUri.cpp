#include "business_logic/services/SafeUri.h"

namespace {

// Writes out on success alone, so after a failed attempt the caller's URL still holds what an
// earlier step left there.
bool parses(const QString& text, QUrl& out) {
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) return false;
    out = std::move(url);
    return true;
}

// The -1 matches what QUrl::port() gives for a URL without a port; for other schemes every
// explicit port therefore counts as non-default. Exact comparison is enough because QUrl keeps
// schemes in lower case.
int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("http")) return 80;
    if (scheme == QLatin1String("https")) return 443;
    return -1;
}

std::optional<QUrl> parseAttempt(const QString& trimmed) {
    QUrl url;
    // 1. A complete URL.
    if (parses(trimmed, url) && !url.scheme().isEmpty() && !url.authority().isEmpty()) return url;

    // 2. A bare IPv6 address as host.
    if (trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://"))) {
        const QStringList pieces = trimmed.split(QStringLiteral("://"));
        const QString scheme = pieces.value(0);
        const QString rest = pieces.value(1);
        const qsizetype slash = rest.indexOf(u'/');
        const QString host = slash < 0 ? rest : rest.left(slash);
        QString candidate = scheme + QStringLiteral("://[") + host + u']';
        if (slash >= 0) candidate += u'/' + rest.mid(slash + 1);
        if (parses(candidate, url)) return url;
    }

    // 3. A missing or partial scheme. Built from the trimmed text, so that
    // surrounding spaces never end up inside the host.
    QString candidate;
    if (trimmed.startsWith(QLatin1String("://"))) candidate = QStringLiteral("https") + trimmed;
    else if (trimmed.startsWith(u':')) candidate = QStringLiteral("https://") + trimmed.mid(1);
    else if (!trimmed.contains(u':')) candidate = QStringLiteral("https://") + trimmed;
    else candidate = trimmed;
    if (parses(candidate, url)) return url;
    return std::nullopt;
}

// The scheme the text starts with ("https" of "https://my bank.com"), or an
// empty text when it starts with none.
QString leadingScheme(const QString& trimmed) {
    const qsizetype colon = trimmed.indexOf(u':');
    // Covers both no colon (-1) and a leading colon (0), neither of which leaves room for a
    // scheme.
    if (colon <= 0) return {};
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = trimmed.at(i);
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        // Digits, "+", "-" and "." may follow the first character but not be it; "my bank:80"
        // fails on its space.
        if (!letter && (i == 0 || !other)) return {};
    }
    return trimmed.left(colon);
}

}  // namespace

std::optional<QUrl> tryParseUnsafeUri(const QString& text) {
    const QString trimmed = text.trimmed();
    if (auto url = parseAttempt(trimmed)) return url;
    // The second pass puts "https://" before a text that may already have a
    // scheme; the tolerant parser then reads that scheme as the host
    // ("https://https//my%20bank.com"). That is no address.
    const QString scheme = leadingScheme(trimmed);
    // The comparison ignores case because QUrl lower-cases the host while scheme is copied as
    // typed: "HTTPS" must still match host "https".
    if (auto url = parseAttempt(QStringLiteral("https://") + trimmed);
        url && (scheme.isEmpty() || url->host().compare(scheme, Qt::CaseInsensitive) != 0))
        return url;
    return std::nullopt;
}

QUrl parseUnsafeUri(const QString& text) {
    if (auto url = tryParseUnsafeUri(text)) return *url;
    QUrl fallback;
    fallback.setScheme(QStringLiteral("http"));
    fallback.setHost(QStringLiteral("localhost"));
    return fallback;
}

QString getSafeOrigin(const QUrl& uri) {
    QString origin = uri.scheme() + QStringLiteral("://") + uri.host();
    const int port = uri.port();
    if (port != -1 && port != defaultPort(uri.scheme())) origin += u':' + QString::number(port);
    return origin;
}

QString urlWithCleanEnd(const QString& url) {
    QString cleaned = url.trimmed();
    if (cleaned.endsWith(u'/')) cleaned.chop(1);
    return cleaned;
}

QString urlWithouSensitiveData(const QString& url) {
    const QUrl uri = parseUnsafeUri(url);
    return uri.scheme() + QStringLiteral("://") + uri.host();
}

QString getNonEmptyName(const QString& name, const std::optional<QString>& url, const QString& fallback) {
    if (!name.isEmpty()) return name;
    if (!url || url->isEmpty()) return fallback;
    const QUrl uri = parseUnsafeUri(*url);
    const QString scheme = uri.scheme();
    const int port = uri.port();
    const bool webScheme = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (webScheme && port != -1 && port != defaultPort(scheme)) return uri.host() + u':' + QString::number(port);
    const QString host = uri.host();
    return host.isEmpty() ? uriToText(uri) : host;
}

QStringList validUrls(const QStringList& urls) {
    QStringList result;
    for (const QString& entry : urls) {
        QString text = uriToText(parseUnsafeUri(entry));
        if (text != QLatin1String("https://")) result << std::move(text);
    }
    return result;
}

QString uriToText(const QUrl& uri) {
    return uri.toString(QUrl::EncodeSpaces);
}
