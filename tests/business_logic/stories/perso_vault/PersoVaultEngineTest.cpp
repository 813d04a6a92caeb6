// The personal vault orchestrator: fields, state rebuild, lock and the
// members built by later method groups.

#include "business_logic/stories/perso_vault/PersoVaultEngineTestFixture.h"

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/services/foundation/LateInitializationError.h"

#include <functional>

using namespace enginetest;
using testsupport::waitForTask;

namespace {

// An empty subclass gives these tests their own suite name on the shared fixture.
class PersoVaultEngineTest : public EngineTest {};

// Keeps the order of the state, so comparing with a list also checks the order of the accounts.
QStringList accountIds(const PersoVaultStateUnlocked& state) {
    QStringList ids;
    for (const auto& a : state.internetAccounts) ids << a->id();
    return ids;
}

}  // namespace

TEST_F(PersoVaultEngineTest, ANewOrchestratorIsLockedWithItsSecretsUnset) {
    auto engine = PersoVaultEngine::create({4, QStringLiteral("Home")});
    EXPECT_FALSE(engine->value()->isUnlocked());
    EXPECT_EQ(engine->index(), 4);
    EXPECT_FALSE(engine->rawContent.has_value());
    EXPECT_FALSE(engine->needsBiometrySetup);
    EXPECT_TRUE(engine->sharedVaults.empty());
    EXPECT_TRUE(engine->passwordOccurences.counts().isEmpty());
    EXPECT_FALSE(engine->autolock.autolockTimer);
    EXPECT_FALSE(engine->autolock.autolockDelayInSeconds);
    EXPECT_FALSE(engine->autolock.onAutolock);
    // Reading a secret before it was given is a programming error.
    EXPECT_THROW(engine->masterPassword(), LateInitializationError);
    EXPECT_THROW(engine->trustedContacts(), LateInitializationError);
    EXPECT_THROW(engine->encryptedMasterPasswordBackup(), LateInitializationError);
    // Unlike the secrets above, the count can be asked for before there is content: it is 0 and
    // nothing is thrown.
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("x")), 0);
}

TEST_F(PersoVaultEngineTest, AVirginOrchestratorHasAnEmptyContentAndEmptySecretsAndStaysLocked) {
    auto engine = PersoVaultEngine::virgin({2, QStringLiteral("New")});
    EXPECT_FALSE(engine->value()->isUnlocked());
    ASSERT_TRUE(engine->rawContent.has_value());
    EXPECT_EQ(*engine->rawContent, RawPersoVaultContent::virgin());
    // The secrets are set but empty here, so reading them does not throw as it does after
    // create().
    EXPECT_EQ(engine->masterPassword(), QString());
    EXPECT_EQ(engine->encryptedMasterPasswordBackup(), QString());
    EXPECT_TRUE(engine->trustedContacts().empty());
}

// The occurrence map is up to date when vaultStateDidUpdate's dependants run.
TEST_F(PersoVaultEngineTest, TheOccurrenceMapIsRecomputedBeforeVaultStateDidUpdate) {
    auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Perso")});
    // Two accounts with the same password, hence the count of 2 expected below.
    engine->rawContent = contentOf({account("3_1", "shared"), account("3_2", "shared")});
    engine->setMasterPassword(QStringLiteral("pw"));
    // The subscriber reads the count from inside the notification. A map recomputed after it would
    // give an older count than 2, and a second notification would add a second entry.
    std::vector<int64_t> seen;
    Subscription s = vaultStateUpdateCounter().subscribe(
        [&](const int&) { seen.push_back(engine->getPasswordOccurencesCount(QStringLiteral("shared"))); });
    engine->_rebuildFullState();
    EXPECT_EQ(seen, std::vector<int64_t>{2});
}

TEST_F(PersoVaultEngineTest, AllVaultEventsListsStoredEventsByIndexThenTheQueue) {
    auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Perso")});
    // Stored out of order: 10, 2, 0.
    engine->rawContent->eventList.emplace(10, account("3_10", "a"));
    engine->rawContent->eventList.emplace(2, account("3_2", "a"));
    engine->rawContent->eventList.emplace(0, account("3_0", "a"));
    // The queue is deliberately not in index order: 3_11 stays before 3_5 in the result, which
    // shows that sorting applies to the stored events and not to the queue.
    engine->rawContent->eventQueue = {account("3_11", "a"), account("3_5", "a")};
    QStringList ids;
    // The pointer from getIf is used unchecked because the test puts nothing but account creations
    // in the log.
    for (const TessarynEvent& e : engine->_allVaultEvents()) ids << e.getIf<InternetAccountCreationEvent>()->elId;
    EXPECT_EQ(ids, (QStringList{"3_0", "3_2", "3_10", "3_11", "3_5"}));

    auto locked = PersoVaultEngine::create({5, QStringLiteral("Locked")});
    // A locked vault has no raw content and gives an empty list, whereas an unknown shared vault
    // id throws.
    EXPECT_TRUE(locked->_allVaultEvents().empty());
    EXPECT_THROW(engine->_allSharedVaultEvents(QStringLiteral("3_9")), UnknownSharedVaultException);
}

