// Start-up of the Pro vaults: one orchestrator per stored Pro vault, each
// initialised in the background, and the daily configuration refresh.

#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/pro_vault/StoredProVaults.h"

#include "support/FakeProConfigRoutes.h"
#include "support/FakeProShamir.h"

using namespace proenginetest;

namespace {

// Starts from a list with one personal vault and two Pro vaults, held in memory and not yet
// written to the file. Startup steps are passed in as functions, so most tests here observe which
// vaults they run for without doing the real initialisation.
class StoredProVaultsTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        // The vault list orchestrator is shared by the whole process, so it is emptied both before
        // and after a test.
        vaultListOrchestrator().resetForTests();
        PersistableVaultList list = PersistableVaultList::empty();
        list.persoVaultList.push_back(PersoVaultPublicDescription{1, QStringLiteral("Perso")});
        // Index 4 comes before 3 on purpose: it makes list order, {4, 3}, distinguishable from
        // index order, {3, 4}.
        list.proVaultList = {descriptionOfIndex(4), descriptionOfIndex(3)};
        list.nextVaultIndex = 5;
        vaultListOrchestrator().setRawVaultList(list);
    }
    void TearDown() override {
        // Queued background work runs out before the orchestrators it may use are dropped.
        testsupport::drainEvents();
        vaultListOrchestrator().resetForTests();
        ProEngineTest::TearDown();
    }

    // Copies the fixture's usual description and changes just the index, so the vaults differ in
    // nothing else.
    ProVaultPublicDescription descriptionOfIndex(int64_t index) const {
        const ProVaultPublicDescription base = descriptionAt(pro->serverUrl());
        return ProVaultPublicDescription(index, base.deviceId(), base.email(), base.config(), base.serverUrl(),
                                         base.deviceMetadata());
    }

    // A step that records the vault it ran for.
    ProVaultStartupStep recording(std::vector<int64_t>& indexes) {
        // A QCoro task starts running when it is called, and this body never suspends, so the
        // index is recorded before the call returns and tests can check it without draining
        // events. The vector is captured by reference and must outlive the step.
        return [&indexes](std::shared_ptr<ProVaultEngine> orchestrator) -> QCoro::Task<> {
            indexes.push_back(orchestrator->index());
            co_return;
        };
    }
};

TEST_F(StoredProVaultsTest, oneLockedOrchestratorPerStoredProVaultEachInitialisedWithoutWaiting) {
    std::vector<int64_t> initialised;
    createStoredProVaultOrchestrators(vaultListOrchestrator(), recording(initialised));

    const auto& map = vaultListOrchestrator().proVaultOrchestrators;
    ASSERT_EQ(map.size(), 2u);
    for (const int64_t index : {3, 4}) {
        SCOPED_TRACE(index);
        // at() throws when the index is absent, and the cast yields null when the entry is not a
        // ProVaultEngine, which the fatal check below catches before the pointer is used.
        const auto engineOfIndex = std::dynamic_pointer_cast<ProVaultEngine>(map.at(index));
        ASSERT_NE(engineOfIndex, nullptr);
        EXPECT_EQ(engineOfIndex->description(), descriptionOfIndex(index));
        EXPECT_FALSE(engineOfIndex->value()->isUnlocked());
    }
    EXPECT_TRUE(vaultListOrchestrator().persoVaultOrchestrators.empty());  // not this step's
    EXPECT_EQ(initialised, (std::vector<int64_t>{4, 3}));                  // in list order
}

TEST_F(StoredProVaultsTest, aFailingInitialisationIsReportedAndTheOthersStillRun) {
    std::vector<int64_t> initialised;
    const ProVaultStartupStep failingFirst = [&initialised](std::shared_ptr<ProVaultEngine> orchestrator) -> QCoro::Task<> {
        // Vault 4 is the first in the list, so its failure comes before vault 3 has had its turn.
        // Thrown inside a coroutine, the error is held by the task and has to be picked up there
        // to be reported.
        if (orchestrator->index() == 4) throw StateError("refused");
        initialised.push_back(orchestrator->index());
        co_return;
    };
    createStoredProVaultOrchestrators(vaultListOrchestrator(), failingFirst);
    // Gives the background tasks the chance to finish and report before the checks.
    testsupport::drainEvents();
    EXPECT_EQ(initialised, (std::vector<int64_t>{3}));
    // Vault 4 keeps its orchestrator although its initialisation failed: creation does not depend
    // on that step.
    EXPECT_EQ(vaultListOrchestrator().proVaultOrchestrators.size(), 2u);
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("initProVault"));
}

