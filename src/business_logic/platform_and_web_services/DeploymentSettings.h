#pragma once

// What differs between deployments of the application: the address of the
// personal synchronisation service, the domain of the maker's services, the
// crash-report address and the default master password. Chosen when
// building (CMake cache variables TESSARYN_PERSONAL_SERVICE_ORIGIN,
// TESSARYN_SERVICE_DOMAIN, TESSARYN_CRASH_REPORT_DSN and
// TESSARYN_DEFAULT_MASTER_PASSWORD) and handed to every client that needs them;
// tests build their own record pointing at local fake servers.

#include <QString>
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

    bool operator==(const DeploymentSettings&) const = default;

    // The values compiled into this build.
    static DeploymentSettings fromBuild();

    QUrl personalServiceOriginUrl() const { return QUrl(personalServiceOrigin); }
};
