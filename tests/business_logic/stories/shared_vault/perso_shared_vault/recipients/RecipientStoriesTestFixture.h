#pragma once

// The fixture of the access-screen stories and hooks: the engine's item
// fixture (vault 1 on the fake personal server, shared vault "3_2" in it),
// the engine registered in the vault list, a trusted contact Bob whose
// relationship the fake knows, and a trail of what the loader, the
// synchronisation indicator and the callbacks did, in order.

#include "business_logic/stories/perso_vault/PersoItemTestFixture.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/stories/shared_vault/perso_shared_vault/recipients/PersoSharedVaultRecipientStories.h"

#include <QStringList>

namespace recipientstoriestest {

using namespace itemtest;
using Stories = PersoSharedVaultRecipientStories;

// Standard base64 of 32 bytes of 0x05: Bob's relationship key.
inline const QString kBobKey = QStringLiteral("BQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQU=");
inline const QString kBobVault = QStringLiteral("vault-bob");

class RecipientStoriesTest : public PersoItemTest {
protected:
    void SetUp() override {
        PersoItemTest::SetUp();
        hideLoader();
        syncLoaderSuccess();
        m_loader = loadingStateNotifier().subscribe(
            [this](const LoadingState& state) { trail << (state.shown ? "loader shown" : "loader hidden"); });
        m_sync = synchronizationState().subscribe([this](const SyncState& state) { trail << toString(state); });
    }
    void TearDown() override {
        m_loader.unsubscribe();
        m_sync.unsubscribe();
        vaultListOrchestrator().persoVaultOrchestrators.erase(1);
        PersoItemTest::TearDown();
    }

    // The item engine with the shared vault holding `sharedEvents` (this user
    // its recipient `myIndex`) and, unless `bob` is none, Bob as a trusted
    // contact (confirmed or pending), registered and, when `current`, the
    // current vault.
    std::shared_ptr<PersoVaultEngine> vaultWithBob(std::vector<TessarynEvent> sharedEvents = {},
                                                   std::optional<bool> bob = true, int64_t myIndex = 1,
                                                   bool current = true) {
        std::vector<TessarynEvent> stored;
        if (bob) {
            bobRelation = sharing.createRelationship(vaultId);
            stored.push_back(TrustedContactAdditionEvent{bobRelation, QStringLiteral("Bob"), kBobKey});
            if (*bob) {
                sharing.accept(bobRelation, kBobVault);
                stored.push_back(TrustedContactConfirmationEvent{bobRelation, kBobVault});
            }
        }
        auto engine = itemEngine(stored, sharedEvents, myIndex);
        engine->_refreshTrustedContactList();
        engine->_rebuildFullState();
        vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
        if (current) setCurrentVault(1, false);
        return engine;
    }

public:
    Stories::OnSuccess record(const char* callback) {
        return [this, callback] { trail << QString::fromLatin1(callback); };
    }
    // Records "onError" and keeps the error's type ("" for null).
    Stories::OnError recordError() {
        return [this](const TessarynException* error) {
            trail << QStringLiteral("onError");
            errorType = error ? typeid(*error).name() : "";
        };
    }

    QStringList trail;
    std::optional<std::string> errorType;
    QString bobRelation;

protected:
    Subscription m_loader;
    Subscription m_sync;
};

}  // namespace recipientstoriestest
