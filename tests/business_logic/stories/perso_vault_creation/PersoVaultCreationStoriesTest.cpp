// Creating a personal vault and rebuilding one from a trusted contact's data
// backup through the stories, against the fake personal server. The
// backed-up vault is a real vault of the data directory (index 1, not in the
// vault list) synchronised with the server; its contact's transfer carries
// copies of its {syncKey, authCode} under the master passwords of its devices.

#include "business_logic/stories/perso_vault_creation/PersoStoriesTestFixture.h"

#include "business_logic/external_models/data_backup/DataBackupToEncrypt.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultCreateMethod.h"

#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"

#include "support/AliceProDescription.h"
#include "support/FailingWrites.h"

#include <cerrno>

using namespace persostorytest;
using testsupport::runTask;

namespace {

const QString kRecoveryRestoredName = QStringLiteral("Restored");

class PersoVaultCreationStoriesTest : public PersoStoriesTest {
protected:
    // The backed-up vault: made and synchronised on another "machine" (index 1
    // of this directory, listed: an unlisted vault file of the vault being
    // restored would be taken for a restore of it cut on this machine).
    void makeBackedUpVault() {
        backedUp = runTask(PersoVaultCreateMethod::createViriginVault({1, QStringLiteral("Backed up")}));
        runTask(backedUp->launchDeviceSynchro());
        runTask(vaultListOrchestrator().addPersoVault(backedUp));
    }

    // One copy of the backed-up vault's credentials under a device's password.
    QString copyUnder(const QString& password, std::optional<QString> authCode = std::nullopt) {
        const PersoVaultMetadata& metadata = backedUp->rawContent->metadata;
        const DataBackupToEncrypt clear{metadata.syncKey, authCode.value_or(metadata.syncAuthCode)};
        return runTask(TessarynCryptographyV2::encryptWithPassword(QString::fromStdString(compactJson(clear.toJson())),
                                                                   password, false));
    }

    // The contact's transfer of these copies; its code.
    QString backupTransfer(const std::vector<QString>& copies) {
        Json list = Json::array();
        for (const QString& copy : copies) list.push_back(copy.toStdString());
        const DataBackupToRestore backup{*backedUp->rawContent->metadata.syncID,
                                         QString::fromStdString(compactJson(list))};
        return leaveTransfer(QString::fromStdString(compactJson(backup.toJson())), PhysicalDataTransferType::dataRecovery);
    }

    void submit(const QString& code, const QString& name, std::vector<QString> typed = {}) {
        runTask(PersoVaultCreationStories::storySubmitPersoVaultRecoveryCode(
            code, name, dialog(std::move(typed)),
            [this](const QString& n) { trail << QStringLiteral("nameAlreadyUsed ") + n; },
            [this] {
                const std::optional<CurrentVault> current = currentVault().value();
                trail << QStringLiteral("leave (current %1)").arg(current ? current->index : -1);
                EXPECT_FALSE(loadingStateNotifier().value().shown);
            },
            [this](const QString& n) {
                const std::optional<CurrentVault> current = currentVault().value();
                trail << QStringLiteral("restored %1 (current %2)").arg(n).arg(current ? current->index : -1);
            },
            [this](std::exception_ptr e) { trail << QStringLiteral("error ") + errorName(e); },
            [this] { trail << QStringLiteral("unexpectedError"); }));
    }

    std::shared_ptr<PersoVaultEngine> backedUp;
};

}  // namespace

// Only personal vaults' names count, exactly; a name already used is refused
// before any request.
TEST_F(PersoVaultCreationStoriesTest, ACreatedVaultIsListedOpenedAndCurrentUnlessItsNameIsTaken) {
    const ProVaultPublicDescription proVault = testsupport::aliceProDescription(7, QStringLiteral("https://pro.example"));
    vaultListOrchestrator().setRawVaultList(PersistableVaultList::empty().copyWith(
        1, std::vector<PersoVaultPublicDescription>{}, std::vector<ProVaultPublicDescription>{proVault}));
    createDeviceA(QStringLiteral("Company"));  // a Pro vault's organisation name
    EXPECT_EQ(trail, (QStringList{QStringLiteral("created Company"), QStringLiteral("openVault")}));
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().persoVaultList,
              (std::vector<PersoVaultPublicDescription>{{1, QStringLiteral("Company")}}));
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().nextVaultIndex, 2);
    const auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(1));
    ASSERT_TRUE(engine && engine->unlockedState());
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(1)));

    const std::size_t before = requestCount();
    trail.clear();
    for (const QString& name : {QStringLiteral("Company"), QStringLiteral("company"), QStringLiteral("Company ")}) {
        runTask(PersoVaultCreationStories::storyCreatePersoVault(
            name, [this](const QString& n) { trail << QStringLiteral("nameAlreadyUsed ") + n; },
            [this](const QString& n) { trail << QStringLiteral("created ") + n; }, [] {}, [](std::exception_ptr) {},
            [] {}));
        if (name == QStringLiteral("Company")) {
            EXPECT_EQ(requestCount(), before);
        }
    }
    EXPECT_EQ(trail, (QStringList{QStringLiteral("nameAlreadyUsed Company"), QStringLiteral("created company"),
                                  QStringLiteral("created Company ")}));
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().persoVaultList.size(), 3u);
    EXPECT_EQ(currentVault().value(), (CurrentVault{3, false}));
}

