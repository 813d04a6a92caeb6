// Unlocking a personal vault and changing this device's master password,
// against files on disk and the fake personal server.

#include "business_logic/stories/perso_vault/PersoVaultPasswordTestFixture.h"

#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/BackupExceptions.h"
#include "business_logic/business_state/exceptions/BiometryExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/platform/BiometryPersistor.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/methods/PasswordRecoveryStories.h"
#include "support/CrashChild.h"

#include <QDir>
#include <algorithm>
#include <QFile>

using namespace enginetest;
using testsupport::FaultTiming;
using testsupport::runTask;

namespace {

class AuthMethodsTest : public PasswordEngineTest {
protected:
    QStringList accountNames(const PersoVaultEngine& engine) const {
        QStringList names;
        for (const auto& a : engine.unlockedState()->internetAccounts) names << a->name();
        return names;
    }
    // The password the backup line holds under the backup key.
    static QString backupLinePassword(const QString& line) {
        const DecryptionResult clear = TessarynCryptographyV2::decryptWithSecretKey(
            line, QByteArray::fromBase64(kPwTestBackupKey.toLatin1()));
        return clear.isSuccess ? *clear.decryptedText : QStringLiteral("<does not open>");
    }
    void lockAndWait(PersoVaultEngine& engine) {
        runTask(engine.lock());
        waitForLocks();
    }
};

const QString kAuthTestChosen = QStringLiteral("Tr0ub4dor&3");

}  // namespace

// The whole life of a master password: no password, a chosen one, back to none.
TEST_F(AuthMethodsTest, APasswordIsChosenThenRemovedAndEachFileOpensOnlyWithItsPassword) {
    ASSERT_EQ(PersoVaultEngine::defaultMasterPassword(), QStringLiteral("5826"));
    writeVault(pwContent({account(QStringLiteral("1_0"), QStringLiteral("p0"))}), QStringLiteral("5826"));
    ASSERT_FALSE(hasPasswordFlag());

    auto engine = lockedEngine();
    runTask(engine->authWithoutPassword());
    ASSERT_TRUE(engine->value()->isUnlocked());
    EXPECT_FALSE(engine->hasPassword());
    EXPECT_EQ(accountNames(*engine), QStringList{QStringLiteral("Account 1_0")});

    runTask(engine->registerPassword(kAuthTestChosen));
    EXPECT_TRUE(engine->hasPassword());
    EXPECT_TRUE(hasPasswordFlag());
    EXPECT_TRUE(engine->checkPassword(kAuthTestChosen));
    for (const QString& other : {QStringLiteral("tr0ub4dor&3"), QStringLiteral("TR0UB4DOR&3"), QStringLiteral("Tr0ub4dor&"),
                                 QStringLiteral("Tr0ub4dor&3 "), QStringLiteral("5826"), QString()}) {
        EXPECT_FALSE(engine->checkPassword(other)) << other.toStdString();
    }
    const auto underChosen = fileUnder(kAuthTestChosen);
    ASSERT_TRUE(underChosen.has_value());
    EXPECT_FALSE(fileUnder(QStringLiteral("5826")).has_value());
    EXPECT_EQ(backupLinePassword(underChosen->encryptedMasterPasswordBackup), kAuthTestChosen);
    // The change went to the server with the device synchronisation.
    EXPECT_EQ(queuedPasswordUpdates(*engine), 0u);
    EXPECT_EQ(fake.state().vault(vaultId).log.size(), 4u);
    EXPECT_EQ(engine->_retrievePasswordHForDevice(1), kAuthTestChosen);

    lockAndWait(*engine);
    auto reopened = lockedEngine();
    expectFailure<WrongMasterPasswordException>(reopened->authWithoutPassword());
    expectFailure<WrongMasterPasswordException>(reopened->authWithPassword(QStringLiteral("5826")));
    expectFailure<WrongMasterPasswordException>(reopened->authWithPassword(QStringLiteral("tr0ub4dor&3")));
    EXPECT_FALSE(reopened->value()->isUnlocked());
    runTask(reopened->authWithPassword(kAuthTestChosen));
    ASSERT_TRUE(reopened->value()->isUnlocked());
    EXPECT_EQ(accountNames(*reopened), QStringList{QStringLiteral("Account 1_0")});

    runTask(reopened->removePassword());
    EXPECT_FALSE(reopened->hasPassword());
    EXPECT_FALSE(hasPasswordFlag());
    EXPECT_TRUE(fileUnder(QStringLiteral("5826")).has_value());
    EXPECT_FALSE(fileUnder(kAuthTestChosen).has_value());
    EXPECT_EQ(backupLinePassword(fileUnder(QStringLiteral("5826"))->encryptedMasterPasswordBackup),
              QStringLiteral("5826"));

    lockAndWait(*reopened);
    auto third = lockedEngine();
    runTask(third->authWithoutPassword());
    EXPECT_TRUE(third->value()->isUnlocked());
    EXPECT_EQ(m_reporter->reports.size(), 0u);
}

