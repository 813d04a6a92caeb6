/*
 * Checks how the shown-for-autolock value is derived from the application's visible and active
 * notifiers and from the number of holds taken. The three values are reached through free
 * functions and outlive a test, so the fixture sets both notifiers to false before and after each
 * one. A subscription records every change, which lets a test prove that nothing flickered in
 * between.
 */
#include "business_logic/business_state/app_indicators/AutolockHold.h"

#include "business_logic/business_state/app_indicators/AppVisibilityListener.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

class AutolockHoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        isAppVisibleNotifier().setValue(false);
        isAppActiveNotifier().setValue(false);
        // Subscribing after the resets keeps their notifications out of the recorded changes.
        m_changes = isAppShownForAutolock().subscribe([this](const bool& shown) { changes.push_back(shown); });
    }
    void TearDown() override {
        // Unsubscribed first, so that the resets below no longer reach the vector.
        m_changes.unsubscribe();
        isAppVisibleNotifier().setValue(false);
        isAppActiveNotifier().setValue(false);
    }

    std::vector<bool> changes;

private:
    Subscription m_changes;
};

TEST_F(AutolockHoldTest, ShownOnlyWhileVisibleAndActive) {
    const struct {
        bool visible;
        bool active;
        bool shown;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    // The value is read after both notifiers are set, so a state passed through between the two
    // calls does not matter.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "visible " << c.visible << ", active " << c.active);
        isAppVisibleNotifier().setValue(c.visible);
        isAppActiveNotifier().setValue(c.active);
        EXPECT_EQ(isAppShownForAutolock().value(), c.shown);
    }
}

TEST_F(AutolockHoldTest, AHoldKeepsTheApplicationShownWhileAnyIsTaken) {
    isAppVisibleNotifier().setValue(true);
    isAppActiveNotifier().setValue(true);
    changes.clear();
    {
        AutolockHold dialog;
        // The file dialog takes the focus: the application is inactive, still shown.
        isAppActiveNotifier().setValue(false);
        EXPECT_TRUE(isAppShownForAutolock().value());
        {
            auto nested = std::make_unique<AutolockHold>();
            // Holds are counted, not flagged: the inner one ends with its block, taking the count
            // from 2 to 1, and the outer one still keeps the application shown.
            EXPECT_EQ(autolockHoldCount().value(), 2);
        }
        EXPECT_TRUE(isAppShownForAutolock().value());
        EXPECT_TRUE(changes.empty());
    }
    EXPECT_EQ(autolockHoldCount().value(), 0);
    EXPECT_FALSE(isAppShownForAutolock().value());
    // Releasing the last hold exposes the inactive state at once, as a single change.
    EXPECT_EQ(changes, std::vector<bool>{false});
}

}  // namespace
