// The app services started by App: the root folder's name, the clipboard
// preference read at each change of the current vault, and the emergency
// messages following the window's visibility.

#include "gui/app/AppServicesWrapper.h"

#include "business_logic/business_state/app_indicators/AppVisibilityListener.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/services/folder_tree/FolderTree.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "support/FakeEmergencyMessageFetcher.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"
#include "support/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Builds real App objects over faked shell services and reads back the calls those fakes record.
// Two program-wide values drive everything: the visibility of the window and the current vault,
// which the tests change while an App is alive. Both outlive any App, so the fixture clears them
// before and after each test. Destroying an App is part of what is tested, hence the inner blocks.
// The last test puts the program's own shell services in place of the fakes and counts fetches.
class AppServicesWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        isAppVisibleNotifier().setValue(false);
        currentVault().setValue(std::nullopt);
    }
    // Runs before the fixture's members are destroyed, so the fakes still answer whatever these
    // resets and the drained events set off.
    void TearDown() override {
        isAppVisibleNotifier().setValue(false);
        currentVault().setValue(std::nullopt);
        testsupport::drainEvents();
    }
    guitest::ScopedShellFakes fakes;
};

TEST_F(AppServicesWrapperTest, EmergencyMessagesArePausedUntilTheWindowIsVisibleThenFollowIt) {
    {
        // The start itself records the first pause, because SetUp left the window hidden. After
        // it, each change of the value adds one call.
        App app;
        EXPECT_EQ(fakes.shell().calls, QStringList{"pauseEmergencyMessagePeriodicFetch"});
        isAppVisibleNotifier().setValue(true);
        isAppVisibleNotifier().setValue(false);
        isAppVisibleNotifier().setValue(true);
        EXPECT_EQ(fakes.shell().calls,
                  (QStringList{"pauseEmergencyMessagePeriodicFetch", "launchEmergencyMessagePeriodicFetch",
                               "pauseEmergencyMessagePeriodicFetch", "launchEmergencyMessagePeriodicFetch"}));
    }
    fakes.shell().calls.clear();
    // Built while visible: a launch first. Gone: it follows nothing any more.
    {
        App app;
        EXPECT_EQ(fakes.shell().calls, QStringList{"launchEmergencyMessagePeriodicFetch"});
    }
    isAppVisibleNotifier().setValue(false);
    EXPECT_EQ(fakes.shell().calls, QStringList{"launchEmergencyMessagePeriodicFetch"});
}

TEST_F(AppServicesWrapperTest, TheClipboardPreferenceIsReadAgainAtEveryChangeOfTheCurrentVault) {
    setCurrentVault(2, false);
    App app;
    // The window is hidden here, so the App also records a pause when it starts. Taking it out
    // leaves the clipboard calls alone to compare.
    fakes.shell().calls.removeAll(QStringLiteral("pauseEmergencyMessagePeriodicFetch"));
    EXPECT_EQ(fakes.shell().calls, QStringList{"useVaultClipboardPreference:2"});
    setCurrentVault(5, true);
    // Setting the same vault again records nothing, and neither does clearing it. The values 2, 5,
    // 5, none, 2 thus give the calls 2, 5, 2: vault 2 is read anew when it comes back.
    setCurrentVault(5, true);
    currentVault().setValue(std::nullopt);
    setCurrentVault(2, false);
    EXPECT_EQ(fakes.shell().calls, (QStringList{"useVaultClipboardPreference:2", "useVaultClipboardPreference:5",
                                                "useVaultClipboardPreference:2"}));
}

TEST_F(AppServicesWrapperTest, TheRootFolderIsNamedInTheLanguageOfTheApp) {
    {
        // Declared before the App, so the language is already French when the services start and
        // name the folder.
        guitest::ScopedLanguage french(AppLanguage::french);
        App app;
        EXPECT_EQ(rootFolderName(), QStringLiteral("Dossier racine"));
    }
    // A second App has to name the folder again: a name kept from the first one would still be the
    // French one.
    App app;
    EXPECT_EQ(rootFolderName(), QStringLiteral("Root folder"));
}

TEST_F(AppServicesWrapperTest, StepsOfLaterWorkAreFilledByTheirFactoriesInOrder) {
    // Writes its starts and stops to a list it does not own. The list is declared before the App,
    // so it is still there when the App's end stops the services.
    struct Recording final : AppService {
        Recording(QStringList* log, QString name) : log(log), name(std::move(name)) {}
        void start() override { log->append("start " + name); }
        void stop() override { log->append("stop " + name); }
        QStringList* log;
        QString name;
    };
    QStringList log;
    // The later step is registered first on purpose: the expected order below comes from the steps
    // of the wrapper, not from the order of these calls.
    AppServicesWrapper::setServiceFactory(AppServicesWrapper::Step::appLinks, [&log](App&) {
        return std::make_unique<Recording>(&log, QStringLiteral("appLinks"));
    });
    AppServicesWrapper::setServiceFactory(AppServicesWrapper::Step::systemTray, [&log](App&) {
        return std::make_unique<Recording>(&log, QStringLiteral("systemTray"));
    });
    {
        App app;
        EXPECT_EQ(log, (QStringList{"start systemTray", "start appLinks"}));
    }
    // The end of the App stops the services in the reverse of their starting order.
    EXPECT_EQ(log, (QStringList{"start systemTray", "start appLinks", "stop appLinks", "stop systemTray"}));
    // The factories are kept outside the App and refer to the local log. Left in place, they would
    // be called by the next App built, after the log is gone.
    AppServicesWrapper::setServiceFactory(AppServicesWrapper::Step::appLinks, {});
    AppServicesWrapper::setServiceFactory(AppServicesWrapper::Step::systemTray, {});
}

TEST_F(AppServicesWrapperTest, TheProgramsShellServicesFetchEmergencyMessagesWhileTheWindowIsVisible) {
    // In place before the App is built, so its start already reaches the program's services and
    // not the fixture's fakes.
    ScopedStoryInterface<ShellServices> production(ShellServices::makeProduction());
    testsupport::ScopedEmergencyMessageFetcher fetcher;
    ScopedRecordingReporter reporter;
    setCurrentVault(1, false);
    App app;
    isAppVisibleNotifier().setValue(true);
    testsupport::drainEvents();
    EXPECT_EQ(fetcher->calls, 1);
    // Hidden, the cycle pauses; shown again, it fetches at once.
    isAppVisibleNotifier().setValue(false);
    isAppVisibleNotifier().setValue(true);
    setCurrentVault(3, false);
    testsupport::drainEvents();
    // One fetch for each time the window was shown; the change of vault in between adds none.
    EXPECT_EQ(fetcher->calls, 2);
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(reporter->reports.empty()) << reporter->reports.front().message.toStdString();
    EXPECT_TRUE(reporter->logs.filter(QStringLiteral("Story not built yet: ")).isEmpty());
    EXPECT_EQ(app.navigator().routeNames(), QStringList{"VaultListScreen"});
}

}  // namespace
