// The access screen's hooks follow the current vault and its state.

#include "business_logic/stories/shared_vault/perso_shared_vault/recipients/RecipientStoriesTestFixture.h"

#include "business_logic/stories/shared_vault/perso_shared_vault/recipients/PersoSharedVaultHooks.h"

#include <QSignalSpy>

namespace {

using namespace recipientstoriestest;

// Each hook is built on an element id and paired with a QSignalSpy, so the tests check both the
// value and how often changed is emitted.
class PersoSharedVaultHooksTest : public RecipientStoriesTest {};

TEST_F(PersoSharedVaultHooksTest, MyRecipientIndexFollowsTheCurrentVaultAndLeaving) {
    // This user is recipient 2 of the shared vault, and the last argument leaves the engine
    // registered but not current, so the hook starts without a value.
    auto engine = vaultWithBob({}, true, 2, false);
    UseMyRecipientIndex index(kItemShared + "/1_3_1");
    QSignalSpy changes(&index, &UseMyRecipientIndex::changed);
    EXPECT_EQ(index.value(), std::nullopt);

    setCurrentVault(1, false);
    EXPECT_EQ(index.value(), std::optional<int64_t>(2));
    // The spy is attached after construction, so the count covers only later changes: one here for
    // none to 2, and a second below for 2 to none.
    EXPECT_EQ(changes.count(), 1);

    // A rebuild that changes nothing for the hook emits nothing.
    engine->_rebuildFullState();
    EXPECT_EQ(changes.count(), 1);

    runTask(Stories::storyPersoSharedVaultLeave(2, kItemShared, record("onSuccess"), recordError()));
    EXPECT_EQ(index.value(), std::nullopt);
    EXPECT_EQ(changes.count(), 2);

    UseMyRecipientIndex unknown(QStringLiteral("9_9/1_3_1"));
    EXPECT_EQ(unknown.value(), std::nullopt);
}

TEST_F(PersoSharedVaultHooksTest, PersoSharedVaultFollowsTheStateUntilTheVaultLocks) {
    auto engine = vaultWithBob();
    UsePersoSharedVault hook(kItemShared + "/1_3_1");
    QSignalSpy changes(&hook, &UsePersoSharedVault::changed);
    ASSERT_TRUE(hook.value());
    EXPECT_EQ(hook.value()->name, QStringLiteral("Team"));
    EXPECT_EQ(hook.value()->recipients, (std::vector<PersoSharedVaultRecipient>{{1, "Me", vaultId}}));

    engine->_rebuildFullState();
    EXPECT_EQ(changes.count(), 0);

    runTask(Stories::storyPersoSharedVaultAddRecipient(
        kItemShared,
        [this](std::vector<TrustedContactState>) -> QCoro::Task<std::optional<QString>> { co_return bobRelation; },
        {}, {}, {}, {}));
    ASSERT_TRUE(hook.value());
    EXPECT_EQ(hook.value()->recipients.size(), 2u);
    // Only a lower bound is checked, because adding a recipient may refresh the state more than
    // once.
    EXPECT_GE(changes.count(), 1);

    // The count so far is not fixed, so the lock is measured against it: locking must add exactly
    // one emission.
    const int before = changes.count();
    runTask(engine->lock());
    waitForLocks();
    EXPECT_EQ(hook.value(), std::nullopt);
    EXPECT_EQ(changes.count(), before + 1);

    UsePersoSharedVault none(kItemShared);
    EXPECT_EQ(none.value(), std::nullopt);
}

}  // namespace
