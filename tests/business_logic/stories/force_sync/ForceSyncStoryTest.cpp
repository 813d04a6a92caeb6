// The synchronisation asked for by the user: its guards with fake vaults, a
// personal vault against the fake personal server, a Pro vault against the
// fake Pro server.

#include "business_logic/stories/force_sync/ForceSyncStory.h"

#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/stories/initialize/SessionLockScenario.h"
#include "business_logic/stories/perso_vault/PersoSynchroTestFixture.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "support/FailingWrites.h"
#include "support/FakeProConfigRoutes.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// What the story's error callback received, in order ("null" for null).
struct ForceSyncErrors {
    std::vector<std::string> seen;
    // The callback writes through this, so the struct has to outlive the story it is passed to. An
    // exception_ptr cannot be inspected, so it is rethrown to learn the type.
    OnForceSyncError callback() {
        return [this](std::exception_ptr error) {
            // Null is dealt with first, as rethrowing a null exception_ptr is undefined behaviour.
            if (!error) {
                seen.push_back("null");
                return;
            }
            try {
                // VaultLockedException is caught first and recorded by its type name; other
                // standard exceptions are recorded by their message, which the failed write test
                // searches.
                std::rethrow_exception(error);
            } catch (const VaultLockedException&) {
                seen.push_back("VaultLockedException");
            } catch (const std::exception& e) {
                seen.push_back(e.what());
            }
        };
    }
};

// Calls the story where it stops before any synchronisation. The indicator starts and ends at
// success, so a failure seen in a test was set during that test.
class ForceSyncGuardsTest : public sessionlocktest::SessionLockVaults {
protected:
    void SetUp() override {
        SessionLockVaults::SetUp();
        synchronizationState().setValue(SyncState::success);
    }
    void TearDown() override {
        synchronizationState().setValue(SyncState::success);
        SessionLockVaults::TearDown();
    }
    ScopedRecordingReporter reporter;
    ForceSyncErrors errors;
};

TEST_F(ForceSyncGuardsTest, NothingWhileSyncingOrWithoutCurrentVault) {
    // No vault is current here. The second call has one but finds the indicator at syncing, and
    // must leave it so for the synchronisation that set it.
    testsupport::runTask(storyForceSync(errors.callback()));
    setCurrentVault(1, false);
    synchronizationState().setValue(SyncState::syncing);
    testsupport::runTask(storyForceSync(errors.callback()));
    EXPECT_EQ(synchronizationState().value(), SyncState::syncing);
    EXPECT_TRUE(errors.seen.empty());
    // The story logs its name even when a guard stops it, hence two entries and no report.
    EXPECT_EQ(reporter->logs, (QStringList{QStringLiteral("storyForceSync"), QStringLiteral("storyForceSync")}));
    EXPECT_TRUE(reporter->reports.empty());
}

TEST_F(ForceSyncGuardsTest, AMissingOrLockedVaultIsAFailure) {
    // Each pair holds a vault index and whether the vault is Pro. Index 1 exists among the fake
    // vaults but is no engine.
    const std::vector<std::pair<const char*, CurrentVault>> cases{
        {"no orchestrator of the index", {7, false}},
        {"not an engine (nothing to synchronise)", {1, false}},
        {"no Pro orchestrator of the index", {8, true}},
    };
    for (const auto& [label, current] : cases) {
        SCOPED_TRACE(label);
        errors.seen.clear();
        reporter->reports.clear();
        // After the first case the indicator is at failure; without this reset the check below
        // would pass in the later ones even if the story set nothing.
        synchronizationState().setValue(SyncState::success);
        currentVault().setValue(current);
        testsupport::runTask(storyForceSync(errors.callback()));
        EXPECT_EQ(synchronizationState().value(), SyncState::failure);
        EXPECT_EQ(errors.seen, std::vector<std::string>{"VaultLockedException"});
        ASSERT_EQ(reporter->reports.size(), 1u);
        EXPECT_EQ(reporter->reports[0].context, QStringLiteral("storyForceSync"));
    }
}

