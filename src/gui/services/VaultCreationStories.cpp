#include "gui/services/VaultCreationStories.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"

namespace {

class VaultCreationStoriesForwarder final : public VaultCreationStories {
public:
    bool isVaultNameTaken(const QString& name) override { return vaultListOrchestrator().isVaultNameTaken(name); }
    QCoro::Task<> storyCreateProVaultWithPreconfig(
        CreateProVaultStory::OnError onError, CreateProVaultStory::OnDnsLookupFailure onDnsLookupFailure,
        CreateProVaultStory::OnNoPreconfiguration onNoPreconfiguration,
        CreateProVaultStory::OnServerNotFound onServerNotFound, CreateProVaultStory::OnSuccess onSuccess) override {
        return CreateProVaultStory::storyCreateProVaultWithPreconfig(
            std::move(onError), std::move(onDnsLookupFailure), std::move(onNoPreconfiguration),
            std::move(onServerNotFound), std::move(onSuccess));
    }
    QCoro::Task<> storyCreatePersoVault(QString name, PersoVaultCreationStories::OnName onNameAlreadyUsed,
                                        PersoVaultCreationStories::OnName onCreated,
                                        PersoVaultCreationStories::Callback onOpenVault,
                                        PersoVaultCreationStories::OnException onError,
                                        PersoVaultCreationStories::Callback onUnexpectedError) override {
        return PersoVaultCreationStories::storyCreatePersoVault(std::move(name), std::move(onNameAlreadyUsed),
                                                                std::move(onCreated), std::move(onOpenVault),
                                                                std::move(onError), std::move(onUnexpectedError));
    }
};

}  // namespace

std::shared_ptr<VaultCreationStories> VaultCreationStories::makeProduction() {
    return std::make_shared<VaultCreationStoriesForwarder>();
}
