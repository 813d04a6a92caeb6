// The Pro device tab over the Pro device state and the recording device
// stories: its three contents, the menus, renaming and the revocation
// dialog's variants, and where revoking this very device leads.

#include "gui/pages/devices/ProDeviceListView.h"

#include "gui/widgets/ActionMenu.h"
#include "gui/widgets/FloatingActionButton.h"
#include "gui/widgets/MessageBoxes.h"
#include "gui/widgets/QrCodeView.h"
#include "gui/widgets/TextFields.h"
#include "support/QtPrinters.h"
#include "gui/pages/devices/DeviceTestSupport.h"

#include <QLabel>
#include <QLineEdit>

namespace pro_device_list_test {

using namespace devicetest;

// Compared with the whole text of a label, so a single changed character fails the test. For this
// very device the dialog adds a line to the same label.
const QString kRevokeText = QStringLiteral(
    "This device will not be able to connect to this vault anymore. You will still be able to enroll another "
    "device. Your data will not be deleted from the server.");
// Expected whenever the list holds one device, whether or not it is this one.
const QString kOnlyDeviceWarning = QStringLiteral(
    "DANGER! This is your only device. If you continue, you will lose the ability to reset your master password "
    "because this feature only works from an authorized device. Make sure you have not forgotten your master "
    "password.");

// Devices are told apart by a text id here, not by an index, and no clock or fake timers are
// needed since these tiles have no activity line.
class ProDeviceListViewTest : public DeviceScreenTest {
public:
    // The view pushed on the navigator; "dev-1" is this device.
    ProDeviceListView* open() {
        auto* view = new ProDeviceListView([](const QString& id) { return id == QStringLiteral("dev-1"); });
        navigator->push(view);
        testsupport::drainEvents();
        return view;
    }
    static ActionMenu* menuOf(ProDeviceListView* view, int device) {
        // The menu is opened by a direct call at a fixed point of the view, so these tests do not
        // depend on where the tiles lie.
        view->showMenu(device, view->mapToGlobal(QPoint(10, 10)));
        testsupport::drainEvents();
        return view->openMenu();
    }
    // The menu entry chosen, the dialog it opened (or null).
    AppDialog* choose(ProDeviceListView* view, int device, const QString& entry) {
        ActionMenu* menu = menuOf(view, device);
        // A missing menu or entry gives null instead of a crash, and the caller's assertion then
        // reports it.
        if (!menu || !menu->entryLabelled(entry)) return nullptr;
        menu->entryLabelled(entry)->trigger();
        testsupport::drainEvents();
        // If no dialog opened, the top route is still the list view, and the cast turns that into
        // null.
        return qobject_cast<AppDialog*>(navigator->top());
    }
};

// One view is led through loading, error, an empty list and a full list, so each change also shows
// that it follows the state while open.
TEST_F(ProDeviceListViewTest, ShowsTheSpinnerTheErrorWithRetryOrTheList) {
    state.setProLoading();
    ProDeviceListView* view = open();
    EXPECT_EQ(view->shown(), ProDeviceListView::Shown::loading);

    state.setProError();
    testsupport::drainEvents();
    EXPECT_EQ(view->shown(), ProDeviceListView::Shown::error);
    QStringList texts;
    // The search also finds labels of contents that are not shown at the moment, so only the
    // visible ones are kept.
    for (const QLabel* label : view->findChildren<QLabel*>())
        if (label->isVisibleTo(view)) texts << label->text();
    // One message, and no add button over the error.
    EXPECT_FALSE(texts.contains(QStringLiteral("Unknown error")));
    // The count has to be exactly 1: a second copy of the message would fail as well as none.
    EXPECT_EQ(texts.count(QStringLiteral("An error occurred.")), 1);
    EXPECT_FALSE(view->addButton()->isVisibleTo(view));
    // Retry fetches again: the error goes (without a current vault nothing more is fetched).
    QTest::mouseClick(view->retryButton(), Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_FALSE(proDevicesError().value());
    // The fixture starts with no current vault and no devices, so once the error is cleared an
    // empty list is left, with its add button back.
    EXPECT_EQ(view->shown(), ProDeviceListView::Shown::list);
    EXPECT_TRUE(view->addButton()->isVisibleTo(view));

    state.setProList({proDevice(QStringLiteral("dev-1"), QStringLiteral("Laptop")),
                      proDevice(QStringLiteral("dev-2"), QStringLiteral("Phone"))});
    testsupport::drainEvents();
    EXPECT_EQ(view->shown(), ProDeviceListView::Shown::list);
    ASSERT_EQ(view->listModel()->deviceCount(), 2);
    // The position is converted to a row, as the first device is not at row 0.
    const QModelIndex first = view->listModel()->index(DeviceListModel::rowOfDevice(0));
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Laptop (current)"));
    // The order of the lines is part of the check, and it differs from the personal tab, where the
    // date comes first.
    EXPECT_EQ(first.data(DeviceListRole::detailLines).toStringList(),
              (QStringList{QStringLiteral("Type: Desktop"), QStringLiteral("OS: Debian 12"),
                           QStringLiteral("Tessaryn version: 1.4.2"), QStringLiteral("Added on: 12/24/2025")}));
    EXPECT_FALSE(view->header()->warningTile()->isVisibleTo(view));

    // Both actions on every device, this one included.
    for (int device : {0, 1}) {
        ActionMenu* menu = menuOf(view, device);
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menu->entryLabelled(QStringLiteral("Edit device name")), nullptr);
        ASSERT_NE(menu->entryLabelled(QStringLiteral("Revoke device")), nullptr);
        EXPECT_FALSE(ActionMenu::isDestructive(menu->entryLabelled(QStringLiteral("Edit device name"))));
        EXPECT_TRUE(ActionMenu::isDestructive(menu->entryLabelled(QStringLiteral("Revoke device"))));
        // Each menu is closed before the next device's is opened, so the next round does not look
        // at this one.
        menu->close();
    }
}

TEST_F(ProDeviceListViewTest, TheAddButtonShowsTheCurrentVaultsSetUpAddress) {
    // Set before the button is pressed, as the vault's index is what the set-up address is asked
    // for; 5 has to reach the story unchanged.
    currentVault().setValue(CurrentVault{.index = 5, .isPro = true});
    state.setProList({proDevice(QStringLiteral("dev-1"), QStringLiteral("Laptop"))});
    ProDeviceListView* view = open();
    EXPECT_TRUE(view->header()->warningTile()->isVisibleTo(view));
    EXPECT_EQ(view->addButton()->accessibleName(), QStringLiteral("Connect a new device"));
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    testsupport::drainEvents();
    // Comparing the whole list also shows that the address was asked for just once.
    EXPECT_EQ(stories->proSetupUrlIndexes, std::vector<int64_t>{5});
    ASSERT_NE(qobject_cast<AppDialog*>(navigator->top()), nullptr);
    auto* qr = navigator->top()->findChild<QrCodeView*>();
    ASSERT_NE(qr, nullptr);
    // The code holds exactly what the story returned, so the view neither builds nor alters the
    // address itself.
    EXPECT_EQ(qr->text(), stories->proSetupUrl);
}

// The two conditions are independent, so all four combinations are run: one adds a line to the
// text, the other adds the warning tile.
TEST_F(ProDeviceListViewTest, TheRevocationDialogDependsOnWhichDeviceAndHowMany) {
    struct Case {
        const char* name;
        bool thisDevice;
        bool onlyDevice;
    };
    const std::vector<Case> cases = {
        {"other device, several", false, false},
        {"this device, several", true, false},
        {"other device, only one", false, true},
        {"this device, only one", true, true},
    };
    stories->revokeProOutcome = [](RecordingDeviceScreenStories::RevokeProCall& call) -> QCoro::Task<> {
        QCoro::Task<bool> asking = call.confirm();
        // The answer is dropped and neither success nor error is reported, because this test is
        // only about what the dialog shows.
        co_await std::move(asking);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = c.thisDevice ? QStringLiteral("dev-1") : QStringLiteral("dev-2");
        // The device to revoke is at position 0 in each case. The extra tablet is never this
        // device, so it changes the number of devices and nothing else.
        std::vector<ProAuthorizedDevice> devices{proDevice(id, QStringLiteral("Tom & Jerry"))};
        if (!c.onlyDevice) devices.push_back(proDevice(QStringLiteral("dev-3"), QStringLiteral("Tablet")));
        // Passed as a copy, since devices[0] is compared with the recorded call further down.
        state.setProList(devices);
        ProDeviceListView* view = open();
        auto* shown = qobject_cast<ConfirmationDialog*>(choose(view, 0, QStringLiteral("Revoke device")));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->titleLabel()->text(), QStringLiteral("Revoke Tom & Jerry"));
        QStringList texts;
        for (const QLabel* label : shown->findChildren<QLabel*>()) texts << label->text();
        // contains() matches whole entries, so the sentence about being disconnected must be there
        // for this device and must be absent for another one.
        EXPECT_TRUE(texts.contains(c.thisDevice ? kRevokeText + QStringLiteral("\nYou will be disconnected.") : kRevokeText))
            << texts.join(u'|').toStdString();
        // Checks both ways: the warning has to show for a single device and must not show for
        // several.
        EXPECT_EQ(texts.contains(kOnlyDeviceWarning), c.onlyDevice);
        EXPECT_EQ(shown->findChildren<AdviceTile*>().size(), c.onlyDevice ? 1 : 0);
        EXPECT_EQ(shown->cancelButton()->text(), QStringLiteral("CANCEL"));
        EXPECT_EQ(shown->confirmButton()->text(), QStringLiteral("REVOKE"));
        // The story waits for an answer, so refusing lets it end and closes the dialog before the
        // next case begins.
        answer(false);
        EXPECT_EQ(stories->revokeProCalls.back().device, devices[0]);
        // Removes this case's view, so the next one opens its own above the vault list.
        navigator->popToFirst();
        testsupport::drainEvents();
    }
}

