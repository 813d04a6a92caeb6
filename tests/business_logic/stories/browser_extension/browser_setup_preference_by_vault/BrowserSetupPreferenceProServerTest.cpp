// The set-up preferences of a Pro vault against its (fake) server: the
// fetch, the user's switch written to the server, a failed fetch, and an
// administrator's requirement arriving through the fetch.

#include "business_logic/stories/browser_extension/browser_setup_preference_by_vault/BrowserSetupPreferenceByVault.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/ProVaultEngineTestFixture.h"

#include "support/FakeProBodies.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace prosetuppreferencetest {

using namespace proenginetest;
using testsupport::FakeReply;
namespace fakepro = testsupport::fakepro;

const QString kGetRoute = QStringLiteral("get-browser-setup-preference");
const QString kSetRoute = QStringLiteral("set-browser-setup-preference");

// Runs each test on one unlocked Pro engine that is at once the only entry of the vault list and
// the current vault. The switch story takes no engine as argument, so it can reach this one only
// through that shared state, while the fetch is handed the engine directly.
class BrowserSetupPreferenceProServerTest : public ProEngineTest {
protected:
    void SetUp() override {
        ProEngineTest::SetUp();
        // The hooks and the preference map outlive a test, so they are emptied before the engine
        // is unlocked. An entry left by an earlier test would otherwise be found under the same
        // vault index.
        ProSynchroHooks::reset();
        resetBrowserSetupPreferencesForTests();
        unlockEngine(proContentOf({}));
        vaultListOrchestrator().resetForTests();
        PersistableVaultList list = PersistableVaultList::empty();
        list.proVaultList = {engine->description()};
        list.nextVaultIndex = kVaultIndex + 1;
        vaultListOrchestrator().setRawVaultList(list);
        // The raw list holds only the engine's description, so the engine itself is registered
        // under the same index. Both must be in place before the state is recomputed and the vault
        // is made current.
        vaultListOrchestrator().proVaultOrchestrators[kVaultIndex] = engine;
        vaultListOrchestrator().recomputeState();
        currentVault().setValue(CurrentVault{kVaultIndex, true});
    }
    void TearDown() override {
        // Events still pending run while the engine, the list and the preferences exist. The
        // shared state is then cleared before the base fixture is torn down.
        testsupport::drainEvents();
        currentVault().setValue(std::nullopt);
        resetBrowserSetupPreferencesForTests();
        vaultListOrchestrator().resetForTests();
        ProSynchroHooks::reset();
        ProEngineTest::TearDown();
    }
    // Empty when the vault has no entry at all, which differs from an entry whose two flags are
    // false. The tests of a failed fetch and of a refused switch rely on that difference.
    std::optional<BrowserSetupPreferences> entry() const {
        const auto& map = _browserSetupPreferencesByVault().value();
        const auto it = map.find(kVaultIndex);
        if (it == map.end()) return std::nullopt;
        return it->second;
    }
    void fetch() { wait(getProVaultBrowserSetupPreferences(engine)); }

    ScopedRecordingReporter reporter;
};

TEST_F(BrowserSetupPreferenceProServerTest, TheFetchStoresWhatTheServerSaysAndAFailureKeepsIt) {
    struct Step {
        const char* what;
        std::optional<FakeReply> failure;  // none: the server answers with its state
        bool admin;
        bool user;
        BrowserSetupPreferences expected;
    };
    // The order matters: the third step expects what the second one stored. Its server state says
    // false for both flags, so finding {true, false} proves the failed answer replaced nothing.
    const std::vector<Step> steps{
        {"the user's choice", std::nullopt, false, true, BrowserSetupPreferences{false, true}},
        {"an administrator's requirement", std::nullopt, true, false, BrowserSetupPreferences{true, false}},
        {"a server error keeps the last answer", fakepro::error(500, "server_error"), false, false,
         BrowserSetupPreferences{true, false}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        pro->state().adminForceSafeBrowserSetup = step.admin;
        pro->state().userUseSafeBrowserSetup = step.user;
        if (step.failure) pro->reply(kGetRoute, *step.failure);
        fetch();
        EXPECT_EQ(entry(), step.expected);
    }
    // Three steps make three requests, so the 500 is not retried and no step is answered from the
    // stored entry.
    EXPECT_EQ(pro->countOf(kGetRoute), steps.size());
    // The combined status still shows the requirement kept from the second step, although the
    // server's state was set to false in the third.
    EXPECT_TRUE(useUnsafeBrowserSetupStatus().anyAdminForceSafeBrowserSetup);
}

// With nothing stored before, a failure still creates an entry. The comparison would fail on an
// absent one.
TEST_F(BrowserSetupPreferenceProServerTest, AFirstFetchThatFailsStoresNeitherFlag) {
    pro->reply(kGetRoute, fakepro::error(500, "server_error"));
    fetch();
    EXPECT_EQ(entry(), BrowserSetupPreferences{});
    ASSERT_FALSE(reporter->reports.empty());
    EXPECT_EQ(reporter->reports.back().context, QStringLiteral("getBrowserSetupPreferences"));
}

TEST_F(BrowserSetupPreferenceProServerTest, TheSwitchIsWrittenToTheServerOfTheOpenProVault) {
    // The fetch stores the administrator's flag first, so that the loop can show a write of the
    // user's choice leaving it alone.
    pro->state().adminForceSafeBrowserSetup = true;
    fetch();
    // True comes first because the server starts at false; each pass therefore changes the value,
    // and the second shows that the switch can also be turned off.
    for (const bool value : {true, false}) {
        SCOPED_TRACE(value);
        int errors = 0;
        int noUnlocked = 0;
        wait(storyUpdateBrowserSetupUserPreference([&] { ++errors; }, [&] { ++noUnlocked; }, nullptr, value));
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(noUnlocked, 0);
        EXPECT_EQ(pro->state().userUseSafeBrowserSetup, value);
        // The administrator's flag read before stays beside the user's choice.
        EXPECT_EQ(entry(), (BrowserSetupPreferences{true, value}));
        // With a Pro vault the choice is the server's, never the local flag.
        EXPECT_FALSE(wait(BrowserExtensionForceSafePersistor::get()));
    }
    EXPECT_EQ(pro->countOf(kSetRoute), 2u);
}

// No fetch comes first, so the map has no entry for the vault. Its absence at the end shows that
// the refused choice was not stored locally ahead of the server's answer.
TEST_F(BrowserSetupPreferenceProServerTest, ASwitchRefusedByTheServerChangesNothingAndSaysSo) {
    pro->reply(kSetRoute, fakepro::error(500, "server_error"));
    int errors = 0;
    wait(storyUpdateBrowserSetupUserPreference([&] { ++errors; }, nullptr, nullptr, true));
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(pro->state().userUseSafeBrowserSetup);
    EXPECT_FALSE(entry().has_value());
}

}  // namespace prosetuppreferencetest
