// The data backup a trusted contact keeps for a vault with a master password,
// once more devices share the vault: after a device joined by pairing, and
// after the vault was restored on a new device (its first synchronisation
// going through, answered by a 500 once the server took its events, or cut
// from its answer), each followed by a renewal of the backup, every element
// of the backup opens with the vault's master password and none with the
// built-in one, and a restore from it asks for the password.

#include "business_logic/stories/trusted_contacts/TrustedContactStoriesTestFixture.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/stories/perso_vault/methods/PairingMethods.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultCreateMethod.h"
#include "business_logic/stories/perso_vault_creation/PersoVaultCreationStories.h"
#include "business_logic/stories/perso_vault_creation/PhysicalTransferStories.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace {

using namespace contactstoriestest;
using testsupport::FaultTiming;

const QString kElementsBuiltIn = QStringLiteral("5826");

class ContactDataBackupElementsTest : public ContactStoriesTest {
protected:
    // Alice (password "correct horse", device 1) gave Bob her data backup;
    // Bob's vault recorded it. Vaults 1 and 2 are listed.
    void SetUp() override {
        ContactStoriesTest::SetUp();
        PhysicalTransferStories::resetCacheForTests();
        vaultListOrchestrator().setRawVaultList(PersistableVaultList::empty().copyWith(
            3, std::vector<PersoVaultPublicDescription>{{1, QStringLiteral("Perso 1")}, {2, QStringLiteral("Perso 2")}}));
        relationship = relate(alice, vaultA, bob, vaultB);
        runTask(alice->initDataBackupWithTrustedContact(relationship));
        EXPECT_TRUE(runTask(bob->launchFullSynchro()).empty());
        ASSERT_EQ(elements(), QStringList{QStringLiteral("master")});
    }
    void TearDown() override {
        for (const auto& [index, engine] : joined) {
            runTask(engine->lockAndWait());
            vaultListOrchestrator().persoVaultOrchestrators.erase(index);
        }
        joined.clear();
        PhysicalTransferStories::resetCacheForTests();
        ContactStoriesTest::TearDown();
    }

    // Each element of the backup Bob holds for Alice, by the password that
    // opens it: "master" (Alice's), "built-in", or "neither".
    QStringList elements() {
        const std::optional<QString> sealed = contacts.dataBackupOf(relationship, vaultA);
        if (!sealed) return {QStringLiteral("no backup")};
        const auto list = testsupport::rawsodium::rawOpenK002(sealed->toLatin1(),
                                                              testsupport::rawsodium::rawBase64Decode(kContactKey.toLatin1()));
        if (!list) return {QStringLiteral("does not open with the relationship key")};
        QStringList opened;
        for (const Json& element : parseJson(list->toStdString())) {
            const QByteArray text = QByteArray::fromStdString(element.get<std::string>());
            if (testsupport::rawsodium::rawOpen(text, kContactPassword.toUtf8())) {
                opened << QStringLiteral("master");
            } else if (testsupport::rawsodium::rawOpen(text, kElementsBuiltIn.toUtf8())) {
                opened << QStringLiteral("built-in");
            } else {
                opened << QStringLiteral("neither");
            }
        }
        return opened;
    }

    // A device of Alice's vault synchronises, then withdraws her data backup
    // and gives it again (as it knows the vault's devices then).
    void givesTheBackupAgain(const std::shared_ptr<PersoVaultEngine>& device) {
        runTask(device->launchDeviceSynchro());
        runTask(device->cancelDataBackupWithTrustedContact(relationship));
        runTask(device->initDataBackupWithTrustedContact(relationship));
    }

