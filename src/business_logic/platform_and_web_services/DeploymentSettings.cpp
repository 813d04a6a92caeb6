/*
 * Turns the build's preprocessor definitions into one settings record, and stops compilation with
 * a named error when a definition is absent.
 */
#include "business_logic/platform_and_web_services/DeploymentSettings.h"

#ifndef TESSARYN_PERSONAL_SERVICE_ORIGIN
#error "TESSARYN_PERSONAL_SERVICE_ORIGIN must be defined by the build"
#endif
#ifndef TESSARYN_SERVICE_DOMAIN
#error "TESSARYN_SERVICE_DOMAIN must be defined by the build"
#endif
#ifndef TESSARYN_DEFAULT_MASTER_PASSWORD
#error "TESSARYN_DEFAULT_MASTER_PASSWORD must be defined by the build"
#endif
#ifndef TESSARYN_CRASH_REPORT_DSN
#error "TESSARYN_CRASH_REPORT_DSN must be defined by the build"
#endif
#ifndef TESSARYN_WEB_APPLICATION_ORIGIN
#error "TESSARYN_WEB_APPLICATION_ORIGIN must be defined by the build"
#endif
#ifndef TESSARYN_PUBLIC_WEBSITE_ORIGIN
#error "TESSARYN_PUBLIC_WEBSITE_ORIGIN must be defined by the build"
#endif
#ifndef TESSARYN_SUPPORT_EMAIL
#error "TESSARYN_SUPPORT_EMAIL must be defined by the build"
#endif

DeploymentSettings DeploymentSettings::fromBuild() {
    // Aggregate initialisation goes by position: these texts must follow the field order of the
    // struct, because all are QString and a swap would still compile.
    // browserExtensionOriginSchemes, declared last, gets no value here and keeps its default list.
    return DeploymentSettings{
        QStringLiteral(TESSARYN_PERSONAL_SERVICE_ORIGIN),
        QStringLiteral(TESSARYN_SERVICE_DOMAIN),
        QStringLiteral(TESSARYN_CRASH_REPORT_DSN),
        QStringLiteral(TESSARYN_DEFAULT_MASTER_PASSWORD),
        QStringLiteral(TESSARYN_WEB_APPLICATION_ORIGIN),
        QStringLiteral(TESSARYN_PUBLIC_WEBSITE_ORIGIN),
        QStringLiteral(TESSARYN_SUPPORT_EMAIL),
    };
}
