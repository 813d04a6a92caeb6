// The tray and the window's close behaviour, the ordered end of the run, and
// the animations stopped while the window is closed to the tray.

#include "gui/services/SystemTray.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"
#include "gui/app/App.h"
#include "gui/app/AppServicesWrapper.h"
#include "gui/app/Loader.h"
#include "gui/app/LoadingOverlay.h"
#include "gui/app/Navigator.h"
#include "gui/services/AppQuit.h"
#include "gui/services/AppUpdateDialog.h"
#include "gui/widgets/SyncButton.h"
#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"
#include "support/gui/FakeQuitPauses.h"
#include "support/gui/FakeTrayIcon.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingVaultUnlockStories.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

namespace system_tray_test {

using std::chrono::milliseconds;

using FakePauses = FakeQuitPauses;

class SystemTrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppQuit::resetForTests();
        AppQuit::setQuitForTests([this] { ++quits; });
        installAppServices();
    }
    void TearDown() override {
        app = nullptr;
        window.reset();
        for (int step = 2; step <= AppServicesWrapper::kStepCount; ++step) {
            AppServicesWrapper::setServiceFactory(static_cast<AppServicesWrapper::Step>(step), {});
        }
        registerAppWindow(nullptr);
        AppQuit::setQuitForTests({});
        AppQuit::resetForTests();
        QApplication::setQuitOnLastWindowClosed(true);
        testsupport::drainEvents();
    }

    // The App in a shown window, its services set up.
    void buildApp() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        app = new App;
        layout->addWidget(app);
        registerAppWindow(window.get());
        guitest::showActive(*window);
        testsupport::drainEvents();
    }
    void closeWindow() {
        window->close();
        testsupport::drainEvents();
    }

    guitest::ScopedShellFakes fakes;
    FakeTrayFactory trays;
    std::shared_ptr<RecordingVaultUnlockStories> unlock = std::make_shared<RecordingVaultUnlockStories>();
    ScopedStoryInterface<VaultUnlockStories> unlockRegistration{unlock};
    std::unique_ptr<QWidget> window;
    App* app = nullptr;
    int quits = 0;
};

TEST_F(SystemTrayTest, TheIconIsSetUpOnceShownAndACloseHidesTheWindowWhileTheRunGoesOn) {
    buildApp();
    ASSERT_FALSE(trays.made.isNull());
    FakeTrayIcon& tray = *trays.made;
    EXPECT_EQ(tray.calls, (QStringList{"setIcon", "setToolTip:Tessaryn by Ostrel", "show", "setContextMenu"}));
    EXPECT_TRUE(tray.iconSet);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    ASSERT_NE(tray.menu, nullptr);
    ASSERT_EQ(tray.menu->actions().size(), 2);
    EXPECT_EQ(tray.menu->actions()[0]->text(), QStringLiteral("Open"));
    EXPECT_EQ(tray.menu->actions()[1]->text(), QStringLiteral("Quit"));

    // A close request hides the window; nothing ends.
    closeWindow();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(AppQuit::isQuitting());
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(unlock->calls.isEmpty());

    // A click shows it again; a right click opens the menu; other events do nothing.
    tray.activate(TrayIcon::Activation::click);
    EXPECT_TRUE(window->isVisible());
    tray.calls.clear();
    tray.activate(TrayIcon::Activation::rightClick);
    tray.activate(TrayIcon::Activation::other);
    EXPECT_EQ(tray.calls, QStringList{"openContextMenu"});

    // "Open" brings the hidden window back.
    closeWindow();
    tray.menu->actions()[0]->trigger();
    EXPECT_TRUE(window->isVisible());

    // The App gone: the icon is removed.
    trays.calls.clear();
    delete app;
    app = nullptr;
    EXPECT_EQ(trays.calls, (QStringList{"setContextMenu", "hide"}));
    EXPECT_TRUE(trays.made.isNull());
}

