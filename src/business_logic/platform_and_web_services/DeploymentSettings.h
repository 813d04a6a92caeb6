#pragma once

// What differs between deployments of the application: the address of the
// personal synchronisation service, the domain of the maker's services, the
// crash-report address, the default master password, the origins of the
// maker's web application and public web site, and the support address. Chosen when building (CMake
// cache variables TESSARYN_PERSONAL_SERVICE_ORIGIN, TESSARYN_SERVICE_DOMAIN,
// TESSARYN_CRASH_REPORT_DSN, TESSARYN_DEFAULT_MASTER_PASSWORD,
// TESSARYN_WEB_APPLICATION_ORIGIN, TESSARYN_PUBLIC_WEBSITE_ORIGIN and
// TESSARYN_SUPPORT_EMAIL) and handed
// to every client that needs them; tests build their own record pointing at
// local fake servers.

#include <QString>
#include <QStringList>
#include <QUrl>

struct DeploymentSettings {
    // Scheme and host (and port) of the personal service: the base of the
    // personal API, the default address of proxy detection and the target of
    // the proxy test.
    QString personalServiceOrigin;
    // The domain under which the maker's own servers live: server failures of
    // other hosts are not sent to crash reports.
    QString serviceDomain;
    // Where crash reports go; empty: none are sent.
    QString crashReportDsn;
    // The master password of every personal vault whose user chose none. Other
    // devices and contacts open such vaults' transfers and backups with it, so
    // every build of one deployment must keep the same value.
    QString defaultMasterPassword = QStringLiteral("5826");
    // Scheme and host of the maker's web application: the host of the "https"
    // forms of the app's links (Pro set-up, contact invitations and the other
    // links the desktop hands over).
    QString webApplicationOrigin = QStringLiteral("https://app.tessaryn.invalid");
    // Scheme and host of the maker's public web site: downloads, release notes,
    // and a host also accepted in a typed Pro server address.
    QString publicWebsiteOrigin = QStringLiteral("https://www.tessaryn.invalid");
    // The address users write to when the app cannot start (the start-error screen).
    QString supportEmail = QStringLiteral("support@tessaryn.invalid");
    // The Origin schemes of the browser extensions allowed to open the local
    // WebSocket bridge. A handshake with any other Origin (a web page: http,
    // https, file, "null") is refused; one without Origin (a local program) is
    // accepted.
    QStringList browserExtensionOriginSchemes{QStringLiteral("chrome-extension"), QStringLiteral("moz-extension"),
                                              QStringLiteral("safari-web-extension")};

    bool operator==(const DeploymentSettings&) const = default;

    // The values compiled into this build.
    static DeploymentSettings fromBuild();

    QUrl personalServiceOriginUrl() const { return QUrl(personalServiceOrigin); }
    QUrl webApplicationOriginUrl() const { return QUrl(webApplicationOrigin); }
    QUrl publicWebsiteOriginUrl() const { return QUrl(publicWebsiteOrigin); }
};
