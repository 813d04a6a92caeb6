#pragma once

// The collaborators of the update check and the emergency messages that
// other implementations may replace: each is a service of the registry,
// created with its default on first use; tests register fakes in their place.
// (The two fetchers live with their stories.)

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/ServiceRegistry.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// The current date and time.
class DateTimeProvider {
public:
    virtual ~DateTimeProvider() = default;
    virtual DateTimeValue now() const = 0;
};

// The system clock.
class RealDateTimeProvider final : public DateTimeProvider {
public:
    DateTimeValue now() const override { return DateTimeValue::now(); }
};

// The platform the application runs on.
class PlatformAbstracter {
public:
    virtual ~PlatformAbstracter() = default;
    // "linux" here (PlatformName::getCurrent).
    virtual QString platformName() const = 0;
};

class RealPlatformAbstracter final : public PlatformAbstracter {
public:
    QString platformName() const override;
};

std::shared_ptr<DateTimeProvider> dateTimeProvider();
std::shared_ptr<PlatformAbstracter> platformAbstracter();

// The running application's version as the update check and the emergency
// messages read it (cachedAppVersion); a test may put another in its place
// (none restores it).
QString appStoriesCurrentVersion();
void setAppStoriesVersionForTests(std::optional<QString> version);

// The period of a timer armed from an interval a server gives in minutes:
// minutes * 60 seconds, the fraction dropped. An interval that is not a number
// or gives fewer than 30 seconds (0, negative) gives fallback instead; one
// above 7 days gives 7 days.
inline constexpr std::chrono::seconds kShortestServerPeriod{30};
inline constexpr std::chrono::seconds kLongestServerPeriod{7 * 24 * 3600};
std::chrono::seconds serverIntervalToPeriod(double minutes, std::chrono::seconds fallback);

// The registry's service of type Interface, a new Default registered first when there is none.
template <class Interface, class Default>
std::shared_ptr<Interface> registeredOrDefault() {
    if (std::shared_ptr<Interface> service = ServiceRegistry::instance().get<Interface>()) return service;
    std::shared_ptr<Interface> created = std::make_shared<Default>();
    ServiceRegistry::instance().registerService<Interface>(created);
    return created;
}
