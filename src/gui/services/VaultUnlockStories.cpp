/*
 * Carries the unlock flow's requests to the unlock and single sign-on stories and to the vault
 * list orchestrator, and reads which vault is open. The three asynchronous methods keep the
 * started task in a local and then await it, so the caller resumes only once the work has ended.
 */
#include "gui/services/VaultUnlockStories.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/stories/sso/SSOStories.h"
#include "business_logic/stories/vault_unlock/StoryOnSelectVaultForUnlock.h"

namespace {

class VaultUnlockStoriesForwarder final : public VaultUnlockStories {
public:
    QCoro::Task<> storyOnSelectVaultForUnlock(VaultPublicDescription description, AskPassword askPassword,
                                              AskNewMasterPassword askNewMasterPassword,
                                              OnPendingAuthorization onPendingAuthorization, OnUnlockError onError,
                                              OnUnlocked onUnlocked) override {
        // Started in a statement of its own: no argument temporary lives across the suspension.
        QCoro::Task<> story = ::storyOnSelectVaultForUnlock(
            std::move(description), std::move(askPassword), std::move(askNewMasterPassword),
            std::move(onPendingAuthorization), std::move(onError), std::move(onUnlocked));
        co_await std::move(story);
    }

    // The description comes last here, whereas storyOnSelectVaultForUnlock takes it first; both
    // follow the order of the story they call.
    QCoro::Task<> storyResetMasterPasswordWithSSO(MasterPasswordResetStories::Callback onSuccess,
                                                  MasterPasswordResetStories::AskNewPassword askNewPassword,
                                                  MasterPasswordResetStories::Callback onOpenVault,
                                                  MasterPasswordResetStories::OnError onError,
                                                  ProVaultPublicDescription description) override {
        QCoro::Task<> story = SSOStories::storyResetMasterPasswordWithSSO(
            std::move(onSuccess), std::move(askNewPassword), std::move(onOpenVault), std::move(onError),
            std::move(description));
        co_await std::move(story);
    }

    QCoro::Task<> lockAll() override {
        QCoro::Task<> locking = vaultListOrchestrator().lockAll();
        // Awaiting a QCoro task through std::move lets a result or exception be taken from it; the
        // local is not to be used afterwards.
        co_await std::move(locking);
    }

    std::optional<int64_t> currentVaultIndex() override {
        // Copies the current vault once, so the test and the read below concern the same vault
        // even if the shared state changes later.
        const std::optional<CurrentVault> current = currentVault().value();
        // The optional must be tested before it is dereferenced. An empty result is distinct from
        // index 0, so callers should test for presence and not for a non-zero number.
        if (!current) return std::nullopt;
        return current->index;
    }
};

}  // namespace

std::shared_ptr<VaultUnlockStories> VaultUnlockStories::makeProduction() {
    return std::make_shared<VaultUnlockStoriesForwarder>();
}
