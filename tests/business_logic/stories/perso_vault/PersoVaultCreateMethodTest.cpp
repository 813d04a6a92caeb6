// Creating, restoring and pairing a personal vault against the fake personal
// server: what each creator writes, what the server and the other devices
// see, the refusals before anything is cleared, and the one-time transfer
// codes carried from one device to another.

#include "business_logic/stories/perso_vault/PersoVaultCreateTestFixture.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/exceptions/PhysicalTransferExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/stories/perso_vault/methods/PairingMethods.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultCreateMethod.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"
#include "business_logic/stories/perso_vault/methods/PasswordRecoveryStories.h"

#include "support/CrashChild.h"
#include "support/ProcessMemoryScan.h"
#include "support/RawSodiumFormats.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <sodium.h>

#include <algorithm>
#include <string>

using namespace creationtest;
using enginetest::account;
using testsupport::FaultTiming;
using testsupport::runTask;

namespace {

const QString kCreateContext = QStringLiteral("PersoVaultCreateMethod.createVirginVault");
const QString kCodeShape = QStringLiteral("^[^-]+-[A-Za-z0-9]{8}-[A-Za-z0-9]{8}$");

QByteArray keyBytesOf(const QString& base64) { return QByteArray::fromBase64(base64.toLatin1()); }

QString encryptedEvent(const TessarynEvent& event, const QString& syncKey) {
    return TessarynCryptographyV2::encryptWithSecretKey(QString::fromStdString(event.toJson().dump()),
                                                        keyBytesOf(syncKey));
}

TessarynEvent deviceAddition(int64_t index, const QString& name) {
    return DeviceAdditionEvent{index, name, QStringLiteral("7.0.0"), enginetest::kEngineTestDate};
}

// The "addDevice" events of a log.
std::vector<DeviceAdditionEvent> additionsOf(const EventList& eventList) {
    std::vector<DeviceAdditionEvent> additions;
    for (const auto& [index, event] : eventList) {
        if (const auto* addition = event.getIf<DeviceAdditionEvent>()) additions.push_back(*addition);
    }
    return additions;
}

class PersoVaultCreateTest : public PersoVaultCreateFixture {
protected:
    // What device B does with a code device A gave: the transfer fetched with
    // part 1 and opened with part 1 + part 2; the pairing payload.
    QString receivePayload(const QString& code) {
        const QStringList parts = code.split(u'-');
        EXPECT_EQ(parts.size(), 3);
        const auto api = ServiceRegistry::instance().get<TessarynApi>();
        const QString data =
            runTask(api->getPhysicalTransferEncryptedData(parts[0], parts[1], PhysicalDataTransferType::devicePairing));
        const DecryptionResult opened =
            runTask(TessarynCryptographyV2::decryptWithPassword(data, parts[1] + parts[2]));
        EXPECT_TRUE(opened.isSuccess);
        return opened.decryptedText.value_or(QString());
    }

    // A registered vault on the fake (device 1 created online and synchronised),
    // whose log also holds devices 2 and 4: the vault a code is made from.
    std::shared_ptr<PersoVaultEngine> senderWithDevices124() {
        auto sender = runTask(PersoVaultCreateMethod::createViriginVault({1, QStringLiteral("Perso")}));
        runTask(sender->launchDeviceSynchro());
        const QString vaultId = *sender->rawContent->metadata.syncID;
        const QString syncKey = sender->rawContent->metadata.syncKey;
        fake.state().appendEvent(vaultId, encryptedEvent(deviceAddition(2, QStringLiteral("phone")), syncKey), 2);
        fake.state().appendEvent(vaultId, encryptedEvent(deviceAddition(4, QStringLiteral("tablet")), syncKey), 4);
        runTask(sender->launchDeviceSynchro());
        return sender;
    }
};

}  // namespace

TEST_F(PersoVaultCreateTest, AnOfflineCreationQueuesTheKeyAndThisDeviceOpensWithTheBuiltInPasswordAndRegistersAtItsFirstSync) {
    useServer(QStringLiteral("http://127.0.0.1:1"));  // nothing listens there
    auto engine = runTask(PersoVaultCreateMethod::createViriginVault({1, QStringLiteral("Perso")}));

    EXPECT_EQ(reportsUnder(kCreateContext), 1u);
    ASSERT_TRUE(engine->unlockedState());
    const RawPersoVaultContent& content = *engine->rawContent;
    EXPECT_TRUE(content.eventList.empty());
    ASSERT_EQ(content.eventQueue.size(), 2u);
    const auto* keyEvent = content.eventQueue[0].getIf<PasswordBackupKeyGenerationEvent>();
    ASSERT_NE(keyEvent, nullptr);
    EXPECT_EQ(keyBytesOf(keyEvent->passwordBackupKey).size(), 32);
    const auto* device = content.eventQueue[1].getIf<DeviceAdditionEvent>();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->deviceIndex, 1);
    EXPECT_EQ(device->name, QStringLiteral("laptop-a"));
    EXPECT_EQ(device->appVersion, cachedAppVersion());
    EXPECT_EQ(content.metadata.syncID, std::nullopt);
    EXPECT_EQ(content.metadata.currentDeviceIndex, 1);
    EXPECT_EQ(content.metadata.lastElementIndex, -1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{22}$")).match(content.metadata.syncAuthCode).hasMatch());
    EXPECT_EQ(keyBytesOf(content.metadata.syncKey).size(), 32);
    EXPECT_NE(content.metadata.syncKey, keyEvent->passwordBackupKey);

    // Written under the built-in password, the backup line holding it under the key.
    EXPECT_EQ(fileOf(1, QStringLiteral("5826")), content);
    const DecryptionResult backup =
        TessarynCryptographyV2::decryptWithSecretKey(backupLineOf(1), keyBytesOf(keyEvent->passwordBackupKey));
    ASSERT_TRUE(backup.isSuccess);
    EXPECT_EQ(*backup.decryptedText, QStringLiteral("5826"));
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(1)));
    EXPECT_EQ(fake.countOf(QStringLiteral("create-perso-vault")), 0u);

    useServer(fake.origin());
    runTask(engine->launchDeviceSynchro());
    EXPECT_EQ(fake.countOf(QStringLiteral("create-perso-vault")), 1u);
    const QString vaultId = fake.state().vaults.begin()->first;
    EXPECT_EQ(fake.state().vault(vaultId).syncAuthCode, content.metadata.syncAuthCode);
    EXPECT_EQ(fake.state().vault(vaultId).log.size(), 2u);
    const RawPersoVaultContent synced = fileOf(1, QStringLiteral("5826"));
    EXPECT_EQ(synced.metadata.syncID, vaultId);
    EXPECT_TRUE(synced.eventQueue.empty());
    EXPECT_EQ(synced.eventList.size(), 2u);
}