// A personal vault, registered on its first synchronisation.
class PersoForceSyncTest : public synchrotest::PersoSynchroTest {
protected:
    void SetUp() override {
        PersoSynchroTest::SetUp();
        synchronizationState().setValue(SyncState::success);
        // No sync id yet, so the server does not know the vault until the first synchronisation
        // creates it. The story finds the engine through index 1, which the map entry and the
        // current vault have to share.
        vault = engineOf(1, deviceContent(1, std::nullopt));
        vaultListOrchestrator().resetForTests();
        vaultListOrchestrator().persoVaultOrchestrators[1] = vault;
        setCurrentVault(1, false);
    }
    void TearDown() override {
        // The orchestrator map holds the engine too, so both references are dropped before the
        // base fixture is torn down.
        vaultListOrchestrator().resetForTests();
        vault.reset();
        PersoSynchroTest::TearDown();
    }
    std::shared_ptr<PersoVaultEngine> vault;
    ForceSyncErrors errors;
};

TEST_F(PersoForceSyncTest, TheVaultIsSynchronisedAndASecondPressWhileSyncingDoesNothing) {
    std::vector<SyncState> states;
    // Subscribed at success, yet the expected list starts with syncing: the value held at that
    // moment is not delivered, only later changes.
    Subscription watching = synchronizationState().subscribe([&states](const SyncState& s) { states.push_back(s); });
    bool firstDone = false;
    // The lambda outlives its coroutine.
    const auto syncThenMark = [&]() -> QCoro::Task<> {
        co_await storyForceSync(errors.callback());
        firstDone = true;
    };
    // A QCoro task starts at once and runs to its first suspension, so the indicator is at syncing
    // when this call returns, with the first synchronisation still pending.
    auto first = syncThenMark();
    ASSERT_EQ(synchronizationState().value(), SyncState::syncing);
    // Run to its end while the first one waits. A single syncing, success, created vault and fetch
    // below show that it added nothing but its log entry.
    testsupport::runTask(storyForceSync(errors.callback()));
    testsupport::spinUntil([&] { return firstDone; });

    EXPECT_EQ(states, (std::vector<SyncState>{SyncState::syncing, SyncState::success}));
    EXPECT_TRUE(errors.seen.empty());
    EXPECT_EQ(fake.state().createdVaults, 1);
    EXPECT_EQ(fake.countOf(synchrotest::kSyncGetRoute), 1u);
    EXPECT_TRUE(vault->rawContent->metadata.syncID.has_value());
    EXPECT_EQ(m_reporter->logs.count(QStringLiteral("storyForceSync")), 2);
    EXPECT_TRUE(m_reporter->reports.empty());
}

// A vault created while the server was stopped (never registered), opened
// (the vault screen synchronises on opening), locked and opened again: no
// error while the server stays stopped, the indicator at failure and the
// queue on this device; the synchronisation once it is back registers the
// vault and sends the queue.
TEST_F(PersoForceSyncTest, AVaultCreatedOfflineIsNoErrorUntilTheServerIsBackThenRegistersAndSendsItsQueue) {
    const std::vector<TessarynEvent> created = three();
    vault->rawContent->eventQueue = created;
    fake.http().stop();
    // Two equal passes: the lock and unlock at the end of the first one make the second opening,
    // so the second also shows that the queue survives a lock.
    for (const char* opening : {"created", "unlocked"}) {
        SCOPED_TRACE(opening);
        m_reporter->reports.clear();
        testsupport::runTask(storyForceSync(errors.callback()));
        EXPECT_TRUE(errors.seen.empty());
        EXPECT_EQ(synchronizationState().value(), SyncState::failure);
        // Reported by the synchronisation whose write failed, not a second time by the story.
        EXPECT_FALSE(m_reporter->reports.empty());
        for (const auto& report : m_reporter->reports) EXPECT_NE(report.context, QStringLiteral("storyForceSync"));
        // Read from the file, not from the engine's memory, because the events have to be kept
        // before the vault is locked.
        EXPECT_EQ(fileOf().eventQueue, created);
        testsupport::runTask(vault->lockAndWait());
        testsupport::runTask(vault->authWithPassword(QStringLiteral("correct horse")));
        setCurrentVault(1, false);
    }

    fake.http().restart();
    // One call does it all: it creates the vault, stores the sync id in the metadata, sends the
    // events and empties the queue in the file.
    testsupport::runTask(storyForceSync(errors.callback()));
    EXPECT_TRUE(errors.seen.empty());
    EXPECT_EQ(synchronizationState().value(), SyncState::success);
    EXPECT_EQ(fake.state().createdVaults, 1);
    ASSERT_TRUE(vault->rawContent->metadata.syncID.has_value());
    EXPECT_EQ(serverEvents(*vault->rawContent->metadata.syncID), created);
    EXPECT_TRUE(fileOf().eventQueue.empty());
}

