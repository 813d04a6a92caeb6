// The personal device tab over the device state, the recording device stories
// and fake timers: the header's warning, the tiles' lines, who gets a menu,
// the revocation flow and the minute refresh of "Last active".

#include "gui/pages/devices/PersoDeviceListView.h"

#include "gui/services/ScreenFactory.h"
#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/FloatingActionButton.h"
#include "gui/widgets/MessageBoxes.h"
#include "support/FakeAppTimers.h"
#include "support/QtPrinters.h"
#include "gui/pages/devices/DeviceTestSupport.h"

#include <QLabel>
#include <QSignalSpy>

namespace perso_device_list_test {

using namespace devicetest;

class PersoDeviceListViewTest : public DeviceScreenTest {
public:
    // The view pushed on the navigator; device 1 is this device.
    PersoDeviceListView* open() {
        // The clock is read through the fixture at each call, so a test that changes now moves the
        // time of a view already open.
        auto* view = new PersoDeviceListView([this] { return now; }, [](int64_t index) { return index == 1; });
        navigator->push(view);
        testsupport::drainEvents();
        return view;
    }
    static QVariant roleOf(PersoDeviceListView* view, int device, int role) {
        // Device positions start at 0 but are not model rows: device 0 sits at row 1, so the
        // position is converted first.
        return view->listModel()->index(DeviceListModel::rowOfDevice(device)).data(role);
    }
    // The device's menu through the keyboard (Down to it, then Shift+F10).
    static ActionMenu* menuByKeyboard(PersoDeviceListView* view, int device) {
        view->list()->setFocus();
        // One press more than the device's position: one for device 0, two for device 1.
        for (int i = 0; i <= device; ++i) QTest::keyClick(view->list(), Qt::Key_Down);
        QTest::keyClick(view->list(), Qt::Key_F10, Qt::ShiftModifier);
        testsupport::drainEvents();
        // Null when the keys opened no menu, which is the expected answer for this device.
        return view->openMenu();
    }