// "HAS_PASSWORD" true: the file is not even looked for.
TEST_F(AuthMethodsTest, WithoutPasswordReadsTheFlagFirst) {
    runTask(HasPasswordPersistor::setHasPassword(1, true));
    expectFailure<WrongMasterPasswordException>(lockedEngine()->authWithoutPassword());
    runTask(HasPasswordPersistor::setHasPassword(1, false));
    expectFailure<EmptyVaultDataException>(lockedEngine()->authWithoutPassword());
}

// What a failed attempt leaves: the vault locked, no password in memory, the
// backup line taken from the file when the file has two lines.
TEST_F(AuthMethodsTest, FailedAttemptsLeaveTheVaultLockedWithoutPassword) {
    auto engine = lockedEngine();
    expectFailure<EmptyVaultDataException>(engine->authWithPassword(QStringLiteral("pw")));

    placeFile(kPwTestFile, "formatP003-one-line-only");
    expectFailure<StateError>(engine->authWithPassword(QStringLiteral("pw")));

    writeVault(pwContent(), QStringLiteral("right one"));
    expectFailure<WrongMasterPasswordException>(engine->authWithPassword(QStringLiteral("Right one")));
    EXPECT_FALSE(engine->value()->isUnlocked());
    EXPECT_FALSE(engine->rawContent.has_value());
    EXPECT_THROW((void)engine->masterPasswordBytes(), LateInitializationError);
    EXPECT_EQ(backupLinePassword(engine->encryptedMasterPasswordBackup()), QStringLiteral("right one"));

    // After a lock the password in memory is the wiped one, and stays so.
    runTask(engine->authWithPassword(QStringLiteral("right one")));
    lockAndWait(*engine);
    expectFailure<WrongMasterPasswordException>(engine->authWithPassword(QStringLiteral("wrong")));
    EXPECT_TRUE(engine->masterPasswordBytes().isEmpty());
}

// A file that opens with the password but whose content cannot be read: one
// report, the vault locked, and nothing of the content anywhere.
TEST_F(AuthMethodsTest, DamagedContentUnderTheRightPasswordIsCorruptedAndLeaksNothing) {
    const QString canary = QStringLiteral("CANARY-5309-xyzzy");
    struct DamagedCase {
        const char* name;
        QString clearText;
        bool withoutPassword;
    };
    const std::vector<DamagedCase> cases{
        {"not JSON", QStringLiteral("{\"eventList\": ") + canary, false},
        {"a list where an object goes", QStringLiteral("{\"eventList\":[\"") + canary + QStringLiteral("\"]}"), false},
        {"a queue of texts, built-in password", QStringLiteral("{\"eventQueue\":[\"") + canary + QStringLiteral("\"]}"),
         true},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_reporter->reports.clear();
        m_reporter->logs.clear();
        const QString password = c.withoutPassword ? QStringLiteral("5826") : QStringLiteral("pw-") + canary;
        runTask(HasPasswordPersistor::setHasPassword(1, !c.withoutPassword));
        const QString box = runTask(TessarynCryptographyV2::encryptWithPassword(c.clearText, password, false));
        placeFile(kPwTestFile, (box + QStringLiteral("\n") + backupLineOf(password)).toUtf8());

        auto engine = lockedEngine();
        expectFailure<CorruptedVaultDataException>(c.withoutPassword ? engine->authWithoutPassword()
                                                                     : engine->authWithPassword(password));
        EXPECT_FALSE(engine->value()->isUnlocked());
        EXPECT_FALSE(engine->rawContent.has_value());
        EXPECT_THROW((void)engine->masterPasswordBytes(), LateInitializationError);
        const QString context = c.withoutPassword ? QStringLiteral("perso_vault.authWithoutPassword")
                                                  : QStringLiteral("perso_vault.authWithPassword");
        ASSERT_EQ(m_reporter->reports.size(), 1u);
        EXPECT_EQ(m_reporter->reports[0].context, context);
        for (const auto& report : m_reporter->reports) {
            EXPECT_FALSE(report.message.contains(canary));
            for (const QVariant& hint : report.hints) EXPECT_FALSE(hint.toString().contains(canary));
        }
        for (const QString& line : m_reporter->logs) EXPECT_FALSE(line.contains(canary)) << line.toStdString();
        EXPECT_FALSE(logText().contains(canary));
    }
}