// Another device added 20 accounts; this device received them while its
// vault file could not be written (a full disk, a read-only file system):
// the forced synchronisation tells the write's failure with the system's
// reason. Once writes go through again, the next synchronisation (the
// button, or any other) writes what was received, although it fetches
// nothing new: a restart without the server shows them all.
TEST_F(PersoForceSyncTest, ReceivedEventsWhoseWriteFailedAreWrittenByTheNextSynchronisation) {
    // error is the errno of the failing write, whose strerror text is looked for in the message.
    // byTheButton chooses between the story and a direct call on the engine for the second
    // synchronisation.
    struct Case {
        const char* name;
        int error;
        bool byTheButton;
    };
    const std::vector<Case> cases{
        {"full disk, then the sync button", ENOSPC, true},
        {"full disk, then the next synchronisation", ENOSPC, false},
        {"read-only file system, then the sync button", EROFS, true},
        {"read-only file system, then the next synchronisation", EROFS, false},
    };
    // Each case has its own index and so its own file, v6-vault1.DATA.txt for the first. The check
    // that no file exists after the failed write is then not disturbed by an earlier case.
    int64_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString vaultId = fake.state().createVault(synchrotest::kSyncCode);
        std::vector<TessarynEvent> added;
        for (int i = 0; i < 20; ++i) {
            added.push_back(synchrotest::account(QStringLiteral("2_%1").arg(i), QStringLiteral("p%1").arg(i)));
            // Put straight into the server's vault, as if sent by another device; added keeps the
            // plain events in the same order for the last comparison.
            fake.state().appendEvent(vaultId, encrypted(added.back()));
        }
        vault = engineOf(index, deviceContent(1, vaultId));
        vaultListOrchestrator().persoVaultOrchestrators[index] = vault;
        setCurrentVault(index, false);
        const QString file = QStringLiteral("v6-vault%1.DATA.txt").arg(index);
        errors.seen.clear();
        m_reporter->reports.clear();

        testsupport::FailingWrites disk;
        disk.fail(file, c.error);
        testsupport::runTask(storyForceSync(errors.callback()));
        EXPECT_EQ(synchronizationState().value(), SyncState::failure);
        ASSERT_EQ(errors.seen.size(), 1u);
        EXPECT_NE(errors.seen[0].find(file.toStdString()), std::string::npos) << errors.seen[0];
        EXPECT_NE(errors.seen[0].find(std::strerror(c.error)), std::string::npos) << errors.seen[0];
        // The events are in memory while the file does not exist. The second synchronisation has
        // to close this gap without a new event to prompt the write.
        EXPECT_EQ(vault->rawContent->eventList.size(), 20u) << "received";
        EXPECT_FALSE(hasFile(index));
        // Reported by the synchronisation whose write failed, not a second time by the story.
        EXPECT_FALSE(m_reporter->reports.empty());
        for (const auto& report : m_reporter->reports) EXPECT_NE(report.context, QStringLiteral("storyForceSync"));

        disk.clear();
        if (c.byTheButton) {
            testsupport::runTask(storyForceSync(errors.callback()));
            EXPECT_EQ(synchronizationState().value(), SyncState::success);
            // seen is not cleared between the two calls, so the 1 is still the error of the first.
            EXPECT_EQ(errors.seen.size(), 1u) << "no new error";
        } else {
            testsupport::runTask(vault->launchDeviceSynchro());
        }
        ASSERT_TRUE(hasFile(index));
        std::vector<TessarynEvent> written;
        for (const auto& [at, event] : fileOf(index).eventList) written.push_back(event);
        EXPECT_EQ(written, added);
        ++index;
    }
}