TEST_F(SystemTrayTest, TheMenuSpeaksTheLanguageOfItsSetUp) {
    {
        guitest::ScopedLanguage french(AppLanguage::french);
        buildApp();
    }
    ASSERT_FALSE(trays.made.isNull());
    ASSERT_NE(trays.made->menu, nullptr);
    EXPECT_EQ(trays.made->menu->actions()[0]->text(), QStringLiteral("Ouvrir"));
    EXPECT_EQ(trays.made->menu->actions()[1]->text(), QStringLiteral("Quitter"));
}

TEST_F(SystemTrayTest, AFailureAtTheIconStepIsReportedAndTheLaterStepsAreSkippedSoClosingQuits) {
    ScopedRecordingReporter reporter;
    trays.failIcon = true;
    FakePauses pauses;
    buildApp();
    ASSERT_FALSE(trays.made.isNull());
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports.front().context, QStringLiteral("SystemTrayService.initSystemTrayOnDesktop"));
    EXPECT_EQ(trays.made->menu, nullptr);
    EXPECT_FALSE(trays.made->calls.contains(QStringLiteral("show")));

    // No icon: closing the window runs the ordered end.
    closeWindow();
    EXPECT_TRUE(AppQuit::isQuitting());
    EXPECT_EQ(unlock->calls, QStringList{"lockAll"});
    EXPECT_EQ(quits, 1);
}

TEST_F(SystemTrayTest, ADesktopWithoutATrayIsNoFaultAndClosingTheWindowQuits) {
    ScopedRecordingReporter reporter;
    trays.available = false;
    FakePauses pauses;
    buildApp();
    EXPECT_TRUE(reporter->reports.empty());
    EXPECT_TRUE(reporter->logs.contains(QStringLiteral("SystemTrayService: no system tray on this desktop")));
    ASSERT_FALSE(trays.made.isNull());
    EXPECT_TRUE(trays.made->calls.isEmpty());

    closeWindow();
    EXPECT_EQ(unlock->calls, QStringList{"lockAll"});
    EXPECT_EQ(quits, 1);
    // While the end runs, the window's close goes through.
    EXPECT_TRUE(window->close());
}

TEST_F(SystemTrayTest, QuitShowsTheLoaderLocksWaitsForTheWritesUnderWayAndEndsOnce) {
    FakePauses pauses;
    buildApp();
    fakes.shell().calls.clear();
    fakes.shell().writesLanded = false;

    trays.made->menu->actions()[1]->trigger();
    testsupport::drainEvents();
    EXPECT_TRUE(loadingStateNotifier().value().shown);
    EXPECT_EQ(unlock->calls, QStringList{"lockAll"});
    EXPECT_EQ(fakes.shell().calls.mid(0, 2), (QStringList{"passSyncLock", "vaultFileWritesEnded"}));
    EXPECT_EQ(quits, 0);

    // A write still under way holds the end...
    pauses.advance(AppQuit::kWritesPollInterval * 3);
    EXPECT_EQ(quits, 0);
    // ...until it lands.
    fakes.shell().writesLanded = true;
    pauses.advance(AppQuit::kWritesPollInterval);
    EXPECT_EQ(quits, 1);

    // Once: neither the time limit nor a second request ends it again.
    trays.made->menu->actions()[1]->trigger();
    pauses.advance(AppQuit::kLimit);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(unlock->calls, QStringList{"lockAll"});
}

