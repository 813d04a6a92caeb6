#pragma once

// An emergency-message source for tests: counts its fetches and answers what
// the test set, or throws. Registered while a ScopedEmergencyMessageFetcher
// lives, so the periodic fetch never reaches a server.

#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/app_stories/emergency_message_stories/EmergencyMessageStories.h"

#include <memory>
#include <stdexcept>

namespace testsupport {

class FakeEmergencyMessageFetcher final : public EmergencyMessageFetcher {
public:
    QCoro::Task<EmergencyMessageWithCheckInterval> fetchEmergencyMessage() override {
        ++calls;
        if (fails) throw std::runtime_error("fetcher broken");
        // A copy: co_return of a member would move from it.
        co_return EmergencyMessageWithCheckInterval(answer);
    }
    EmergencyMessageWithCheckInterval answer;
    bool fails = false;
    int calls = 0;
};

// Registers a fake fetcher for its lifetime; at its end the periodic fetch is
// paused and the fetcher unregistered.
struct ScopedEmergencyMessageFetcher {
    ScopedEmergencyMessageFetcher() { ServiceRegistry::instance().registerService<EmergencyMessageFetcher>(fetcher); }
    ~ScopedEmergencyMessageFetcher() {
        EmergencyMessageStories::pauseEmergencyMessagePeriodicFetch();
        ServiceRegistry::instance().unregisterService<EmergencyMessageFetcher>();
    }
    FakeEmergencyMessageFetcher* operator->() const { return fetcher.get(); }
    std::shared_ptr<FakeEmergencyMessageFetcher> fetcher = std::make_shared<FakeEmergencyMessageFetcher>();
};

}  // namespace testsupport