TEST_F(PersoVaultCreateTest, AnOnlineCreationRegistersAtOnceAndStartsNoSynchronisation) {
    auto engine = runTask(PersoVaultCreateMethod::createViriginVault({1, QStringLiteral("Perso")}));
    ASSERT_EQ(fake.countOf(QStringLiteral("create-perso-vault")), 1u);
    EXPECT_EQ(fake.bodiesOf(QStringLiteral("create-perso-vault"))[0]["syncAuthCode"],
              engine->rawContent->metadata.syncAuthCode.toStdString());
    EXPECT_EQ(engine->rawContent->metadata.syncID, fake.state().vaults.begin()->first);
    EXPECT_EQ(fileOf(1, QStringLiteral("5826")).metadata.syncID, fake.state().vaults.begin()->first);
    EXPECT_EQ(fake.countOf(QStringLiteral("update-perso-vault-events")), 0u);
    EXPECT_EQ(engine->rawContent->eventQueue.size(), 2u);
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(PersoVaultCreateTest, ACreatorClearsWhatAnUnlistedIndexLeftBehind) {
    placeFile(QStringLiteral("vault1.DATA.txt"), "left over\nline");
    placeFile(QStringLiteral("vault1.sharedVault3_4.txt"), "left over");
    placeFile(QStringLiteral("vault10.DATA.txt"), "vault ten\nline");
    runTask(HasPasswordPersistor::setHasPassword(1, true));
    runTask(HasPasswordPersistor::setHasPassword(10, true));

    runTask(PersoVaultCreateMethod::createViriginVault({1, QStringLiteral("Perso")}));
    EXPECT_FALSE(exists(QStringLiteral("vault1.sharedVault3_4.txt")));
    EXPECT_NO_THROW(fileOf(1, QStringLiteral("5826")));
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(1)));
    EXPECT_EQ(readBytes(QStringLiteral("vault10.DATA.txt")), QByteArray("vault ten\nline"));
    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(10)));
}

TEST_F(PersoVaultCreateTest, EveryCreatorRefusesAListedIndexAndDeletesNothing) {
    vaultListOrchestrator().setRawVaultList(
        PersistableVaultList::empty().copyWith(2, std::vector<PersoVaultPublicDescription>{{1, QStringLiteral("Kept")}}));
    placeFile(QStringLiteral("vault1.DATA.txt"), "kept\nline");
    runTask(HasPasswordPersistor::setHasPassword(1, true));
    const QString vaultId = fake.state().createVault(QStringLiteral("code"));

    DevicePairingDataToTransfer pairing;
    pairing.syncID = vaultId;
    pairing.syncAuthCode = QStringLiteral("code");
    pairing.syncKey = enginetest::kSharedKey;
    pairing.eventList.emplace(0, PasswordBackupKeyGenerationEvent{enginetest::kSharedKey});
    const PersoVaultPublicDescription listed{1, QStringLiteral("New")};

    expectFailure<PersoVaultIndexInUseError>(PersoVaultCreateMethod::createViriginVault(listed));
    expectFailure<PersoVaultIndexInUseError>(PersoVaultCreateMethod::restorePersoVault(
        listed, enginetest::kSharedKey, QStringLiteral("code"), DataBackupToRestore{vaultId, QStringLiteral("[]")},
        QStringLiteral("pw")));
    expectFailure<PersoVaultIndexInUseError>(
        PersoVaultCreateMethod::createPersoVaultFromPairingData(listed, pairing, std::nullopt));

    EXPECT_EQ(readBytes(QStringLiteral("vault1.DATA.txt")), QByteArray("kept\nline"));
    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(1)));
    EXPECT_EQ(fake.countOf(QStringLiteral("create-perso-vault")), 0u);
    EXPECT_EQ(fake.countOf(QStringLiteral("get-all-perso-vault-events")), 0u);
}