TEST_F(PersoVaultCreationStoriesTest, ACreationThatFailsIsReportedAndListsNothing) {
    vaultListOrchestrator().setFileFunctionsForTests(
        [](PersistableVaultList) -> QCoro::Task<> { throw std::runtime_error("disk full"); co_return; }, {});
    runTask(PersoVaultCreationStories::storyCreatePersoVault(
        QStringLiteral("Perso"), [this](const QString&) { trail << QStringLiteral("nameAlreadyUsed"); },
        [this](const QString&) { trail << QStringLiteral("created"); }, [this] { trail << QStringLiteral("open"); },
        [this](std::exception_ptr e) { trail << QStringLiteral("error ") + errorName(e); },
        [this] { trail << QStringLiteral("unexpectedError"); }));
    vaultListOrchestrator().setFileFunctionsForTests({}, {});
    EXPECT_EQ(trail, QStringList{QStringLiteral("unexpectedError")});
    EXPECT_TRUE(vaultListOrchestrator().rawVaultList().persoVaultList.empty());
    EXPECT_EQ(currentVault().value(), std::nullopt);
    EXPECT_EQ(reportsUnder(QStringLiteral("storyCreatePersoVault")), 1u);
}

// A full disk or a read-only file system at each write of the creation: the
// vault file, the settings written after it (the has-password flag), the
// vault list. The failure is told, and nothing of the new vault stays on
// this machine: no file of its index, no setting of it (not even one a later
// settings write would carry to the file), and its index is handed out again.
TEST_F(PersoVaultCreationStoriesTest, ACreationWhoseWriteFailsLeavesNothingOfTheVaultOnThisMachine) {
    const QString vaultFile = QStringLiteral("v6-vault1.DATA.txt");
    struct Case {
        const char* name;
        std::function<void(testsupport::FailingWrites&, int error)> fail;
    };
    const std::vector<Case> cases{
        {"the vault file", [&](testsupport::FailingWrites& disk, int e) { disk.fail(vaultFile, e); }},
        {"the settings after the vault file",
         [&](testsupport::FailingWrites& disk, int e) {
             disk.failAfterWriteOf(vaultFile, QStringLiteral("v6-settings.json"), e);
         }},
        {"the vault list", [](testsupport::FailingWrites& disk, int e) { disk.fail(QStringLiteral("v6-vaults.json"), e); }},
    };
    for (const Case& c : cases) {
        for (const int error : {ENOSPC, EROFS}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::strerror(error));
            trail.clear();
            m_reporter->reports.clear();
            {
                testsupport::FailingWrites disk;
                c.fail(disk, error);
                runTask(PersoVaultCreationStories::storyCreatePersoVault(
                    QStringLiteral("Perso"), [this](const QString&) { trail << QStringLiteral("nameAlreadyUsed"); },
                    [this](const QString&) { trail << QStringLiteral("created"); },
                    [this] { trail << QStringLiteral("open"); },
                    [this](std::exception_ptr e) { trail << QStringLiteral("error ") + errorName(e); },
                    [this] { trail << QStringLiteral("unexpectedError"); }));
                EXPECT_EQ(trail, QStringList{QStringLiteral("error StorageWriteException")});
                EXPECT_EQ(reportsUnder(QStringLiteral("storyCreatePersoVault")), 1u);
            }
            EXPECT_TRUE(vaultListOrchestrator().rawVaultList().persoVaultList.empty());
            EXPECT_TRUE(vaultListOrchestrator().persoVaultOrchestrators.empty());
            EXPECT_EQ(currentVault().value(), std::nullopt);
            EXPECT_TRUE(fileNames().filter(QStringLiteral("v6-vault1.")).isEmpty()) << fileNames().join(u' ').toStdString();
            EXPECT_EQ(runTask(SimpleStorage::get<bool>(SimpleStorage::buildKeyForVault(1, QStringLiteral("HAS_PASSWORD")))),
                      std::nullopt);
            // A later write of the settings carries nothing of it to the file.
            runTask(SimpleStorage::set<bool>(QStringLiteral("LATER_SETTING"), true));
            EXPECT_FALSE(readBytes(QStringLiteral("settings.json")).contains("VAULT_1_"));
            EXPECT_EQ(runTask(vaultListOrchestrator().getNextVaultIndex()), 1);
        }
    }

    // With room again, the vault is made under index 1.
    createDeviceA(QStringLiteral("Perso"));
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().persoVaultList,
              (std::vector<PersoVaultPublicDescription>{{1, QStringLiteral("Perso")}}));
    EXPECT_EQ(fileOf(1, PersoVaultEngine::defaultMasterPassword()).metadata.currentDeviceIndex, 1);
}

