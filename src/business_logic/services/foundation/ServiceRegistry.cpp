#include "business_logic/services/foundation/ServiceRegistry.h"

#include <algorithm>

ServiceRegistry& ServiceRegistry::instance() {
    // Never destroyed (see the header): what is still registered when the
    // process ends stays where it is.
    static ServiceRegistry* const registry = new ServiceRegistry;
    return *registry;
}

void ServiceRegistry::releaseAll() {
    for (;;) {
        std::shared_ptr<void> latest;
        {
            std::lock_guard lock(m_mutex);
            if (m_services.empty()) return;
            const auto it = std::max_element(m_services.begin(), m_services.end(), [](const auto& a, const auto& b) {
                return a.second.order < b.second.order;
            });
            latest = std::move(it->second.service);
            m_services.erase(it);
        }
        // Released here, outside the lock.
    }
}
