/*
 * Passes the banner's toggle on to a static story function, synchronously and with no state of its
 * own, so that the banner depends only on an interface another implementation can fill.
 */
#include "gui/services/EmergencyMessageBannerStories.h"

#include "business_logic/stories/app_stories/emergency_message_stories/EmergencyMessageStories.h"
#include "gui/services/StoryInterface.h"

namespace {

class EmergencyMessageBannerStoriesForwarder final : public EmergencyMessageBannerStories {
public:
    void toggleEmergencyMessageBanner() override { EmergencyMessageStories::toggleEmergencyMessageBanner(); }
};

}  // namespace

std::shared_ptr<EmergencyMessageBannerStories> EmergencyMessageBannerStories::makeProduction() {
    return std::make_shared<EmergencyMessageBannerStoriesForwarder>();
}
