#include "business_logic/platform_and_web_services/app_version/AppVersion.h"

#ifndef TESSARYN_BUILD_NUMBER
#error "TESSARYN_BUILD_NUMBER must be defined by the build"
#endif

namespace {

const QString& compiledVersion() {
    static const QString version = QStringLiteral(TESSARYN_VERSION);
    return version;
}

}  // namespace

QString getAppVersionWithBuildNumber() {
    return compiledVersion() + u'+' + QStringLiteral(TESSARYN_BUILD_NUMBER);
}

void initAppVersionCache() {
    // The version is compiled in: the cache is the constant itself, already in place.
    (void)compiledVersion();
}

QString cachedAppVersion() { return compiledVersion(); }