TEST_F(PersoVaultCreateTest, PairingThroughTheServerGivesTheNextDeviceIndexAndTheNewDeviceReachesTheSender) {
    auto sender = senderWithDevices124();
    const PhysicalDataTransferDTO transfer = runTask(sender->generateDevicePairingCode());
    const QString code = transfer.physicalTransferCodes;
    ASSERT_TRUE(QRegularExpression(kCodeShape).match(code).hasMatch()) << code.toStdString();
    const QStringList parts = code.split(u'-');

    // The server holds part 1 only.
    ASSERT_EQ(fake.countOf(QStringLiteral("sendEncryptedDataForOneTimeSync")), 1u);
    const Json sent = fake.bodiesOf(QStringLiteral("sendEncryptedDataForOneTimeSync"))[0];
    EXPECT_EQ(sent["syncCode"], parts[1].toStdString());
    EXPECT_EQ(sent["syncType"], "NEW_DEVICE");
    EXPECT_EQ(sent["vaultSyncId"], sender->rawContent->metadata.syncID->toStdString());
    EXPECT_EQ(sent["deviceIndex"], 1);
    for (const auto& request : fake.http().requests()) EXPECT_FALSE(request.body.contains(parts[2].toUtf8()));
    EXPECT_EQ(transfers.transfers().at(parts[0]).syncCode, parts[1]);
    EXPECT_EQ(transfer.expirationDate, *DateTimeValue::fromIso8601(QStringLiteral("2024-01-01T00:10:00.000Z")));

    // Device B.
    nameThisDevice(QStringLiteral("laptop-b"));
    const QString payload = receivePayload(code);
    const DevicePairingDataToTransfer received = runTask(PairingMethods::decryptPairingDataWithDefaultPassword(payload));
    EXPECT_EQ(received.syncID, *sender->rawContent->metadata.syncID);
    EXPECT_EQ(received.eventList, sender->rawContent->eventList);
    auto paired = runTask(PersoVaultCreateMethod::createPersoVaultFromPairingData({2, QStringLiteral("Perso B")},
                                                                               received, std::nullopt));
    ASSERT_TRUE(paired->unlockedState());
    EXPECT_EQ(paired->rawContent->metadata.currentDeviceIndex, 5);
    EXPECT_EQ(paired->rawContent->metadata.lastElementIndex, -1);
    EXPECT_EQ(paired->rawContent->metadata.syncAuthCode, sender->rawContent->metadata.syncAuthCode);
    EXPECT_EQ(paired->rawContent->eventList, sender->rawContent->eventList);
    ASSERT_EQ(paired->rawContent->eventQueue.size(), 1u);
    const auto* queued = paired->rawContent->eventQueue[0].getIf<DeviceAdditionEvent>();
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->deviceIndex, 5);
    EXPECT_EQ(queued->name, QStringLiteral("laptop-b"));
    EXPECT_EQ(fileOf(2, QStringLiteral("5826")), *paired->rawContent);
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(2)));
    EXPECT_EQ(fake.countOf(QStringLiteral("update-perso-vault-events")), 1u);  // the sender's first sync only

    // The code is spent.
    expectFailure<PhysicalTransferAlreadyConsumed>(ServiceRegistry::instance().get<TessarynApi>()->getPhysicalTransferEncryptedData(
        parts[0], parts[1], PhysicalDataTransferType::devicePairing));

    runTask(paired->launchDeviceSynchro());
    runTask(sender->launchDeviceSynchro());
    const std::vector<DeviceAdditionEvent> atSender = additionsOf(sender->rawContent->eventList);
    ASSERT_EQ(atSender.size(), 4u);
    EXPECT_EQ(atSender.back().deviceIndex, 5);
    EXPECT_EQ(atSender.back().name, QStringLiteral("laptop-b"));
    EXPECT_FALSE(sender->deviceIndexCollision.value());
    EXPECT_FALSE(paired->deviceIndexCollision.value());
    EXPECT_TRUE(m_reporter->reports.empty());
}

TEST_F(PersoVaultCreateTest, APayloadUnderAChosenPasswordFailsWithTheBuiltInOneAndOpensWithThePassword) {
    auto sender = runTask(PersoVaultCreateMethod::createViriginVault({1, QStringLiteral("Perso")}));
    sender->setMasterPassword(QStringLiteral("sender's own password"));
    const QString code = runTask(sender->generateDevicePairingCode()).physicalTransferCodes;
    const QString payload = receivePayload(code);

    expectFailure<DecryptionException>(PairingMethods::decryptPairingDataWithDefaultPassword(payload));
    expectFailure<DecryptionException>(PairingMethods::decryptPairingDataWithPassword(payload, QStringLiteral("guess")));
    const DevicePairingDataToTransfer received =
        runTask(PairingMethods::decryptPairingDataWithPassword(payload, QStringLiteral("sender's own password")));
    // The sender's queued events are not carried: its log is empty.
    EXPECT_TRUE(received.eventList.empty());
    EXPECT_EQ(received.syncID, *sender->rawContent->metadata.syncID);

    // A vault whose log lacks the password backup key cannot be paired.
    expectFailure<InvalidPersoVaultMaterialError>(PersoVaultCreateMethod::createPersoVaultFromPairingData(
        {2, QStringLiteral("B")}, received, QStringLiteral("sender's own password")));
    runTask(sender->launchDeviceSynchro());
    const QString code2 = runTask(sender->generateDevicePairingCode()).physicalTransferCodes;
    const DevicePairingDataToTransfer synced = runTask(
        PairingMethods::decryptPairingDataWithPassword(receivePayload(code2), QStringLiteral("sender's own password")));
    auto paired = runTask(PersoVaultCreateMethod::createPersoVaultFromPairingData(
        {2, QStringLiteral("B")}, synced, QStringLiteral("sender's own password")));
    EXPECT_EQ(paired->rawContent->metadata.currentDeviceIndex, 2);
    EXPECT_EQ(paired->masterPassword(), QStringLiteral("sender's own password"));
    EXPECT_NO_THROW(fileOf(2, QStringLiteral("sender's own password")));
    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(2)));
}