// Copies under two devices' passwords: the dialog accepts either device's
// password (a wrong one keeps it open); the restored vault is listed, current
// once the screen has left, and opens with that password.
TEST_F(PersoVaultCreationStoriesTest, ABackupOfSeveralCopiesOpensWithAnyDevicesPassword) {
    makeBackedUpVault();
    const std::vector<QString> copies{copyUnder(QStringLiteral("device one")), copyUnder(QStringLiteral("device two"))};
    int64_t index = 2;
    for (const QString& password : {QStringLiteral("device two"), QStringLiteral("device one")}) {
        SCOPED_TRACE(password.toStdString());
        trail.clear();
        const QString name = kRecoveryRestoredName + QString::number(index);
        submit(backupTransfer(copies), name, {QStringLiteral("wrong"), password});
        EXPECT_EQ(trail, (QStringList{QStringLiteral("askPassword"), QStringLiteral("check failed"),
                                      QStringLiteral("check success"),
                                      QStringLiteral("leave (current %1)").arg(index == 2 ? -1 : index - 1),
                                      QStringLiteral("restored %1 (current %2)").arg(name).arg(index)}));
        const auto restored = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(index));
        ASSERT_TRUE(restored && restored->unlockedState());
        EXPECT_EQ(restored->rawContent->metadata.syncID, backedUp->rawContent->metadata.syncID);
        EXPECT_EQ(fileOf(index, password).metadata.syncID, backedUp->rawContent->metadata.syncID);
        EXPECT_TRUE(runTask(HasPasswordPersistor::hasPassword(index)));
        EXPECT_EQ(vaultListOrchestrator().rawVaultList().persoVaultList.back(), (PersoVaultPublicDescription{index, name}));
        ++index;
    }
}

// A vault on the built-in password: no dialog. Of two copies one password
// opens, the later one counts: a first copy with a stale code does no harm.
TEST_F(PersoVaultCreationStoriesTest, ABackupOnTheBuiltInPasswordNeedsNoDialogAndTheLastOpenedCopyCounts) {
    makeBackedUpVault();
    submit(backupTransfer({copyUnder(QStringLiteral("5826"), QStringLiteral("stale-auth-code")),
                           copyUnder(QStringLiteral("other device")), copyUnder(QStringLiteral("5826"))}),
           kRecoveryRestoredName);
    EXPECT_EQ(trail, (QStringList{QStringLiteral("leave (current -1)"), QStringLiteral("restored Restored (current 2)")}));
    EXPECT_NO_THROW(fileOf(2, QStringLiteral("5826")));
    EXPECT_FALSE(runTask(HasPasswordPersistor::hasPassword(2)));
}

