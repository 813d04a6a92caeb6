/*
 * Exercises a graph of values in which changing a root recomputes what depends on it, directly or
 * through other values. Each value registers with a CascadeStateNotifier, which gives it an index
 * and a level one above its deepest dependency; a walk then goes up level by level, in creation
 * order within a level. Derived values notify their listeners during the walk, the root its own
 * afterwards. Dependencies are passed as indexes, so a value has to be created after those it
 * builds on. Creation itself computes, which is why tests clear the computed log before the change
 * they study.
 */
#include "business_logic/business_state/cascade/CascadeValueNotifier.h"

#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Each test builds its graph on its own registry (declared first, so it
// outlives the values) and records which computes ran, in order.
class CascadeValueNotifierTest : public ::testing::Test {
protected:
    using IntValue = CascadeValueNotifier<int>;

    std::unique_ptr<IntValue> root(const QString& name, int initial = 0) {
        // With an empty Compute and no dependencies the value is a root at level 0, which changes
        // through setValue() alone.
        return std::make_unique<IntValue>(initial, IntValue::Compute(), std::vector<int>{}, name, registry);
    }

    // A derived value named name whose compute is logged, then gives compute().
    std::unique_ptr<IntValue> derived(const QString& name, std::function<int()> compute, std::vector<int> dependencies) {
        // The -1 is only a placeholder: the first compute runs during construction and replaces
        // it.
        return std::make_unique<IntValue>(
            -1,
            [this, name, compute = std::move(compute)] {
                // Logged before compute() is called, so a compute that throws still appears in the
                // log.
                computed << name;
                return compute();
            },
            std::move(dependencies), name, registry);
    }

    // Records each notification of value as "<name>=<value>".
    Subscription listen(IntValue& value) {
        return value.subscribe([this, name = value.name()](const int& v) { notified << name + u'=' + QString::number(v); });
    }

    CascadeStateNotifier registry;
    QStringList computed;
    QStringList notified;
};

TEST_F(CascadeValueNotifierTest, levelsFollowTheDeepestDependency) {
    auto a = root("a");
    auto b = root("b");
    auto overRoots = derived("overRoots", [] { return 0; }, {a->cascadeIdx(), b->cascadeIdx()});
    // Its dependencies are at levels 1 and 0, and the deeper one counts: 1 + 1 = 2. At level 1 it
    // would share a level with overRoots, which it depends on.
    auto overLevel1AndRoot = derived("overLevel1AndRoot", [] { return 0; }, {overRoots->cascadeIdx(), a->cascadeIdx()});
    auto overLevel2 = derived("overLevel2", [] { return 0; }, {overLevel1AndRoot->cascadeIdx()});

    EXPECT_EQ(registry.levelOf(a->cascadeIdx()), 0);
    EXPECT_EQ(registry.levelOf(overRoots->cascadeIdx()), 1);
    EXPECT_EQ(registry.levelOf(overLevel1AndRoot->cascadeIdx()), 2);
    EXPECT_EQ(registry.levelOf(overLevel2->cascadeIdx()), 3);
    EXPECT_EQ(registry.maxLevel(), 3);
    // Indexes in order of creation, from 0.
    EXPECT_EQ(a->cascadeIdx(), 0);
    // Roots and derived values share one numbering, so the fifth value created has index 4.
    EXPECT_EQ(overLevel2->cascadeIdx(), 4);
}

TEST_F(CascadeValueNotifierTest, aDerivedValueIsComputedAtCreationWithoutNotifyingOrWalking) {
    auto a = root("a", 4);
    auto twice = derived("twice", [&] { return a->value() * 2; }, {a->cascadeIdx()});
    // 4 * 2, available without any setValue(): creation has already computed it.
    EXPECT_EQ(twice->value(), 8);
    EXPECT_EQ(computed, QStringList{"twice"});

    // Created later over twice: twice is not recomputed by that creation.
    auto plusOne = derived("plusOne", [&] { return twice->value() + 1; }, {twice->cascadeIdx()});
    EXPECT_EQ(plusOne->value(), 9);
    EXPECT_EQ(computed, (QStringList{"twice", "plusOne"}));
}

TEST_F(CascadeValueNotifierTest, aRootSetToAnEqualValueRecomputesNothing) {
    auto a = root("a", 1);
    auto copy = derived("copy", [&] { return a->value(); }, {a->cascadeIdx()});
    Subscription rootListener = listen(*a);
    computed.clear();

    // Equal to the stored value, so there is neither a walk nor a call to the root's own listener.
    a->setValue(1);
    EXPECT_TRUE(computed.isEmpty());
    EXPECT_TRUE(notified.isEmpty());
}

