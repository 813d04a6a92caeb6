/*
 * Passes the vault creation screens' requests straight on to the business logic: the name check
 * goes to the vault list orchestrator, the rest to the Pro vault, personal vault and master
 * password stories. Callers hold the abstract interface obtained from makeProduction, so they
 * never name the forwarder. A request travels down as arguments, and its outcome comes back
 * through the callbacks handed over with it, while the returned task tells when the story has
 * ended.
 */
#include "gui/services/VaultCreationStories.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"

namespace {

// Has no fields, so nothing is remembered between two calls and their order does not matter to
// this class itself.
class VaultCreationStoriesForwarder final : public VaultCreationStories {
public:
    // The orchestrator is asked on each call and the answer is not kept, so a name that was free
    // at one call can be taken by the next.
    bool isVaultNameTaken(const QString& name) override { return vaultListOrchestrator().isVaultNameTaken(name); }
    QCoro::Task<> storyCreateProVaultWithPreconfig(
        CreateProVaultStory::LoaderMessage loaderMessage, CreateProVaultStory::OnError onError, CreateProVaultStory::OnDnsLookupFailure onDnsLookupFailure,
        CreateProVaultStory::OnNoPreconfiguration onNoPreconfiguration,
        CreateProVaultStory::OnServerNotFound onServerNotFound, CreateProVaultStory::OnSuccess onSuccess) override {
        // The story's own task is returned instead of being awaited, so this method is no
        // coroutine and its parameters die when it returns. Moving them into the call hands them
        // to the story in time; a reference to one of them would dangle after the first
        // suspension.
        return CreateProVaultStory::storyCreateProVaultWithPreconfig(
            std::move(loaderMessage), std::move(onError), std::move(onDnsLookupFailure), std::move(onNoPreconfiguration),
            std::move(onServerNotFound), std::move(onSuccess));
    }
    QCoro::Task<> storyCreatePersoVault(QString name, PersoVaultCreationStories::OnName onNameAlreadyUsed,
                                        PersoVaultCreationStories::OnName onCreated,
                                        PersoVaultCreationStories::Callback onOpenVault,
                                        PersoVaultCreationStories::OnException onError,
                                        PersoVaultCreationStories::Callback onUnexpectedError) override {
        // onNameAlreadyUsed and onCreated share one type, as do onOpenVault and onUnexpectedError.
        // Swapping two of the same type still compiles, so the positions must be kept by hand.
        return PersoVaultCreationStories::storyCreatePersoVault(std::move(name), std::move(onNameAlreadyUsed),
                                                                std::move(onCreated), std::move(onOpenVault),
                                                                std::move(onError), std::move(onUnexpectedError));
    }
    QCoro::Task<> storySubmitPersoVaultRecoveryCode(QString code, QString name,
                                                    PersoVaultCreationStories::AskPasswordWithCheck askPassword,
                                                    PersoVaultCreationStories::OnName onNameAlreadyUsed,
                                                    PersoVaultCreationStories::Callback onLeave,
                                                    PersoVaultCreationStories::OnName onRestored,
                                                    PersoVaultCreationStories::OnException onError,
                                                    PersoVaultCreationStories::Callback onUnexpectedError) override {
        // The same trap applies here: code and name are both QString, and onLeave, fifth, has the
        // type of onUnexpectedError, eighth.
        return PersoVaultCreationStories::storySubmitPersoVaultRecoveryCode(
            std::move(code), std::move(name), std::move(askPassword), std::move(onNameAlreadyUsed),
            std::move(onLeave), std::move(onRestored), std::move(onError), std::move(onUnexpectedError));
    }
    bool storyValidatePersoVaultRecoveryQrCode(const QString& text) override {
        return PersoVaultCreationStories::storyValidatePersoVaultRecoveryQrCode(text);
    }
    QCoro::Task<> storySubmitPersoPasswordForgottenCode(QString code, int64_t vaultIndex,
                                                        MasterPasswordStories::AskNewPassword askNewPassword,
                                                        MasterPasswordStories::Callback onPasswordUpdated,
                                                        MasterPasswordStories::Callback onOpenVault,
                                                        MasterPasswordStories::OnException onError,
                                                        MasterPasswordStories::Callback onUnexpectedError) override {
        // vaultIndex is a plain integer and is copied; the other arguments are moved because they
        // may own memory. Three of the callbacks have the same type, so only their order tells
        // them apart.
        return MasterPasswordStories::storySubmitPersoPasswordForgottenCode(
            std::move(code), vaultIndex, std::move(askNewPassword), std::move(onPasswordUpdated),
            std::move(onOpenVault), std::move(onError), std::move(onUnexpectedError));
    }
    bool storyValidatePersoPasswordForgottenQrCode(const QString& text) override {
        return MasterPasswordStories::storyValidatePersoPasswordForgottenQrCode(text);
    }
};

}  // namespace

std::shared_ptr<VaultCreationStories> VaultCreationStories::makeProduction() {
    return std::make_shared<VaultCreationStoriesForwarder>();
}