// A Pro vault, unlocked, in the vault list and current.
class ProForceSyncTest : public proenginetest::ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        ProSynchroHooks::reset();
        // moves is built on personal and the TessarynApi points at its address. TearDown()
        // therefore unregisters the service and releases moves before personal.
        personal = std::make_unique<testsupport::FakePersonalServer>();
        moves = std::make_unique<testsupport::FakeProServerRedirections>(*personal);
        ServiceRegistry::instance().registerService<TessarynApi>(
            std::make_shared<TessarynApi>(QStringLiteral("7.3.1"), personal->origin()));
        unlockEngine(proenginetest::proContentOf({}));
        // Engine and fake server are made to agree on the last update time and on both public keys
        // before the story runs.
        engine->lastUpdatedAt = pro->state().lastUpdatedAt;
        pro->state().sharingPublicKey = engine->rawProVaultContent().sharingKeyPair.publicKey;
        pro->state().signingPublicKey = engine->rawProVaultContent().signingKeyPair->publicKey;
        vaultListOrchestrator().resetForTests();
        PersistableVaultList list = PersistableVaultList::empty();
        list.nextVaultIndex = proenginetest::kVaultIndex + 1;
        list.proVaultList = {engine->description()};
        vaultListOrchestrator().setRawVaultList(list);
        vaultListOrchestrator().proVaultOrchestrators[proenginetest::kVaultIndex] = engine;
        vaultListOrchestrator().recomputeState();
        synchronizationState().setValue(SyncState::success);
        resetProDevices();
        setCurrentVault(proenginetest::kVaultIndex, true);
    }
    void TearDown() override {
        testsupport::drainEvents();
        vaultListOrchestrator().resetForTests();
        ProSynchroHooks::reset();
        ServiceRegistry::instance().unregisterService<TessarynApi>();
        engine.reset();
        moves.reset();
        personal.reset();
        resetProDevices();
        synchronizationState().setValue(SyncState::success);
        ProEngineTest::TearDown();
    }

    std::unique_ptr<testsupport::FakePersonalServer> personal;
    std::unique_ptr<testsupport::FakeProServerRedirections> moves;
    ForceSyncErrors errors;
};

TEST_F(ProForceSyncTest, TheVaultIsSynchronisedThenItsDevicesFetched) {
    bool shamirRefresh = false;
    // The replacement hook just notes its last argument. It refers to a local of this test, and
    // TearDown() resets the hooks before the next test.
    ProSynchroHooks::setupShamirBackupSilently = [&shamirRefresh](std::shared_ptr<ProVaultEngine>, bool,
                                                                  bool recheck) -> QCoro::Task<> {
        shamirRefresh = recheck;
        co_return;
    };
    testsupport::runTask(storyForceSync(errors.callback()));
    EXPECT_EQ(synchronizationState().value(), SyncState::success);
    // One update and one device fetch, and isLoadingProDevices() below is false: the fetch has
    // ended when the story returns.
    EXPECT_EQ(pro->countOf(QStringLiteral("update-vault-data")), 1u);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-authorized-devices")), 1u);
    EXPECT_FALSE(isLoadingProDevices().value());
    EXPECT_TRUE(shamirRefresh);
    EXPECT_TRUE(errors.seen.empty());
}

TEST_F(ProForceSyncTest, ASynchronisationGivenUpLeavesTheIndicatorAtFailure) {
    // A web page instead of the answer, and the server has not moved.
    pro->http().injectFault("POST", testsupport::FakeProServer::pathOf(QStringLiteral("update-vault-data")),
                            testsupport::FakeReply::html(200, "<!DOCTYPE html><html>portal</html>"));
    testsupport::runTask(storyForceSync(errors.callback()));
    // The page comes with status 200, so the status alone does not show that the answer is
    // unusable. Giving up sets the indicator and skips the device fetch, but does not call the
    // error callback.
    EXPECT_EQ(synchronizationState().value(), SyncState::failure);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-authorized-devices")), 0u);
    EXPECT_TRUE(errors.seen.empty());
}

}  // namespace