// a -> positive (level 1, a bool as 0/1) -> label (level 2) -> shout (level 3),
// and a level-1 value created after the level-2 one.
TEST_F(CascadeValueNotifierTest, theWalkGoesLevelByLevelInCreationOrderAndReachesEveryDependentOnce) {
    auto a = root("a", 1);
    auto other = root("other", 0);
    auto positive = derived("positive", [&] { return a->value() > 0 ? 1 : 0; }, {a->cascadeIdx()});
    auto label = derived("label", [&] { return positive->value() * 10 + other->value(); },
                         {positive->cascadeIdx(), other->cascadeIdx()});
    // Does not list a: reached through label only.
    auto shout = derived("shout", [&] { return label->value() * 100; }, {label->cascadeIdx()});
    // Created after label and shout but on level 1, so it has to run before both: creation order
    // counts only within a level.
    auto lateLevel1 = derived("lateLevel1", [&] { return a->value() + 1; }, {a->cascadeIdx()});
    // A diamond: over two level-1 values of a.
    auto both = derived("both", [&] { return positive->value() + lateLevel1->value(); },
                        {positive->cascadeIdx(), lateLevel1->cascadeIdx()});
    // Depends on other alone, so its absence from computed shows that a walk leaves out values the
    // changed root does not reach.
    auto unrelated = derived("unrelated", [&] { return other->value(); }, {other->cascadeIdx()});
    Subscription labelListener = listen(*label);
    Subscription shoutListener = listen(*shout);
    Subscription bothListener = listen(*both);
    computed.clear();

    // positive recomputes to the same 1: label and shout are still recomputed,
    // and their listeners stay silent because their values did not change.
    a->setValue(2);
    EXPECT_EQ(computed, (QStringList{"positive", "lateLevel1", "label", "both", "shout"}));
    // both was 1 + 2 = 3 and becomes 1 + 3 = 4. label stays at 10 and shout at 1000.
    EXPECT_EQ(notified, QStringList{"both=4"});

    computed.clear();
    notified.clear();
    a->setValue(-5);
    EXPECT_EQ(computed, (QStringList{"positive", "lateLevel1", "label", "both", "shout"}));
    // positive drops to 0, so label goes from 10 to 0 and shout from 1000 to 0, while both becomes
    // 0 + -4. The notifications come in walk order, hence both before shout.
    EXPECT_EQ(notified, (QStringList{"label=0", "both=-4", "shout=0"}));
    EXPECT_EQ(shout->value(), 0);
}

TEST_F(CascadeValueNotifierTest, aRootsOwnListenersRunAfterTheWholeWalk) {
    auto a = root("a");
    auto level1 = derived("level1", [&] { return a->value() + 1; }, {a->cascadeIdx()});
    auto level2 = derived("level2", [&] { return level1->value() + 1; }, {level1->cascadeIdx()});
    std::vector<int> seenByRootListener;
    Subscription rootListener = a->subscribe([&](const int&) {
        // Read inside the listener to catch the state at that moment. Run before the walk, it
        // would see the old 1 and 2 instead of 11 and 12.
        seenByRootListener = {level1->value(), level2->value()};
        notified << QStringLiteral("root listener");
    });
    Subscription level2Listener = listen(*level2);

    a->setValue(10);
    EXPECT_EQ(seenByRootListener, (std::vector<int>{11, 12}));
    EXPECT_EQ(notified, (QStringList{"level2=12", "root listener"}));
}

TEST_F(CascadeValueNotifierTest, aThrowingComputeEndsTheWalkIsReportedAndTheRootsListenersStillRun) {
    ScopedRecordingReporter reporter;
    auto a = root("a");
    auto fragile = derived("fragile", [&] {
        if (a->value() == 13) throw std::runtime_error("no 13");
        return a->value();
    }, {a->cascadeIdx()});
    // On the same level as fragile but created later, so the exception cuts it off from the walk.
    auto after = derived("after", [&] { return a->value() * 2; }, {a->cascadeIdx()});
    bool rootListenerRan = false;
    Subscription rootListener = a->subscribe([&](const int&) { rootListenerRan = true; });
    computed.clear();

    // The exception does not leave setValue(); it reaches the test through the reporter.
    a->setValue(13);
    EXPECT_EQ(computed, QStringList{"fragile"});
    EXPECT_EQ(after->value(), 0);  // not reached: keeps its value until the next walk
    EXPECT_TRUE(rootListenerRan);
    ASSERT_EQ(reporter->reports.size(), 1u);
    // The report names the root whose change started the walk, not the value whose compute failed.
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("a.notify"));
    EXPECT_EQ(reporter->reports[0].message, QStringLiteral("no 13"));

    // A failed walk does no lasting harm: the next change recomputes both values, after becoming
    // 14 * 2 = 28.
    a->setValue(14);
    EXPECT_EQ(fragile->value(), 14);
    EXPECT_EQ(after->value(), 28);
}

