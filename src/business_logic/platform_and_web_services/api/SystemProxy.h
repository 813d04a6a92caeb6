#pragma once

// The proxy resolver of the process: which proxy each request uses. It works
// out the environment's proxy once per origin (scheme, host and explicit
// non-default port) and keeps it for the whole run, and lets the user
// override every request with a manual proxy kept in the settings
// ("MANUAL_PROXY_CONFIG"). It is itself the observable ProxyConfigValue of
// the proxy settings screen, which always describes the personal service
// origin.
//
// Proxy texts are never logged: they may hold a password.
//
// UI thread only. Created at start-up by ProxiedRequest::setupProxy and
// registered in the service registry.

#include "business_logic/platform_and_web_services/DeploymentSettings.h"
#include "business_logic/platform_and_web_services/api/EnvironmentProxy.h"
#include "business_logic/platform_and_web_services/api/ProxyConfigValue.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

class SystemProxy : public ObservableValue<ProxyConfigValue> {
public:
    explicit SystemProxy(DeploymentSettings deployment, EnvironmentReader environment = systemEnvironment());

    // Makes sure the origin of uri (default: the personal service origin) has
    // its environment proxy, reading the manual proxy from the settings on the
    // way, publishes the proxy state and gives the proxy text in force for
    // uri. An origin already resolved answers at once without reading or
    // publishing anything. A settings read failure counts as no manual proxy
    // (and is logged).
    QCoro::Task<QString> getProxyForUrl(std::optional<QUrl> uri = std::nullopt);

    // Computes and stores the environment's proxy text for the origin of uri
    // (nothing for an address without a host).
    void computeUrlProxyFromSystemSettings(const QUrl& uri);

    // The proxy text for one connection to uri: the manual proxy when one is
    // in force, else the origin's environment proxy, else "DIRECT".
    QString findProxy(const QUrl& uri) const;

    // The detection error of the personal service origin (never set here).
    std::optional<QString> proxyError() const;

    // Sets, stores and publishes the manual proxy. A text equal to the
    // detected proxy of the personal service, or empty, clears it (and removes
    // the setting). Completes when the settings file is written; a failed
    // write is raised and changes nothing here.
    QCoro::Task<> saveManualProxyConfig(QString text);

    const DeploymentSettings& deployment() const { return m_deployment; }

private:
    QString personalOrigin() const;
    QString detectedForPersonalOrigin() const;

    DeploymentSettings m_deployment;
    EnvironmentReader m_environment;
    QHash<QString, QString> m_proxyByOrigin;
    std::optional<QString> m_manualProxy;
    QHash<QString, QString> m_errorByOrigin;
};
