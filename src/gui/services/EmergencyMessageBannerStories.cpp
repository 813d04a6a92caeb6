#include "gui/services/EmergencyMessageBannerStories.h"

#include "gui/services/StoryInterface.h"

namespace {

class EmergencyMessageBannerStoriesForwarder final : public EmergencyMessageBannerStories {
public:
    void toggleEmergencyMessageBanner() override {
        notImplementedStory("EmergencyMessageStories.toggleEmergencyMessageBanner");
    }
};

}  // namespace

std::shared_ptr<EmergencyMessageBannerStories> EmergencyMessageBannerStories::makeProduction() {
    return std::make_shared<EmergencyMessageBannerStoriesForwarder>();
}