TEST_F(PersoVaultEngineTest, ARebuildWithTwoSharedVaultsPublishesOneStateWithEveryLog) {
    auto engine = PersoVaultEngine::virgin({1, QStringLiteral("Perso")});
    // The vault's own log announces the two shared vaults; their contents come from separate
    // orchestrators, added below under the ids of these creation events.
    engine->rawContent = contentOf({account("3_1", "own"), SharedVaultCreationEvent{"3_2", "srv-a", kSharedKey},
                                    SharedVaultCreationEvent{"3_3", "srv-b", kSharedKey}});
    engine->setMasterPassword(QStringLiteral("pw"));
    for (const QString& id : {QStringLiteral("3_2"), QStringLiteral("3_3")}) {
        auto vault = std::make_shared<PersoSharedVaultOrchestrator>(1, id, QStringLiteral("srv"), kSharedKey,
                                                                    QStringLiteral("my-vault"), QString(), 3);
        // Two events per shared vault: a name and an account whose password is "in 3_2" or "in
        // 3_3".
        vault->setContent(sharedContentOf({SharedVaultNameEditionEvent{QStringLiteral("Team ") + id},
                                           account(QStringLiteral("1_3_0"), "in " + id)}));
        engine->sharedVaults.set(id, vault);
    }
    int published = 0;
    // Subscribed after the set-up, so that the count covers initWithEvents alone: one publication
    // for three logs, not one per log.
    Subscription s = engine->subscribe([&](const PersoVaultStatePtr&) { ++published; });
    const int before = bridgeCalls();
    const PersoVaultStateUnlockedPtr state = engine->initWithEvents();
    EXPECT_EQ(published, 1);
    EXPECT_EQ(engine->value(), state);
    // Own accounts come first. An account of a shared vault gets that vault's id as a prefix, so
    // 1_3_0 in 3_2 becomes 3_2/1_3_0 and the same inner id in both vaults does not clash.
    EXPECT_EQ(accountIds(*state), (QStringList{"3_1", "3_2/1_3_0", "3_3/1_3_0"}));
    EXPECT_EQ(bridgeCalls(), before) << "initWithEvents alone does not push to the extensions";
    engine->_rebuildFullState();
    EXPECT_EQ(bridgeCalls(), before + 1);
    // The occurrence map also counts passwords that come from shared vaults.
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("in 3_3")), 1);
    EXPECT_EQ(engine->_allSharedVaultEvents(QStringLiteral("3_3")).size(), 2u);
}

TEST_F(PersoVaultEngineTest, ElementIdsCountUpFromTheVaultsCounterAndEventsQueue) {
    auto engine = unlocked(contentOf({}));
    // The counter holds the last index given out, so 40 makes the next ids end in 41 and 42.
    engine->rawContent->metadata = engine->rawContent->metadata.withLastElementIndex(40);
    EXPECT_EQ(engine->_nextElementID(), QStringLiteral("3_41"));
    EXPECT_EQ(engine->_nextElementID(), QStringLiteral("3_42"));
    // The new value is written back to the metadata of the raw content, so it goes along with that
    // content.
    EXPECT_EQ(engine->rawContent->metadata.lastElementIndex, 42);
    engine->addEvent(account("3_42", "x"));
    EXPECT_EQ(engine->rawContent->eventQueue.size(), 1u);

    auto locked = PersoVaultEngine::create({5, QStringLiteral("Locked")});
    // Both calls need raw content, which an engine fresh from create() does not have.
    EXPECT_THROW(locked->_nextElementID(), VaultLockedException);
    EXPECT_THROW(locked->addEvent(account("1_1", "x")), VaultLockedException);
}

