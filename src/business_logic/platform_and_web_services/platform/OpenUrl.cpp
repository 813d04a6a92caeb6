/*
 * Rebuilds an address with its query, checks its scheme and hands it to the opener. The check
 * looks at the parsed QUrl that is then opened, not at the raw text, so both steps see the same
 * address.
 */
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"

#include "business_logic/business_state/exceptions/PlatformExceptions.h"
#include "business_logic/services/SafeUri.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <QDesktopServices>
#include <QStringList>

namespace {

UrlOpener g_urlOpener;

bool openWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

// Schemes are short ASCII names; the cut only guards the log line.
constexpr qsizetype kLoggedSchemeLength = 40;

// The parsed address, its query replaced when parameters are given.
QUrl urlWithQueryParameters(const QString& url, const std::optional<QueryParameters>& queryParameters) {
    QUrl uri = parseUnsafeUri(url);
    if (queryParameters) {
        QStringList pairs;
        pairs.reserve(static_cast<qsizetype>(queryParameters->size()));
        for (const auto& [key, value] : *queryParameters) {
            // Encoding before joining keeps separators inside a value from splitting it: the pair
            // "q", "a&b c" becomes "q=a%26b%20c".
            pairs.append(encodeUriComponent(key) + u'=' + encodeUriComponent(value));
        }
        // Present even when empty: no parameters give an empty query ("?").
        uri.setQuery(pairs.isEmpty() ? QStringLiteral("") : pairs.join(u'&'), QUrl::StrictMode);
    }
    return uri;
}

}  // namespace

QString encodeUriComponent(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!~*'()")));
}

void serviceOpenUrl(const QString& url, const std::optional<QueryParameters>& queryParameters) {
    const QUrl uri = urlWithQueryParameters(url, queryParameters);
    const QString scheme = uri.scheme().toLower();
    // An address without a scheme gives an empty string here and is refused too.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        addLog(QStringLiteral("serviceOpenUrl refused an address of scheme ") + scheme.left(kLoggedSchemeLength));
        throw UrlSchemeNotAllowedException(scheme);
    }
    const UrlOpener& opener = g_urlOpener;
    // An installed opener replaces the desktop's entirely; its false result raises the same
    // exception.
    if (!(opener ? opener(uri) : openWithDesktop(uri))) throw CannotOpenUrlException();
}

UrlOpener setUrlOpener(UrlOpener opener) { return std::exchange(g_urlOpener, std::move(opener)); }