TEST_F(CascadeValueNotifierTest, aComputeThrowingAtCreationFailsTheCreationAndLeavesNothingBehind) {
    auto a = root("a");
    // The constructor throws, so the caller gets no object, and the registration made for it has
    // to be undone as well.
    EXPECT_THROW(derived("broken", []() -> int { throw std::runtime_error("cannot"); }, {a->cascadeIdx()}),
                 std::runtime_error);
    auto sound = derived("sound", [&] { return a->value(); }, {a->cascadeIdx()});
    computed.clear();

    a->setValue(3);  // the failed value is gone: the walk must not reach it
    EXPECT_EQ(computed, QStringList{"sound"});
    // Index 1 went to broken and is not handed out again: had sound received it, the level here
    // would be 1.
    EXPECT_EQ(registry.levelOf(1), -1);
}

TEST_F(CascadeValueNotifierTest, writingADerivedValueFromOutsideNotifiesButStartsNoWalk) {
    auto a = root("a");
    auto level1 = derived("level1", [&] { return a->value(); }, {a->cascadeIdx()});
    auto level2 = derived("level2", [&] { return level1->value(); }, {level1->cascadeIdx()});
    Subscription level1Listener = listen(*level1);
    computed.clear();

    // Only a root's change starts a walk, so level2 keeps a value that no longer matches level1.
    // The 7 itself lasts until a changes and level1 is recomputed.
    level1->setValue(7);
    EXPECT_EQ(notified, QStringList{"level1=7"});
    EXPECT_TRUE(computed.isEmpty());
    EXPECT_EQ(level2->value(), 0);
}

TEST_F(CascadeValueNotifierTest, sharedCollectionsCompareByIdentity) {
    using List = std::shared_ptr<const std::vector<int>>;
    // Serves only to trigger walks: neither compute below reads it.
    CascadeValueNotifier<int> counter(0, {}, {}, QStringLiteral("counter"), registry);
    auto stored = std::make_shared<const std::vector<int>>(std::vector<int>{1, 2});
    // Rebuilds an equal list on every change; the other hands out the stored one.
    CascadeValueNotifier<List> rebuilt(
        List(), [&] { return std::make_shared<const std::vector<int>>(*stored); }, {counter.cascadeIdx()},
        QStringLiteral("rebuilt"), registry);
    CascadeValueNotifier<List> passedThrough(List(), [&] { return stored; }, {counter.cascadeIdx()},
                                             QStringLiteral("passedThrough"), registry);
    int rebuiltNotified = 0;
    int passedThroughNotified = 0;
    Subscription s1 = rebuilt.subscribe([&](const List&) { ++rebuiltNotified; });
    Subscription s2 = passedThrough.subscribe([&](const List&) { ++passedThroughNotified; });

    // Both numbers differ from the value before them, so each call starts a walk; setting the same
    // number twice would start only one.
    counter.setValue(1);
    counter.setValue(2);
    // Each walk makes a new pointer, which counts as a change although the contents are equal.
    // Handing out the stored pointer stays silent, so a compute should return the same object when
    // nothing changed.
    EXPECT_EQ(rebuiltNotified, 2);
    EXPECT_EQ(passedThroughNotified, 0);
}

TEST_F(CascadeValueNotifierTest, aListenerSettingAnotherRootStartsThatWalkAtOnce) {
    auto a = root("a");
    auto b = root("b");
    auto overA = derived("overA", [&] { return a->value(); }, {a->cascadeIdx()});
    auto overB = derived("overB", [&] { return b->value(); }, {b->cascadeIdx()});
    auto overBoth = derived("overBoth", [&] { return overA->value() + overB->value(); },
                            {overA->cascadeIdx(), overB->cascadeIdx()});
    // Writes to a root in the middle of a walk. The chain ends because nothing over b leads back
    // to overA.
    Subscription chain = overA->subscribe([&](const int& v) { b->setValue(v * 10); });
    computed.clear();

    a->setValue(1);
    // b's walk runs inside a's, when overA changes; overBoth then runs in both walks.
    EXPECT_EQ(computed, (QStringList{"overA", "overB", "overBoth", "overBoth"}));
    // In b's walk overA is already 1 and overB is 10, which gives 11; the second run, in a's walk,
    // finds the same inputs and the same sum.
    EXPECT_EQ(overBoth->value(), 11);
}

TEST(CascadeStateNotifierSharedTest, theRegistryOfTheRunIsOneObject) {
    // The fixture uses a registry of its own instead of this one, because its checks on indexes
    // need numbering that starts at 0.
    EXPECT_EQ(&CascadeStateNotifier::shared(), &CascadeStateNotifier::shared());
}

}  // namespace