// An event the state refuses is reported and skipped; the vault opens.
TEST_F(AuthMethodsTest, ARefusedEventInTheLogStillOpensTheVault) {
    writeVault(pwContent({account(QStringLiteral("1_0"), QStringLiteral("p0")), SharedVaultRecipientRemovalEvent{1},
                          account(QStringLiteral("1_1"), QStringLiteral("p1"))}),
               QStringLiteral("pw"));
    auto engine = lockedEngine();
    runTask(engine->authWithPassword(QStringLiteral("pw")));
    ASSERT_TRUE(engine->value()->isUnlocked());
    EXPECT_EQ(accountNames(*engine), (QStringList{QStringLiteral("Account 1_0"), QStringLiteral("Account 1_1")}));
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("PersoVaultStateUnlocked.applyEvent"));
}

// The element counter is raised to the identifiers the vault already holds.
TEST_F(AuthMethodsTest, UnlockNeverHandsOutAnIdentifierTheVaultAlreadyHolds) {
    writeVault(pwContent({account(QStringLiteral("1_7"), QStringLiteral("p"))},
                         {account(QStringLiteral("1_9"), QStringLiteral("q"))}),
               QStringLiteral("pw"));
    auto engine = lockedEngine();
    runTask(engine->authWithPassword(QStringLiteral("pw")));
    EXPECT_EQ(engine->_nextElementID(), QStringLiteral("1_10"));
}

TEST_F(AuthMethodsTest, TheLastPasswordBackupKeyPrefersTheQueueThenTheHighestIndex) {
    const auto key = [](const char* k) -> TessarynEvent { return PasswordBackupKeyGenerationEvent{QString::fromLatin1(k)}; };
    struct KeyCase {
        const char* name;
        EventList stored;
        std::vector<TessarynEvent> queue;
        std::optional<QString> expected;
    };
    const std::vector<KeyCase> cases{
        {"queue over stored", {{0, key("s0")}, {9, key("s9")}}, {key("q0"), key("q1"), account("1_0", "p")}, "q1"},
        {"highest stored index", {{3, key("s3")}, {12, key("s12")}, {7, key("s7")}, {20, account("1_0", "p")}}, {}, "s12"},
        {"none", {{0, account("1_0", "p")}}, {}, std::nullopt},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawPersoVaultContent content = RawPersoVaultContent::virgin();
        for (const auto& [index, event] : c.stored) content.eventList.emplace(index, event);
        content.eventQueue = c.queue;
        auto engine = unlocked(std::move(content));
        if (c.expected) {
            EXPECT_EQ(engine->_getLastPasswordBackupKey(), *c.expected);
        } else {
            try {
                (void)engine->_getLastPasswordBackupKey();
                ADD_FAILURE() << "no failure";
            } catch (const StateError& e) {
                EXPECT_STREQ(e.what(), "Password backup key should have been set.");
            }
            expectFailure<StateError>(engine->registerPassword(QStringLiteral("x")));
            expectFailure<StateError>(engine->removePassword());
            EXPECT_TRUE(engine->rawContent->eventQueue.empty());
        }
    }
}

// A contact's data backup that cannot be renewed aborts the change whole.
TEST_F(AuthMethodsTest, AFailedDataBackupAbortsThePasswordChangeWhole) {
    const std::vector<TessarynEvent> contact{
        TrustedContactAdditionEvent{QStringLiteral("rel-1"), QStringLiteral("Ann"), kPwTestRelationshipKey},
        MyDataBackup{QStringLiteral("rel-1")}};
    writeVault(pwContent(contact), QStringLiteral("5826"));
    auto engine = lockedEngine();
    runTask(engine->authWithoutPassword());
    const QString lineBefore = engine->encryptedMasterPasswordBackup();

    fake.serverErrorNext(QStringLiteral("entrust-contact-with-data-backups"), FaultTiming::beforeEffect);
    expectFailure<PasswordChangeAbortedForBackupError>(engine->registerPassword(kAuthTestChosen));

    EXPECT_EQ(reportsUnder(QStringLiteral("PersoVaultOrchestrator.registerPassword")), 1u);
    EXPECT_TRUE(fileUnder(QStringLiteral("5826")).has_value());
    EXPECT_FALSE(hasPasswordFlag());
    EXPECT_EQ(queuedPasswordUpdates(*engine), 0u);
    EXPECT_TRUE(engine->checkPassword(QStringLiteral("5826")));
    EXPECT_EQ(engine->encryptedMasterPasswordBackup(), lineBefore);
    EXPECT_EQ(fake.countOf(QStringLiteral("update-perso-vault-events")), 0u);

    // Once the contact's route answers again, the same change goes through.
    runTask(engine->registerPassword(kAuthTestChosen));
    EXPECT_TRUE(fileUnder(kAuthTestChosen).has_value());
    EXPECT_TRUE(hasPasswordFlag());
    EXPECT_EQ(contacts.dataBackups.count(QStringLiteral("rel-1")), 1u);
}

