// The unlock of a Pro vault through the story, against the fake Pro server:
// each answer to the challenges, the e-mail address changes, the password
// dialog and its checks, and the retry then the offline cache when the server
// cannot be used.

#include "business_logic/stories/vault_unlock/VaultUnlockTestFixture.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/stories/offline/HasOfflineCache.h"
#include "business_logic/stories/pro_vault/ProPendingEdits.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/ProSynchroTestEvents.h"
#include "business_logic/stories/vault_unlock/ProAuthenticationProcess.h"

#include "support/RawSodiumFormats.h"
#include "support/TestCertificates.h"

#include <QFile>

using namespace unlockstorytest;
using testsupport::FakeReply;

namespace {

// Runs the Pro unlock story against a fake server and checks what the user is told, what stays on
// disk and which requests were sent. A test prepares the server's state or a canned reply,
// optionally lays an offline cache, then calls unlockPro with the passwords to type. The outcome
// is read from the trail, the dialog requests, the toasts and the reports, all gathered by the
// shared fixture, and from the vault list and files. Tests that loop over rows reuse one fixture,
// so each round must clear or lay again what the round before it changed.
const QString kUnlockChallengesRoute = QStringLiteral("get-authentication-challenges");
const QString kUnlockCreateOrUnlock = QStringLiteral("ProAuthenticationProcess.createOrUnlockProVault");
const QString kUnlockKeyPairFile = QStringLiteral("vault3.deviceAuthenticationKeyPair.txt");
const QString kUnlockCacheFile = QStringLiteral("vault3.OFFLINE_CACHE.json");

// Builds the line that an onError callback leaves in the trail, so that expected and recorded
// texts can be compared as plain strings.
QString unlockOnErrorOf(UiStoryOnSelectVaultForUnlockErrors error) { return QStringLiteral("onError ") + toString(error); }

class ProUnlockStoryTest : public UnlockStoryTest {
protected:
    // The content holds one account with id 1, and lastElementIndex says so. The two must agree:
    // the unsent edit used further down creates element 2, the next free id.
    void SetUp() override {
        UnlockStoryTest::SetUp();
        content = proContentOf({proAccount(QStringLiteral("1"), QStringLiteral("p1"))});
        content.lastElementIndex = 1;
    }

    void serverHoldsTheVault() { serverHolds(content); }

    // A setting of the vault ("VAULT_3_..."), to see it go with the vault.
    void setVaultSetting() {
        // The story must remove this key along with a revoked vault and keep it in the other
        // cases, which hasVaultSetting then tells by whether a value is there, not by what the
        // value is.
        wait(SimpleStorage::set<bool>(SimpleStorage::buildKeyForVault(kVaultIndex, QStringLiteral("AUTOLOCK_WITH_SESSION")),
                                      true));
    }
    bool hasVaultSetting() {
        return wait(SimpleStorage::get<bool>(
                        SimpleStorage::buildKeyForVault(kVaultIndex, QStringLiteral("AUTOLOCK_WITH_SESSION"))))
            .has_value();
    }

    // The Pro descriptions of the vault list file.
    std::vector<ProVaultPublicDescription> storedProVaults() { return wait(RawVaultListPersistor::read()).proVaultList; }

    // Looks the engine up in the vault list instead of using the fixture's engine member, because
    // a new e-mail address puts another engine in its place. The result is null when the list
    // holds no Pro engine under this index.
    std::shared_ptr<ProVaultEngine> currentEngine() const {
        return std::dynamic_pointer_cast<ProVaultEngine>(proVault(kVaultIndex));
    }

    // Counts what the fake server recorded since its start or since the last
    // clearRecordedRequests, so within a test that unlocks several times the number is a total.
    std::size_t requestsTo(const QString& route) const { return pro->countOf(route); }

