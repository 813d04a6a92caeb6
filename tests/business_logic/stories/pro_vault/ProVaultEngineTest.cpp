// The Pro vault engine's fields, state, lock, accessors, forwarders, recipient
// counts and biometry, against the fake Pro server.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/pro_shared_vault/ShamirRecoveryRequestsSummary.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"
#include "support/FakeProSharedVaults.h"

using namespace proenginetest;
using testsupport::FakeReply;

namespace {
// Standard base64 of 32 bytes of 0x02.
const QString kSharedVaultTestKey = QStringLiteral("AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=");
}  // namespace

namespace {

// Every test gets a new, locked engine from SetUp, so a test that needs content, a session or a
// password has to call unlockEngine first. The current vault, syncLock and the search state are
// reached through free functions rather than the engine, and SetUp clears the first and asserts
// that the second is free.
class ProVaultEngineTest : public ProEngineTest {};

TEST_F(ProVaultEngineTest, aNewEngineIsLockedAndEmpty) {
    EXPECT_FALSE(engine->value()->isUnlocked());
    EXPECT_TRUE(engine->eventQueue.empty());
    EXPECT_TRUE(engine->sharedVaults.empty());
    EXPECT_TRUE(engine->nbRecipients.value()->empty());
    EXPECT_FALSE(engine->allowedToExport);
    EXPECT_FALSE(engine->lastUpdatedAt.has_value());
    EXPECT_FALSE(engine->hasRawProVaultContent());
    // These two fields have no default to fall back on: reading them before they are set throws.
    // hasRawProVaultContent() is the question to ask first, since it answers without throwing.
    EXPECT_THROW((void)engine->allowedOffline(), LateInitializationError);
    EXPECT_THROW((void)engine->rawProVaultContent(), LateInitializationError);
    // The flags are gathered by pointer so that the engine's own observables are read, and the
    // trace names the one that failed.
    for (const ObservableValue<bool>* flag :
         {&engine->hasShamirBackup, &engine->devicesWithBackupFetchFailed, &engine->shamirRecoveryStatusFetchFailed,
          &engine->isShamirTrustedPerson, &engine->shamirChainIntegrityBroken, &engine->sharingPublicKeyChanged,
          &engine->signingPublicKeyChanged}) {
        SCOPED_TRACE(flag->name().toStdString());
        EXPECT_FALSE(flag->value());
    }
    // These two start as null pointers, whereas the two approval lists below start as empty but
    // valid lists. A reader of the first two must check for null before using them.
    EXPECT_EQ(engine->devicesWithBackup.value(), nullptr);
    EXPECT_EQ(engine->shamirRecoveryStatus.value(), nullptr);
    EXPECT_TRUE(engine->shamirRecoveriesToApprove.value()->empty());
    EXPECT_TRUE(engine->shamirConfigChangesToApprove.value()->empty());
    EXPECT_EQ(engine->proApi()->description().serverUrl(), pro->serverUrl());
}

TEST_F(ProVaultEngineTest, aFetchedRecoveryStatusDateBumpsTheSummaryCounter) {
    // The counter is not a member of the engine and may already have moved, so the test compares
    // with its earlier value instead of a fixed number.
    const int64_t before = shamirRecoveryRequestsSummaryBuildCounterNotifier().value();
    engine->shamirRecoveryStatusFetchedAt.setValue(DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 0));
    EXPECT_EQ(shamirRecoveryRequestsSummaryBuildCounterNotifier().value(), before + 1);
}

TEST_F(ProVaultEngineTest, theRebuildPublishesTheStateCountsPasswordsAndTellsTheExtensions) {
    // Two accounts share a password, one has an empty password and one has its own. The expected
    // counts are therefore 2 for "same", 1 for "other" and nothing for the empty one.
    unlockEngine(proContentOf({proAccount("1", "same"), proAccount("2", "same"), proAccount("3", ""),
                               proAccount("4", "other")}));
    const auto state = engine->unlockedState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->internetAccounts.size(), 4u);
    // The bridge is new for each test, so this one call comes from the unlocking above: a rebuild
    // tells the extensions once, not once per account.
    EXPECT_EQ(bridgeCalls(), 1);
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("same")), 2);
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("other")), 1);
    EXPECT_EQ(engine->getPasswordOccurencesCount(QString()), 0);
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("unknown")), 0);
    // Only "same" and "other" have an entry. The empty password is never stored, and asking for an
    // unknown one, as just done, must not add it.
    EXPECT_EQ(engine->passwordOccurenceMap.counts().size(), 2);
}