// Going back to the built-in password is made once the file is written: a
// contact's data backup that cannot be renewed then does not fail it (a user
// told otherwise would keep typing a password the vault no longer has), and
// the next synchronisation renews it.
TEST_F(AuthMethodsTest, ARemovalWhoseBackupCannotBeRenewedIsMadeAndTheNextSynchronisationRenewsIt) {
    const std::vector<TessarynEvent> contact{
        TrustedContactAdditionEvent{QStringLiteral("rel-1"), QStringLiteral("Ann"), kPwTestRelationshipKey},
        MyDataBackup{QStringLiteral("rel-1")}};
    writeVault(pwContent(contact), QStringLiteral("5826"));
    runTask(ShouldForceBackupUpdates::setForced(1));
    auto engine = lockedEngine();
    runTask(engine->authWithoutPassword());
    runTask(engine->registerPassword(kAuthTestChosen));
    ASSERT_EQ(contacts.dataBackups.count(QStringLiteral("rel-1")), 1u);
    const auto backupBefore = contacts.dataBackups.at(QStringLiteral("rel-1"));

    // The renewal of the change and the one of its synchronisation both fail.
    fake.serverErrorNext(QStringLiteral("entrust-contact-with-data-backups"), FaultTiming::beforeEffect, 2);
    EXPECT_NO_THROW(runTask(engine->removePassword()));
    EXPECT_TRUE(fileUnder(QStringLiteral("5826")).has_value());
    EXPECT_FALSE(hasPasswordFlag());
    EXPECT_EQ(contacts.dataBackups.at(QStringLiteral("rel-1")), backupBefore) << "not renewed yet";

    runTask(engine->launchDeviceSynchro());
    EXPECT_NE(contacts.dataBackups.at(QStringLiteral("rel-1")), backupBefore) << "renewed by the synchronisation";
    EXPECT_TRUE(runTask(ShouldForceBackupUpdates::getForced(1)));
}

namespace {

// Whether the contact's data backup opens with that password (one of its
// copies, one per device password, does).
bool dataBackupOpensWith(const QString& sealed, const QString& password) {
    const DecryptionResult outer = TessarynCryptographyV2::decryptWithSecretKey(
        sealed, QByteArray::fromBase64(kPwTestRelationshipKey.toLatin1()));
    if (!outer.isSuccess || !outer.decryptedText) return false;
    const std::string text = outer.decryptedText->toStdString();
    for (const Json& copy : parseJson(text)) {
        const DecryptionResult inner = runTask(
            TessarynCryptographyV2::decryptWithPassword(QString::fromStdString(copy.get<std::string>()), password));
        if (inner.isSuccess) return true;
    }
    return false;
}

// Whether the log the vault holds (stored or queued) registers that password for device 1.
bool registersPassword(const PersoVaultEngine& engine, const QString& password) {
    const auto registers = [&password](const TessarynEvent& event) {
        const auto* update = event.getIf<MasterPasswordUpdate>();
        return update && update->deviceIndex == 1 && update->masterPwd == password;
    };
    for (const auto& entry : engine.rawContent->eventList) {
        if (registers(entry.second)) return true;
    }
    return std::any_of(engine.rawContent->eventQueue.begin(), engine.rawContent->eventQueue.end(), registers);
}

// A forgotten password replaced while the contact's data backup cannot be
// renewed (its route answers 500, or the program is killed there): the new
// password is in force with its registration for the other devices written
// in the same file, the recovery is told as made, and at the next start the
// synchronisation sends the registration and renews the contact's backup
// under the new password (before, the backup kept only the forgotten one, and
// after a kill no device ever learnt the new password).
class PasswordRecoveryCutTest : public AuthMethodsTest {
protected:
    const QString recoveredPassword = QStringLiteral("new pw");

