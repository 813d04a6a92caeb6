#pragma once

// The stories the vault list screen calls (StoryInterface.h), with the
// story's arguments and callbacks in the story's order:
//
// - storyDeleteLockedVault (VaultRemovalStories): the confirmation of the
//   vault's kind, the removal, then onDeleted or onError;
// - showBrowserExtensionSetupsDialog (BrowserExtensionConfigStories): the
//   browser-extension set-up page over the current screen.
//
// The unlock road of a row (selectVaultToUnlock) is a function slot of its
// own, selectVaultToUnlockSlot(): the unlock flow fills it at start, tests
// fill it with a fake road. Its task completes once the road has ended,
// whatever the outcome; onUnlocked runs before that, only when the vault was
// unlocked.

#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/stories/vault_removal/VaultRemovalStories.h"

#include <QCoroTask>

#include <functional>
#include <memory>

class VaultListStories {
public:
    using Confirm = std::function<QCoro::Task<bool>()>;
    using Callback = std::function<void()>;

    virtual ~VaultListStories() = default;

    virtual QCoro::Task<> storyDeleteLockedVault(VaultPublicDescription description, Confirm confirmPersoDeletion,
                                                 Confirm confirmProDeletion, Callback onDeleted,
                                                 Callback onError) = 0;
    virtual void showBrowserExtensionSetupsDialog() = 0;

    // The forwarder to the stories.
    static std::shared_ptr<VaultListStories> makeProduction();
};

// What the loader of a vault's removal says while it waits for a server, and
// the label of its button that stops the wait (the forwarders of both removal
// stories give them).
VaultRemovalStories::ServerWait vaultRemovalServerWait();

using SelectVaultToUnlock =
    std::function<QCoro::Task<>(VaultPublicDescription description, std::function<void()> onUnlocked)>;

// Empty until the unlock flow fills it; a press while it is empty fails as a
// story not built yet.
SelectVaultToUnlock& selectVaultToUnlockSlot();