TEST_F(PersoVaultEngineTest, LockDropsAndWipesEverySecretAndPublishesALockedState) {
    auto engine = unlocked(contentOf({account("3_1", "pw1")}));
    engine->setEncryptedMasterPasswordBackup(QStringLiteral("formatK002-backup"));
    engine->needsBiometrySetup = true;
    engine->sharedVaults.set(QStringLiteral("3_2"),
                             std::make_shared<PersoSharedVaultOrchestrator>(1, QStringLiteral("3_2"), QStringLiteral("s"),
                                                                            kSharedKey, QStringLiteral("v"), QString(), 3));
    engine->setTrustedContacts({{"c1", "Ann", "key", std::nullopt, false, false}});
    // Checked before locking, so that the 0 expected afterwards proves the map was cleared.
    ASSERT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("pw1")), 1);
    const int calls = bridgeCalls();

    // This waits just for lock() to return; waitForLocks then waits for the locking itself. The
    // checks below need both.
    waitForTask(engine->lock());
    waitForLocks();

    EXPECT_FALSE(engine->value()->isUnlocked());
    EXPECT_FALSE(engine->rawContent.has_value());
    // After a lock the secrets read as empty instead of throwing, unlike those of an orchestrator
    // that never had them.
    EXPECT_EQ(engine->masterPassword(), QString());
    EXPECT_TRUE(engine->masterPasswordBytes().isEmpty());
    EXPECT_EQ(engine->encryptedMasterPasswordBackup(), QString());
    EXPECT_FALSE(engine->needsBiometrySetup);
    EXPECT_TRUE(engine->sharedVaults.empty());
    EXPECT_TRUE(engine->trustedContacts().empty());
    EXPECT_EQ(engine->getPasswordOccurencesCount(QStringLiteral("pw1")), 0);
    // The file writer has a key of its own, which must go as well.
    EXPECT_FALSE(engine->fileWriter()->hasKey());
    EXPECT_EQ(bridgeCalls(), calls + 1);
}

// lock() returns at once; the locking waits for the section that holds syncLock.
TEST_F(PersoVaultEngineTest, ALockAskedDuringAHeldSectionTakesEffectWhenItEnds) {
    auto engine = unlocked(contentOf({account("3_1", "pw1")}));
    // Kept in an optional so that the test can choose when to release the lock, by resetting it.
    std::optional<SyncScope> section;
    testsupport::runTask([&]() -> QCoro::Task<> { section.emplace(co_await syncLock().acquire()); }());

    waitForTask(engine->lock());
    // Gives the pending locking a chance to run. Without it, the vault could look unlocked merely
    // because nothing had been processed yet.
    testsupport::drainEvents();
    EXPECT_TRUE(engine->value()->isUnlocked()) << "the section still holds the lock";
    EXPECT_EQ(engine->masterPassword(), QStringLiteral("correct horse"));

    // Destroying the scope frees syncLock, which lets the waiting lock go ahead.
    section.reset();
    waitForLocks();
    EXPECT_FALSE(engine->value()->isUnlocked());
}

// The engine lives until its locking ends, even when nothing else holds it.
TEST_F(PersoVaultEngineTest, ALockKeepsTheOrchestratorAliveUntilItEnds) {
    std::optional<SyncScope> section;
    testsupport::runTask([&]() -> QCoro::Task<> { section.emplace(co_await syncLock().acquire()); }());
    // Watches the engine without keeping it alive.
    std::weak_ptr<PersoVaultEngine> weak;
    {
        // The inner block drops the test's own reference once the lock has been asked for. From
        // then on the pending locking is what keeps the engine alive, and the held section stops
        // it from finishing too early.
        auto engine = unlocked(contentOf({}));
        weak = engine;
        waitForTask(engine->lock());
    }
    EXPECT_FALSE(weak.expired());
    section.reset();
    waitForLocks();
    // Events still queued are run before the check, so that a reference held by one of them does
    // not count as a leak.
    testsupport::drainEvents();
    EXPECT_TRUE(weak.expired());
}

// The engine under test has index 1. The cases vary the current vault around it: the same index,
// another index, a Pro vault and none; just the first is cleared.
TEST_F(PersoVaultEngineTest, LockClearsTheCurrentVaultOnlyWhenItIsThisOne) {
    struct Case {
        const char* name;
        std::optional<CurrentVault> current;
        std::optional<CurrentVault> after;
    };
    const std::vector<Case> cases{
        {"this vault", CurrentVault{1, false}, std::nullopt},
        {"another personal vault", CurrentVault{2, false}, CurrentVault{2, false}},
        {"a Pro vault", CurrentVault{7, true}, CurrentVault{7, true}},
        {"none", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, since the former one has been locked.
        auto engine = unlocked(contentOf({}));
        currentVault().setValue(c.current);
        setSearch(QStringLiteral("bank"));
        // The old filter is kept to be compared as a pointer: locking must install another filter
        // object, even if its settings are the same.
        const CredentialFilterPtr filterBefore = credentialFilterState().value();
        waitForTask(engine->lock());
        waitForLocks();
        EXPECT_EQ(currentVault().value(), c.after);
        // The search and the filter start afresh whichever vault was current.
        EXPECT_EQ(searchState().value(), QString());
        EXPECT_NE(credentialFilterState().value(), filterBefore);
    }
}
