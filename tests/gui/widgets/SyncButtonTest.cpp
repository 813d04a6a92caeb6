// The synchronisation button's table: badge, tooltip in both languages,
// pressable only after a success or a failure, the arrow turning only while
// syncing and shown.

#include "gui/widgets/SyncButton.h"

#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// One row gives the inputs, online and state, then what the button must show and do. An invalid
// QColor() as badge means that badgeColor() must return an invalid colour too.
struct SyncButtonCase {
    const char* name;
    bool online;
    SyncState state;
    bool pressable;
    bool turning;
    QColor badge;
    QString english;
    QString french;
};

TEST(SyncButtonTest, TheFourRowsOfTheTable) {
    // The offline row carries SyncState::success on purpose: that state alone makes the button
    // pressable, as the third row shows, so the row proves that a lost connection wins over the
    // state.
    const std::vector<SyncButtonCase> cases = {
        {"offline", false, SyncState::success, false, false, QColor(), "No network connection",
         "Pas de connexion réseau"},
        {"syncing", true, SyncState::syncing, false, true, QColor(0xDD, 0x6B, 0x20), "Synchronizing",
         "Synchronisation en cours"},
        {"success", true, SyncState::success, true, false, QColor(0x38, 0xB2, 0xAC), "Synchronized", "Synchronisé"},
        {"failure", true, SyncState::failure, true, false, QColor(0xE5, 0x3E, 0x3E), "Retry synchronization",
         "Réessayer la synchronisation"},
    };
    for (const SyncButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const AppLanguage lang : {AppLanguage::english, AppLanguage::french}) {
            guitest::ScopedLanguage language(lang);
            // Both observables are declared before the button, so they are destroyed after it.
            ObservableValue<SyncState> state(c.state);
            ObservableValue<bool> online(c.online);
            int presses = 0;
            SyncButton button([&] { ++presses; }, state, online);
            guitest::showActive(button, QSize(40, 40));
            EXPECT_EQ(button.toolTip(), lang == AppLanguage::english ? c.english : c.french);
            EXPECT_EQ(button.accessibleName(), button.toolTip());
            EXPECT_EQ(button.isEnabled(), c.pressable);
            EXPECT_EQ(button.isTurning(), c.turning);
            EXPECT_EQ(button.badgeColor(), c.badge);
            // The click is sent in every row; Qt gives no mouse input to a disabled widget, so
            // presses must stay 0 there.
            QTest::mouseClick(&button, Qt::LeftButton);
            EXPECT_EQ(presses, c.pressable ? 1 : 0);
        }
    }
}

TEST(SyncButtonTest, TheArrowTurnsOnlyWhileSyncingAndShown) {
    ObservableValue<SyncState> state(SyncState::success);
    ObservableValue<bool> online(true);
    SyncButton button([] {}, state, online);
    // Syncing starts before the first show, which separates the two conditions: the state is right
    // but the button is hidden.
    state.setValue(SyncState::syncing);
    EXPECT_FALSE(button.isTurning());  // not shown yet
    guitest::showActive(button, QSize(40, 40));
    EXPECT_TRUE(button.isTurning());
    button.hide();
    EXPECT_FALSE(button.isTurning());
    button.show();
    EXPECT_TRUE(button.isTurning());
    // The state stays syncing here, so going offline stops the arrow by itself and coming back
    // online restarts it without a new state.
    online.setValue(false);
    EXPECT_FALSE(button.isTurning());
    online.setValue(true);
    EXPECT_TRUE(button.isTurning());
    state.setValue(SyncState::success);
    EXPECT_FALSE(button.isTurning());
    // Once stopped, the arrow is back at 0 and not left tilted where the turn ended.
    EXPECT_EQ(button.angle(), 0);
}

}  // namespace
