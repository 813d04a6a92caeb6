// The production story entries of the screens: the two browser-set-up
// entries open the list of installed browsers once the program's start has
// filled their slot; and the production implementation is registered on
// first use, a fake standing in for it in a scope.

#include "gui/pages/browser_extension/BrowserExtensionStatuses.h"
#include "gui/pages/browser_extension/BrowserManualSetupScreen.h"
#include "gui/services/ClipboardStories.h"
#include "gui/services/EmergencyMessageBannerStories.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/ShellServices.h"
#include "gui/services/StoryInterface.h"
#include "gui/services/VaultEntranceStories.h"
#include "gui/services/VaultListStories.h"

#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "support/AsyncTestSupport.h"
#include "support/FakeAppTimers.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingBrowserExtensionStories.h"
#include "support/gui/RecordingControlFakes.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Members are built in order and destroyed in reverse, so the fakes declared before the App are in
// place for its whole life. Keep app last.
class BrowserSetupsEntriesTest : public ::testing::Test {
protected:
    BrowserSetupsEntriesTest() { guitest::showActive(app); }
    // Runs while the App and the fakes still exist. Open dialogs are popped and their pending
    // events run first; then the showing flag, the slot and the screen registration, which outlive
    // the fixture, are cleared so the next test starts without them.
    ~BrowserSetupsEntriesTest() override {
        app.navigator().popToFirst();
        testsupport::drainEvents();
        browserSetupsDialogShowing() = false;
        BrowserExtensionConfigStories::showBrowserExtensionSetupsDialog = nullptr;
        ScreenFactory::unregisterScreen(QStringLiteral("BrowserManualSetupScreen"));
    }

    guitest::ScopedShellFakes shellFakes;
    ScopedControlFakes controls;
    ScopedBrowserExtensionStories stories;
    testsupport::FakeAppTimers timers;
    App app;
};

TEST_F(BrowserSetupsEntriesTest, TheVaultListAndVaultScreenEntriesOpenTheInstalledBrowsersOnceTheStartFilledTheSlot) {
    // What the start's browser-extension step runs.
    registerBrowserExtensionScreens();
    // Each entry makes its own production stories when called, so both reach the dialog through
    // the shared slot.
    const std::pair<const char*, std::function<void()>> entries[] = {
        {"vault list", [] { VaultListStories::makeProduction()->showBrowserExtensionSetupsDialog(); }},
        {"vault screen", [] { VaultEntranceStories::makeProduction()->showBrowserExtensionSetupsDialog(); }},
    };
    for (const auto& [name, entry] : entries) {
        SCOPED_TRACE(name);
        entry();
        testsupport::drainEvents();
        EXPECT_NE(qobject_cast<BrowserExtensionSetupsDialog*>(app.navigator().top()), nullptr);
        // Back to the first route, so the dialog opened by one entry can't satisfy the check for
        // the next.
        app.navigator().popToFirst();
        testsupport::drainEvents();
    }
}

TEST(StoryInterfacesTest, TheProductionImplementationIsRegisteredOnFirstUseAndFakesReplaceIt) {
    // An earlier test may have left an implementation registered; removing it makes the next call
    // a real first use.
    ServiceRegistry::instance().unregisterService<ShellServices>();
    ShellServices& first = storyInterface<ShellServices>();
    EXPECT_EQ(&first, &storyInterface<ShellServices>());
    {
        auto fake = ShellServices::makeProduction();
        ScopedStoryInterface<ShellServices> scoped(fake);
        EXPECT_EQ(&storyInterface<ShellServices>(), fake.get());
    }
    // The scope's end puts back the very instance it displaced, not a newly made one, so the
    // reference taken at the start is still the registered object.
    EXPECT_EQ(&storyInterface<ShellServices>(), &first);
    ServiceRegistry::instance().unregisterService<ShellServices>();
}

}  // namespace
