#include "gui/services/ShellServices.h"

#include "gui/services/StoryInterface.h"

namespace {

class ShellServicesForwarder final : public ShellServices {
public:
    QCoro::Task<> launchEmergencyMessagePeriodicFetch() override {
        notImplementedStory("EmergencyMessageStories.launchEmergencyMessagePeriodicFetch");
        co_return;
    }
    void pauseEmergencyMessagePeriodicFetch() override {
        notImplementedStory("EmergencyMessageStories.pauseEmergencyMessagePeriodicFetch");
    }
    QCoro::Task<> useVaultClipboardPreference(CurrentVault) override {
        notImplementedStory("SecureClipboardPreferenceStories.useVaultClipboardPreference");
        co_return;
    }
};

}  // namespace

std::shared_ptr<ShellServices> ShellServices::makeProduction() { return std::make_shared<ShellServicesForwarder>(); }
