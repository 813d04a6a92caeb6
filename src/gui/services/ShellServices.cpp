/*
 * Forwards the shell's calls to the emergency-message, clipboard-preference, app-update and review
 * stories, and handles vault locking, the sync lock and the check on file writes itself. An
 * awaited member finishes when its story does, and a failure that escapes the story reaches the
 * caller through the co_await. Locking a personal vault differs: it is started and left running.
 * The forwarder has no fields, so vaults and their writers are looked up anew at each call.
 */
#include "gui/services/ShellServices.h"

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/app_stories/app_rating/AppRating.h"
#include "business_logic/stories/app_stories/emergency_message_stories/EmergencyMessageStories.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/PersoVaultFileWriter.h"
#include "business_logic/stories/security_features/SecureClipboardPreferenceStories.h"

#include <variant>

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
        // The vault argument is not passed on, as the story takes none.
        QCoro::Task<> loading = SecureClipboardPreferenceStories::loadCurrentVaultPreference();
        co_await std::move(loading);
    }
    QCoro::Task<> checkForAdvertizedAppUpdates(AppUpdateStories::OnUpdate onUpdate) override {
        QCoro::Task<> checking = AppUpdateStories::checkForAdvertizedAppUpdates(std::move(onUpdate));
        co_await std::move(checking);
    }
    void stopCheckingForAppUpdates() override { AppUpdateStories::stopCheckingForAppUpdates(); }
    QCoro::Task<> doUpdate() override {
        QCoro::Task<> updating = AppUpdateStories::doUpdate();
        co_await std::move(updating);
    }
    QCoro::Task<> storyRequestReviewOnce() override {
        QCoro::Task<> asking = AppRating::storyRequestReviewOnce();
        co_await std::move(asking);
    }
    QCoro::Task<> lockVault(VaultPublicDescription vault) override {
        const int64_t index = vaultIndexOf(vault);
        if (std::holds_alternative<ProVaultPublicDescription>(vault)) {
            // Without an orchestrator for the index nothing is locked, and the task still ends
            // normally.
            if (const ProVaultOrchestratorPtr pro = proVault(index)) {
                QCoro::Task<> locking = pro->lock();
                co_await std::move(locking);
            }
            co_return;
        }
        if (const PersoVaultOrchestratorPtr perso = personalVault(index)) {
            // Not awaited: lockVault can end before the personal vault's lock has, unlike the Pro
            // branch above.
            fireAndForget(perso->lock(), QStringLiteral("PersoVaultOrchestrator.lock"));
        }
    }
    QCoro::Task<> passSyncLock() override {
        // The scope lives only to the end of this body, so the task ends once the lock was
        // obtained, without keeping it.
        SyncScope scope = co_await syncLock().acquire();
    }
    bool vaultFileWritesEnded() override {
        for (const auto& [index, orchestrator] : vaultListOrchestrator().persoVaultOrchestrators) {
            const auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(orchestrator);
            // Vaults without this engine type or without a writer do not hold the answer back.
            if (!engine || !engine->fileWriter()) continue;
            const PersoVaultFileWriter& writer = *engine->fileWriter();
            // With last snapshot 5 and last ended 4, one write is still pending and the answer is
            // false.
            if (writer.lastEndedSnapshot() != writer.lastSnapshotNumber()) return false;
        }
        return true;
    }
};

}  // namespace

std::shared_ptr<ShellServices> ShellServices::makeProduction() { return std::make_shared<ShellServicesForwarder>(); }