TEST_F(PersoVaultCreateTest, PayloadsThatAreNoPairingPayloadAreRefusedWithTypedErrors) {
    expectFailure<DecryptionException>(PairingMethods::decryptPairingDataWithDefaultPassword(QStringLiteral("garbage")));
    const QString notJson = runTask(TessarynCryptographyV2::encryptWithPassword(QStringLiteral("not json"),
                                                                                QStringLiteral("5826"), false));
    expectFailure<JsonFormatError>(PairingMethods::decryptPairingDataWithDefaultPassword(notJson));
    const QString noSyncId = runTask(TessarynCryptographyV2::encryptWithPassword(
        QStringLiteral(R"({"eventList":{},"metadata":{"syncAuthCode":"a","syncKey":"b"}})"), QStringLiteral("5826"),
        false));
    expectFailure<JsonTypeError>(PairingMethods::decryptPairingDataWithDefaultPassword(noSyncId));
}

TEST_F(PersoVaultCreateTest, ReceivedMaterialIsCheckedBeforeTheIndexIsCleared) {
    placeFile(QStringLiteral("vault2.DATA.txt"), "left over\nline");
    const auto good = [] {
        DevicePairingDataToTransfer data;
        data.syncID = QStringLiteral("perso-vault-9");
        data.syncAuthCode = QStringLiteral("code");
        data.syncKey = enginetest::kSharedKey;
        data.eventList.emplace(0, PasswordBackupKeyGenerationEvent{enginetest::kSharedKey});
        data.eventList.emplace(1, deviceAddition(1, QStringLiteral("laptop")));
        return data;
    };
    struct Case {
        const char* name;
        std::function<void(DevicePairingDataToTransfer&)> spoil;
    };
    const std::vector<Case> cases{
        {"sync key of 16 bytes", [](auto& d) { d.syncKey = QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQ=="); }},
        {"sync key not base64", [](auto& d) { d.syncKey = QStringLiteral("abcde"); }},
        {"empty sync id", [](auto& d) { d.syncID.clear(); }},
        {"negative device index", [](auto& d) { d.eventList.emplace(2, deviceAddition(-3, QStringLiteral("x"))); }},
        {"negative event index", [](auto& d) { d.eventList.emplace(-1, deviceAddition(2, QStringLiteral("x"))); }},
        {"no password backup key", [](auto& d) { d.eventList.erase(0); }},
        {"password backup key of 16 bytes",
         [](auto& d) {
             d.eventList.insert_or_assign(0, PasswordBackupKeyGenerationEvent{QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQ==")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevicePairingDataToTransfer data = good();
        c.spoil(data);
        expectFailure<InvalidPersoVaultMaterialError>(
            PersoVaultCreateMethod::createPersoVaultFromPairingData({2, QStringLiteral("B")}, data, std::nullopt));
        EXPECT_EQ(readBytes(QStringLiteral("vault2.DATA.txt")), QByteArray("left over\nline"));
    }
    auto paired =
        runTask(PersoVaultCreateMethod::createPersoVaultFromPairingData({2, QStringLiteral("B")}, good(), std::nullopt));
    EXPECT_EQ(paired->rawContent->metadata.currentDeviceIndex, 2);

    // A restore's key is checked before the server is asked.
    expectFailure<InvalidPersoVaultMaterialError>(PersoVaultCreateMethod::restorePersoVault(
        {3, QStringLiteral("R")}, QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQ=="), QStringLiteral("code"),
        DataBackupToRestore{QStringLiteral("perso-vault-9"), QStringLiteral("[]")}, QStringLiteral("pw")));
    EXPECT_EQ(fake.countOf(QStringLiteral("get-all-perso-vault-events")), 0u);
}

TEST_F(PersoVaultCreateTest, ARestoreSkipsAnEventThatDoesNotDecryptSynchronisesAndLaterGetsItBackFromAnotherDevice) {
    const QString code = QStringLiteral("restore-code");
    const QString syncKey = enginetest::kSharedKey;
    const QString vaultId = fake.state().createVault(code);
    const std::vector<TessarynEvent> log{PasswordBackupKeyGenerationEvent{enginetest::kSharedKey},
                                         deviceAddition(1, QStringLiteral("old laptop")),
                                         account(QStringLiteral("1_0"), QStringLiteral("p0")),
                                         account(QStringLiteral("1_1"), QStringLiteral("p1"))};
    for (std::size_t i = 0; i < log.size(); ++i) {
        // Index 2 is stored under another key: this device cannot read it.
        const QString key = i == 2 ? QStringLiteral("AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=") : syncKey;
        fake.state().appendEvent(vaultId, encryptedEvent(log[i], key), 1);
    }
    placeFile(QStringLiteral("vault3.DATA.txt"), "left over\nline");

    auto restored = runTask(PersoVaultCreateMethod::restorePersoVault(
        {3, QStringLiteral("Restored")}, syncKey, code, DataBackupToRestore{vaultId, QStringLiteral("[]")},
        QStringLiteral("backup password")));
    ASSERT_TRUE(restored->unlockedState());
    EXPECT_EQ(restored->masterPassword(), QStringLiteral("backup password"));
    EXPECT_EQ(restored->rawContent->metadata.currentDeviceIndex, 2);
    EXPECT_EQ(restored->rawContent->metadata.syncID, vaultId);
    EXPECT_FALSE(restored->rawContent->eventList.contains(2));
    EXPECT_TRUE(restored->rawContent->eventList.contains(3));
    // The synchronisation ran: this device's "addDevice" is on the server,
    // then its "updateMasterPassword" with the password the backup opened with.
    ASSERT_EQ(fake.state().vault(vaultId).log.size(), 6u);
    EXPECT_TRUE(restored->rawContent->eventQueue.empty());
    const RawPersoVaultContent file = fileOf(3, QStringLiteral("backup password"));
    EXPECT_EQ(file.eventList.size(), 5u);
    EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(3)));
    const auto* added = file.eventList.at(4).getIf<DeviceAdditionEvent>();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->deviceIndex, 2);
    const auto* recorded = file.eventList.at(5).getIf<MasterPasswordUpdate>();
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->deviceIndex, 2);
    EXPECT_EQ(recorded->masterPwd, QStringLiteral("backup password"));
    EXPECT_EQ(fake.state().vault(vaultId).devices.at(2).missingEventIds, std::vector<int64_t>{2});

    // Device 1 holds index 2 and uploads it again; the restored device gets it.
    RawPersoVaultContent original = RawPersoVaultContent::virgin();
    for (std::size_t i = 0; i < log.size(); ++i) original.eventList.emplace(static_cast<int64_t>(i), log[i]);
    original.metadata =
        original.metadata.withCurrentDeviceIndex(1).withSyncID(vaultId).withSyncAuthCode(code).withSyncKey(syncKey);
    auto device1 = PersoVaultEngine::virgin({4, QStringLiteral("Device 1")});
    device1->rawContent = std::move(original);
    device1->setMasterPassword(QStringLiteral("device 1"));
    device1->_rebuildFullState();
    runTask(device1->launchDeviceSynchro());
    runTask(restored->launchDeviceSynchro());
    ASSERT_TRUE(restored->rawContent->eventList.contains(2));
    EXPECT_EQ(restored->rawContent->eventList.at(2), log[2]);
    EXPECT_TRUE(fileOf(3, QStringLiteral("backup password")).eventList.contains(2));
}

// A restore cut once its vault file is written, before the vault is listed
// (the program killed once its "addDevice" is on the server or just before
// it is sent, or a 500 after the server took it), then done again as its
// story does it: this device holds one vault, one device entry of the server
// is its own, and no file of an unlisted vault stays.
TEST_F(PersoVaultCreateTest, ARestoreCutBeforeItsVaultIsListedEndsWithOneVaultAndOneDevice) {
    const QString upload = QStringLiteral("update-perso-vault-events");
    const QString code = QStringLiteral("restore-code");
    const QString password = QStringLiteral("backup password");
    struct Cut {
        const char* name;
        QString killedAt;  // none: a 500 after the server took the upload
        bool addDeviceSent;
    };
    const std::vector<Cut> cuts{
        {"killed once the server took its addDevice", upload, true},
        {"killed before its addDevice was sent", QStringLiteral("get-perso-vault-events"), false},
        {"500 after the server took its addDevice", QString(), true},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        vaultListOrchestrator().resetForTests();
        vaultListOrchestrator().setRawVaultList(PersistableVaultList::empty());
        for (int64_t index : TessarynFiles::vaultIndexesWithFiles()) {
            TessarynFiles::deleteAllFilesStartingWith(QStringLiteral("vault%1.").arg(index));
        }
        const QString vaultId = fake.state().createVault(code);
        const std::vector<TessarynEvent> log{PasswordBackupKeyGenerationEvent{enginetest::kSharedKey},
                                             deviceAddition(1, QStringLiteral("old laptop")),
                                             account(QStringLiteral("1_0"), QStringLiteral("p0"))};
        for (const TessarynEvent& event : log) {
            fake.state().appendEvent(vaultId, encryptedEvent(event, enginetest::kSharedKey), 1);
        }

        if (!cut.killedAt.isEmpty()) {
            testsupport::CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE),
                                          qEnvironmentVariable("XDG_DATA_HOME"), QCoreApplication::applicationName(),
                                          fake.origin(), QStringLiteral("restore-vault"),
                                          QStringList{vaultId, code, enginetest::kSharedKey, password});
            fake.whenApplied(cut.killedAt, [&child](const Json&) { child.kill(); });
            child.start();
            child.waitForExit();
            fake.whenApplied(cut.killedAt, nullptr);
            ASSERT_TRUE(child.crashed()) << child.markers().join(u' ').toStdString();
            ASSERT_TRUE(vaultListOrchestrator().rawVaultList().persoVaultList.empty());
            ASSERT_TRUE(exists(QStringLiteral("vault1.DATA.txt"))) << "its vault file written";
            // Its "addDevice" and its "updateMasterPassword" go in one upload.
            ASSERT_EQ(fake.state().vault(vaultId).log.size(), log.size() + (cut.addDeviceSent ? 2 : 0));
        } else {
            fake.serverErrorNext(upload, FaultTiming::afterEffect);
        }

        // The story's restore (with the contact's new code when the first one
        // was used up), until the vault is listed.
        for (int attempt = 0; attempt < 2 && vaultListOrchestrator().rawVaultList().persoVaultList.empty(); ++attempt) {
            const int64_t index = runTask(vaultListOrchestrator().getNextVaultIndex());
            try {
                runTask(PersoVaultCreateMethod::makeAndList(
                    index, PersoVaultCreateMethod::restorePersoVault({index, QStringLiteral("Restored")},
                                                                     enginetest::kSharedKey, code,
                                                                     DataBackupToRestore{vaultId, QStringLiteral("[]")},
                                                                     password)));
            } catch (const std::exception&) {
            }
        }

        const std::vector<PersoVaultPublicDescription>& listed = vaultListOrchestrator().rawVaultList().persoVaultList;
        ASSERT_EQ(listed.size(), 1u);
        const int64_t index = listed[0].index;
        EXPECT_EQ(TessarynFiles::vaultIndexesWithFiles(), std::vector<int64_t>{index}) << "no unlisted vault file";
        auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(index));
        ASSERT_TRUE(engine);
        runTask(engine->launchDeviceSynchro());
        EXPECT_TRUE(engine->rawContent->eventQueue.empty());
        std::vector<int64_t> devices;
        for (const DeviceAdditionEvent& addition : additionsOf(engine->rawContent->eventList)) {
            devices.push_back(addition.deviceIndex);
        }
        EXPECT_EQ(devices, (std::vector<int64_t>{1, engine->rawContent->metadata.currentDeviceIndex}));
        EXPECT_EQ(engine->rawContent->metadata.currentDeviceIndex, 2);
        // Its password recorded once.
        std::vector<QString> recorded;
        for (const auto& [at, event] : engine->rawContent->eventList) {
            if (const auto* update = event.getIf<MasterPasswordUpdate>()) recorded.push_back(update->masterPwd);
        }
        EXPECT_EQ(recorded, std::vector<QString>{password});
        EXPECT_EQ(fileOf(index, password).eventList, engine->rawContent->eventList);
    }
}

