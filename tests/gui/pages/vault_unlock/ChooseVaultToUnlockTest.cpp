// The vault chooser with a fake vault list and scripted unlock stories: the
// rows it lists, the open vault chosen without unlock, another vault locked
// first then unlocked, one chooser at a time, and the ways to cancel it.

#include "gui/pages/vault_unlock/ChooseVaultToUnlock.h"

#include "gui/app/Navigator.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/ClickableArea.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingVaultListFakes.h"
#include "support/gui/RecordingVaultUnlockStories.h"

#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace choose_vault_to_unlock_test {

// Drives the vault chooser inside a real Navigator, with a fixed list of three vaults and recorded
// unlock stories in place of the real ones. The fixture opens a chooser through a coroutine, then
// presses rows or keys and drains the events so that pending work finishes before the checks.
// Results gather in three places: the stories record lock and unlock calls, one list takes
// callbacks and opened vault screens in their order, and a counter tells how many chooser tasks
// have ended. The tests compare these with the navigator's route names.
const VaultPublicDescription kHome = PersoVaultPublicDescription{1, QStringLiteral("Home")};
const VaultPublicDescription kBank = galleryProDescription(2, QStringLiteral("Bank"), QStringLiteral("a@bank.example"));
const VaultPublicDescription kFamily = PersoVaultPublicDescription{3, QStringLiteral("Family")};

class ChooseVaultToUnlockTest : public ::testing::Test {
public:
    void SetUp() override {
        ScreenFactory::registerScreen(QStringLiteral("VaultScreen"), [this](const ScreenArguments& args) -> Route* {
            events.append(QStringLiteral("VaultScreen(%1, %2)")
                              .arg(*args.get<bool>(QStringLiteral("shouldPromptPasswordSetup")))
                              .arg(*args.get<bool>(QStringLiteral("shouldSuggestBiometry"))));
            return new Route(QStringLiteral("VaultScreen"));
        });
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        // The function that shows the chooser is given no navigator, so this one is made current
        // beforehand.
        navigator->makeCurrent();
        layout->addWidget(navigator);
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        guitest::showActive(*window);
    }
    void TearDown() override {
        // The window goes first, taking its child navigator and the routes with it, and the events
        // are drained while the fixture's members still exist: the callbacks capture this and
        // write to them.
        window.reset();
        testsupport::drainEvents();
        ScreenFactory::unregisterScreen(QStringLiteral("VaultScreen"));
    }

    // Opens a chooser; its task's end is counted in `closed`.
    void open(bool onlyPersoVaults, const QString& name = QStringLiteral("first")) {
        // The task is kept because show() stays suspended for as long as its chooser is open.
        tasks.push_back(show(onlyPersoVaults, name));
        testsupport::drainEvents();
    }
    // The name is taken by value: the coroutine outlives the call in open(), whose argument may be
    // a temporary.
    QCoro::Task<> show(bool onlyPersoVaults, QString name) {
        QCoro::Task<> page = showChooseVaultToUnlockPage(
            [this, name] { events.append(QStringLiteral("onCancel:") + name); },
            [this](int64_t index, bool isPro) {
                events.append(QStringLiteral("onVaultChosen:%1:%2").arg(index).arg(isPro));
            },
            onlyPersoVaults, QStringLiteral("Choose the vault"));
        co_await std::move(page);
        // Reached only once the page's task has ended, so a chooser still open is not counted.
        ++closed;
    }
    // Null when another route is on top. rowNames() and press() use the result unchecked, so call
    // them only while a chooser shows.
    ChooseVaultToUnlock* chooser() { return qobject_cast<ChooseVaultToUnlock*>(navigator->top()); }
    QStringList rowNames() {
        QStringList names;
        for (ClickableArea* row : chooser()->rows()) names.append(row->accessibleName());
        return names;
    }
    // Takes the position of the row, not the vault's index: in the full list, row 1 is the vault
    // of index 2.
    void press(int row) {
        QTest::mouseClick(chooser()->rows().at(row), Qt::LeftButton);
        testsupport::drainEvents();
    }