    void writeForgottenVault() {
        writeVault(pwContent({TrustedContactAdditionEvent{QStringLiteral("rel-1"), QStringLiteral("Ann"),
                                                          kPwTestRelationshipKey},
                              MyDataBackup{QStringLiteral("rel-1")}}),
                   QStringLiteral("forgotten"));
        runTask(ShouldForceBackupUpdates::setForced(1));
    }

    // The next start: the vault opens with the new password only, and its
    // change reaches the other devices with the next synchronisation.
    void expectCarriedToItsEndAtTheNextStart() {
        EXPECT_FALSE(fileUnder(QStringLiteral("forgotten")).has_value());
        auto engine = lockedEngine();
        runTask(engine->authWithPassword(recoveredPassword));
        EXPECT_TRUE(registersPassword(*engine, recoveredPassword));
        runTask(engine->launchDeviceSynchro());
        EXPECT_TRUE(engine->rawContent->eventQueue.empty());
        EXPECT_TRUE(registersPassword(*engine, recoveredPassword));
        ASSERT_EQ(contacts.dataBackups.count(QStringLiteral("rel-1")), 1u);
        EXPECT_TRUE(dataBackupOpensWith(contacts.dataBackups.at(QStringLiteral("rel-1")), recoveredPassword));
        EXPECT_FALSE(dataBackupOpensWith(contacts.dataBackups.at(QStringLiteral("rel-1")), QStringLiteral("forgotten")));
        runTask(engine->lockAndWait());
    }
};

}  // namespace

TEST_F(PasswordRecoveryCutTest, ARefusedBackupRenewalDoesNotFailTheRecovery) {
    writeForgottenVault();
    auto engine = lockedEngine();
    vaultListOrchestrator().persoVaultOrchestrators[1] = engine;
    const RecoveredPersoVaultData recovered =
        runTask(PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(1, kPwTestBackupKey));
    fake.serverErrorNext(QStringLiteral("entrust-contact-with-data-backups"), FaultTiming::beforeEffect);
    EXPECT_NO_THROW(runTask(PasswordRecoveryStories::encryptDataWithNewPassword(
        1, recovered.vaultData, recovered.passwordBackupKey, recoveredPassword)));
    EXPECT_TRUE(engine->checkPassword(recoveredPassword));
    EXPECT_EQ(contacts.dataBackups.count(QStringLiteral("rel-1")), 0u) << "not renewed yet";
    runTask(engine->lockAndWait());
    vaultListOrchestrator().persoVaultOrchestrators.erase(1);
    expectCarriedToItsEndAtTheNextStart();
}

TEST_F(PasswordRecoveryCutTest, AKillAtTheBackupRenewalLeavesTheRegistrationToTheNextStart) {
    writeForgottenVault();
    testsupport::CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE), qEnvironmentVariable("XDG_DATA_HOME"),
                                  QCoreApplication::applicationName(), fake.origin(), QStringLiteral("recover-password"),
                                  QStringList{kPwTestBackupKey, recoveredPassword});
    fake.whenApplied(QStringLiteral("entrust-contact-with-data-backups"), [&](const Json&) { child.kill(); });
    child.start();
    child.waitForExit();
    ASSERT_TRUE(child.crashed()) << child.markers().join(u',').toStdString();
    EXPECT_EQ(child.markers().last(), QStringLiteral("recovering")) << "killed inside the recovery";
    // What the killed child sent does not count; its settings are read anew.
    contacts.dataBackups.clear();
    SimpleStorage::forgetCachedMap();
    expectCarriedToItsEndAtTheNextStart();
}

