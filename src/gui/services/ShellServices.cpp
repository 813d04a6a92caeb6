#include "gui/services/ShellServices.h"

#include "business_logic/stories/app_stories/emergency_message_stories/EmergencyMessageStories.h"
#include "business_logic/stories/security_features/SecureClipboardPreferenceStories.h"

namespace {

class ShellServicesForwarder final : public ShellServices {
public:
    QCoro::Task<> launchEmergencyMessagePeriodicFetch() override {
        QCoro::Task<> launching = EmergencyMessageStories::launchEmergencyMessagePeriodicFetch();
        co_await std::move(launching);
    }
    void pauseEmergencyMessagePeriodicFetch() override { EmergencyMessageStories::pauseEmergencyMessagePeriodicFetch(); }
    // The wrapper calls this for each vault that becomes current.
    QCoro::Task<> useVaultClipboardPreference(CurrentVault) override {
        QCoro::Task<> loading = SecureClipboardPreferenceStories::loadCurrentVaultPreference();
        co_await std::move(loading);
    }
};

}  // namespace

std::shared_ptr<ShellServices> ShellServices::makeProduction() { return std::make_shared<ShellServicesForwarder>(); }
