/*
 * Checks a value holder that calls its listeners, in the order they subscribed, when a new value
 * differs from the current one. Each listener lives as long as its Subscription, which may be
 * moved, ended early or kept after the holder is gone. The later tests cover what happens during a
 * notification: a listener that throws, one that changes the list, and one that sets the value
 * again.
 */
#include "business_logic/services/foundation/ObservableValue.h"

#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

TEST(ObservableValueTest, notifiesListenersInOrderOnlyOnChange) {
    ObservableValue<int> value(0, QStringLiteral("counter"));
    std::vector<QString> calls;
    // The Subscription has to be kept in a variable; a discarded one would end at once and the
    // listener would hear nothing.
    Subscription first = value.subscribe([&](const int& v) { calls.push_back(QStringLiteral("first %1").arg(v)); });
    Subscription second = value.subscribe([&](const int& v) { calls.push_back(QStringLiteral("second %1").arg(v)); });

    value.setValue(0);  // equal: nobody is told
    value.setValue(1);
    value.setValue(1);
    EXPECT_EQ(calls, (std::vector<QString>{"first 1", "second 1"}));
    EXPECT_EQ(value.value(), 1);
}

TEST(ObservableValueTest, subscriptionsEndWithTheirScopeAndMayOutliveTheValue) {
    // Held by pointer so that the value can be destroyed while a Subscription to it still exists.
    auto value = std::make_unique<ObservableValue<int>>(0);
    int calls = 0;
    {
        Subscription scoped = value->subscribe([&](const int&) { ++calls; });
        EXPECT_EQ(value->listenerCount(), 1u);
        value->setValue(1);
    }
    EXPECT_EQ(value->listenerCount(), 0u);
    value->setValue(2);
    EXPECT_EQ(calls, 1);

    Subscription moved = value->subscribe([&](const int&) { ++calls; });
    // The registration passes to target without a second one being made: the next change raises
    // calls from 1 to 2, not 3.
    Subscription target = std::move(moved);
    EXPECT_FALSE(moved.isActive());
    value->setValue(3);
    EXPECT_EQ(calls, 2);
    value.reset();
    target.unsubscribe();  // after the value is gone: nothing happens
    EXPECT_FALSE(target.isActive());
}

TEST(ObservableValueTest, aThrowingListenerIsReportedAndTheOthersStillRun) {
    // Has to be in place before setValue, so that the listener's failure is recorded here.
    ScopedRecordingReporter reporter;
    ObservableValue<int> value(0, QStringLiteral("proxyState"));
    int after = 0;
    // Subscribed first, so the count in the next listener proves that the round went on after the
    // throw.
    Subscription failing = value.subscribe([](const int&) { throw std::runtime_error("listener failed"); });
    Subscription counting = value.subscribe([&](const int&) { ++after; });
    value.setValue(5);
    EXPECT_EQ(after, 1);
    ASSERT_EQ(reporter->reports.size(), 1u);
    // The context is the name given to the value followed by ".notify".
    EXPECT_EQ(reporter->reports[0].context, QStringLiteral("proxyState.notify"));
    EXPECT_EQ(reporter->reports[0].message, QStringLiteral("listener failed"));
}

TEST(ObservableValueTest, listenersMayChangeTheListWhileBeingNotified) {
    ObservableValue<int> value(0);
    std::vector<QString> calls;
    // Declared ahead of the first listener, which refers to both variables although they are
    // filled in later.
    Subscription second;
    Subscription added;
    Subscription first = value.subscribe([&](const int& v) {
        calls.push_back(QStringLiteral("first %1").arg(v));
        second.unsubscribe();  // removed before its turn: not called
        if (!added.isActive())
            added = value.subscribe([&](const int& w) { calls.push_back(QStringLiteral("added %1").arg(w)); });
    });
    second = value.subscribe([&](const int& v) { calls.push_back(QStringLiteral("second %1").arg(v)); });
    // In this round "first" drops "second" and adds "added", which is not called until the next
    // change. Setting 2 then reaches "first" and "added".
    value.setValue(1);
    value.setValue(2);
    EXPECT_EQ(calls, (std::vector<QString>{"first 1", "first 2", "added 2"}));
}

TEST(ObservableValueTest, aNestedChangeStopsTheOlderNotification) {
    ObservableValue<int> value(0);
    std::vector<QString> calls;
    Subscription first = value.subscribe([&](const int& v) {
        calls.push_back(QStringLiteral("first %1").arg(v));
        // Starts a full inner round with 2 while the round for 1 is still at its first listener.
        // When the inner round ends, the outer one must stop instead of passing on the stale 1.
        if (v == 1) value.setValue(2);
    });
    Subscription second = value.subscribe([&](const int& v) { calls.push_back(QStringLiteral("second %1").arg(v)); });
    value.setValue(1);
    // "second" never hears of 1 after having heard of 2.
    EXPECT_EQ(calls, (std::vector<QString>{"first 1", "first 2", "second 2"}));
}

// Shared pointers compare by address, so a new object counts as a change even when its content is
// equal.
TEST(ObservableValueTest, sharedImmutableStatesCompareByIdentity) {
    using State = std::shared_ptr<const std::vector<int>>;
    ObservableValue<State> value(std::make_shared<const std::vector<int>>(std::vector<int>{1}));
    int calls = 0;
    Subscription s = value.subscribe([&](const State&) { ++calls; });
    value.setValue(value.value());  // the same object
    value.setValue(std::make_shared<const std::vector<int>>(std::vector<int>{1}));  // equal content, new object
    EXPECT_EQ(calls, 1);
}

}  // namespace
