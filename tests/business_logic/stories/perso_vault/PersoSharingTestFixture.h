#pragma once

// The fixture of the shared-vault and full synchronisation tests: the
// synchronisation fixture, plus the fake server's shared vaults and contact
// mailboxes, engines registered in the vault list (a revoked shared vault is
// dropped in its owning vault found there), shared vaults opened in them and
// the payloads of both.

#include "business_logic/stories/perso_vault/PersoSynchroTestFixture.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/trusted_contact_message/TrustedContactMessage.h"
#include "support/FakePersonalSharing.h"

#include <set>

namespace sharingtest {

using namespace synchrotest;
using testsupport::FakePersonalSharing;

// Standard base64 of 32 bytes of 0x03: the key of the trusted-contact relationships.
inline const QString kContactKey = QStringLiteral("AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM=");
inline const QString kSharedGetRoute = QStringLiteral("get-shared-vault-events");
inline const QString kSharedUpdateRoute = QStringLiteral("update-shared-vault-events");
inline const QString kSharedStatusRoute = QStringLiteral("update-shared-vault-device-sync-status");
inline const QString kSharedContext = QStringLiteral("synchronizeSharedVault");

class SharingTest : public PersoSynchroTest {
protected:
    void TearDown() override {
        for (int64_t index : m_registered) vaultListOrchestrator().persoVaultOrchestrators.erase(index);
        PersoSynchroTest::TearDown();
    }

    // An unlocked engine of a vault registered on the fake (device 1), in the vault list.
    std::shared_ptr<PersoVaultEngine> member(int64_t vaultIndex, const QString& vaultId,
                                             const std::vector<TessarynEvent>& stored = {}) {
        RawPersoVaultContent content = deviceContent(1, vaultId);
        for (std::size_t i = 0; i < stored.size(); ++i) {
            content.eventList.emplace(static_cast<int64_t>(i), stored[i]);
            fake.state().appendEvent(vaultId, encrypted(stored[i]), 1);
        }
        auto engine = engineOf(vaultIndex, std::move(content));
        vaultListOrchestrator().persoVaultOrchestrators[vaultIndex] = engine;
        m_registered.insert(vaultIndex);
        return engine;
    }

    // Alice (vault 1) and Bob (vault 2), trusted contacts of each other, each an
    // unlocked engine with the confirmed relationship in its log.
    struct TrustedPair {
        QString aliceId;
        QString bobId;
        QString relation;
        std::shared_ptr<PersoVaultEngine> alice;
        std::shared_ptr<PersoVaultEngine> bob;
    };
    TrustedPair trustedPair() {
        TrustedPair pair;
        pair.aliceId = fake.state().createVault(kSyncCode);
        pair.bobId = fake.state().createVault(kSyncCode);
        pair.relation = sharing.createRelationship(pair.aliceId);
        sharing.accept(pair.relation, pair.bobId);
        pair.alice = member(1, pair.aliceId,
                            {TrustedContactAdditionEvent{pair.relation, QStringLiteral("Bob"), kContactKey},
                             TrustedContactConfirmationEvent{pair.relation, pair.bobId}});
        pair.alice->_refreshTrustedContactList();
        pair.bob = member(2, pair.bobId,
                          {TrustedContactAdditionEvent{pair.relation, QStringLiteral("Alice"), kContactKey},
                           TrustedContactConfirmationEvent{pair.relation, pair.aliceId}});
        pair.bob->_refreshTrustedContactList();
        return pair;
    }

    // Opens in the engine the shared vault of that server id under the element
    // id (its creation queued in the vault), empty.
    PersoSharedVaultOrchestratorPtr open(const std::shared_ptr<PersoVaultEngine>& engine, const QString& elId,
                                         const QString& serverId) {
        engine->addEvent(SharedVaultCreationEvent{elId, serverId, kSharedKey});
        runTask(engine->_refreshSharedVaultList());
        return *engine->sharedVaults.find(elId);
    }

    static QString encryptedShared(const TessarynEvent& event) {
        return TessarynCryptographyV2::encryptWithSecretKey(QString::fromStdString(event.toJson().dump()),
                                                            QByteArray::fromBase64(kSharedKey.toLatin1()));
    }
    // The events the fake's shared vault holds, decrypted, in index order.
    std::vector<TessarynEvent> sharedServerEvents(const QString& sharedVaultId) {
        const QByteArray key = QByteArray::fromBase64(kSharedKey.toLatin1());
        std::vector<TessarynEvent> events;
        for (const QString& payload : sharing.sharedVault(sharedVaultId).payloads()) {
            const DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(payload, key);
            EXPECT_TRUE(clear.isSuccess);
            if (clear.isSuccess) events.push_back(TessarynEvent::fromJson(parseJson(clear.decryptedText->toStdString())));
        }
        return events;
    }
    // The content the shared vault's file holds (none without a file).
    std::optional<RawPersoSharedVaultContent> sharedFileOf(const PersoSharedVaultOrchestratorPtr& vault) {
        if (!PersoSharedVaultPersistor::hasFile(vault->vaultIndex, vault->elId)) return std::nullopt;
        auto reader = std::make_shared<PersoSharedVaultOrchestrator>(vault->vaultIndex, vault->elId, vault->serverId,
                                                                     vault->secretKey, vault->syncID,
                                                                     vault->syncAuthCode, vault->currentDeviceIndex);
        runTask(reader->initFromFile());
        return reader->content();
    }

    // A message of a contact, encrypted under the relationship's key.
    static QString contactMessage(const TrustedContactMessage& message, const QString& key = kContactKey) {
        return TessarynCryptographyV2::encryptWithSecretKey(QString::fromStdString(message.toJsonText()),
                                                            QByteArray::fromBase64(key.toLatin1()));
    }

    FakePersonalSharing sharing{fake};

private:
    std::set<int64_t> m_registered;
};

}  // namespace sharingtest
