/*
 * Turns what the user typed or opened into a Pro server address. Links are recognised by scheme,
 * host and the presence of the parameter, and https links by port and path as well; the address
 * inside is decoded, given a default path and compared in normalised form. Extraction falls back
 * to the trimmed text, while building an address throws InvalidServerUrlError, which isSameServer
 * turns into false.
 */
#include "business_logic/stories/pro_vault/ProSetupLinks.h"

#include "business_logic/platform_and_web_services/platform/AppLinkScheme.h"
#include "business_logic/stories/pro_vault/ProVaultConfigRefresh.h"

#include <QUrlQuery>

namespace {

const QString kSetupUrlParameter = QStringLiteral("url");
const QString kSetupPath = QStringLiteral("/pro-setup");

bool setupLinkHasScheme(const QUrl& uri, QLatin1StringView scheme) {
    return uri.scheme().compare(scheme, Qt::CaseInsensitive) == 0;
}

// "tessaryn://pro-setup...".
bool isOwnSchemeSetupLink(const QUrl& uri) {
    return setupLinkHasScheme(uri, kAppLinkScheme) &&
           uri.host().compare(QLatin1StringView("pro-setup"), Qt::CaseInsensitive) == 0;
}

// An https address on the origin's host and port.
bool isHttpsOn(const QUrl& uri, const QString& origin) {
    const QUrl originUrl(origin);
    // An origin without a host matches nothing. Passing 443 as the default makes an address with
    // no port equal to one that spells out ":443".
    return setupLinkHasScheme(uri, QLatin1StringView("https")) && !originUrl.host().isEmpty() &&
           uri.host().compare(originUrl.host(), Qt::CaseInsensitive) == 0 && uri.port(443) == originUrl.port(443);
}

bool hasSetupParameter(const QUrl& uri) { return QUrlQuery(uri).hasQueryItem(kSetupUrlParameter); }

}  // namespace

namespace ProSetupLinks {

bool isProSetupLink(const QUrl& uri, const DeploymentSettings& deployment) {
    if (!uri.isValid() || !hasSetupParameter(uri)) return false;
    if (isOwnSchemeSetupLink(uri)) return true;
    return isHttpsOn(uri, deployment.webApplicationOrigin) && uri.path() == kSetupPath;
}

std::optional<QString> serverUrlParameter(const QUrl& uri) {
    const QUrlQuery query(uri);
    if (!query.hasQueryItem(kSetupUrlParameter)) return std::nullopt;
    return query.queryItemValue(kSetupUrlParameter, QUrl::FullyDecoded);
}

QString extractServerUrlFromSetupUrl(const QString& text, const DeploymentSettings& deployment) {
    const QString trimmed = text.trimmed();
    const QUrl uri(trimmed, QUrl::StrictMode);
    if (uri.isValid() && hasSetupParameter(uri)) {
        const bool setupLink = isOwnSchemeSetupLink(uri) ||
                               ((isHttpsOn(uri, deployment.webApplicationOrigin) ||
                                 isHttpsOn(uri, deployment.publicWebsiteOrigin)) &&
                                uri.path() == kSetupPath);
        if (setupLink) {
            // The first decoding happens in serverUrlParameter, the second on the next line:
            // "host%253A8443" becomes "host%3A8443", then "host:8443". An address encoded once is
            // already plain after the first.
            const QString parameter = serverUrlParameter(uri).value_or(QString()).trimmed();
            return QUrl::fromPercentEncoding(parameter.toUtf8());
        }
    }
    return trimmed;
}

QUrl serverUriWithDefaultBankId(const QString& serverUrl) {
    QUrl uri(serverUrl.trimmed(), QUrl::StrictMode);
    // A bare host name parses as a relative path, so its empty scheme is what rejects it.
    if (!uri.isValid() || uri.scheme().isEmpty() || uri.host().isEmpty()) throw InvalidServerUrlError();
    if (uri.path().isEmpty() || uri.path() == QLatin1StringView("/")) uri.setPath(QStringLiteral("/1"));
    return uri;
}

QString storedServerUrl(const QString& serverUrl) {
    return serverUriWithDefaultBankId(serverUrl).toString(QUrl::FullyEncoded);
}

bool isSameServer(const QString& a, const QString& b) {
    try {
        // Both sides get the default path before they are normalised, so under https a bare host
        // and the same host followed by ":443/1/" are equal.
        return ProVaultConfigRefresh::normalisedServerUrl(storedServerUrl(a)) ==
               ProVaultConfigRefresh::normalisedServerUrl(storedServerUrl(b));
    } catch (const InvalidServerUrlError&) {
        // Two identical texts that are no address therefore also compare as different.
        return false;
    }
}

}  // namespace ProSetupLinks
