#pragma once

// Transport settings for tests whose personal service is a fake server on
// 127.0.0.1: no proxy, generous connection time-outs (loaded machines), and
// the inactivity time-out the test needs.

#include "business_logic/platform_and_web_services/api/HttpTransportSettings.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"

#include "support/AsyncTestSupport.h"

#include <QString>

#include <chrono>
#include <utility>

namespace testsupport {

inline HttpTransportSettings loopbackHttpSettings(const QString& personalOrigin,
                                                  std::chrono::milliseconds inactivity = std::chrono::seconds(10)) {
    HttpTransportSettings settings;
    settings.deployment = DeploymentSettings{personalOrigin, QStringLiteral("127.0.0.1"), QString()};
    settings.jsonConnectTimeout = std::chrono::seconds(10);
    settings.headerConnectTimeout = std::chrono::seconds(10);
    settings.proxyTestConnectTimeout = std::chrono::seconds(10);
    settings.inactivityTimeout = inactivity;
    return settings;
}

// Sets the transport up with those settings and no proxy environment.
inline void setUpLoopbackTransport(const QString& personalOrigin, std::chrono::milliseconds inactivity) {
    runTask(ProxiedRequest::setupProxy(loopbackHttpSettings(personalOrigin, inactivity),
                                       [](const char*) { return QString(); }));
}

}  // namespace testsupport
