// The end of the run's services: releaseAll releases them one at a time, the
// latest registered first (a replaced service counts from its replacement),
// each outside the registry's lock, so that its destructor still finds the
// services registered before it, and no longer those released before it.

#include "business_logic/services/foundation/ServiceRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace service_registry_test {

struct ReleaseLog {
    ServiceRegistry* registry = nullptr;
    // "<name> sees <names of the services still registered>", in release order.
    std::vector<std::string> lines;
};

template <int N>
struct Service;

// What a releasing service still finds in the registry.
std::string stillRegistered(const ServiceRegistry& registry);

template <int N>
struct Service {
    Service(std::string name, ReleaseLog& log) : name(std::move(name)), log(log) {}
    ~Service() { log.lines.push_back(name + " sees" + stillRegistered(*log.registry)); }
    std::string name;
    ReleaseLog& log;
};

std::string stillRegistered(const ServiceRegistry& registry) {
    std::string text;
    if (auto s = registry.get<Service<1>>()) text += ' ' + s->name;
    if (auto s = registry.get<Service<2>>()) text += ' ' + s->name;
    if (auto s = registry.get<Service<3>>()) text += ' ' + s->name;
    return text;
}

TEST(ServiceRegistryTest, ReleaseAllReleasesTheLatestRegisteredFirstEachOutsideTheLock) {
    ServiceRegistry registry;
    ReleaseLog log{&registry, {}};
    registry.registerService(std::make_shared<Service<1>>("platform", log));
    registry.registerService(std::make_shared<Service<2>>("reporter", log));
    registry.registerService(std::make_shared<Service<3>>("client", log));
    // Replaced: the old one goes at once, the new one counts as the latest.
    registry.registerService(std::make_shared<Service<2>>("reporter 2", log));
    ASSERT_EQ(log.lines, std::vector<std::string>{"reporter sees platform reporter 2 client"});

    log.lines.clear();
    registry.releaseAll();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"reporter 2 sees platform client", "client sees platform",
                                                   "platform sees"}));
    EXPECT_EQ(registry.get<Service<1>>(), nullptr);

    // Nothing left: a second end releases nothing.
    log.lines.clear();
    registry.releaseAll();
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace service_registry_test
