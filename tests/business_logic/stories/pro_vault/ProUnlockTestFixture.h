/*
 * Gives a test one stored vault, its engine and a fake server whose answers the test shapes.
 * serverHolds encrypts a content for the fake, addSharedVault adds a team's vault to the answer,
 * openOnline runs the engine against both, and serverContent decrypts what the server holds
 * afterwards. The answer is built at each request from the fake's state and sharedEntries, so a
 * change shows in the next request. The vault list orchestrator is shared between tests, so set-up
 * and tear-down both reset it.
 */
#pragma once

// The fixture of the Pro unlock tests: the engine's fixture with the vault in
// the vault list, the fake's shared-vault routes, and "get-vault-data"
// answering the test's shared vaults, delays and backup flag.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/ProSharedVaultRemoteData.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"
#include "business_logic/stories/pro_vault/ServerAutolockDelays.h"

#include "support/FakeProSharedVaults.h"

namespace proenginetest {

// How a shared vault of the server's answer opens on this device.
enum class ProUnlockSharedKind { opens, badKey, badContent };

class ProUnlockTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        resetServerAutolockDelaysCallsForTests();
        sharing = std::make_unique<testsupport::FakeProSharedVaults>(*pro);
        vaultListOrchestrator().resetForTests();
        PersistableVaultList list = PersistableVaultList::empty();
        list.nextVaultIndex = kVaultIndex + 1;
        list.proVaultList = {engine->description()};
        vaultListOrchestrator().setRawVaultList(list);
        wait(vaultListOrchestrator().persist());
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        vaultListOrchestrator().recomputeState();

        pro->handle(QStringLiteral("get-vault-data"),
                    pro->withFullSession([this](const Json&, testsupport::FakeProServerState& s) {
                        Json answer = Json::object();
                        answer["encryptedData"] = s.encryptedData.toStdString();
                        answer["lastUpdatedAt"] = s.lastUpdatedAt.toStdString();
                        answer["sharedVaults"] = sharedEntries;
                        answer["allowedToExport"] = s.allowedToExport;
                        answer["allowedOffline"] = s.allowedOffline;
                        // An unset delay leaves its key out of the answer instead of sending null
                        // or zero, so a test can play a server that has no such limit.
                        if (s.defaultAutolockDelay) answer["defaultAutolockDelay"] = *s.defaultAutolockDelay;
                        if (s.maxAutolockDelay) answer["maxAutolockDelay"] = *s.maxAutolockDelay;
                        answer["needsPasswordBackup"] = s.needsPasswordBackup;
                        return testsupport::FakeReply::json(200, answer);
                    }));
        engine->proApi()->setMasterPassword(kMasterPassword);
    }

    void TearDown() override {
        // Pending events run while the engine and the fakes still exist. The sharing routes were
        // built on the Pro fake, so they are released before the base class tears down.
        testsupport::drainEvents();
        vaultListOrchestrator().resetForTests();
        engine.reset();
        sharing.reset();
        ProEngineTest::TearDown();
    }

    // The server holds that content, its public keys known.
    void serverHolds(const RawProVaultContent& content) {
        pro->state().encryptedData = wait(TessarynCryptographyV2::encryptWithPassword(
            QString::fromStdString(compactJson(content.toJson())), kMasterPassword, true));
        pro->state().sharingPublicKey = content.sharingKeyPair.publicKey;
        // A content without a signing key pair leaves an empty key here, which also clears one set
        // by an earlier call.
        pro->state().signingPublicKey = content.signingKeyPair ? content.signingKeyPair->publicKey : QString();
    }

    // The content the server holds now.
    RawProVaultContent serverContent() {
        const DecryptionResult clear =
            wait(TessarynCryptographyV2::decryptWithPassword(pro->state().encryptedData, kMasterPassword));
        if (!clear.isSuccess) throw std::runtime_error("the server's data does not open");
        return RawProVaultContent::fromJsonString(clear.decryptedText->toStdString());
    }

    // A shared vault in the server's answer and in the fake's shared-vault
    // routes (the user its owner, with a colleague), holding one account.
    ProSharedVaultRemoteData addSharedVault(int64_t id, ProUnlockSharedKind kind, const Base64KeyPair& sharingKeyPair) {
        // The key stays Base64 text when it is sealed for the user, and is decoded to bytes when
        // it encrypts the content. With id 7 the entry is named Team 7 and stamped stamp-7.
        const QString key = testsupport::FakeProServer::randomBase64(32);
        RawProSharedVaultContent content;
        content.lastElementID = 1;
        content.internetAccountList = {proAccount(QStringLiteral("1"), QStringLiteral("shared"))};
        ProSharedVaultRemoteData entry;
        entry.id = id;
        entry.name = QStringLiteral("Team %1").arg(id);
        entry.accessLevel = OwnerAccess;
        entry.lastUpdatedAt = QStringLiteral("stamp-%1").arg(id);
        // For badKey the vault key is sealed to a fresh key pair whose private half is thrown
        // away, so the user's own pair cannot open it. The content itself stays well formed.
        entry.encryptedKey = TessarynCryptographyV2::encryptWithPublicKey(
            key, kind == ProUnlockSharedKind::badKey ? TessarynCryptographyV2::generateEncryptionKeyPair().publicKey
                                                      : sharingKeyPair.publicKey);
        // For badContent the key opens and the decryption succeeds, but the clear text is not
        // JSON, so the failure comes one step later, at parsing.
        entry.encryptedData = kind == ProUnlockSharedKind::badContent
                                  ? TessarynCryptographyV2::encryptWithSecretKey(QStringLiteral("not a vault"),
                                                                                 QByteArray::fromBase64(key.toLatin1()))
                                  : TessarynCryptographyV2::encryptWithSecretKey(
                                        QString::fromStdString(content.toJson().dump()),
                                        QByteArray::fromBase64(key.toLatin1()));
        // The answer keeps a JSON copy and the sharing routes a vault of their own, so a later
        // change to one does not reach the other. Adding the same id twice lists two entries here
        // but replaces the vault in the routes.
        sharedEntries.push_back(entry.toJson());

        testsupport::FakeProSharedVault vault;
        vault.id = id;
        vault.name = entry.name;
        vault.encryptedData = entry.encryptedData;
        vault.lastUpdatedAt = entry.lastUpdatedAt;
        vault.recipients = {{sharing->state().myUserId, QStringLiteral("owner"), entry.encryptedKey},
                            {2, QStringLiteral("editor"), QStringLiteral("sealed")}};
        sharing->state().sharedVaults[id] = vault;
        return entry;
    }

    std::vector<std::exception_ptr> openOnline() { return wait(engine->initVaultData(true)); }

    bool recipientOfMe(int64_t sharedVaultId) {
        return sharing->recipientOf(sharedVaultId, sharing->state().myUserId) != nullptr;
    }

    std::unique_ptr<testsupport::FakeProSharedVaults> sharing;
    // Starts as an array, not null, so an answer with no shared vault carries an empty list.
    Json sharedEntries = Json::array();
};

// The class names of errors, in order.
inline std::vector<std::string> proUnlockErrorNames(const std::vector<std::exception_ptr>& errors) {
    // One name per error with repeats kept, so two vaults failing the same way give the same name
    // twice.
    std::vector<std::string> names;
    for (const std::exception_ptr& error : errors) names.push_back(proapitest::errorClassName(error));
    return names;
}

}  // namespace proenginetest
