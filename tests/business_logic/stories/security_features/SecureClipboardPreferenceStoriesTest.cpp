/*
 * Checks three small security features on the fake vaults of the session-lock scenario: the secure
 * clipboard preference, the key-change hooks and the jailbreak warning, with the rating request
 * beside them. The hooks follow the current vault, so the tests drive them by switching it. The
 * clipboard preference is loaded asynchronously into a shared state, which is why the tests wait
 * for its value after a switch.
 */
#include "business_logic/stories/security_features/SecureClipboardPreferenceStories.h"

#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/stories/initialize/SessionLockScenario.h"
#include "business_logic/stories/security_features/JailbreakWarningStories.h"
#include "business_logic/stories/security_features/PublicKeyChangedHooks.h"
#include "business_logic/stories/app_stories/app_rating/AppRating.h"

#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

class SecurityFeatureHooksTest : public sessionlocktest::SessionLockVaults {
protected:
    void SetUp() override {
        SessionLockVaults::SetUp();
        // The state is static and outlives a test, so it is put back to true both before and after
        // each one.
        SecureClipboardPreferenceStories::shouldUseSecureClipboardState().setValue(true);
    }
    void TearDown() override {
        SecureClipboardPreferenceStories::shouldUseSecureClipboardState().setValue(true);
        SessionLockVaults::TearDown();
    }
    ScopedRecordingReporter reporter;
};

TEST_F(SecurityFeatureHooksTest, TheClipboardPreferenceOfEachCurrentVaultIsLoaded) {
    // Nothing in the application writes it: set by hand for vault 2.
    testsupport::runTask(SimpleStorage::set<bool>(SimpleStorage::buildKeyForVault(2, QStringLiteral("SHOULD_USE_SECURE_CLIPBOARD")),
                                                  false));
    setCurrentVault(1, false);
    const UseVaultClipboardPreference hook;
    testsupport::drainEvents();
    // Vault 1 has nothing stored, and an absent preference leaves the state true.
    EXPECT_TRUE(SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value());
    setCurrentVault(2, false);
    testsupport::spinUntil([] { return !SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value(); });
    setCurrentVault(1, false);
    // Coming back to vault 1 must undo vault 2's false, so an absent value is loaded as true and
    // not skipped.
    testsupport::spinUntil([] { return SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value(); });

    placeFile(QStringLiteral("settings.json"), R"({"VAULT_3_SHOULD_USE_SECURE_CLIPBOARD":"no"})");
    // The file was replaced behind the storage's back; without this call the map read earlier
    // would still be used. The text "no" is not a bool, so the load for vault 3 fails and is
    // reported.
    SimpleStorage::forgetCachedMap();
    setCurrentVault(3, true);
    testsupport::spinUntil([&] { return !reporter->reports.empty(); });
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("SecureClipboardPreferenceStories.init"));
    EXPECT_TRUE(SecureClipboardPreferenceStories::shouldUseSecureClipboardState().value());
}

TEST_F(SecurityFeatureHooksTest, TheKeyChangeHooksAreFalseWithoutACurrentProVault) {
    // The fake Pro vault is no engine: it carries no key alerts.
    setCurrentVault(3, true);
    // Both hooks are built once and stay alive while the current vault goes from Pro to personal
    // to none.
    const UseSigningPublicKeyChanged signing;
    const UseSharingPublicKeyChanged sharing;
    EXPECT_FALSE(signing.value());
    EXPECT_FALSE(sharing.value());
    setCurrentVault(1, false);
    EXPECT_FALSE(signing.value());
    currentVault().setValue(std::nullopt);
    EXPECT_FALSE(sharing.value());
}

TEST_F(SecurityFeatureHooksTest, TheJailbreakWarningIsStoppedForGoodAndTheRatingDoesNothing) {
    testsupport::runTask(storyDeactivateJailbreakWarning());
    EXPECT_TRUE(testsupport::runTask(JailbreakWarningPersistor::shouldNotShowJailbreakWarning()));
    testsupport::runTask(AppRating::storyRequestReviewOnce());
    // The log holds the jailbreak story alone, so the rating request neither logs nor reports.
    EXPECT_EQ(reporter->logs, QStringList{QStringLiteral("storyDeactivateJailbreakWarning")});
    EXPECT_TRUE(reporter->reports.empty());
}

}  // namespace