    // Alice's vault restored by the story with Bob's recovery code, under
    // that name; "askPassword", the check of Alice's password typed in the
    // dialog and the end join `seen`. The restored vault.
    std::shared_ptr<PersoVaultEngine> restoreWithBobsCode(const QString& name) {
        const PhysicalDataTransferDTO code = runTask(bob->sendContactDataBackupToRestore(relationship));
        runTask(PersoVaultCreationStories::storySubmitPersoVaultRecoveryCode(
            code.physicalTransferCodes, name, [this](OnCheckPassword check) { return typeAlicesPassword(this, check); },
            [this](const QString&) { seen << QStringLiteral("nameTaken"); }, [] {},
            [this](const QString& n) { seen << QStringLiteral("restored ") + n; },
            [this](std::exception_ptr) { seen << QStringLiteral("onError"); },
            [this] { seen << QStringLiteral("unexpectedError"); }));
        for (const auto& [index, engine] : vaultListOrchestrator().persoVaultOrchestrators) {
            const auto restored = std::dynamic_pointer_cast<PersoVaultEngine>(engine);
            if (index > 2 && restored && !joined.contains(index)) {
                joined[index] = restored;
                return restored;
            }
        }
        ADD_FAILURE() << "nothing restored: " << seen.join(u',').toStdString();
        return nullptr;
    }

    static QCoro::Task<std::optional<QString>> typeAlicesPassword(ContactDataBackupElementsTest* test,
                                                                   OnCheckPassword check) {
        test->seen << QStringLiteral("askPassword");
        auto checking = check(kContactPassword);
        const CheckPasswordResult result = co_await std::move(checking);
        const bool opened = std::holds_alternative<CheckPasswordSuccess>(result);
        test->seen << (opened ? QStringLiteral("check success") : QStringLiteral("check failed"));
        if (!opened) co_return std::nullopt;
        co_return kContactPassword;
    }

    // Device A2 (vault 4) made from Alice's pairing code, read with her
    // password as the pairing story does.
    std::shared_ptr<PersoVaultEngine> pairedDevice() {
        const PhysicalDataTransferDTO code = runTask(alice->generateDevicePairingCode());
        const QStringList parts = partsOf(code);
        const QString transfer = runTask(ServiceRegistry::instance().get<TessarynApi>()->getPhysicalTransferEncryptedData(
            parts[0], parts[1], PhysicalDataTransferType::devicePairing));
        const std::optional<QString> payload =
            runTask(PersoVaultSecrets::openPasswordText(transfer, parts[1] + parts[2]));
        if (!payload) return nullptr;
        expectFails<DecryptionException>(PairingMethods::decryptPairingDataWithDefaultPassword(*payload));
        const DevicePairingDataToTransfer data =
            runTask(PairingMethods::decryptPairingDataWithPassword(*payload, kContactPassword));
        auto paired = runTask(
            PersoVaultCreateMethod::createPersoVaultFromPairingData({4, QStringLiteral("A2")}, data, kContactPassword));
        vaultListOrchestrator().persoVaultOrchestrators[4] = paired;
        joined[4] = paired;
        return paired;
    }

    QStringList seen;
    QString relationship;
    // The vaults of the devices that joined, by index.
    std::map<int64_t, std::shared_ptr<PersoVaultEngine>> joined;
};

TEST_F(ContactDataBackupElementsTest, ADevicePairedUnderTheVaultsPasswordAddsNoElementUnderTheBuiltInOne) {
    const auto paired = pairedDevice();
    ASSERT_TRUE(paired);

    runTask(paired->launchDeviceSynchro());
    givesTheBackupAgain(paired);
    EXPECT_EQ(elements(), QStringList{QStringLiteral("master")}) << "given again by the paired device";
    givesTheBackupAgain(alice);
    EXPECT_EQ(elements(), QStringList{QStringLiteral("master")}) << "given again by Alice";
    EXPECT_TRUE(alice->getDevicesHavingOtherMasterPassword().isEmpty());
    EXPECT_TRUE(paired->getDevicesHavingOtherMasterPassword().isEmpty());

    seen.clear();
    restoreWithBobsCode(QStringLiteral("Restored"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("askPassword"), QStringLiteral("check success"),
                                  QStringLiteral("restored Restored")}));
}

