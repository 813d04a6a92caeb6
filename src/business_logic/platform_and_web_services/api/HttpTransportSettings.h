#pragma once

// How the HTTP layer's clients are set up: the deployment addresses, the
// certificates trusted (the system's store; tests add their own authority)
// and the time-outs. Production uses the defaults; tests shorten the
// time-outs instead of waiting for them.

#include "business_logic/platform_and_web_services/DeploymentSettings.h"

#include <QSslConfiguration>

#include <chrono>

struct HttpTransportSettings {
    DeploymentSettings deployment = DeploymentSettings::fromBuild();
    QSslConfiguration sslConfiguration = QSslConfiguration::defaultConfiguration();
    // Connect time-outs of the JSON client, the header probe and the proxy test.
    std::chrono::milliseconds jsonConnectTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds headerConnectTimeout = std::chrono::seconds(10);
    std::chrono::milliseconds proxyTestConnectTimeout = std::chrono::seconds(30);
    // Every client: a request that neither sends nor receives anything for this
    // long fails, so that a silent server cannot hold a caller for ever.
    std::chrono::milliseconds inactivityTimeout = std::chrono::seconds(60);
};