// Takes the place of the timer: the scheduling function given to startPeriodicTasks() stores the
// period and the callback, and the test then fires the callback by hand.
TEST_F(StoredProVaultsTest, theDailyRefreshRunsOnceADayForTheVaultsOfThatMoment) {
    std::chrono::seconds period{0};
    std::function<void()> tick;
    std::vector<int64_t> refreshed;
    startPeriodicTasks(
        [&](std::chrono::seconds p, std::function<void()> t) {
            period = p;
            tick = std::move(t);
        },
        recording(refreshed));
    // One day is 24 * 60 * 60 = 86400 seconds.
    EXPECT_EQ(period, std::chrono::seconds(86400));
    // Calling an empty std::function throws, so the test stops here if nothing was scheduled.
    ASSERT_TRUE(tick);
    EXPECT_TRUE(refreshed.empty());  // start-up already refreshed each vault

    tick();  // no Pro vault yet
    EXPECT_TRUE(refreshed.empty());

    std::vector<int64_t> initialised;
    createStoredProVaultOrchestrators(vaultListOrchestrator(), recording(initialised));
    // Both vaults were created after the task was scheduled, so the callback must read the map at
    // each run. They are visited by index, 3 then 4, not in the list order used at creation.
    tick();
    EXPECT_EQ(refreshed, (std::vector<int64_t>{3, 4}));
    vaultListOrchestrator().proVaultOrchestrators.erase(3);
    // With vault 3 gone, this run adds a single 4 to the earlier {3, 4}.
    tick();
    EXPECT_EQ(refreshed, (std::vector<int64_t>{3, 4, 4}));
}

// The three steps run in order against the vault's server: the configuration
// (with the browser set-up preference), this device's metadata, then the
// Shamir recovery status (no request pending: no periodic refresh).
TEST_F(StoredProVaultsTest, theInitialisationRefreshesTheConfigurationSendsTheDeviceMetadataThenFetchesTheRecoveryStatus) {
    // Fixed names replace those of the machine running the test, so the metadata sent can be
    // compared with a known value.
    setDeviceNamesSource([] { return DeviceNames{QStringLiteral("Debian 12"), QStringLiteral("alice-laptop")}; });
    testsupport::FakeProConfigRoutes config(*pro);
    testsupport::FakeProShamir shamir(*pro);
    PersistableVaultList list = vaultListOrchestrator().rawVaultList();
    // The list must hold the description of the engine being initialised, since the new device
    // name is looked for in its entry at the end.
    list.proVaultList = {engine->description()};
    vaultListOrchestrator().setRawVaultList(list);
    wait(vaultListOrchestrator().persist());
    vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;

    wait(initProVault(engine));

    std::vector<QString> routes;
    for (const testsupport::RecordedRequest& request : pro->http().requests()) {
        if (request.path == testsupport::FakeProServer::pathOf(QStringLiteral("bank-config")) ||
            request.path == testsupport::FakeProServer::pathOf(QStringLiteral("update-device-metadata")) ||
            request.path == testsupport::FakeProServer::pathOf(QStringLiteral("get-shamir-recovery-status"))) {
            // Requests to other routes are ignored and consecutive repeats count once: config,
            // config, metadata, status gives three entries. Going back to an earlier route would
            // still add a fourth and fail the comparison.
            if (routes.empty() || routes.back() != request.path) routes.push_back(request.path);
        }
    }
    EXPECT_EQ(routes, (std::vector<QString>{testsupport::FakeProServer::pathOf(QStringLiteral("bank-config")),
                                            testsupport::FakeProServer::pathOf(QStringLiteral("update-device-metadata")),
                                            testsupport::FakeProServer::pathOf(QStringLiteral("get-shamir-recovery-status"))}));
    // Must hold before the value is dereferenced in the next check.
    ASSERT_TRUE(engine->shamirRecoveryStatus.value());
    EXPECT_TRUE(std::holds_alternative<RecoveryNotStarted>(*engine->shamirRecoveryStatus.value()));
    EXPECT_FALSE(engine->shamirRecoveryStatusTimer);
    EXPECT_EQ(config.state().acceptedMetadata.size(), 1u);
    EXPECT_EQ(vaultListOrchestrator().rawVaultList().proVaultList[0].deviceMetadata().deviceName,
              QStringLiteral("alice-laptop"));
    EXPECT_TRUE(m_reporter->reports.empty());
    // The names source is global, so the one set above is taken out again for the tests that
    // follow.
    setDeviceNamesSource({});
}

}  // namespace