TEST_F(PersoVaultCreateTest, ARestoreWhoseFetchFailsWritesNothing) {
    const QString vaultId = fake.state().createVault(QStringLiteral("code"));
    placeFile(QStringLiteral("vault3.DATA.txt"), "left over\nline");
    fake.serverErrorNext(QStringLiteral("get-all-perso-vault-events"), FaultTiming::beforeEffect);
    expectFailure<ServerInternalErrorException>(PersoVaultCreateMethod::restorePersoVault(
        {3, QStringLiteral("R")}, enginetest::kSharedKey, QStringLiteral("code"),
        DataBackupToRestore{vaultId, QStringLiteral("[]")}, QStringLiteral("pw")));
    EXPECT_EQ(readBytes(QStringLiteral("vault3.DATA.txt")), QByteArray("left over\nline"));

    // A log without a password backup key cannot be restored.
    fake.state().appendEvent(vaultId, encryptedEvent(deviceAddition(1, QStringLiteral("x")), enginetest::kSharedKey));
    expectFailure<InvalidPersoVaultMaterialError>(PersoVaultCreateMethod::restorePersoVault(
        {3, QStringLiteral("R")}, enginetest::kSharedKey, QStringLiteral("code"),
        DataBackupToRestore{vaultId, QStringLiteral("[]")}, QStringLiteral("pw")));
    EXPECT_EQ(readBytes(QStringLiteral("vault3.DATA.txt")), QByteArray("left over\nline"));
}

