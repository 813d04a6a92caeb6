#pragma once

// The fixture of the trusted-contact and contact-backup tests: the sharing
// fixture plus the fake server's invitation, relationship and data-backup
// routes and its one-time transfers; helpers that split codes, open what
// the fake holds, and make two vaults contacts without the invitation.

#include "business_logic/stories/perso_vault/PersoSharingTestFixture.h"

#include "business_logic/business_state/exceptions/BackupExceptions.h"
#include "business_logic/business_state/exceptions/ContactExceptions.h"
#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"
#include "support/FakePersoContacts.h"
#include "support/FakePersoTransfers.h"
#include "support/RawSodiumFormats.h"
#include "tessaryn_core_linux/TessarynCoreLinux.h"

namespace contactstest {

using namespace sharingtest;
using testsupport::FakePersoContacts;
using testsupport::FakePersoTransfers;

inline const QString kContactPassword = QStringLiteral("correct horse");
// Standard base64 of 32 bytes of 0x04: the password backup key of the owner.
inline const QString kOwnerBackupKey = QStringLiteral("BAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ=");

class TrustedContactTest : public SharingTest {
protected:
    void SetUp() override {
        SharingTest::SetUp();
        TessarynCorePlatform::setInstance(std::make_shared<TessarynCoreLinux>());
        for (int64_t index : {3, 4}) runTask(ShouldForceBackupUpdates::setForced(index));
        vaultA = fake.state().createVault(kSyncCode);
        vaultB = fake.state().createVault(kSyncCode);
        alice = member(1, vaultA,
                       ownerLog({account(QStringLiteral("1_0"), QStringLiteral("p0")),
                                 account(QStringLiteral("1_1"), QStringLiteral("p1"))}));
        alice->setEncryptedMasterPasswordBackup(PersoVaultSecrets::sealUnderBase64Key(kContactPassword, kOwnerBackupKey));
        bob = member(2, vaultB);
    }

    void TearDown() override {
        SharingTest::TearDown();
        TessarynCorePlatform::setInstance(nullptr);
    }

    // The fields of a code "<id>-<part 1>-<part 2>".
    static QStringList partsOf(const PhysicalDataTransferDTO& code) { return code.physicalTransferCodes.split(u'-'); }

    // The clear text of what the code carries, as the receiving device opens it.
    static std::optional<QByteArray> openWithCode(const QString& encrypted, const QStringList& parts) {
        return testsupport::rawsodium::rawOpen(encrypted.toLatin1(), (parts[1] + parts[2]).toUtf8());
    }
    // The clear payload of the one-time transfer a code names.
    std::optional<QByteArray> transferPayload(const PhysicalDataTransferDTO& code) {
        const QStringList parts = partsOf(code);
        const auto found = transfers.transfers().find(parts[0]);
        if (found == transfers.transfers().end()) return std::nullopt;
        return openWithCode(found->second.encryptedData, parts);
    }
    // The messages waiting for that vault, opened under the relationship key.
    std::vector<Json> messagesFor(const QString& relationshipId, const QString& vaultId,
                                  const QString& key = kContactKey) {
        std::vector<Json> opened;
        for (const QString& text : sharing.mailboxOf(relationshipId, vaultId)) {
            const auto clear = testsupport::rawsodium::rawOpenK002(
                text.toLatin1(), testsupport::rawsodium::rawBase64Decode(key.toLatin1()));
            EXPECT_TRUE(clear.has_value());
            if (clear) opened.push_back(parseJson(clear->toStdString()));
        }
        return opened;
    }
    // Whether a text reached the fake in any request.
    bool anyRequestHolds(const QString& text) {
        for (const auto& request : fake.http().requests()) {
            if (request.body.contains(text.toUtf8())) return true;
        }
        return false;
    }

    // The owner's log: its password backup key, its device 1 with its password, then `more`.
    static std::vector<TessarynEvent> ownerLog(const std::vector<TessarynEvent>& more = {}) {
        std::vector<TessarynEvent> log{PasswordBackupKeyGenerationEvent{kOwnerBackupKey},
                                       DeviceAdditionEvent{1, QStringLiteral("Laptop"), QStringLiteral("7.3.1"),
                                                           kEngineTestDate},
                                       MasterPasswordUpdate{1, kContactPassword, kEngineTestDate}};
        log.insert(log.end(), more.begin(), more.end());
        return log;
    }

    // Two vaults made contacts on the fake and in their logs (queued), as an
    // accepted invitation leaves them; the relationship's id.
    QString relate(const std::shared_ptr<PersoVaultEngine>& owner, const QString& ownerVaultId,
                   const std::shared_ptr<PersoVaultEngine>& contact, const QString& contactVaultId) {
        const QString id = sharing.createRelationship(ownerVaultId);
        sharing.accept(id, contactVaultId);
        owner->addEvent(TrustedContactAdditionEvent{id, QStringLiteral("Bob"), kContactKey});
        owner->addEvent(TrustedContactConfirmationEvent{id, contactVaultId});
        contact->addEvent(TrustedContactAdditionEvent{id, QStringLiteral("Alice"), kContactKey});
        contact->addEvent(TrustedContactConfirmationEvent{id, ownerVaultId});
        for (const auto& engine : {owner, contact}) {
            engine->_refreshTrustedContactList();
            engine->_rebuildFullState();
        }
        return id;
    }

    template <class E, class T>
    void expectFails(QCoro::Task<T> task) {
        try {
            runTask(std::move(task));
            ADD_FAILURE() << "no failure";
        } catch (const E&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected failure: " << e.what();
        }
    }

    FakePersoContacts contacts{fake, sharing};
    FakePersoTransfers transfers{fake};
    // Two registered vaults: alice (index 1, the owner's log with two
    // accounts, its password backup line) and bob (index 2, empty).
    QString vaultA;
    QString vaultB;
    std::shared_ptr<PersoVaultEngine> alice;
    std::shared_ptr<PersoVaultEngine> bob;
};

}  // namespace contactstest
