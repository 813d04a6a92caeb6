// The browser extensions' lock and unlock requests on the screens: the vault
// they name, the pop to the vault list, the lock, and the unlock road.

#include "gui/services/BrowserUIEventSlots.h"

#include "business_logic/platform_and_web_services/platform/FocusAppWindow.h"
#include "business_logic/stories/browser_extension/BrowserUIEvents.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingVaultListFakes.h"
#include "support/gui/RecordingVaultUnlockStories.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace browser_ui_event_slots_test {

// Sends lock and unlock requests through the slots of BrowserUIEvents, as a browser extension's
// request would, and checks what they do to vaults and screens. request() calls a slot, and keep()
// awaits its task and writes the end and any error text into a shared Outcome. The fixture fills
// the slots first, then shows a window whose navigator has VaultScreen above VaultListScreen, so
// that a pop to the list can be seen. Fakes record the lock calls and the unlock stories in order,
// and tests compare those lists with the routes left on the navigator.
struct Outcome {
    bool done = false;
    QString failure;
};

// done turns true after a failure as well, so a test that expects success must also check that
// failure is empty. The shared pointer keeps the outcome alive for a task that ends after the
// caller has returned.
QCoro::Task<> keep(QCoro::Task<> task, std::shared_ptr<Outcome> outcome) {
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        outcome->failure = QString::fromUtf8(error.what());
    }
    outcome->done = true;
}

// Drains events once and returns, so a request that waits for a lock or a dialog comes back with
// done still false.
std::shared_ptr<Outcome> request(const BrowserUIEvents::VaultRequest& slot, int64_t vaultIndex) {
    auto outcome = std::make_shared<Outcome>();
    keep(slot(vaultIndex), outcome);
    testsupport::drainEvents();
    return outcome;
}

class BrowserUIEventSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BrowserUIEventSlots::fill();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->makeCurrent();
        layout->addWidget(navigator);
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        navigator->push(new Route(QStringLiteral("VaultScreen")));
        // The unlock request takes no window, so the one it brings forward has to be registered
        // beforehand.
        registerAppWindow(window.get());
        guitest::showActive(*window, QSize(720, 560));
    }
    void TearDown() override {
        // Unregistered before the window is destroyed, so that no pointer to a dead window stays
        // behind.
        registerAppWindow(nullptr);
        window.reset();
        testsupport::drainEvents();
    }

    guitest::ScopedShellFakes shellFakes;
    ScopedControlFakes controls;
    // Index 1 is a personal vault and 2 a Pro one; the tests use 7 as an index that neither has.
    ScopedVaultList vaults{{PersoVaultPublicDescription{1, QStringLiteral("Home")},
                            galleryProDescription(2, QStringLiteral("Bank"), QStringLiteral("a@bank.example"))}};
    std::shared_ptr<RecordingVaultUnlockStories> unlock = std::make_shared<RecordingVaultUnlockStories>();
    // Must stay below unlock: members are initialised in the order of declaration, and this one is
    // built from that pointer.
    ScopedStoryInterface<VaultUnlockStories> unlockRegistration{unlock};
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
};

TEST_F(BrowserUIEventSlotsTest, LockingTheCurrentVaultPopsToTheVaultListLockingAnotherDoesNot) {
    const auto& lock = BrowserUIEvents::onLockVaultBrowserRequest();
    // Another vault (the Pro one, its lock awaited): the current vault's screen stays.
    unlock->current = 1;
    // Holds the Pro lock open until releaseProLock opens. The request being unfinished meanwhile
    // proves that it awaits the lock and doesn't merely start it.
    shellFakes.shell().holdProLock = true;
    auto other = request(lock, 2);
    EXPECT_FALSE(other->done);
    shellFakes.shell().releaseProLock.open();
    testsupport::drainEvents();
    ASSERT_TRUE(other->done);
    EXPECT_TRUE(other->failure.isEmpty());
    // Vault 1 is current and vault 2 was locked, so VaultScreen stays on top.
    EXPECT_EQ(navigator->routeNames(), (QStringList{"VaultListScreen", "VaultScreen"}));

    // The current one: back to the vault list.
    auto current = request(lock, 1);
    ASSERT_TRUE(current->done);
    // The log covers both requests, as it was not cleared in between: vault 2 first, then vault 1.
    EXPECT_EQ(shellFakes.shell().calls, (QStringList{"lockVault:2", "locked:2", "lockVault:1", "locked:1"}));
    EXPECT_EQ(navigator->routeNames(), QStringList{"VaultListScreen"});
}

