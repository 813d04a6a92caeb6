#pragma once

// What the vault creation screens ask (StoryInterface.h):
//
// - isVaultNameTaken: whether a personal vault has exactly that name
//   (VaultListOrchestrator::isVaultNameTaken).

#include <QString>

#include <memory>

class VaultCreationStories {
public:
    virtual ~VaultCreationStories() = default;

    virtual bool isVaultNameTaken(const QString& name) = 0;

    // The forwarder to the stories.
    static std::shared_ptr<VaultCreationStories> makeProduction();
};