TEST_F(ProVaultEngineTest, theRebuildOfAnEngineWithoutContentIsALateInitialisation) {
    // The rebuild needs the raw content to be set first. When it throws, the published state stays
    // the locked one.
    EXPECT_THROW(engine->rebuildFullState(), LateInitializationError);
    EXPECT_FALSE(engine->value()->isUnlocked());
}

// After lock: queue, occurrences, content and shared vaults dropped, the client
// without session or password, filter and search reset, and the current vault
// unset only when it was this one.
TEST_F(ProVaultEngineTest, lockDropsEverythingAndUnsetsTheCurrentVaultOnlyWhenItIsThisOne) {
    // One case: the current vault before the lock, and the one expected after it.
    struct Row {
        const char* name;
        std::optional<CurrentVault> current;
        std::optional<CurrentVault> after;
    };
    // The second row differs from this engine's vault only by index and the third only by the Pro
    // flag, so both parts have to match before lock may unset the current vault.
    const std::vector<Row> rows{
        {"this vault", CurrentVault{kVaultIndex, true}, std::nullopt},
        {"another Pro vault", CurrentVault{kVaultIndex + 1, true}, CurrentVault{kVaultIndex + 1, true}},
        {"a personal vault with the same index", CurrentVault{kVaultIndex, false}, CurrentVault{kVaultIndex, false}},
        {"none", std::nullopt, std::nullopt},
    };
    // All rows use the same engine, so each pass after the first also shows that a locked engine
    // can be unlocked again.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        unlockEngine(proContentOf({proAccount("1", "same"), proAccount("2", "same")}));
        engine->eventQueue.emplace_back(
            FolderCreationEvent{QStringLiteral("9"), QStringLiteral("F"), QStringLiteral("0_0")});
        setSearch(QStringLiteral("abc"));
        currentVault().setValue(row.current);
        // Read after unlockEngine, whose rebuild already called the bridge. The difference checked
        // below then belongs to lock alone.
        const int bridgeBefore = bridgeCalls();
        // Copied before the lock, because the client forgets its session and the test still needs
        // the identifier to look for it on the server's side.
        const QString session = *engine->proApi()->deviceSession();

        wait(engine->lock());

        EXPECT_FALSE(engine->value()->isUnlocked());
        EXPECT_TRUE(engine->eventQueue.empty());
        EXPECT_TRUE(engine->passwordOccurenceMap.counts().empty());
        EXPECT_FALSE(engine->hasRawProVaultContent());
        EXPECT_TRUE(engine->sharedVaults.empty());
        EXPECT_FALSE(engine->proApi()->hasMasterPassword());
        EXPECT_FALSE(engine->proApi()->deviceSession().has_value());
        EXPECT_FALSE(engine->proApi()->searchSession().has_value());
        EXPECT_FALSE(pro->state().deviceSessions.contains(session));  // the server closed it
        EXPECT_FALSE(engine->checkPassword(kMasterPassword));
        EXPECT_EQ(searchState().value(), QString());
        EXPECT_EQ(bridgeCalls(), bridgeBefore + 1);
        EXPECT_EQ(currentVault().value(), row.after);
        // lock takes syncLock for its work and must have given it back by the time its task ends,
        // or the next row could not lock.
        EXPECT_FALSE(syncLock().isLocked());
    }
}

TEST_F(ProVaultEngineTest, aFailingDisconnectIsReportedAndStillDropsSessionsAndPassword) {
    unlockEngine(proContentOf({proAccount("1", "pw")}));
    currentVault().setValue(CurrentVault{kVaultIndex, true});
    // The server answers 500 to the disconnect request, so the client has to drop its session and
    // password without the server's agreement.
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("disconnect")),
                            FakeReply::status(500));

    wait(engine->lock());

    EXPECT_FALSE(engine->value()->isUnlocked());
    EXPECT_FALSE(engine->proApi()->hasMasterPassword());
    EXPECT_FALSE(engine->proApi()->deviceSession().has_value());
    EXPECT_EQ(currentVault().value(), std::nullopt);
    // Stops the test when nothing was reported, since back() on an empty vector is undefined
    // behaviour.
    ASSERT_FALSE(m_reporter->reports.empty());
    EXPECT_EQ(m_reporter->reports.back().context, QStringLiteral("TessarProApiAuthentication.disconnect"));
}

