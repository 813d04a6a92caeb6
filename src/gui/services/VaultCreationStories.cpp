#include "gui/services/VaultCreationStories.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"

namespace {

class VaultCreationStoriesForwarder final : public VaultCreationStories {
public:
    bool isVaultNameTaken(const QString& name) override { return vaultListOrchestrator().isVaultNameTaken(name); }
};

}  // namespace

std::shared_ptr<VaultCreationStories> VaultCreationStories::makeProduction() {
    return std::make_shared<VaultCreationStoriesForwarder>();
}