// A restore reads the server's answer as device synchronisation does: what
// that refuses fails the restore before anything on this device changes; the
// same event served twice at its own index is read once.
TEST_F(PersoVaultCreateTest, ARestoreRefusesWhatDeviceSynchronisationRefusesAndChangesNothing) {
    const QString code = QStringLiteral("restore-code");
    const QString vaultId = fake.state().createVault(code);
    const std::vector<TessarynEvent> log{PasswordBackupKeyGenerationEvent{enginetest::kSharedKey},
                                         deviceAddition(1, QStringLiteral("old laptop")),
                                         account(QStringLiteral("1_0"), QStringLiteral("p0")),
                                         account(QStringLiteral("1_1"), QStringLiteral("p1"))};
    for (const TessarynEvent& event : log) {
        fake.state().appendEvent(vaultId, encryptedEvent(event, enginetest::kSharedKey), 1);
    }
    placeFile(QStringLiteral("vault3.DATA.txt"), "left over\nline");
    const QString route = QStringLiteral("get-all-perso-vault-events");
    const auto restore = [&] {
        return PersoVaultCreateMethod::restorePersoVault({3, QStringLiteral("Restored")}, enginetest::kSharedKey, code,
                                                         DataBackupToRestore{vaultId, QStringLiteral("[]")},
                                                         QStringLiteral("backup password"));
    };
    struct Case {
        const char* name;
        int64_t servedIndex;  // the event served a second time ...
        int64_t alsoAt;       // ... under this index
    };
    const std::vector<Case> refused{
        // Which of the two payloads the log holds at 2 is unknown.
        {"an index served twice with different payloads", 3, 2},
        // The log holds 0 to 3; 4 was not served.
        {"an index beyond the events served", 3, 5},
        {"a negative index", 3, -1},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        fake.serveAlsoAtNext(c.servedIndex, c.alsoAt, 1, route);
        expectFailure<UnexpectedApiResult>(restore());
        EXPECT_EQ(readBytes(QStringLiteral("vault3.DATA.txt")), QByteArray("left over\nline"));
        EXPECT_EQ(fake.state().vault(vaultId).log.size(), log.size());
    }
    EXPECT_EQ(fake.countOf(route), refused.size());

    fake.serveTwiceNext(2, 1, route);
    const auto restored = runTask(restore());
    // And this device's "addDevice" and "updateMasterPassword".
    ASSERT_EQ(restored->rawContent->eventList.size(), log.size() + 2);
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(restored->rawContent->eventList.at(static_cast<int64_t>(i)), log[i]);
    }
    EXPECT_EQ(fileOf(3, QStringLiteral("backup password")).eventList, restored->rawContent->eventList);
}