TEST_F(BrowserUIEventSlotsTest, AnIndexThatNamesNoVaultFailsAndChangesNothing) {
    // Both slots must look up the vault before they act. If the unlock locked first, lockAll would
    // appear in the calls checked below, and an early pop would remove VaultScreen.
    for (const auto& slot : {BrowserUIEvents::onLockVaultBrowserRequest(), BrowserUIEvents::onUnlockVaultBrowserRequest()}) {
        auto outcome = request(slot, 7);
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->failure, QStringLiteral("No vault with id 7"));
    }
    EXPECT_TRUE(shellFakes.shell().calls.isEmpty());
    EXPECT_TRUE(unlock->calls.isEmpty());
    EXPECT_EQ(navigator->routeNames(), (QStringList{"VaultListScreen", "VaultScreen"}));
}

TEST_F(BrowserUIEventSlotsTest, AnUnlockLocksEverythingFirstAndEndsWithTheRoadWhateverItsOutcome) {
    const auto& unlockSlot = BrowserUIEvents::onUnlockVaultBrowserRequest();
    // The road asks the password: the dialog is cancelled, the request completes without VaultScreen.
    unlock->script = [](UnlockCallbacks callbacks) -> QCoro::Task<> {
        AskPasswordRequest asked;
        asked.vaultIndex = vaultIndexOf(callbacks.description);
        QCoro::Task<std::optional<QString>> asking = callbacks.askPassword(asked);
        const std::optional<QString> password = co_await std::move(asking);
        if (password) callbacks.onUnlocked();
    };
    // Hidden on purpose, so that its being visible later can only come from the request.
    window->hide();
    auto cancelled = request(unlockSlot, 1);
    // The dialog appears after several asynchronous steps, so the test waits for it instead of
    // relying on the drain in request().
    testsupport::spinUntil([&] { return PasswordDialog::shown() != nullptr; });
    EXPECT_TRUE(window->isVisible());  // brought forward
    EXPECT_EQ(unlock->calls, (QStringList{"lockAll", "storyOnSelectVaultForUnlock:1"}));
    EXPECT_FALSE(cancelled->done);
    QTest::keyClick(PasswordDialog::shown(), Qt::Key_Escape);
    testsupport::drainEvents();
    ASSERT_TRUE(cancelled->done);
    EXPECT_TRUE(cancelled->failure.isEmpty());
    // The VaultScreen from SetUp is gone although the unlock was cancelled, because the pop to the
    // list doesn't depend on the outcome.
    EXPECT_EQ(navigator->routeNames(), QStringList{"VaultListScreen"});

    // A second request starts a new road; this one unlocks and pushes VaultScreen.
    unlock->calls.clear();
    unlock->script = nullptr;
    auto unlocked = request(unlockSlot, 2);
    testsupport::spinUntil([&] { return unlocked->done; });
    EXPECT_EQ(unlock->calls, (QStringList{"lockAll", "storyOnSelectVaultForUnlock:2"}));
    // The stack held only VaultListScreen before this request, so this VaultScreen is a new one
    // pushed by the unlock.
    EXPECT_EQ(navigator->routeNames(), (QStringList{"VaultListScreen", "VaultScreen"}));
}

}  // namespace browser_ui_event_slots_test