// The moment Quit is asked, before any lock or write has ended, nothing of
// the vaults shows any more: the screens (and their dialogs), the banners and
// the toasts are hidden, an open menu closes, and the loader's layer covers
// the whole window, opaque and above every layer, saying what happens. A
// story that hides its loader meanwhile changes nothing of it.
TEST_F(SystemTrayTest, QuitHidesTheVaultsAtOnceAndSaysWhatHappens) {
    FakePauses pauses;
    buildApp();
    fakes.shell().writesLanded = false;
    QMenu rowMenu;
    rowMenu.addAction(QStringLiteral("Copy the password"));
    rowMenu.popup(window->mapToGlobal(QPoint(10, 10)));
    testsupport::drainEvents();
    ASSERT_TRUE(rowMenu.isVisible());
    ASSERT_TRUE(app->navigator().isVisible());

    trays.made->menu->actions()[1]->trigger();
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(app->navigator().isVisible());
    EXPECT_FALSE(app->bannerSlot().isVisible());
    EXPECT_FALSE(app->toastLayer().isVisible());
    EXPECT_FALSE(rowMenu.isVisible());
    LoadingOverlay& overlay = app->loadingOverlay();
    ASSERT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.geometry(), app->rect());
    EXPECT_GT(app->children().indexOf(&overlay), app->children().indexOf(&app->toastLayer()));
    EXPECT_TRUE(overlay.messageLabel()->isVisible());
    EXPECT_EQ(overlay.messageLabel()->text(), QStringLiteral("Closing Tessaryn..."));
    const QColor corner = guitest::pixel(*app, QPoint(3, app->height() - 3));
    EXPECT_TRUE(guitest::near(corner, QColor(0x11, 0x11, 0x11), 1)) << corner.name().toStdString();

    hideLoader();
    testsupport::drainEvents();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.messageLabel()->text(), QStringLiteral("Closing Tessaryn..."));
    EXPECT_FALSE(app->navigator().isVisible());

    {
        guitest::ScopedLanguage french(AppLanguage::french);
        EXPECT_EQ(App::quittingText(), QStringLiteral("Fermeture de Tessaryn..."));
    }
    fakes.shell().writesLanded = true;
    pauses.advance(AppQuit::kWritesPollInterval);
    EXPECT_EQ(quits, 1);
}

TEST_F(SystemTrayTest, AWriteThatNeverLandsIsGivenUpAtTheTimeLimit) {
    FakePauses pauses;
    buildApp();
    fakes.shell().writesLanded = false;
    AppQuit::requestQuit();
    testsupport::drainEvents();

    pauses.advance(AppQuit::kLimit - milliseconds(1));
    EXPECT_EQ(quits, 0);
    pauses.advance(milliseconds(1));
    EXPECT_EQ(quits, 1);
    pauses.advance(AppQuit::kLimit);
    EXPECT_EQ(quits, 1);
}

TEST_F(SystemTrayTest, ALockThatNeverEndsIsGivenUpAtTheTimeLimitToo) {
    FakePauses pauses;
    buildApp();
    testsupport::Gate held;
    unlock->lockAllGate = &held;
    AppQuit::requestQuit();
    testsupport::drainEvents();
    EXPECT_EQ(quits, 0);
    pauses.advance(AppQuit::kLimit);
    EXPECT_EQ(quits, 1);
    // A lock that ends after the time limit changes nothing.
    unlock->lockAllGate = nullptr;
    held.open();
    testsupport::drainEvents();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(fakes.shell().calls.contains(QStringLiteral("passSyncLock")));
}

TEST_F(SystemTrayTest, WhileClosedToTheTrayTheSpinnerAndTheSyncButtonRunNoAnimation) {
    buildApp();
    ObservableValue<SyncState> syncState(SyncState::syncing);
    ObservableValue<bool> online(true);
    auto* page = new Route(QStringLiteral("VaultScreen"));
    auto* column = new QVBoxLayout(page);
    auto* syncButton = new SyncButton([] {}, syncState, online);
    column->addWidget(syncButton);
    app->navigator().push(page);
    showLoader();
    testsupport::drainEvents();
    Loader* spinner = app->loadingOverlay().loader();
    ASSERT_TRUE(spinner->isAnimating());
    ASSERT_TRUE(syncButton->isTurning());

    closeWindow();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_FALSE(syncButton->isTurning());

    trays.made->activate(TrayIcon::Activation::click);
    testsupport::drainEvents();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_TRUE(syncButton->isTurning());
    hideLoader();
    // The button reads this test's values: it goes before them.
    app = nullptr;
    window.reset();
}

}  // namespace system_tray_test