// A restore opens every payload in guarded memory and wipes its clear text:
// afterwards no event's text is left in memory. A random canary goes into an
// account's password and the process memory is searched for it as the event's
// JSON text in a QString would hold it (between quotes, UTF-16), which no
// parsed field does.
TEST_F(PersoVaultCreateTest, NoDecryptedRestoreTextStaysInMemory) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string canary = "canary-";
    for (int i = 0; i < 20; ++i) canary += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
    const std::vector<unsigned char> needle = testsupport::maskedQuotedUtf16(canary);

    const QString code = QStringLiteral("restore-code");
    const QString vaultId = fake.state().createVault(code);
    const TessarynEvent secret = account(QStringLiteral("1_0"), QString::fromLatin1(canary.data(), static_cast<qsizetype>(canary.size())));
    const std::vector<TessarynEvent> log{PasswordBackupKeyGenerationEvent{enginetest::kSharedKey},
                                         deviceAddition(1, QStringLiteral("old laptop")), secret};
    for (const TessarynEvent& event : log) {
        // Sealed from its UTF-8 text: the test itself holds no such QString.
        std::string clear = event.toJson().dump();
        QByteArray bytes = QByteArray::fromStdString(clear);
        fake.state().appendEvent(vaultId,
                                 QString::fromLatin1(testsupport::rawsodium::rawSealK002(
                                     bytes, keyBytesOf(enginetest::kSharedKey))),
                                 1);
        sodium_memzero(clear.data(), clear.size());
        wipeBytes(bytes);
    }
    ASSERT_EQ(testsupport::countInProcessMemory(needle), 0u);

    const auto restored = runTask(PersoVaultCreateMethod::restorePersoVault(
        {3, QStringLiteral("Restored")}, enginetest::kSharedKey, code, DataBackupToRestore{vaultId, QStringLiteral("[]")},
        QStringLiteral("backup password")));
    ASSERT_TRUE(restored->rawContent->eventList.contains(2));
    EXPECT_EQ(restored->rawContent->eventList.at(2), secret);
    EXPECT_EQ(testsupport::countInProcessMemory(needle), 0u);

    // The scan finds such a text where one is left.
    QString leftOver = QLatin1Char('"') + QString::fromLatin1(canary.data(), static_cast<qsizetype>(canary.size())) + QLatin1Char('"');
    EXPECT_GE(testsupport::countInProcessMemory(needle), 1u);
    std::fill(leftOver.begin(), leftOver.end(), u'x');
}

// What this device alone has still to finish (unsharings and sharings cut in
// two) is never handed to the server, nor to a new device.
TEST_F(PersoVaultCreateTest, APairingTransferHoldsNoUnsharingOrSharingLeftToFinish) {
    auto sender = senderWithDevices124();
    sender->rawContent->pendingUnsharings = {{QStringLiteral("1_7")}};
    sender->rawContent->pendingSharings = {{QStringLiteral("1_8"), {{QStringLiteral("1_3"), QStringLiteral("1_1_1")}}}};
    const QString payload = receivePayload(runTask(sender->generateDevicePairingCode()).physicalTransferCodes);
    const std::optional<QString> clear = runTask(PersoVaultSecrets::openPasswordText(payload, QStringLiteral("5826")));
    ASSERT_TRUE(clear);
    EXPECT_TRUE(clear->contains(QStringLiteral("\"eventList\"")));
    EXPECT_FALSE(clear->contains(QStringLiteral("pendingUnsharings")));
    EXPECT_FALSE(clear->contains(QStringLiteral("pendingSharings")));
    EXPECT_EQ(sender->rawContent->pendingSharings.size(), 1u) << "still this device's";
    EXPECT_EQ(sender->rawContent->pendingUnsharings.size(), 1u);
}

TEST_F(PersoVaultCreateTest, TwoDevicesPairedFromOneStalePayloadRaiseTheCollisionFlagOnce) {
    auto sender = runTask(PersoVaultCreateMethod::createViriginVault({1, QStringLiteral("Perso")}));
    runTask(sender->launchDeviceSynchro());
    const QString payload = receivePayload(runTask(sender->generateDevicePairingCode()).physicalTransferCodes);
    const DevicePairingDataToTransfer received = runTask(PairingMethods::decryptPairingDataWithDefaultPassword(payload));

    nameThisDevice(QStringLiteral("laptop-b"));
    auto first = runTask(PersoVaultCreateMethod::createPersoVaultFromPairingData({2, QStringLiteral("B")}, received,
                                                                              std::nullopt));
    nameThisDevice(QStringLiteral("laptop-c"));
    auto second = runTask(PersoVaultCreateMethod::createPersoVaultFromPairingData({3, QStringLiteral("C")}, received,
                                                                               std::nullopt));
    ASSERT_EQ(first->rawContent->metadata.currentDeviceIndex, 2);
    ASSERT_EQ(second->rawContent->metadata.currentDeviceIndex, 2);

    runTask(first->launchDeviceSynchro());
    EXPECT_FALSE(first->deviceIndexCollision.value());
    runTask(second->launchDeviceSynchro());
    EXPECT_TRUE(second->deviceIndexCollision.value());
    runTask(first->launchDeviceSynchro());
    runTask(first->launchDeviceSynchro());
    EXPECT_TRUE(first->deviceIndexCollision.value());
    EXPECT_FALSE(sender->deviceIndexCollision.value());
    EXPECT_EQ(reportsUnder(QStringLiteral("PersoVaultEngine.checkDeviceIndexCollision")), 2u);  // once per device
    // Work goes on: the queue still uploads.
    first->addEvent(account(QStringLiteral("2_0"), QStringLiteral("p")));
    runTask(first->launchDeviceSynchro());
    EXPECT_TRUE(first->rawContent->eventQueue.empty());
}