// The new file cannot be written: the old password stays in memory, the
// change leaves the queue, the flag is not touched.
TEST_F(AuthMethodsTest, AFailedFileWriteLeavesTheOldPasswordInForce) {
    writeVault(pwContent(), QStringLiteral("5826"));
    runTask(ShouldForceBackupUpdates::setForced(1));
    auto engine = lockedEngine();
    runTask(engine->authWithoutPassword());
    const QString lineBefore = engine->encryptedMasterPasswordBackup();
    // The file's name now names a directory: the atomic write cannot land.
    ASSERT_TRUE(QFile::remove(pathOf(kPwTestFile)));
    ASSERT_TRUE(QDir().mkdir(pathOf(kPwTestFile)));
    QFile::setPermissions(pathOf(kPwTestFile), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_ANY_THROW(runTask(engine->registerPassword(kAuthTestChosen)));
    EXPECT_TRUE(engine->checkPassword(QStringLiteral("5826")));
    EXPECT_EQ(engine->encryptedMasterPasswordBackup(), lineBefore);
    EXPECT_EQ(queuedPasswordUpdates(*engine), 0u);
    EXPECT_FALSE(hasPasswordFlag());
    EXPECT_EQ(fake.countOf(QStringLiteral("update-perso-vault-events")), 0u);
    ASSERT_TRUE(QDir(pathOf(kPwTestFile)).removeRecursively());
}

// The contact receives the new data backup before the file is rewritten.
TEST_F(AuthMethodsTest, TheContactsDataBackupIsRenewedBeforeTheFileIsRewritten) {
    writeVault(pwContent({TrustedContactAdditionEvent{QStringLiteral("rel-1"), QStringLiteral("Ann"),
                                                      kPwTestRelationshipKey},
                          MyDataBackup{QStringLiteral("rel-1")},
                          TrustedContactAdditionEvent{QStringLiteral("rel-2"), QStringLiteral("Bob"),
                                                      kPwTestRelationshipKey}}),
               QStringLiteral("old pw"));
    // The synchronisation's one-time update of the backups is already done.
    runTask(ShouldForceBackupUpdates::setForced(1));
    auto engine = lockedEngine();
    runTask(engine->authWithPassword(QStringLiteral("old pw")));
    std::optional<bool> fileStillOld;
    fake.whenApplied(QStringLiteral("entrust-contact-with-data-backups"),
                     [&](const Json&) { fileStillOld = fileUnder(QStringLiteral("old pw")).has_value(); });
    runTask(engine->registerPassword(kAuthTestChosen));
    EXPECT_EQ(fileStillOld, std::optional<bool>(true));
    EXPECT_EQ(fake.countOf(QStringLiteral("entrust-contact-with-data-backups")), 1u);
    EXPECT_EQ(contacts.dataBackups.count(QStringLiteral("rel-2")), 0u);
    EXPECT_TRUE(fileUnder(kAuthTestChosen).has_value());
}

// This platform has no biometry.
TEST_F(AuthMethodsTest, BiometryIsNeverAvailable) {
    auto engine = unlocked(pwContent());
    expectFailure<BiometricCancelledByUserException>(engine->authenticateWithBiometry(true));
    expectFailure<BiometryNotUsedException>(engine->authenticateWithBiometry(false));
    EXPECT_FALSE(runTask(engine->checkAuthorizationWithBiometry()));
    EXPECT_FALSE(runTask(engine->isBiometrySetup()));
    EXPECT_ANY_THROW(runTask(engine->setupAuthenticationWithBiometrics()));
    EXPECT_FALSE(runTask(engine->isBiometrySetup()));
    runTask(engine->setupAuthenticationWithoutBiometrics());
    runTask(engine->_updateMasterPasswordInKeychain());
    EXPECT_FALSE(runTask(engine->isBiometrySetup()));
}

// The child dies between the file write and the flag write of a password
// change: the file is under the new password, the flag still says none, and
// the vault opens with the new password once the user is asked for it.
TEST_F(AuthMethodsTest, AChildKilledBetweenTheFileAndTheFlagLeavesAVaultThatOpensWithTheNewPassword) {
    writeVault(pwContent({account(QStringLiteral("1_0"), QStringLiteral("p0"))}), QStringLiteral("5826"));
    testsupport::CrashChild child(QStringLiteral(TESSARYN_CRASH_CHILD_ENGINE), qEnvironmentVariable("XDG_DATA_HOME"),
                                  QCoreApplication::applicationName(), fake.origin(),
                                  QStringLiteral("register-password"), QStringList{kAuthTestChosen});
    child.start();
    child.waitForExit();
    ASSERT_TRUE(child.crashed()) << child.otherOutput().join(u'\n').toStdString();
    EXPECT_TRUE(child.markers().contains(QStringLiteral("unlocked")));
    EXPECT_EQ(child.markers().last(), QStringLiteral("file written"));
    EXPECT_FALSE(hasPasswordFlag());

    auto engine = lockedEngine();
    expectFailure<WrongMasterPasswordException>(engine->authWithoutPassword());
    runTask(engine->authWithPassword(kAuthTestChosen));
    ASSERT_TRUE(engine->value()->isUnlocked());
    EXPECT_EQ(accountNames(*engine), QStringList{QStringLiteral("Account 1_0")});
    EXPECT_EQ(queuedPasswordUpdates(*engine), 1u);
}