TEST_F(ProVaultEngineTest, lockWaitsForARunningSection) {
    unlockEngine(proContentOf({}));
    bool locked = false;
    // Declared out here so that the lock task, started inside holdTheLock, outlives that coroutine
    // and can finish after it.
    std::optional<QCoro::Task<>> locking;
    // A coroutine lambda reads its captures from the lambda object, not from its own frame. Both
    // lambdas are therefore named locals that stay alive until the coroutines are done.
    const auto lockThenMark = [this, &locked]() -> QCoro::Task<> {
        co_await engine->lock();
        locked = true;
    };
    const auto holdTheLock = [this, &locked, &locking, &lockThenMark]() -> QCoro::Task<> {
        SyncScope scope = co_await syncLock().acquire();
        // A QCoro task starts running at once, up to its first suspension. Here it has to stop at
        // syncLock, which scope still holds.
        locking.emplace(lockThenMark());
        testsupport::drainEvents();
        // EXPECT is needed here: a failing ASSERT does a plain return, which a coroutine body does
        // not allow.
        EXPECT_FALSE(locked);
        EXPECT_TRUE(engine->value()->isUnlocked());
    };
    wait(holdTheLock());
    // The end of holdTheLock only releases syncLock. The waiting lock resumes on its own
    // afterwards, so the test spins until it has finished.
    testsupport::spinUntil([&] { return locked; });
    EXPECT_FALSE(engine->value()->isUnlocked());
}

TEST_F(ProVaultEngineTest, accessLevelsOfMainVaultAndUnknownSharedVaultElements) {
    unlockEngine(proContentOf({}));
    // An id without a shared vault prefix belongs to the main vault and gives owner access,
    // whether or not such an element exists. A prefix with an unknown number, or with no number at
    // all, gives the lowest level used here instead of an error.
    EXPECT_EQ(engine->accessLevel(QStringLiteral("5")), OwnerAccess);
    EXPECT_EQ(engine->accessLevel(QStringLiteral("0_0")), OwnerAccess);
    EXPECT_EQ(engine->accessLevel(QStringLiteral("sv9/3")), BlindAccess);
    EXPECT_EQ(engine->accessLevel(QStringLiteral("svx/3")), BlindAccess);
}

TEST_F(ProVaultEngineTest, thePasswordHistoryKeepsTheElementsNonEmptyEntriesInOrder) {
    RawProVaultContent content = proContentOf({});
    // All entries carry the same date, so the expected order can only come from their place in the
    // list.
    const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 0);
    content.passwordHistory = {{QStringLiteral("5"), QStringLiteral("first"), date},
                               {QStringLiteral("6"), QStringLiteral("other element"), date},
                               {QStringLiteral("5"), QString(), date},
                               {QStringLiteral("55"), QStringLiteral("prefix only"), date},
                               {QStringLiteral("5"), QStringLiteral("second"), date}};
    unlockEngine(std::move(content));
    // Of the five entries two remain: "6" is another element, the third has an empty password, and
    // "55" shows that ids are compared whole and not by prefix.
    const std::vector<PasswordHistoryEntry> history = engine->getPasswordEditionHistory(QStringLiteral("5"));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].password, QStringLiteral("first"));
    EXPECT_EQ(history[1].password, QStringLiteral("second"));
    // The same element number under an unknown shared vault gives nothing, and does not fall back
    // to the main vault's element 5.
    EXPECT_TRUE(engine->getPasswordEditionHistory(QStringLiteral("sv9/5")).empty());
}

TEST_F(ProVaultEngineTest, checkPasswordComparesExactly) {
    EXPECT_FALSE(engine->checkPassword(kMasterPassword));  // none held
    // Setting the password on the client is enough: the engine is still locked, so the check
    // relies on the held password and not on the content.
    engine->proApi()->setMasterPassword(kMasterPassword);
    EXPECT_TRUE(engine->checkPassword(kMasterPassword));
    EXPECT_FALSE(engine->checkPassword(kMasterPassword.toUpper()));
    EXPECT_FALSE(engine->checkPassword(kMasterPassword + QStringLiteral(" ")));
    EXPECT_FALSE(engine->checkPassword(QString()));
}

TEST_F(ProVaultEngineTest, signingKeyPairAndStatsComeFromTheContent) {
    // Without content the key pair is simply absent; this accessor does not throw as
    // rawProVaultContent() does.
    EXPECT_EQ(engine->signingKeyPair(), std::nullopt);
    RawProVaultContent content = proContentOf({proAccount("1", "same"), proAccount("2", "same")});
    content.secureCodeList.resize(3);
    // Copied before the content is moved into the engine, after which it can no longer be read
    // here.
    const std::optional<Base64KeyPair> signing = content.signingKeyPair;
    unlockEngine(std::move(content));
    EXPECT_EQ(engine->signingKeyPair(), signing);
    const VaultStats stats = engine->_stats();
    // The expected stats are computed with a key made up here, so the equality requires that this
    // argument leaves no trace in what is compared.
    EXPECT_EQ(stats, computeVaultStats(engine->rawProVaultContent().internetAccountList, 3,
                                       engine->passwordOccurenceMap.counts(), QStringLiteral("another key")));
}