    RawProVaultContent content;
};

// ---- the challenges ---------------------------------------------------------------------

TEST_F(ProUnlockStoryTest, EachRefusalOfTheChallengesGoesToItsCallbackAndCleansUpAsItSays) {
    // told is the single line expected in the trail. cacheKept and vaultKept are separate because
    // a device deactivated by the administrator loses its offline cache but keeps the vault, while
    // a revoked device loses both.
    struct Row {
        const char* serverError;
        QString told;
        bool cacheKept;
        bool vaultKept;
    };
    // The revoked device comes last: it removes the vault.
    const std::vector<Row> rows = {
        {"pending_admin_authorization", unlockOnErrorOf(UiStoryOnSelectVaultForUnlockErrors::pendingAdminAuthorization), true,
         true},
        {"other_authorization_status", QStringLiteral("onPendingAuthorization 3"), true, true},
        {"revoked_by_admin", unlockOnErrorOf(UiStoryOnSelectVaultForUnlockErrors::deactivatedByAdmin), false, true},
        {"revoked", unlockOnErrorOf(UiStoryOnSelectVaultForUnlockErrors::deviceRevoked), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.serverError);
        trail.clear();
        // Cache and setting are laid again in every round, since an earlier row may have deleted
        // the cache and each row must show by itself what it removes.
        cacheServerData();
        setVaultSetting();
        pro->state().challengeError = QString::fromLatin1(row.serverError);
        bool removedBeforeTold = false;
        // Runs at the moment the error callback is called, which shows the order: a revoked vault
        // must be gone before the user is told, not some time later. The five conditions cover the
        // list file, the cache, the key pair, the settings and the engine in memory. For a row
        // that keeps the vault the stored list is not empty, so the result stays false.
        atError = [&] {
            // Read from the files themselves: nothing waits inside the callback.
            const PersistableVaultList stored =
                PersistableVaultList::fromJson(parseJson(readBytes(QStringLiteral("vaults.json")).toStdString()));
            removedBeforeTold = stored.proVaultList.empty() && !exists(kUnlockCacheFile) && !exists(kUnlockKeyPairFile) &&
                                !readBytes(QStringLiteral("settings.json")).contains("VAULT_3_") &&
                                !proVault(kVaultIndex);
        };

        // A password is offered although no dialog may open: if one did, askPassword would show in
        // the trail beside the expected line.
        unlockPro({QStringLiteral("never typed")});

        EXPECT_EQ(trail, QStringList{row.told});
        EXPECT_EQ(exists(kUnlockCacheFile), row.cacheKept);
        EXPECT_EQ(storedProVaults().size(), row.vaultKept ? 1u : 0u);
        EXPECT_EQ(proVault(kVaultIndex) != nullptr, row.vaultKept);
        EXPECT_EQ(hasVaultSetting(), row.vaultKept);
        EXPECT_EQ(removedBeforeTold, !row.vaultKept);
        EXPECT_FALSE(engine->unlockedState());
        EXPECT_EQ(currentVault().value(), std::nullopt);
        EXPECT_TRUE(toasts->shown.empty());
        // These refusals are regular answers of the server, so they must not end up as error
        // reports or toasts.
        EXPECT_EQ(reportsUnder(kUnlockCreateOrUnlock), 0u);
    }
    // The callback refers to removedBeforeTold, which lives only inside one round of the loop, so
    // it must not stay set once the loop is over.
    atError = nullptr;
    // No configuration refresh, no retry: one question each.
    EXPECT_EQ(requestsTo(kUnlockChallengesRoute), rows.size());
    EXPECT_EQ(requestsTo(QStringLiteral("bank-config")), 0u);
}

TEST_F(ProUnlockStoryTest, WithoutItsDeviceKeyPairFileTheVaultIsRemovedWithoutAnyRequest) {
    cacheServerData();
    // The assertion also makes sure that the file was there, so the removal of the vault is really
    // due to its absence.
    ASSERT_TRUE(QFile::remove(pathOf(kUnlockKeyPairFile)));

    unlockPro();

    EXPECT_EQ(trail, QStringList{unlockOnErrorOf(UiStoryOnSelectVaultForUnlockErrors::deviceRevoked)});
    EXPECT_TRUE(pro->http().requests().empty());
    EXPECT_TRUE(storedProVaults().empty());
    EXPECT_EQ(proVault(kVaultIndex), nullptr);
    EXPECT_FALSE(exists(kUnlockCacheFile));
}

TEST_F(ProUnlockStoryTest, AKeyPairFileThatDoesNotReadIsReportedAndTheVaultKept) {
    cacheServerData();
    // The text breaks off in the middle of an object, so the file exists but cannot be parsed.
    // Unlike a missing file, this must not count as a revoked device: the vault, its cache and
    // even the damaged bytes have to survive.
    placeFile(kUnlockKeyPairFile, "{\"publicKey\": 12");

    unlockPro();

    // Both attempts reported, then the offline dialog (closed) and the toast.
    EXPECT_EQ(reportsUnder(kUnlockCreateOrUnlock), 2u);
    EXPECT_EQ(trail, QStringList{QStringLiteral("askPassword")});
    EXPECT_EQ(toasts->shown.size(), 1u);
    EXPECT_EQ(storedProVaults().size(), 1u);
    EXPECT_EQ(proVault(kVaultIndex), engine);
    EXPECT_TRUE(exists(kUnlockCacheFile));
    EXPECT_EQ(readBytes(kUnlockKeyPairFile), QByteArray("{\"publicKey\": 12"));
    // The key pair is read before the first question to the server, so neither attempt gets as far
    // as sending one.
    EXPECT_EQ(requestsTo(kUnlockChallengesRoute), 0u);
}

// A vault without data on the server has no password to check yet, so the story asks for a new
// one. The first run closes that dialog (nullopt) and must leave nothing behind; the second one
// gives a password and has to upload exactly once.
TEST_F(ProUnlockStoryTest, AFirstUnlockAsksANewPasswordAndUploadsTheNewVault) {
    pro->state().hasVaultData = false;

    unlockPro({}, std::nullopt);
    EXPECT_EQ(trail, QStringList{QStringLiteral("askNewMasterPassword special=1")});
    EXPECT_EQ(requestsTo(QStringLiteral("add-new-data")), 0u);
    EXPECT_FALSE(engine->unlockedState());
    EXPECT_FALSE(engine->proApi()->hasMasterPassword());
    EXPECT_EQ(currentVault().value(), std::nullopt);

    trail.clear();
    wait(ProDevicePasswordBackupKeyPairPersistor::set(kVaultIndex, TessarynCryptographyV2::generateEncryptionKeyPair()));
    unlockPro({}, QStringLiteral("N3w-master-password!"));

    EXPECT_EQ(trail, (QStringList{QStringLiteral("askNewMasterPassword special=1"), QStringLiteral("onUnlocked")}));
    // The recorded requests are not cleared between the two runs. The count was 0 after the closed
    // dialog, so this one upload belongs to the second run.
    EXPECT_EQ(requestsTo(QStringLiteral("add-new-data")), 1u);
    EXPECT_TRUE(pro->state().hasVaultData);
    EXPECT_TRUE(engine->unlockedState());
    EXPECT_EQ(currentVault().value(), (CurrentVault{kVaultIndex, true}));
    // The device list of the vault now current.
    EXPECT_EQ(requestsTo(QStringLiteral("get-authorized-devices")), 1u);
}

// ---- a new e-mail address ------------------------------------------------------------------

TEST_F(ProUnlockStoryTest, ANewEmailAddressIsWrittenAndTheVaultOpensUnderIt) {
    serverHoldsTheVault();
    // The capitals matter: the address has to be put in lower case before it is stored, shown in
    // the dialog or sent back to the server, and each of these places is checked below.
    pro->state().newEmailAddress = QStringLiteral("Alice.New@Company.EXAMPLE");

    unlockPro({kMasterPassword});

    const QString lowerCased = QStringLiteral("alice.new@company.example");
    ASSERT_EQ(storedProVaults().size(), 1u);
    EXPECT_EQ(storedProVaults()[0].email(), lowerCased);
    // Only the address changes. The device id must stay, since the device remains the one the
    // server knows.
    EXPECT_EQ(storedProVaults()[0].deviceId(), engine->description().deviceId());
    // From here on the engine found in the list is the one to look at: the fixture's engine still
    // describes the old address and is no longer the registered one.
    const std::shared_ptr<ProVaultEngine> replaced = currentEngine();
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, engine);
    EXPECT_EQ(replaced->description().email(), lowerCased);
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().proVaultList[0].email(), lowerCased);

    // Asked with the old address, then again with the new one.
    const std::vector<Json> asked = pro->bodiesOf(kUnlockChallengesRoute);
    // Stops the test before the two accesses by index if fewer than two questions were sent.
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0].at("userEmail"), "alice@company.example");
    EXPECT_EQ(asked[1].at("userEmail"), lowerCased.toStdString());
    EXPECT_EQ(trail, (QStringList{QStringLiteral("askPassword"), QStringLiteral("check success"),
                                  QStringLiteral("onUnlocked")}));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].vaultDescriptors, (QStringList{QStringLiteral("Company"), lowerCased}));
    EXPECT_TRUE(replaced->unlockedState());
    EXPECT_EQ(currentVault().value(), (CurrentVault{kVaultIndex, true}));
}