// A restore of the vault cut before its vault was listed (its file written
// under index 2, the program ended) is taken up by the one asked next: the
// vault is listed and current under that index, and no other file is made.
TEST_F(PersoVaultCreationStoriesTest, ARestoreCutBeforeItsListingIsTakenUpByTheNextOne) {
    makeBackedUpVault();
    const PersoVaultMetadata& metadata = backedUp->rawContent->metadata;
    const auto cut = runTask(PersoVaultCreateMethod::restorePersoVault(
        {2, kRecoveryRestoredName}, metadata.syncKey, metadata.syncAuthCode,
        DataBackupToRestore{*metadata.syncID, QStringLiteral("[]")}, QStringLiteral("5826")));
    runTask(cut->lockAndWait());
    ASSERT_EQ(vaultListOrchestrator().rawVaultList().persoVaultList.size(), 1u) << "not listed";

    submit(backupTransfer({copyUnder(QStringLiteral("5826"))}), kRecoveryRestoredName);
    EXPECT_EQ(trail, (QStringList{QStringLiteral("leave (current -1)"), QStringLiteral("restored Restored (current 2)")}));
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().persoVaultList.back(),
              (PersoVaultPublicDescription{2, kRecoveryRestoredName}));
    EXPECT_EQ(fileOf(2, QStringLiteral("5826")).metadata.currentDeviceIndex, 2);
    EXPECT_FALSE(exists(QStringLiteral("vault3.DATA.txt")));
}

TEST_F(PersoVaultCreationStoriesTest, AClosedDialogLeavesAndRestoresNothing) {
    makeBackedUpVault();
    const PersistableVaultList listBefore = vaultListOrchestrator().rawVaultList();
    submit(backupTransfer({copyUnder(QStringLiteral("device one"))}), kRecoveryRestoredName, {QStringLiteral("wrong")});
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askPassword"), QStringLiteral("check failed"),
                                  QStringLiteral("leave (current -1)")}));
    EXPECT_EQ(vaultListOrchestrator().rawVaultList(), listBefore);
    EXPECT_EQ(fake.countOf(QStringLiteral("get-all-perso-vault-events")), 0u);
    EXPECT_EQ(currentVault().value(), std::nullopt);
    EXPECT_FALSE(exists(QStringLiteral("vault2.DATA.txt")));
}

// What the transfer holds is checked before any password is asked for; a
// name already used and a malformed code are refused before any request.
TEST_F(PersoVaultCreationStoriesTest, BadCodesAndPayloadsAreTypedErrorsAndRestoreNothing) {
    vaultListOrchestrator().setRawVaultList(PersistableVaultList::empty().copyWith(
        5, std::vector<PersoVaultPublicDescription>{{4, QStringLiteral("Taken")}}));
    const std::size_t before = requestCount();
    submit(QStringLiteral("t1-abcdefgh-ABCDEFGH"), QStringLiteral("Taken"));
    submit(QStringLiteral("t1-abcdefgh"), kRecoveryRestoredName);
    EXPECT_EQ(trail, (QStringList{QStringLiteral("nameAlreadyUsed Taken"), QStringLiteral("error PhysicalTransferBadCode")}));
    EXPECT_EQ(requestCount(), before);

    const std::vector<std::pair<const char*, QString>> payloads{
        {"not JSON", QStringLiteral("not json")},
        {"a list", QStringLiteral("[]")},
        {"no backup list", QStringLiteral(R"({"contactSyncID":"x"})")},
        {"a backup list that is no JSON text", QStringLiteral(R"({"contactSyncID":"x","encryptedDataBackup":"nope"})")},
        {"a backup list of numbers", QStringLiteral(R"({"contactSyncID":"x","encryptedDataBackup":"[1,2]"})")},
        {"a backup object", QStringLiteral(R"({"contactSyncID":"x","encryptedDataBackup":"{}"})")},
    };
    for (const auto& [name, payload] : payloads) {
        SCOPED_TRACE(name);
        trail.clear();
        submit(leaveTransfer(payload, PhysicalDataTransferType::dataRecovery), kRecoveryRestoredName);
        EXPECT_EQ(trail, QStringList{QStringLiteral("error InvalidPhysicalTransferPayloadException")});
    }
    // A copy that opens but holds no credentials.
    trail.clear();
    const QString notCredentials = runTask(
        TessarynCryptographyV2::encryptWithPassword(QStringLiteral(R"({"syncKey":1})"), QStringLiteral("5826"), false));
    const DataBackupToRestore backup{QStringLiteral("perso-vault-9"),
                                     QString::fromStdString(compactJson(Json::array({notCredentials.toStdString()})))};
    submit(leaveTransfer(QString::fromStdString(compactJson(backup.toJson())), PhysicalDataTransferType::dataRecovery),
           kRecoveryRestoredName);
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askPassword"), QStringLiteral("leave (current -1)")}));
    EXPECT_EQ(fake.countOf(QStringLiteral("get-all-perso-vault-events")), 0u);
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().persoVaultList.size(), 1u);
    EXPECT_EQ(reportsUnder(QStringLiteral("storySubmitPersoVaultRecoveryCode")), payloads.size() + 2);
}