    // In place before open() creates the view, and still there when TearDown destroys it, because
    // the fixture's members go only after TearDown.
    testsupport::FakeAppTimers timers;
    DateTimeValue now = t0();
};

// The warning follows the number of devices and the menu follows whose device it is, so the test
// goes from one device to two under the same open view.
TEST_F(PersoDeviceListViewTest, OneDeviceShowsTheWarningAndNoMenuOnItsOwnTile) {
    state.setPerso({persoDevice(1, QStringLiteral("Laptop"))}, {persoStatus(1, minutesAfter(t0(), -3))});
    PersoDeviceListView* view = open();
    // isVisibleTo looks only at the widgets up to the view, so the result does not depend on
    // whether the window itself is on screen.
    EXPECT_TRUE(view->header()->warningTile()->isVisibleTo(view));
    EXPECT_EQ(view->header()->warningTile()->textLabel()->text(),
              QStringLiteral("DANGER! You have not synced your vault on any other device. If there is a problem with "
                             "this device, your data will be lost forever."));
    ASSERT_EQ(view->listModel()->deviceCount(), 1);
    EXPECT_TRUE(roleOf(view, 0, DeviceListRole::isCurrent).toBool());
    EXPECT_FALSE(roleOf(view, 0, DeviceListRole::hasMenu).toBool());
    EXPECT_EQ(view->listModel()->index(1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Laptop (current)"));
    // The role only tells what the model says; trying the keys shows that the list obeys it too.
    EXPECT_EQ(menuByKeyboard(view, 0), nullptr);
    EXPECT_EQ(view->addButton()->accessibleName(), QStringLiteral("Connect a new device"));

    // A second device: no more warning, and a menu on the other device only.
    state.setPerso({persoDevice(1, QStringLiteral("Laptop")), persoDevice(2, QStringLiteral("Phone"))},
                   {persoStatus(1, t0()), persoStatus(2, t0())});
    // The view is not opened again: it has to pick up the change of state by itself.
    testsupport::drainEvents();
    EXPECT_FALSE(view->header()->warningTile()->isVisibleTo(view));
    EXPECT_FALSE(roleOf(view, 0, DeviceListRole::hasMenu).toBool());
    EXPECT_TRUE(roleOf(view, 1, DeviceListRole::hasMenu).toBool());
}

// Only device 1 gets a status, so the second tile has to show the missing one. Its name holds an
// ampersand and a tag to show that the model passes names on unchanged.
TEST_F(PersoDeviceListViewTest, TilesShowTheirStatusOrThatItIsMissing) {
    state.setPerso({persoDevice(1, QStringLiteral("Laptop")), persoDevice(2, QStringLiteral("Tom & Jerry <b>"))},
                   {persoStatus(1, minutesAfter(t0(), -180))});
    PersoDeviceListView* view = open();
    EXPECT_EQ(roleOf(view, 0, DeviceListRole::warningLine).toString(), QString());
    // The date and the version are the status's, not the device's own 1.4.0 and March date. The 3
    // hours are the 180 minutes between the status and the fixture's clock at t0.
    EXPECT_EQ(roleOf(view, 0, DeviceListRole::detailLines).toStringList(),
              (QStringList{QStringLiteral("Added on: 12/24/2025"), QStringLiteral("Last active 3 hours ago"),
                           QStringLiteral("Tessaryn version: 1.4.2")}));
    EXPECT_EQ(roleOf(view, 1, DeviceListRole::warningLine).toString(), QStringLiteral("Missing status"));
    EXPECT_EQ(roleOf(view, 1, DeviceListRole::name).toString(), QStringLiteral("Tom & Jerry <b>"));
    EXPECT_FALSE(roleOf(view, 1, DeviceListRole::isCurrent).toBool());

    // The add button opens the code screen.
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(navigator->top()->routeName(), QStringLiteral("ConnectNewDeviceScreen"));
}

TEST_F(PersoDeviceListViewTest, RevocationAsksThenReportsWhatTheStoryTells) {
    struct Case {
        const char* name;
        bool confirm;
        bool fails;
        QStringList toasts;
    };
    // The order matters: the story below picks the failing call by its number, so the failing case
    // has to stay third.
    const std::vector<Case> cases = {
        {"confirmed", true, false, {QStringLiteral("success: Done")}},
        {"refused", false, false, {}},
        {"failed", true, true, {QStringLiteral("error: Cannot revoke Phone & Co")}},
    };
    state.setPerso({persoDevice(1, QStringLiteral("Laptop")), persoDevice(2, QStringLiteral("Phone & Co"))},
                   {persoStatus(1, t0()), persoStatus(2, t0())});
    PersoDeviceListView* view = open();
    // Filled by the coroutine lambda below. Its captures live in the closure and not in the
    // coroutine's frame, so the closure has to stay stored in revokePersoOutcome while a call is
    // suspended.
    std::vector<bool> answers;
    // The story as written: asks, goes on only on a true answer.
    stories->revokePersoOutcome = [&](RecordingDeviceScreenStories::RevokePersoCall& call) -> QCoro::Task<> {
        QCoro::Task<bool> asking = call.confirm();
        // The story is suspended here until the dialog is answered, which lets the loop below
        // inspect the dialog first and then call answer().
        const bool confirmed = co_await std::move(asking);
        answers.push_back(confirmed);
        if (!confirmed) co_return;
        // The running call is already in the recorded list, so the size is 1, 2 and 3 over the
        // three cases and only the last one reports an error.
        if (call.device.name.startsWith(QStringLiteral("Phone")) && stories->revokePersoCalls.size() == 3)
            call.onError(call.device.name);
        else call.onSuccess();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The toasts add up over a test, so each case starts with none and compares only its own.
        controls.toasts->shown.clear();
        ActionMenu* menu = menuByKeyboard(view, 1);
        ASSERT_NE(menu, nullptr);
        QAction* revoke = menu->entryLabelled(QStringLiteral("Revoke device"));
        ASSERT_NE(revoke, nullptr);
        EXPECT_TRUE(ActionMenu::isDestructive(revoke));
        // Triggering the entry starts the story, and the story's question is what brings up the
        // dialog once the events are drained.
        revoke->trigger();
        testsupport::drainEvents();
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("Revoke Phone & Co"));
        EXPECT_EQ(dialog()->cancelButton()->text(), QStringLiteral("CANCEL"));
        EXPECT_EQ(dialog()->confirmButton()->text(), QStringLiteral("REVOKE"));
        answer(c.confirm);
        // The call is recorded on refusal as well, because the view runs the story first and the
        // story does the asking.
        EXPECT_EQ(stories->revokePersoCalls.back().device, persoDevice(2, QStringLiteral("Phone & Co")));
        EXPECT_EQ(answers.back(), c.confirm);
        EXPECT_EQ(controls.toasts->shown, c.toasts);
        // The tile stays even after a success: the list shows the state, and the recording story
        // does not change it.
        EXPECT_EQ(view->listModel()->deviceCount(), 2);
    }
    EXPECT_EQ(stories->revokePersoCalls.size(), 3u);
}

// One status lies 10 minutes before the clock and one 5 minutes after it, to cover a past and a
// future date with the same refresh.
TEST_F(PersoDeviceListViewTest, LastActivityIsPhrasedAgainEveryMinuteWhileShownAndNothingElseIsRefreshed) {
    state.setPerso({persoDevice(1, QStringLiteral("Laptop")), persoDevice(2, QStringLiteral("Phone"))},
                   {persoStatus(1, minutesAfter(t0(), -10)), persoStatus(2, minutesAfter(t0(), 5))});
    PersoDeviceListView* view = open();
    EXPECT_EQ(roleOf(view, 0, DeviceListRole::lastActivity).toString(), QStringLiteral("Last active 10 minutes ago"));
    // A date in the future reads as now.
    EXPECT_EQ(roleOf(view, 1, DeviceListRole::lastActivity).toString(), QStringLiteral("Last active a moment ago"));
    ASSERT_EQ(timers.activeCount(), 1u);
    EXPECT_EQ(timers.active(0)->interval, std::chrono::milliseconds(60000));
    EXPECT_EQ(timers.active(0)->mode, AppTimer::Mode::repeating);

    // The spies are attached after the view has been filled, so they count only what the timer
    // causes.
    QSignalSpy changes(view->listModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(view->listModel(), &QAbstractItemModel::modelReset);
    // Firing the timer does not move the clock. Without this step the text would still say 10
    // minutes instead of 11.
    now = minutesAfter(now, 1);
    timers.fire(timers.active(0));
    EXPECT_EQ(roleOf(view, 0, DeviceListRole::lastActivity).toString(), QStringLiteral("Last active 11 minutes ago"));
    ASSERT_EQ(changes.size(), 1);
    // The third argument of dataChanged is the list of changed roles. Naming just this one tells
    // the view that the rest of the tile still holds.
    EXPECT_EQ(changes[0][2].value<QList<int>>(), QList<int>{DeviceListRole::lastActivity});
    // A reset would make the view drop its selection and current item every minute.
    EXPECT_EQ(resets.size(), 0);

    // Hidden: no timer; shown again: one.
    navigator->push(new Route(QStringLiteral("Above")));
    testsupport::drainEvents();
    // Covering the view with another route has to stop the timer, or it would go on refreshing a
    // list nobody sees.
    EXPECT_EQ(timers.activeCount(), 0u);
    navigator->popRoute(navigator->top());
    testsupport::drainEvents();
    EXPECT_EQ(timers.activeCount(), 1u);
}

TEST_F(PersoDeviceListViewTest, TheMenuOpensOnItsDotsAndOnRightClickButNeverOnThisDevice) {
    state.setPerso({persoDevice(1, QStringLiteral("Laptop")), persoDevice(2, QStringLiteral("Phone"))},
                   {persoStatus(1, t0()), persoStatus(2, t0())});
    PersoDeviceListView* view = open();
    DeviceTileList* list = view->list();
    // Rows 1 and 2 are devices 0 and 1. The rectangles are in the viewport's coordinates, which is
    // why the events below go to the viewport and not to the list.
    const QRect own = list->visualRect(view->listModel()->index(1));
    const QRect other = list->visualRect(view->listModel()->index(2));
    // The click lands where the dots would be on this device's own tile, so the missing menu is
    // not due to a click beside them.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, DeviceTileDelegate::menuRect(own).center());
    testsupport::drainEvents();
    EXPECT_EQ(view->openMenu(), nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, DeviceTileDelegate::menuRect(other).center());
    testsupport::drainEvents();
    ASSERT_NE(view->openMenu(), nullptr);
    EXPECT_TRUE(view->openMenu()->isVisible());
    // Closed first, so that the visible menu checked below can only come from the right click.
    view->openMenu()->close();
    // The context menu request is a separate event from the mouse button's, so it is sent
    // directly, with its position in both viewport and global coordinates.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, other.center(), list->viewport()->mapToGlobal(other.center()));
    QApplication::sendEvent(list->viewport(), &rightClick);
    testsupport::drainEvents();
    ASSERT_NE(view->openMenu(), nullptr);
    EXPECT_TRUE(view->openMenu()->isVisible());
    view->openMenu()->close();
}

}  // namespace perso_device_list_test