TEST_F(ProUnlockStoryTest, AnAddressThatKeepsChangingOrIsNoAddressEndsTheAttempt) {
    // questions adds up both attempts. An invalid address is refused on the first answer, so 1 + 1
    // = 2. The address that is always announced as new costs kMaxEmailAddressChanges further
    // questions over the two attempts together, not for each of them. storedEmail shows that a
    // valid new address is written even though the unlock fails, while an invalid one never
    // reaches the file.
    struct Row {
        const char* newAddress;
        const char* raised;
        const char* storedEmail;
        std::size_t questions;  // both attempts
    };
    for (const Row& row : {Row{"loop@company.example", "TooManyEmailAddressChangesException", "loop@company.example",
                               ProAuthenticationProcess::kMaxEmailAddressChanges + 2u},
                           Row{"not an address", "InvalidNewEmailAddressException", "alice@company.example", 2u}}) {
        SCOPED_TRACE(row.newAddress);
        m_reporter->reports.clear();
        toasts->shown.clear();
        pro->http().clearRecordedRequests();
        // The vault as it was.
        vaultListOrchestrator().setRawVaultList(PersistableVaultList{kVaultIndex + 1, {}, {engine->description()}});
        wait(vaultListOrchestrator().persist());
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        // The reply stands for every question of the round, so the server announces the same new
        // address even when it is asked under that address.
        pro->reply(kUnlockChallengesRoute, FakeReply::json(200, Json{{"newEmailAddress", row.newAddress}}));

        unlockPro();

        ASSERT_EQ(reportsUnder(kUnlockCreateOrUnlock), 2u);
        for (const auto& report : m_reporter->reports) {
            // Reports may come from other contexts too, so only those of the unlock itself are
            // held to the expected class.
            if (report.context == kUnlockCreateOrUnlock) {
                EXPECT_EQ(proapitest::errorClassName(report.error), row.raised);
            }
        }
        EXPECT_EQ(requestsTo(kUnlockChallengesRoute), row.questions);
        ASSERT_EQ(storedProVaults().size(), 1u);
        EXPECT_EQ(storedProVaults()[0].email(), QString::fromLatin1(row.storedEmail));
        EXPECT_EQ(toasts->shown.size(), 1u);
        EXPECT_TRUE(trail.isEmpty());
    }
}