    ScopedVaultList list{{kHome, kBank, kFamily}};
    std::shared_ptr<RecordingVaultUnlockStories> stories = std::make_shared<RecordingVaultUnlockStories>();
    ScopedStoryInterface<VaultUnlockStories> registration{stories};
    ScopedControlFakes controls;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    std::vector<QCoro::Task<>> tasks;
    QStringList events;
    int closed = 0;
};

TEST_F(ChooseVaultToUnlockTest, ListsEveryVaultOrThePersonalOnes) {
    open(false);
    EXPECT_EQ(rowNames(), (QStringList{"Home", "Bank - a@bank.example", "Family"}));
    navigator->popToFirst();
    testsupport::drainEvents();
    open(true);
    EXPECT_EQ(rowNames(), (QStringList{"Home", "Family"}));
}

TEST_F(ChooseVaultToUnlockTest, TheOpenVaultIsChosenWithoutLockOrUnlock) {
    stories->current = 2;
    open(false);
    press(1);
    EXPECT_TRUE(stories->calls.isEmpty());
    // Vault 2 is the Pro one, hence the final 1 in the callback's entry.
    EXPECT_EQ(events, (QStringList{"onVaultChosen:2:1", "VaultScreen(0, 0)"}));
    EXPECT_EQ(navigator->routeNames(), (QStringList{"VaultListScreen", "VaultScreen"}));
    EXPECT_EQ(closed, 1);
}

TEST_F(ChooseVaultToUnlockTest, AnotherVaultIsLockedFirstThenUnlocked) {
    stories->current = 2;
    open(false);
    press(0);
    EXPECT_EQ(stories->calls, (QStringList{"lockAll", "storyOnSelectVaultForUnlock:1"}));
    EXPECT_EQ(events, (QStringList{"onVaultChosen:1:0", "VaultScreen(0, 0)"}));
    EXPECT_EQ(navigator->routeNames(), (QStringList{"VaultListScreen", "VaultScreen"}));
}

TEST_F(ChooseVaultToUnlockTest, AFailedUnlockLeavesTheChooser) {
    // This script returns without calling any of the unlock callbacks, so the vault never counts
    // as unlocked.
    stories->script = [](UnlockCallbacks) -> QCoro::Task<> { co_return; };
    open(false);
    QTest::keyClick(chooser()->rows().at(2), Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls, (QStringList{"lockAll", "storyOnSelectVaultForUnlock:3"}));
    EXPECT_EQ(navigator->routeNames(), (QStringList{"VaultListScreen", "ChooseVaultToUnlock"}));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(closed, 0);
}

TEST_F(ChooseVaultToUnlockTest, ASecondChooserReplacesTheFirstWhoseCallerIsCancelled) {
    open(false, QStringLiteral("first"));
    open(true, QStringLiteral("second"));
    EXPECT_EQ(navigator->routeNames(), (QStringList{"VaultListScreen", "ChooseVaultToUnlock"}));
    EXPECT_EQ(events, QStringList{"onCancel:first"});
    // Only the first task has ended; the second chooser is still waiting.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(rowNames(), (QStringList{"Home", "Family"}));
}

TEST_F(ChooseVaultToUnlockTest, TheCloseButtonAndEscapeCancel) {
    open(false);
    EXPECT_EQ(chooser()->closeButton()->toolTip(), QStringLiteral("Close"));
    QTest::mouseClick(chooser()->closeButton(), Qt::LeftButton);
    testsupport::drainEvents();
    open(false, QStringLiteral("escaped"));
    QTest::keyClick(chooser()->rows().at(0), Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_EQ(events, (QStringList{"onCancel:first", "onCancel:escaped"}));
    EXPECT_EQ(navigator->routeNames(), QStringList{"VaultListScreen"});
    EXPECT_EQ(closed, 2);
}

}  // namespace choose_vault_to_unlock_test