TEST_F(PersoVaultCreateTest, AOneTimeTransferSendsItsTypeAndNeedsARegisteredVault) {
    auto engine = runTask(PersoVaultCreateMethod::createViriginVault({1, QStringLiteral("Perso")}));
    const std::vector<std::pair<PhysicalDataTransferType, std::string>> types{
        {PhysicalDataTransferType::dataRecovery, "DATA_RECOVERY"},
        {PhysicalDataTransferType::passwordRecovery, "PASSWORD_RECOVERY"},
        {PhysicalDataTransferType::devicePairing, "NEW_DEVICE"},
    };
    for (const auto& [type, text] : types) {
        SCOPED_TRACE(text);
        const QString code = runTask(engine->_generatePhysicalDataTransferDTO(QStringLiteral("payload"), type))
                                 .physicalTransferCodes;
        EXPECT_TRUE(QRegularExpression(kCodeShape).match(code).hasMatch());
        EXPECT_EQ(fake.bodiesOf(QStringLiteral("sendEncryptedDataForOneTimeSync")).back()["syncType"], text);
        const QStringList parts = code.split(u'-');
        const QString data = runTask(ServiceRegistry::instance().get<TessarynApi>()->getPhysicalTransferEncryptedData(
            parts[0], parts[1], type));
        EXPECT_EQ(*runTask(TessarynCryptographyV2::decryptWithPassword(data, parts[1] + parts[2])).decryptedText,
                  QStringLiteral("payload"));
    }

    // A server id that would break the code's shape is refused.
    fake.rewriteNext(QStringLiteral("sendEncryptedDataForOneTimeSync"), [](const Json&, Json& answer) {
        answer["syncId"] = "a-b";
        return true;
    });
    expectFailure<UnexpectedApiResult>(
        engine->_generatePhysicalDataTransferDTO(QStringLiteral("payload"), PhysicalDataTransferType::dataRecovery));

    engine->rawContent->metadata = engine->rawContent->metadata.withSyncID(std::nullopt);
    expectFailure<MissingVaultSyncIdException>(engine->generateDevicePairingCode());
}

// After a run with failures (a refused transfer, wrong passwords, a failed
// synchronisation, recovery keys that do not work), no log line, report or
// request body holds a code, part 2 of it, or a password.
TEST_F(PersoVaultCreateTest, CodesPart2AndPasswordsReachNoLogReportOrRequest) {
    const QString masterPassword = QStringLiteral("canary-master-Zq9x");
    auto sender = runTask(PersoVaultCreateMethod::createViriginVault({1, QStringLiteral("Perso")}));
    runTask(sender->launchDeviceSynchro());
    sender->setMasterPassword(masterPassword);

    fake.serverErrorNext(QStringLiteral("sendEncryptedDataForOneTimeSync"), FaultTiming::beforeEffect);
    expectFailure<ServerInternalErrorException>(sender->generateDevicePairingCode());
    const QString code = runTask(sender->generateDevicePairingCode()).physicalTransferCodes;
    const QStringList parts = code.split(u'-');
    const QString payload = receivePayload(code);
    expectFailure<DecryptionException>(PairingMethods::decryptPairingDataWithDefaultPassword(payload));
    expectFailure<DecryptionException>(PairingMethods::decryptPairingDataWithPassword(payload, QStringLiteral("canary-wrong-Kp2")));
    const DevicePairingDataToTransfer received = runTask(PairingMethods::decryptPairingDataWithPassword(payload, masterPassword));
    auto paired = runTask(PersoVaultCreateMethod::createPersoVaultFromPairingData({2, QStringLiteral("B")}, received,
                                                                               masterPassword));
    fake.serverErrorNext(QStringLiteral("update-perso-vault-events"), FaultTiming::beforeEffect);
    expectFailure<ServerInternalErrorException>(paired->launchDeviceSynchro());
    expectFailure<DecryptionException>(PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(
        2, QStringLiteral(R"(["canary-key-Wd4", "AwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwM="])")));
    EXPECT_FALSE(m_reporter->reports.empty());
    EXPECT_FALSE(m_reporter->logs.empty());

    const PersoVaultMetadata& metadata = sender->rawContent->metadata;
    const QStringList secrets{code,
                              parts[1] + parts[2],
                              parts[2],
                              masterPassword,
                              QStringLiteral("canary-wrong-Kp2"),
                              QStringLiteral("canary-key-Wd4"),
                              metadata.syncKey,
                              metadata.syncAuthCode};
    QStringList texts = m_reporter->logs;
    for (const auto& report : m_reporter->reports) {
        texts << report.context << report.message << describeException(report.error);
        for (auto it = report.hints.begin(); it != report.hints.end(); ++it) texts << it.key() << it.value().toString();
    }
    for (const QString& text : texts) {
        for (const QString& secret : secrets) {
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
        }
    }
    // Part 1 goes to the server as "syncCode" and only there; part 2 and the passwords never.
    for (const auto& request : fake.http().requests()) {
        for (const QString& secret : {parts[2], masterPassword, QStringLiteral("canary-wrong-Kp2")}) {
            EXPECT_FALSE(request.body.contains(secret.toUtf8())) << request.path.toStdString();
        }
        const bool carriesPart1 = request.body.contains(parts[1].toUtf8());
        const bool transferRoute = request.path.endsWith(QStringLiteral("OneTimeSync"));
        EXPECT_TRUE(!carriesPart1 || transferRoute) << request.path.toStdString();
    }
}