TEST_F(ProVaultEngineTest, recipientsAndCountsAfterARemoval) {
    unlockEngine(proContentOf({}));
    testsupport::FakeProSharedVaults sharing(*pro);
    testsupport::FakeProSharedVault team;
    team.id = 12;
    team.name = QStringLiteral("Team");
    // The ids 1, 7 and 8 match the users registered below, which is how each recipient gets an
    // email. The result keeps this order, so index 1 is Bob.
    team.recipients = {{1, QStringLiteral("owner"), QStringLiteral("k1")},
                       {7, QStringLiteral("reader"), QStringLiteral("k7")},
                       {8, QStringLiteral("reader"), QStringLiteral("k8")}};
    sharing.state().sharedVaults[12] = team;
    sharing.state().users = {{1, QStringLiteral("alice@company.example"), QStringLiteral("pk1")},
                             {7, QStringLiteral("bob@company.example"), QStringLiteral("pk7")},
                             {8, QStringLiteral("bea@company.example"), QStringLiteral("pk8")}};

    // The forwarders of the sharing screens.
    const std::vector<ProSharedVaultRecipientWithEmail> recipients = wait(engine->getRecipientsForSharedVaults(12));
    ASSERT_EQ(recipients.size(), 3u);
    EXPECT_EQ(recipients[1].email, QStringLiteral("bob@company.example"));
    EXPECT_EQ(recipients[1].accessLevel, ReaderAccess);
    EXPECT_EQ(wait(engine->getMatchingEmailAddressesForSharing(QStringLiteral("bob"))),
              QStringList{QStringLiteral("bob@company.example")});
    EXPECT_EQ(engine->nbRecipients.value()->count(12), 0u);  // fetching changes no count

    int notified = 0;
    const Subscription listening = engine->nbRecipients.subscribe([&](const auto&) { ++notified; });

    // No count known: from 2, so 1.
    wait(engine->removeRecipientsFromSharedVault({7}, 12));
    // The server still lists two recipients, yet the count is 1: it is worked out from the last
    // known count and not read back from the server.
    EXPECT_EQ(engine->nbRecipients.value()->at(12), 1);
    EXPECT_EQ(sharing.state().sharedVaults.at(12).recipients.size(), 2u);

    engine->setNbRecipients(12, 3);
    wait(engine->removeRecipientsFromSharedVault({8}, 12));
    EXPECT_EQ(engine->nbRecipients.value()->at(12), 2);
    // One notification for each change: the first removal, setNbRecipients, then the second
    // removal from 3 to 2. Subscribing does not notify by itself.
    EXPECT_EQ(notified, 3);

    // A refused call changes no count.
    pro->reply(QStringLiteral("remove-recipients-from-shared-vault"), FakeReply::status(500));
    // The count may only change once the server has accepted the removal, so the failure must
    // reach the caller with the map and the notifications untouched.
    EXPECT_NE(failureOf(engine->removeRecipientsFromSharedVault({1}, 12)), nullptr);
    EXPECT_EQ(engine->nbRecipients.value()->at(12), 2);
    EXPECT_EQ(notified, 3);
}

TEST_F(ProVaultEngineTest, setNbRecipientsPublishesANewMap) {
    // Keeps the map published before the change. It must stay empty, because whoever still holds
    // it may be reading it: a change publishes another map and never edits the old one.
    const auto before = engine->nbRecipients.value();
    engine->setNbRecipients(4, 5);
    EXPECT_TRUE(before->empty());
    EXPECT_EQ(*engine->nbRecipients.value(), (std::map<int64_t, int64_t>{{4, 5}}));
}

TEST_F(ProVaultEngineTest, theForwardersReachTheServerAndPassItsErrors) {
    unlockEngine(proContentOf({}));
    pro->state().urlList = Json::array({Json{{"url", "https://a.example"}, {"name", "A"}}});
    pro->state().devices = Json::array();
    EXPECT_EQ(wait(engine->getUrlList()).size(), 1u);
    EXPECT_TRUE(wait(engine->getAuthorizedDevices()).empty());
    wait(engine->checkDevice(pro->state().deviceValidationCode));
    EXPECT_TRUE(pro->state().deviceValidated);

    // Set after the successful call above, so the same request now fails and its 404 has to arrive
    // as the client's own exception type.
    pro->reply(QStringLiteral("url-list"), FakeReply::status(404));
    EXPECT_EQ(proapitest::errorClassName(failureOf(engine->getUrlList())), "ProServerNotFoundException");
}

