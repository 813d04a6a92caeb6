#pragma once

// The fixture of the item-operation tests: an unlocked engine of device 3
// registered on the fake personal server, its counter at 40, a shared vault
// "3_2" whose first recipient (an owner) is this vault, and a pinned event
// clock. Helpers read what the server holds, decrypted.

#include "business_logic/stories/perso_vault/PersoSynchroTestFixture.h"

#include "support/FakePersonalSharing.h"

#include <typeinfo>

namespace itemtest {

using namespace synchrotest;

inline const QString kItemShared = QStringLiteral("3_2");
inline const DateTimeValue kItemClock = *DateTimeValue::fromLocalFields(2024, 6, 1, 9, 30, 0, 0);

class PersoItemTest : public PersoSynchroTest {
protected:
    void SetUp() override {
        PersoSynchroTest::SetUp();
        vaultId = fake.state().createVault(kSyncCode);
    }

    // The content of device 3 of the server vault, counter at 40.
    RawPersoVaultContent itemContent(const std::vector<TessarynEvent>& stored = {}) const {
        RawPersoVaultContent content = contentOf(stored);
        content.metadata = content.metadata.withSyncID(vaultId)
                               .withSyncAuthCode(kSyncCode)
                               .withSyncKey(kSyncKey)
                               .withLastElementIndex(40);
        return content;
    }

    // An unlocked engine with that content and, unless `sharedEvents` is
    // none, the shared vault 3_2 holding them (this vault its recipient
    // `myIndex`, recipient 1 being the owner), the clock pinned.
    std::shared_ptr<PersoVaultEngine> itemEngine(std::vector<TessarynEvent> stored = {},
                                                 std::optional<std::vector<TessarynEvent>> sharedEvents = {},
                                                 int64_t myIndex = 1) {
        // The log records the shared vault, so that a synchronisation keeps
        // it, and the server holds it with its events.
        if (sharedEvents) {
            sharedServerId = sharing.createSharedVault(vaultId);
            stored.insert(stored.begin(), SharedVaultCreationEvent{kItemShared, sharedServerId, kSharedKey});
        }
        // The server holds the stored events at the same indexes.
        for (const TessarynEvent& event : stored) fake.state().appendEvent(vaultId, encrypted(event));
        planted = stored.size();
        auto engine = unlocked(itemContent(stored));
        engine->itemEventClock = [] { return kItemClock; };
        if (sharedEvents) {
            std::vector<TessarynEvent> events;
            if (myIndex != 1) events.push_back(SharedVaultRecipientAdditionEvent{1, "someone-else", "Bob"});
            events.push_back(SharedVaultRecipientAdditionEvent{myIndex, vaultId, "Me"});
            events.push_back(SharedVaultNameEditionEvent{"Team"});
            events.insert(events.end(), sharedEvents->begin(), sharedEvents->end());
            const QByteArray sharedKey = QByteArray::fromBase64(kSharedKey.toLatin1());
            for (const TessarynEvent& event : events) {
                testsupport::FakeSharedVault& onServer = sharing.sharedVault(sharedServerId);
                onServer.log.emplace(onServer.nextIndex(),
                                     testsupport::FakePersoEvent{TessarynCryptographyV2::encryptWithSecretKey(
                                                                     QString::fromStdString(event.toJson().dump()), sharedKey),
                                                                 fake.state().clock});
            }
            sharedPlanted = events.size();
            auto vault = std::make_shared<PersoSharedVaultOrchestrator>(1, kItemShared, sharedServerId, kSharedKey,
                                                                        vaultId, kSyncCode, 3);
            vault->setContent(sharedContentOf(events));
            engine->sharedVaults.set(kItemShared, vault);
            engine->_rebuildFullState();
        }
        return engine;
    }

    static const std::vector<TessarynEvent>& queueOf(const PersoVaultEngine& engine) {
        return engine.rawContent->eventQueue;
    }
    static const std::vector<TessarynEvent>& sharedQueueOf(const PersoVaultEngine& engine) {
        return (*engine.sharedVaults.find(kItemShared))->content().eventQueue;
    }

    // The JSON objects the server received from the engine (those planted
    // by itemEngine left out), decrypted, in index order.
    std::vector<Json> serverJson() {
        const QByteArray key = QByteArray::fromBase64(kSyncKey.toLatin1());
        std::vector<Json> objects;
        const std::vector<QString> payloads = fake.state().vault(vaultId).payloads();
        for (std::size_t i = planted; i < payloads.size(); ++i) {
            const QString& payload = payloads[i];
            const DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(payload, key);
            EXPECT_TRUE(clear.isSuccess);
            objects.push_back(parseJson(clear.decryptedText->toStdString()));
        }
        return objects;
    }
    // The events the shared vault received from the engine, decrypted.
    std::vector<TessarynEvent> sharedServerEvents() {
        const QByteArray key = QByteArray::fromBase64(kSharedKey.toLatin1());
        std::vector<TessarynEvent> events;
        const std::vector<QString> payloads = sharing.sharedVault(sharedServerId).payloads();
        for (std::size_t i = sharedPlanted; i < payloads.size(); ++i) {
            const DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(payloads[i], key);
            EXPECT_TRUE(clear.isSuccess);
            events.push_back(TessarynEvent::fromJson(parseJson(clear.decryptedText->toStdString())));
        }
        return events;
    }
    std::vector<TessarynEvent> serverEvents() {
        std::vector<TessarynEvent> events;
        for (const Json& object : serverJson()) events.push_back(TessarynEvent::fromJson(object));
        return events;
    }

    // The dynamic type of the error a task raises ("" when it raises none).
    template <class T>
    static std::string errorTypeOf(QCoro::Task<T> task) {
        try {
            testsupport::runTask(std::move(task));
        } catch (const std::exception& e) {
            return typeid(e).name();
        }
        return std::string();
    }

    testsupport::FakePersonalSharing sharing{fake};
    QString vaultId;
    QString sharedServerId;
    std::size_t planted = 0;
    std::size_t sharedPlanted = 0;
};

}  // namespace itemtest