// ---- the password dialog ---------------------------------------------------------------------

TEST_F(ProUnlockStoryTest, TheDialogStaysOpenOnAWrongPasswordAndTheRightOneOpensTheVault) {
    serverHoldsTheVault();
    // Set on the server's account, this must come out as hasProMasterPasswordBackup in the dialog
    // request.
    pro->state().account.hasPasswordBackup = true;

    unlockPro({QStringLiteral("not the password"), kMasterPassword});

    EXPECT_EQ(trail, (QStringList{QStringLiteral("askPassword"), QStringLiteral("check failed"),
                                  QStringLiteral("check success"), QStringLiteral("onUnlocked")}));
    // One request for two typed passwords: a wrong one is answered inside the open dialog, without
    // asking for a second dialog.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].isPro);
    EXPECT_EQ(requests[0].vaultIndex, kVaultIndex);
    EXPECT_EQ(requests[0].vaultDescriptors,
              (QStringList{QStringLiteral("Company"), QStringLiteral("alice@company.example")}));
    EXPECT_TRUE(requests[0].canShowForgotten);
    EXPECT_TRUE(requests[0].hasProMasterPasswordBackup);
    ASSERT_TRUE(engine->unlockedState());
    EXPECT_EQ(engine->rawProVaultContent().internetAccountList.size(), 1u);
    EXPECT_TRUE(engine->proApi()->hasMasterPassword());
    EXPECT_EQ(currentVault().value(), (CurrentVault{kVaultIndex, true}));
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("show master password prompt")));
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("_checkMasterPasswordCandidate WrongMasterPassword")));
    // The wrong candidate is often close to a real password, so no log line may contain it,
    // although the failure itself is logged.
    for (const QString& line : m_reporter->logs) EXPECT_FALSE(line.contains(QStringLiteral("not the password")));
}