TEST_F(ProVaultEngineTest, biometryIsNeverSetUpOnThisPlatform) {
    EXPECT_FALSE(wait(engine->isBiometrySetup()));
    EXPECT_FALSE(wait(engine->checkAuthorizationWithBiometry()));
    // Whatever the flag, the answer is an ordinary cancelled result and not an exception, so
    // callers need no special case for this platform.
    EXPECT_EQ(wait(engine->proAuthenticateWithBiometry(false)), BiometryAuthCancelled{});
    EXPECT_EQ(wait(engine->proAuthenticateWithBiometry(true)), BiometryAuthCancelled{});
    // Setting up access without biometrics must complete here, and must not make isBiometrySetup()
    // true afterwards.
    wait(engine->setupAuthenticationWithoutBiometrics());
    wait(engine->_updateMasterPasswordInKeychain());  // nothing recorded: nothing to update
    EXPECT_FALSE(wait(engine->isBiometrySetup()));
}

}  // namespace

namespace {

// A shared vault of the engine holding those accounts and that history.
std::shared_ptr<ProSharedVaultOrchestrator> proSharedVaultOf(int64_t id, AccessLevel level,
                                                             std::vector<InternetAccountDTO> accounts,
                                                             std::vector<PasswordHistoryEntry> history = {}) {
    RawProSharedVaultContent content = RawProSharedVaultContent::empty(false);
    content.internetAccountList = std::move(accounts);
    content.passwordHistory = std::move(history);
    // The content is handed over already open, so these tests need no server to fetch it. The name
    // is built from the id: vault 9 is "Team 9".
    return std::make_shared<ProSharedVaultOrchestrator>(level, QStringLiteral("sealed"), QStringLiteral("t1"),
                                                        QStringLiteral("Team ") + QString::number(id),
                                                        std::move(content), id, kSharedVaultTestKey);
}

// These tests place shared vaults straight into the engine's map, without going through the fake
// server.
class ProVaultEngineSharedVaultsTest : public ProEngineTest {};

TEST_F(ProVaultEngineSharedVaultsTest, theStateCountsAccessAndHistoryCoverTheSharedVaults) {
    const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 0);
    // Added before unlockEngine, because its rebuild reads this map. A vault added later would not
    // show in the state until another rebuild.
    engine->sharedVaults[9] = proSharedVaultOf(9, EditorAccess, {proAccount("3", "same"), proAccount("4", "")},
                                               {{QStringLiteral("3"), QStringLiteral("old"), date},
                                                {QStringLiteral("4"), QStringLiteral("other"), date},
                                                {QStringLiteral("3"), QString(), date}});
    engine->sharedVaults[12] = proSharedVaultOf(12, ReaderAccess, {proAccount("1", "same")});
    unlockEngine(proContentOf({proAccount("1", "same")}));

    const auto state = engine->unlockedState();
    ASSERT_NE(state, nullptr);
    // One account from the main vault, two from vault 9 and one from vault 12, in that order. The
    // prefix keeps the main vault's "1" apart from "sv12/1".
    ASSERT_EQ(state->internetAccounts.size(), 4u);
    EXPECT_EQ(state->internetAccounts[1]->id(), QStringLiteral("sv9/3"));
    EXPECT_EQ(state->internetAccounts[3]->id(), QStringLiteral("sv12/1"));
    // One in the main vault, one in vault 9 and one in vault 12. The count spans all vaults.
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("same")), 3);

    EXPECT_EQ(engine->accessLevel(QStringLiteral("sv9/3")), EditorAccess);
    EXPECT_EQ(engine->accessLevel(QStringLiteral("sv12/1")), ReaderAccess);
    EXPECT_EQ(engine->accessLevel(QStringLiteral("sv13/1")), BlindAccess);

    const std::vector<PasswordHistoryEntry> history = engine->getPasswordEditionHistory(QStringLiteral("sv9/3"));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].password, QStringLiteral("old"));
    // Vault 9 has history for an element 3, but vault 12 has none: the prefix decides whose
    // history is searched.
    EXPECT_TRUE(engine->getPasswordEditionHistory(QStringLiteral("sv12/3")).empty());

    // Locking releases the shared vaults with their keys.
    const std::weak_ptr<ProSharedVaultOrchestrator> team = engine->sharedVaults[9];
    wait(engine->lock());
    // The state read earlier is still in scope, so this also requires that it does not own the
    // vault.
    EXPECT_TRUE(team.expired());
}

}  // namespace