TEST_F(ProDeviceListViewTest, RevokingThisDeviceGoesBackToTheVaultListAndOthersReportTheirOutcome) {
    struct Case {
        const char* name;
        // What the story does after a yes; the case's toasts and routes are the result of these
        // callbacks.
        std::function<void(RecordingDeviceScreenStories::RevokeProCall&)> then;
        QStringList toasts;
        QStringList routes;
    };
    // Route names from the bottom up. The dialog is not among them, so it has to be gone after the
    // answer.
    const QStringList listStays{QStringLiteral("VaultListScreen"), QStringLiteral("ProDeviceListView")};
    const std::vector<Case> cases = {
        {"this device, signed out",
         [](auto& call) {
             // Signing out comes before success, so the toast still has to appear although the
             // device list is leaving the navigator.
             call.onSignedOut();
             call.onSuccess();
         },
         {QStringLiteral("success: Done")}, {QStringLiteral("VaultListScreen")}},
        {"another device", [](auto& call) { call.onSuccess(); }, {QStringLiteral("success: Done")}, listStays},
        {"failure", [](auto& call) { call.onError(call.device.deviceName); },
         {QStringLiteral("error: Cannot revoke Laptop")}, listStays},
    };
    // The outcome is installed once and looks up the case through this pointer. It is null at
    // first, so the loop sets it before anything can start the story.
    const Case* running = nullptr;
    stories->revokeProOutcome = [&](RecordingDeviceScreenStories::RevokeProCall& call) -> QCoro::Task<> {
        QCoro::Task<bool> asking = call.confirm();
        // The callbacks run only after a yes, as a refused story would report nothing.
        if (co_await std::move(asking)) running->then(call);
    };
    state.setProList({proDevice(QStringLiteral("dev-1"), QStringLiteral("Laptop")),
                      proDevice(QStringLiteral("dev-2"), QStringLiteral("Phone"))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        running = &c;
        controls.toasts->shown.clear();
        ProDeviceListView* view = open();
        // Device 0 is revoked in each case. What differs is whether the story calls onSignedOut,
        // and that alone decides if the list stays or the vault list returns.
        ASSERT_NE(choose(view, 0, QStringLiteral("Revoke device")), nullptr);
        answer(true);
        EXPECT_EQ(controls.toasts->shown, c.toasts);
        EXPECT_EQ(navigator->routeNames(), c.routes);
        navigator->popToFirst();
        testsupport::drainEvents();
    }
}

TEST_F(ProDeviceListViewTest, RenameCallsTheStoryOnlyWhenTheDialogGivesAName) {
    state.setProList({proDevice(QStringLiteral("dev-1"), QStringLiteral("Laptop")),
                      proDevice(QStringLiteral("dev-2"), QStringLiteral("Phone"))});
    ProDeviceListView* view = open();
    // The new name picks the outcome. Unlike revoking, the dialog comes first here and the story
    // is called with its result, so a cancelled dialog leaves no recorded call.
    stories->editProOutcome = [](RecordingDeviceScreenStories::EditProCall& call) {
        if (call.newName == QStringLiteral("Broken")) call.onError();
        else call.onSuccess();
    };
    // Cancelled: nothing.
    auto* dialog = qobject_cast<TextEditDialog*>(choose(view, 1, QStringLiteral("Edit device name")));
    ASSERT_NE(dialog, nullptr);
    // The field starts with the present name, which is why saving at once sends that same name.
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("Phone"));
    QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_TRUE(stories->editProCalls.empty());
    EXPECT_TRUE(controls.toasts->shown.isEmpty());

    // Unchanged: the story still runs.
    dialog = qobject_cast<TextEditDialog*>(choose(view, 1, QStringLiteral("Edit device name")));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    testsupport::drainEvents();
    // Still 1 after two dialogs: the cancelled one did not count.
    ASSERT_EQ(stories->editProCalls.size(), 1u);
    EXPECT_EQ(stories->editProCalls[0].device.deviceId, QStringLiteral("dev-2"));
    EXPECT_EQ(stories->editProCalls[0].newName, QStringLiteral("Phone"));
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("success: Done")});

    // A failure.
    controls.toasts->shown.clear();
    dialog = qobject_cast<TextEditDialog*>(choose(view, 0, QStringLiteral("Edit device name")));
    ASSERT_NE(dialog, nullptr);
    // Typing replaces the selected text. Without the selection the old name would stay in the
    // field and the story would not recognise the failing name.
    dialog->field()->lineEdit()->selectAll();
    QTest::keyClicks(dialog->field()->lineEdit(), QStringLiteral("Broken"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    testsupport::drainEvents();
    ASSERT_EQ(stories->editProCalls.size(), 2u);
    EXPECT_EQ(stories->editProCalls[1].newName, QStringLiteral("Broken"));
    // onError hands over no text here, so the reason after the colon is the general one.
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("error: Cannot rename device: An error occurred.")});
}

}  // namespace pro_device_list_test
