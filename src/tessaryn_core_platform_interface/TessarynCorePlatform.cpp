#include "tessaryn_core_platform_interface/TessarynCorePlatform.h"

#include "business_logic/services/foundation/ServiceRegistry.h"

std::shared_ptr<TessarynCorePlatform> TessarynCorePlatform::instance() {
    return ServiceRegistry::instance().get<TessarynCorePlatform>();
}

void TessarynCorePlatform::setInstance(std::shared_ptr<TessarynCorePlatform> platform) {
    if (platform) ServiceRegistry::instance().registerService<TessarynCorePlatform>(std::move(platform));
    else ServiceRegistry::instance().unregisterService<TessarynCorePlatform>();
}