TEST_F(ProUnlockStoryTest, AfterAFailedOrClosedDialogTheClientHoldsNoPassword) {
    // authenticateAnswer replaces the server's regular answer to the password check; with nullopt
    // nothing is replaced. The rows differ in how the dialog ends, but the state afterwards must
    // be the same for all three.
    struct Row {
        const char* name;
        std::vector<QString> typed;
        std::optional<FakeReply> authenticateAnswer;
        QStringList expected;
    };
    const QString retryDate = QStringLiteral("2031-05-04T10:20:30.000Z");
    const std::vector<Row> rows = {
        {"wrong, then closed", {QStringLiteral("not the password")}, std::nullopt,
         {QStringLiteral("askPassword"), QStringLiteral("check failed")}},
        {"blocked by the server", {kMasterPassword},
         FakeReply::json(200, Json{{"error", "blocked"}, {"nextRetryDate", retryDate.toStdString()}}),
         {QStringLiteral("askPassword"), QStringLiteral("check temporized ") + retryDate}},
        {"closed at once", {}, std::nullopt, {QStringLiteral("askPassword")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        trail.clear();
        // Nothing takes this answer back at the end of the round. The blocked row is followed only
        // by the one that types nothing, so no password check depends on it any more.
        if (row.authenticateAnswer) pro->reply(QStringLiteral("authenticate"), *row.authenticateAnswer);

        unlockPro(row.typed);

        EXPECT_EQ(trail, row.expected);
        // Checking a candidate needs the password in the client, so it has to be taken out again
        // when the dialog ends without an open vault.
        EXPECT_FALSE(engine->proApi()->hasMasterPassword());
        EXPECT_FALSE(engine->unlockedState());
        EXPECT_EQ(currentVault().value(), std::nullopt);
    }
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("_checkMasterPasswordCandidate AuthBlocked")));
}

// ---- unsent edits written under a password changed since -------------------------------

// Another device changed the master password while this one held unsent edits
// in the file of an earlier version, under the old password. Once the vault
// opens with the new one, the previous password is asked for: given, the
// edits reach the server once; the dialog closed, they are kept aside (never
// deleted) and the user is told. A wrong password leaves the dialog open.
TEST_F(ProUnlockStoryTest, UnsentEditsUnderThePreviousPasswordAreAskedForOnceTheVaultIsOpen) {
    const QString newPassword = QStringLiteral("the new password");
    // typed goes to the dialog for the previous password, not to the first one. onServer is the
    // number of times the edit must be found in the server's copy, and it also decides the rest:
    // with 1 there is no file kept aside and no notice, with 0 there is one of each.
    struct Row {
        const char* name;
        std::vector<QString> typed;
        QStringList expected;
        int onServer;
    };
    const std::vector<Row> rows = {
        {"given after a wrong one", {QStringLiteral("not it"), kMasterPassword},
         {QStringLiteral("askPassword"), QStringLiteral("check success"), QStringLiteral("askPreviousPassword"),
          QStringLiteral("check failed"), QStringLiteral("check success"), QStringLiteral("onUnlocked")},
         1},
        {"closed", {},
         {QStringLiteral("askPassword"), QStringLiteral("check success"), QStringLiteral("askPreviousPassword"),
          QStringLiteral("onUnlocked")},
         0},
    };
    std::vector<std::exception_ptr> told;
    // Collects the notices that edits were kept aside. The hook is global and refers to the local
    // list, so it is reset at the end of the test.
    ProSynchroHooks::onUnsentEditsKeptAside = [&told](std::exception_ptr keptAside) { told.push_back(keptAside); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        trail.clear();
        requests.clear();
        told.clear();
        // The server holds the vault under the new password.
        pro->state().encryptedData = wait(TessarynCryptographyV2::encryptWithPassword(
            QString::fromStdString(compactJson(content.toJson())), newPassword, true));
        pro->state().account.masterPassword = newPassword;
        ProPendingEditsContent pending;
        pending.eventQueue = {synchroCreation(QStringLiteral("2"), QStringLiteral("Kept on this device"))};
        // The file is sealed directly with the old password, without going through the engine,
        // which is how edits written before the password change look to this device.
        placeFile(ProPendingEdits::fileName(kVaultIndex),
                  testsupport::rawsodium::rawSeal(QByteArray::fromStdString(pending.toJsonText()), kMasterPassword.toUtf8()));
        // Kept apart from the passwords given to unlockPro, so a mix-up of the two dialogs shows
        // in the trail.
        previousPasswordsTyped = row.typed;

        unlockPro({newPassword});

        EXPECT_EQ(trail, row.expected);
        // The first request is for the vault itself, the second for the previous password. Both
        // name the same vault, but the second offers no way out for a forgotten password.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_TRUE(requests[1].forUnsentEditsUnderPreviousPassword);
        EXPECT_FALSE(requests[1].canShowForgotten);
        EXPECT_EQ(requests[1].vaultDescriptors, requests[0].vaultDescriptors);
        const DecryptionResult stored = wait(TessarynCryptographyV2::decryptWithPassword(pro->state().encryptedData, newPassword));
        ASSERT_TRUE(stored.isSuccess);
        // Counting the occurrences, instead of only looking for the text, also catches an edit
        // that was sent twice.
        EXPECT_EQ(stored.decryptedText->count(QStringLiteral("Kept on this device")), row.onServer);
        EXPECT_FALSE(ProPendingEdits::hasFileUnderPreviousPassword(kVaultIndex));
        // Whichever way the dialog ends, the pending file is gone from its usual place, so the
        // next unlock does not ask for the previous password again.
        EXPECT_FALSE(exists(ProPendingEdits::fileName(kVaultIndex)));
        QStringList aside;
        for (const QString& name : TessarynFiles::plainFileNames(directory())) {
            if (name.contains(QStringLiteral(".damaged-"))) aside << name;
        }
        EXPECT_EQ(aside.size(), row.onServer == 1 ? 0 : 1);
        EXPECT_EQ(told.size(), row.onServer == 1 ? 0u : 1u);
        for (const QString& line : m_reporter->logs) EXPECT_FALSE(line.contains(QStringLiteral("not it")));
        EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("show previous master password prompt")));
        // Locks the vault so that the next row goes through the whole unlock again; removing the
        // files kept aside lets that row count its own from zero.
        wait(engine->lock());
        for (const QString& name : aside) QFile::remove(directory() + u'/' + name);
    }
    ProSynchroHooks::reset();
}

