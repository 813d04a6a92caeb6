/*
 * Turns a configured crash-report address into the address its reports are posted to, giving up
 * with an empty result at the first check that fails.
 */
#include "business_logic/platform_and_web_services/error_reporter/CrashReportDsn.h"

#include "business_logic/platform_and_web_services/api/HttpClient.h"

#include <QRegularExpression>

std::optional<CrashReportDsn> CrashReportDsn::parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.userName().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) return std::nullopt;
    if (url.hasQuery() || url.hasFragment()) return std::nullopt;

    // The greedy first group runs up to the last numeric segment: /a/b/42 gives "/a/b" and "42",
    // hence /a/b/api/42/envelope/, while /42 leaves the first group empty.
    static const QRegularExpression projectPath(QStringLiteral("^(.*)/([0-9]+)/?$"));
    const QRegularExpressionMatch match = projectPath.match(url.path());
    if (!match.hasMatch()) return std::nullopt;

    QUrl endpoint;
    endpoint.setScheme(scheme);
    endpoint.setHost(url.host());
    // port() is -1 when the address names none, and setPort(-1) leaves the port unset.
    endpoint.setPort(url.port());
    endpoint.setPath(match.captured(1) + QStringLiteral("/api/") + match.captured(2) + QStringLiteral("/envelope/"));
    if (!HttpClient::isAllowedAddress(endpoint)) return std::nullopt;

    return CrashReportDsn{trimmed, url.userName(), match.captured(2), endpoint};
}