// A device paired before pairing recorded the password: its "addDevice"
// alone on the server, Alice gave her backup again with an element under
// the built-in password for it. Its next synchronisation records its
// password and renews the backup, once.
TEST_F(ContactDataBackupElementsTest, ADevicePairedBeforeItRecordedItsPasswordRecordsItAndRenewsTheBackup) {
    std::shared_ptr<PersoVaultEngine> paired = pairedDevice();
    ASSERT_TRUE(paired);
    std::vector<TessarynEvent>& queue = paired->rawContent->eventQueue;
    ASSERT_EQ(queue.size(), 2u);
    ASSERT_TRUE(queue[1].getIf<MasterPasswordUpdate>());
    queue.pop_back();
    const auto* addition = queue[0].getIf<DeviceAdditionEvent>();
    ASSERT_TRUE(addition);
    fake.state().appendEvent(vaultA, encrypted(queue[0]), addition->deviceIndex);
    runTask(paired->_persist());
    runTask(ShouldForceBackupUpdates::setForced(4));
    // Opened again at a later start of the program.
    runTask(paired->lockAndWait());
    paired = PersoVaultEngine::create({4, QStringLiteral("A2")});
    runTask(paired->authWithPassword(kContactPassword));
    vaultListOrchestrator().persoVaultOrchestrators[4] = paired;
    joined[4] = paired;
    givesTheBackupAgain(alice);
    ASSERT_EQ(elements(), (QStringList{QStringLiteral("master"), QStringLiteral("built-in")})) << "as it was given";
    EXPECT_EQ(alice->getDevicesHavingOtherMasterPassword().size(), 1) << "the paired device";

    const std::size_t entrusted = fake.countOf(QStringLiteral("entrust-contact-with-data-backups"));
    runTask(paired->launchDeviceSynchro());
    EXPECT_EQ(elements(), QStringList{QStringLiteral("master")}) << "renewed by the paired device";
    EXPECT_TRUE(runTask(ShouldForceBackupUpdates::getForced(4)));
    runTask(paired->launchDeviceSynchro());
    EXPECT_EQ(fake.countOf(QStringLiteral("entrust-contact-with-data-backups")), entrusted + 1) << "once";
    givesTheBackupAgain(alice);
    EXPECT_EQ(elements(), QStringList{QStringLiteral("master")}) << "given again by Alice";
    EXPECT_TRUE(alice->getDevicesHavingOtherMasterPassword().isEmpty());
}

TEST_F(ContactDataBackupElementsTest, AVaultRestoredOnANewDeviceAddsNoElementUnderTheBuiltInOne) {
    const QString upload = QStringLiteral("update-perso-vault-events");
    const std::vector<std::pair<const char*, std::function<void()>>> firstSynchronisations{
        {"goes through", [] {}},
        {"500 once the server took its events", [&] { fake.serverErrorNext(upload, FaultTiming::afterEffect); }},
        {"answer lost once the server took its events", [&] { fake.dropConnectionAfterEffectNext(upload); }},
    };
    int round = 0;
    for (const auto& [name, fault] : firstSynchronisations) {
        SCOPED_TRACE(name);
        ++round;
        seen.clear();
        fault();
        const auto restored = restoreWithBobsCode(QStringLiteral("Restored %1").arg(round));
        ASSERT_TRUE(restored);
        EXPECT_EQ(seen.mid(0, 2), (QStringList{QStringLiteral("askPassword"), QStringLiteral("check success")}));

        // Its next synchronisation sends what the first one may not have;
        // then the backup is given again by the new device, and by Alice.
        runTask(restored->launchDeviceSynchro());
        EXPECT_TRUE(restored->rawContent->eventQueue.empty());
        givesTheBackupAgain(restored);
        EXPECT_EQ(elements(), QStringList{QStringLiteral("master")}) << "given again by the restored device";
        givesTheBackupAgain(alice);
        EXPECT_EQ(elements(), QStringList{QStringLiteral("master")}) << "given again by Alice";
        EXPECT_TRUE(restored->getDevicesHavingOtherMasterPassword().isEmpty());

        // A restore from the renewed backup asks for the password.
        seen.clear();
        restoreWithBobsCode(QStringLiteral("Restored again %1").arg(round));
        EXPECT_EQ(seen, (QStringList{QStringLiteral("askPassword"), QStringLiteral("check success"),
                                      QStringLiteral("restored Restored again %1").arg(round)}));
    }
}

}  // namespace