// ---- the server cannot be used, twice ----------------------------------------------------------

enum class UnlockServerFault { dropped, silent, serverError, untrustedCertificate };

// What the user should see depends on the fault and on the cache. With a cache the vault opens
// offline and neither message appears. Without one, a server that gave no answer leads to
// connectionIssue, while a server error or a refused certificate leads to a toast.
struct UnlockFailureRow {
    const char* name;
    UnlockServerFault fault;
    bool withCache;
    bool unlocksOffline;
    bool connectionIssue;
    bool toast;
};

class ProUnlockFailureTest : public ProUnlockStoryTest, public ::testing::WithParamInterface<UnlockFailureRow> {};

TEST_P(ProUnlockFailureTest, TheRetryThenTheOfflineCacheThenTheRightMessage) {
    const UnlockFailureRow& row = GetParam();
    // Declared outside the switch so that the server is still listening while the unlock further
    // down connects to it.
    std::unique_ptr<testsupport::FakeHttpServer> tlsServer;
    switch (row.fault) {
        case UnlockServerFault::dropped:
            pro->reply(kUnlockChallengesRoute, FakeReply::dropConnection());
            break;
        case UnlockServerFault::silent: {
            // A server that accepts the request and never answers: the
            // inactivity time-out ends the wait.
            HttpTransportSettings settings = settingsFor(pro->serverUrl());
            // The wait is cut to 1500 ms because both attempts have to sit through it, which makes
            // about three seconds for this row.
            settings.inactivityTimeout = std::chrono::milliseconds(1500);
            setUpLayer(settings);
            pro->reply(kUnlockChallengesRoute, FakeReply::noAnswer());
            break;
        }
        case UnlockServerFault::serverError:
            // A status of 500 is still an answer, so the connection works and the case must not be
            // shown as a connection issue.
            pro->reply(kUnlockChallengesRoute, FakeReply::status(500, "{}"));
            break;
        case UnlockServerFault::untrustedCertificate: {
            // The server presents a certificate of an authority nobody trusts here.
            tlsServer = std::make_unique<testsupport::FakeHttpServer>(
                testsupport::TestCertificates::shared().serverConfiguration());
            // The address of the server is part of the vault's description, so pointing the vault
            // at the TLS server takes a new engine, and the list, its file and the engine map all
            // have to follow.
            const ProVaultPublicDescription described = descriptionAt(tlsServer->origin());
            engine = ProVaultEngine::create(described);
            vaultListOrchestrator().setRawVaultList(PersistableVaultList{kVaultIndex + 1, {}, {described}});
            wait(vaultListOrchestrator().persist());
            vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
            break;
        }
    }
    if (row.withCache) {
        serverHoldsTheVault();
        cacheServerData();
    }

    // Without a cache there is nothing to check a password against, so no dialog is expected and
    // nothing is given to type.
    unlockPro(row.withCache ? std::vector<QString>{kMasterPassword} : std::vector<QString>{});

    // Built in the order of the callbacks. With a cache this gives askPassword, check success,
    // onUnlocked; for a dropped connection without one, only the connectionIssue error; for a
    // server error without one, an empty trail and a toast.
    QStringList expected;
    if (row.withCache) expected << QStringLiteral("askPassword") << QStringLiteral("check success");
    if (row.connectionIssue) expected << unlockOnErrorOf(UiStoryOnSelectVaultForUnlockErrors::connectionIssue);
    if (row.unlocksOffline) expected << QStringLiteral("onUnlocked");
    EXPECT_EQ(trail, expected);
    if (row.withCache) {
        ASSERT_EQ(requests.size(), 1u);
        // Resetting a forgotten password or restoring its backup needs the server, so the offline
        // dialog must offer neither, whatever the account would allow.
        EXPECT_FALSE(requests[0].canShowForgotten);
        EXPECT_FALSE(requests[0].hasProMasterPasswordBackup);
    }
    EXPECT_EQ(bool(engine->unlockedState()), row.unlocksOffline);
    EXPECT_EQ(toasts->shown.size(), row.toast ? 1u : 0u);
    if (row.toast) {
        EXPECT_EQ(toasts->shown[0].first, TessarynNotifications::Kind::error);
        // The text of the failure the second attempt met.
        QString reported;
        // Each match overwrites the one before, so of the two reports the later one remains.
        for (const auto& report : m_reporter->reports) {
            if (report.context == kUnlockCreateOrUnlock) reported = report.message;
        }
        EXPECT_EQ(toasts->shown[0].second, reported);
        EXPECT_FALSE(reported.isEmpty());
    }
    EXPECT_EQ(reportsUnder(kUnlockCreateOrUnlock), 2u);
    // The offline way is tried in every row, even without a cache; only its outcome differs.
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("trying _unlockProVaultOffline")));

    // In the certificate row the vault talks to the TLS server, so the requests recorded by the
    // usual fake server say nothing about it.
    if (row.fault != UnlockServerFault::untrustedCertificate) {
        // The questions of the two attempts, with one configuration refresh between them.
        QString order;
        // Writes the requests as a string, a for a question and c for a refresh. With a single c,
        // and an a at both ends, the refresh must lie between the attempts: "aca" passes, "aac"
        // and "caa" do not.
        for (const auto& request : pro->http().requests()) {
            if (request.path == testsupport::FakeProServer::pathOf(kUnlockChallengesRoute)) order += u'a';
            if (request.path == testsupport::FakeProServer::pathOf(QStringLiteral("bank-config"))) order += u'c';
        }
        EXPECT_EQ(order.count(u'c'), 1);
        EXPECT_TRUE(order.startsWith(u'a')) << order.toStdString();
        EXPECT_TRUE(order.endsWith(u'a')) << order.toStdString();
    }
}

// The four flags of a row are withCache, unlocksOffline, connectionIssue and toast, in this order.
// The last argument turns the row's name into the name of the test, so names must be unique and
// made of letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(
    ServerFaults, ProUnlockFailureTest,
    ::testing::Values(UnlockFailureRow{"noAnswerWithCache", UnlockServerFault::dropped, true, true, false, false},
                      UnlockFailureRow{"noAnswerWithoutCache", UnlockServerFault::dropped, false, false, true, false},
                      UnlockFailureRow{"silentServerWithoutCache", UnlockServerFault::silent, false, false, true, false},
                      UnlockFailureRow{"serverErrorWithoutCache", UnlockServerFault::serverError, false, false, false, true},
                      UnlockFailureRow{"untrustedCertificateWithoutCache", UnlockServerFault::untrustedCertificate, false, false,
                                 false, true}),
    [](const ::testing::TestParamInfo<UnlockFailureRow>& info) { return std::string(info.param.name); });

}  // namespace
