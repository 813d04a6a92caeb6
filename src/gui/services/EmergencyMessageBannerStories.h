#pragma once

// The story the emergency-message banner calls (StoryInterface.h):
// toggleEmergencyMessageBanner, EmergencyMessageStories', flipping the
// banner's expanded flag.

#include <memory>

class EmergencyMessageBannerStories {
public:
    virtual ~EmergencyMessageBannerStories() = default;

    virtual void toggleEmergencyMessageBanner() = 0;

    // The forwarder to the stories.
    static std::shared_ptr<EmergencyMessageBannerStories> makeProduction();
};
