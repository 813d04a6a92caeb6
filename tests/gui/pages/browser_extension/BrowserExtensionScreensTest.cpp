// The list of installed browsers, the disconnect question and the set-up
// screen with the recording stories, observable values set by the tests and
// the button's guard timer fired by hand: the row states, the dialog's single
// instance, the handlers and their toasts, the set-up's steps, the link block
// and its copies, the keyboard, and the texts in both languages.

#include "gui/pages/browser_extension/BrowserExtensionStatuses.h"
#include "gui/pages/browser_extension/BrowserManualSetupScreen.h"

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/platform_and_web_services/socket_server/SocketServer.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/stories/browser_extension/browser_extension_config/BrowserExtensionConfigStories.h"
#include "business_logic/stories/browser_extension/browser_setup_preference_by_vault/BrowserSetupPreferenceByVault.h"
#include "business_logic/stories/browser_extension/list_browsers/ListBrowsers.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ClickableArea.h"
#include "gui/widgets/ValueButtons.h"
#include "support/AsyncTestSupport.h"
#include "support/FakeAppTimers.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingBrowserExtensionStories.h"
#include "support/gui/RecordingControlFakes.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace browser_extension_screens_test {
namespace {

using Stories = BrowserExtensionConfigStories;

// Labels come first and buttons after them, whatever their place on the screen, so the callers
// test for presence and not for order. isHidden is true only for a widget that is hidden itself:
// one inside a hidden parent is still collected.
QStringList textsOf(QWidget* root) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->text().isEmpty() && !label->isHidden()) texts << label->text();
    }
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (!button->text().isEmpty() && !button->isHidden()) texts << button->text();
    }
    return texts;
}

// Every value the screens show back to its start.
void resetValues() {
    // These values live outside the fixture, so each test starts and ends with this reset. The
    // flag of the open dialog is not among them: the destructor clears it by itself, after the
    // pages are closed.
    Stories::resetForTests();
    availableBrowserListNotifier().setValue({});
    resetBrowserSetupPreferencesForTests();
    activeSocketPort().setValue(std::nullopt);
    portSyncedToServer().setValue(false);
}

// Runs every test against a real App and its navigator, with fakes for the stories, the controls
// and the timers. A test sets the observable values, acts through the widgets, then reads the
// recorded calls and toasts. The fakes record a request without carrying it out, so the tests move
// the steps and call the callbacks by hand.
class BrowserExtensionScreensTest : public ::testing::Test {
protected:
    BrowserExtensionScreensTest() {
        resetValues();
        // The window has to be active, because the keyboard tests rely on setFocus and
        // QApplication::focusWidget.
        guitest::showActive(app);
        // The recording toasts in place of the window's own.
        ServiceRegistry::instance().registerService<TessarynNotifications>(controls.toasts);
    }
    // The order matters. The pages are closed first, while the App and the fakes still exist, and
    // the events are drained so that the coroutines waiting for those pages can end. Only then are
    // the flag, the slot and the values put back, so that a late close cannot change them again.
    ~BrowserExtensionScreensTest() override {
        app.navigator().popToFirst();
        testsupport::drainEvents();
        browserSetupsDialogShowing() = false;
        // One test installs this slot; left in place, it would still be callable in the next test,
        // after this App is gone.
        Stories::showBrowserExtensionSetupsDialog = nullptr;
        resetValues();
    }

    Navigator& navigator() { return app.navigator(); }
    // Drains the events first, since pages are opened and closed by coroutines that may still have
    // work queued. The result is null when the top page is of another type, so a null also serves
    // as the check that a page is closed.
    template <class T>
    T* top() {
        testsupport::drainEvents();
        return qobject_cast<T*>(navigator().top());
    }
    // Goes through the same function as the application instead of pushing the dialog itself, so
    // the single-instance flag and the loading of the browsers are exercised too. Returns null
    // when the dialog is not on top afterwards.
    BrowserExtensionStatuses* openDialog() {
        fireAndForget(showBrowserExtensionSetupsDialog(navigator()), QStringLiteral("test"));
        auto* dialog = top<BrowserExtensionSetupsDialog>();
        return dialog ? dialog->statuses() : nullptr;
    }
    // The pointer leads into the vector held by the widget. After a change of the lists, look the
    // row up again instead of keeping an old pointer.
    const BrowserExtensionStatuses::Row* rowOf(BrowserExtensionStatuses* statuses, BrowserApp browser) {
        for (const auto& row : statuses->rows()) {
            if (row.browser == browser) return &row;
        }
        return nullptr;
    }
    // The press lands 10 pixels from the top left corner, so the widget must be larger than that.
    // Draining afterwards lets a page opened or closed by the click settle before the next check.
    void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 10));
        testsupport::drainEvents();
    }
    // Pushes the screen directly, without the list under it, and so without the choice between
    // quick and strengthened flow that the list makes from the preferences.
    BrowserManualSetupScreen* openSetupScreen(BrowserApp browser, bool quick) {
        navigator().push(new BrowserManualSetupScreen(browser, quick));
        return top<BrowserManualSetupScreen>();
    }
    // Replaces both lists, so only one browser is authorized at a time. With open false the
    // session is authorized but absent from the open ones, which is the authorized but
    // disconnected state.
    static void connect(BrowserApp browser, const QString& sessionId, bool open) {
        Stories::authorizedBrowserChannelsNotifier().setValue({{browser, sessionId}});
        Stories::openSessions().setValue(open ? QStringList{sessionId} : QStringList{});
    }

    // Members are built in this order and destroyed in reverse, so the App is created after the
    // fakes and goes before them. Keep it last: pages that close with it may still call a story or
    // a timer.
    guitest::ScopedShellFakes shellFakes;
    ScopedControlFakes controls;
    ScopedBrowserExtensionStories stories;
    testsupport::FakeAppTimers timers;
    App app;
};

// Authorization is looked at first: an authorized session is connected or not, even for Tor.
// Without authorization an open connection changes nothing, and Tor decides between not supported
// and disconnected. For example {false, true, true} is not supported, while {true, true, true} is
// connected.
TEST(BrowserExtensionStateTest, TheStateOfARowFollowsAuthorisationConnectionAndTor) {
    struct Case {
        bool authorized, connected, tor;
        BrowserExtensionState state;
        const char* glyph;
        QColor color;
        const char* english;
        const char* french;
    };
    // Both authorized states are teal, so only the glyph and the text tell them apart: done_all
    // when connected, check when not. The two other states share the close glyph and differ by
    // colour and text.
    const QColor teal(0x38, 0xB2, 0xAC);
    const QColor red(0xE5, 0x3E, 0x3E);
    const QColor plain(0x32, 0x32, 0x32);
    const std::vector<Case> cases = {
        {true, true, false, BrowserExtensionState::connected, "done_all", teal, "Connected", "Connecté"},
        {true, true, true, BrowserExtensionState::connected, "done_all", teal, "Connected", "Connecté"},
        {true, false, false, BrowserExtensionState::authorizedButDisconnected, "check", teal,
         "Authorized but disconnected", "Autorisé mais non connecté"},
        {false, false, true, BrowserExtensionState::notSupported, "close", plain, "Not supported", "Non supporté"},
        {false, true, true, BrowserExtensionState::notSupported, "close", plain, "Not supported", "Non supporté"},
        {false, false, false, BrowserExtensionState::disconnected, "close", red, "Disconnected", "Déconnecté"},
        {false, true, false, BrowserExtensionState::disconnected, "close", red, "Disconnected", "Déconnecté"},
    };
    for (const Case& c : cases) {
        // Several cases have the same English text, so the flags are added to tell which one
        // failed.
        SCOPED_TRACE(std::string(c.english) + (c.connected ? " connected" : "") + (c.tor ? " tor" : ""));
        const BrowserExtensionState state = browserExtensionState(c.authorized, c.connected, c.tor);
        EXPECT_EQ(state, c.state);
        const BrowserExtensionStateLook look = browserExtensionStateLook(state);
        EXPECT_EQ(look.glyph, QLatin1String(c.glyph));
        EXPECT_EQ(look.color, c.color);
        EXPECT_EQ(look.text, QString::fromUtf8(c.english));
        // Lasts until the end of this pass, which is why the English text is checked above it and
        // the next case starts in English again.
        guitest::ScopedLanguage french(AppLanguage::french);
        EXPECT_EQ(browserExtensionStateLook(state).text, QString::fromUtf8(c.french));
    }
}

// Covers the rows at opening and their update afterwards. The sessions are chosen so that both the
// identified and the unidentified ones have one open and one closed: c1 and u2 are open, f1 and u1
// are not.
TEST_F(BrowserExtensionScreensTest, TheDialogListsTheBrowsersTheirStatesAndTheUnidentifiedSessions) {
    availableBrowserListNotifier().setValue({BrowserApp::googlechrome, BrowserApp::firefox, BrowserApp::brave,
                                             BrowserApp::tor});
    Stories::authorizedBrowserChannelsNotifier().setValue(
        {{BrowserApp::googlechrome, QStringLiteral("c1")}, {BrowserApp::firefox, QStringLiteral("f1")}});
    Stories::authorizedUnknownChannelsNotifier().setValue({QStringLiteral("u1"), QStringLiteral("u2")});
    Stories::openSessions().setValue({QStringLiteral("c1"), QStringLiteral("u2")});
    BrowserExtensionStatuses* statuses = openDialog();
    ASSERT_NE(statuses, nullptr);
    // The whole list is compared, so opening the dialog must load the browsers once and call no
    // other story.
    EXPECT_EQ(stories->calls, QStringList{"storyLoadAvailableBrowsers"});
    auto* dialog = top<BrowserExtensionSetupsDialog>();
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Your installed browsers"));
    // Aligned to the start, as every dialog's title.
    EXPECT_TRUE(dialog->titleLabel()->alignment().testFlag(Qt::AlignLeft));

    QStringList states;
    for (const auto& row : statuses->rows()) states << row.stateText->text();
    // The four browsers come first in the order of their list, then the unidentified sessions in
    // the order of theirs: u1 is authorized but not open, u2 is open.
    EXPECT_EQ(states, (QStringList{"Connected", "Authorized but disconnected", "Disconnected", "Not supported",
                                   "Authorized but disconnected", "Connected"}));
    // No port is set in this test, hence the two dashes in the port line.
    const QStringList texts = textsOf(statuses);
    for (const char* text : {"Google Chrome", "Mozilla Firefox", "Brave Browser", "Tor", "Unidentified browser",
                             "Connect an unlisted browser", "Strengthened security mode", "(Port -- not notified)"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }
    // The accessor gives null, not a hidden label, as soon as browsers are listed.
    EXPECT_EQ(statuses->noBrowserText(), nullptr);

    // The lists change while the dialog is open: the rows follow.
    Stories::openSessions().setValue({QStringLiteral("f1")});
    testsupport::drainEvents();
    // The new list of open sessions holds f1 alone, so Firefox gains its connection and Chrome
    // loses it in the same change.
    EXPECT_EQ(rowOf(statuses, BrowserApp::firefox)->stateText->text(), QStringLiteral("Connected"));
    EXPECT_EQ(rowOf(statuses, BrowserApp::googlechrome)->stateText->text(), QStringLiteral("Authorized but disconnected"));
}

// Where the window has room, the dialog takes its content's whole height: no
// scroll bar, the port line whole (four browsers and a session fit the
// default window); a window too short scrolls the content.
TEST_F(BrowserExtensionScreensTest, TheDialogScrollsOnlyInAWindowTooShortForIt) {
    // Four browsers and one session make five rows, and the port makes the last line a real one,
    // so its being cut off would be noticed.
    availableBrowserListNotifier().setValue({BrowserApp::googlechrome, BrowserApp::firefox, BrowserApp::brave,
                                             BrowserApp::tor});
    Stories::authorizedUnknownChannelsNotifier().setValue({QStringLiteral("u1")});
    activeSocketPort().setValue(51234);
    BrowserExtensionStatuses* statuses = openDialog();
    ASSERT_NE(statuses, nullptr);
    auto* dialog = top<BrowserExtensionSetupsDialog>();
    auto* scroll = dialog->findChild<DialogScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    struct Case {
        int height;
        bool scrolls;
    };
    // The same dialog is resized while open, so its height must follow the window: 1000 leaves
    // plenty of room, 640 is the default height that must still fit, and 400 is too short.
    for (const Case c : {Case{1000, false}, Case{640, false}, Case{400, true}}) {
        SCOPED_TRACE(c.height);
        app.resize(960, c.height);
        testsupport::drainEvents();
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.scrolls);
        // The card keeps at least 16 pixels free below it, also when it scrolls: in the window of
        // height 400 its bottom may be at 384 at most.
        EXPECT_LE(dialog->card()->geometry().bottom(), dialog->height() - 16);
        if (!c.scrolls) {
            // The content's last line lies whole inside the area.
            const QRect content(statuses->mapTo(scroll->viewport(), QPoint(0, 0)), statuses->size());
            // QRect::bottom is the last row inside the rectangle, hence the minus one: content of
            // height 500 placed at 0 has its bottom at 499 and just fits a viewport of 500.
            EXPECT_LE(content.bottom(), scroll->viewport()->height() - 1);
        }
    }
    app.resize(960, 640);
    testsupport::drainEvents();
}

// The second request must stop before doing anything: no new page, no second loading, only the
// toast. Closing has to clear the flag, or the dialog could not be opened again.
TEST_F(BrowserExtensionScreensTest, ASecondRequestShowsPageAlreadyOpenedAndTheFlagClearsOnClose) {
    ASSERT_NE(openDialog(), nullptr);
    EXPECT_TRUE(browserSetupsDialogShowing());
    // Taken with the first dialog already open, so an unchanged depth means that no second one was
    // pushed.
    const int depth = navigator().depth();
    fireAndForget(showBrowserExtensionSetupsDialog(navigator()), QStringLiteral("test"));
    testsupport::drainEvents();
    EXPECT_EQ(navigator().depth(), depth);
    EXPECT_EQ(controls.toasts->shown, QStringList{"other: Page already opened"});
    EXPECT_EQ(stories->count(QStringLiteral("storyLoadAvailableBrowsers")), 1);

    QTest::keyClick(top<BrowserExtensionSetupsDialog>(), Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_EQ(top<BrowserExtensionSetupsDialog>(), nullptr);
    EXPECT_FALSE(browserSetupsDialogShowing());
    {
        guitest::ScopedLanguage french(AppLanguage::french);
        // Opening again also proves that the flag was really released by Escape, since a refused
        // request would leave no dialog on top.
        ASSERT_NE(openDialog(), nullptr);
        EXPECT_EQ(top<BrowserExtensionSetupsDialog>()->titleLabel()->text(), QStringLiteral("Vos navigateurs installés"));
        fireAndForget(showBrowserExtensionSetupsDialog(navigator()), QStringLiteral("test"));
        testsupport::drainEvents();
        // Only the last toast is compared, because the list still holds the English one from
        // above.
        EXPECT_EQ(controls.toasts->shown.last(), QStringLiteral("other: Page déjà ouverte"));
    }
}

// The slot takes no navigator and stands for a request that comes from outside the screens. The
// dialog has to replace the set-up screen, not lie over it.
TEST_F(BrowserExtensionScreensTest, ALinkWhileASetUpScreenIsShownRemovesItAndResetsItsSetUpOnce) {
    installBrowserExtensionSetupsDialogSlot();
    ASSERT_NE(openSetupScreen(BrowserApp::firefox, false), nullptr);
    // Opening the set-up screen has already recorded calls; they are dropped so that the counts
    // below concern the slot alone.
    stories->calls.clear();
    ASSERT_TRUE(Stories::showBrowserExtensionSetupsDialog);
    Stories::showBrowserExtensionSetupsDialog();
    testsupport::drainEvents();
    EXPECT_NE(top<BrowserExtensionSetupsDialog>(), nullptr);
    // Looking at the top page is not enough: a screen left under the dialog would keep its set-up
    // going. The names of all the routes show that it is gone.
    EXPECT_FALSE(navigator().routeNames().contains(QStringLiteral("BrowserManualSetupScreen")));
    // Exactly one reset: none would leave the set-up running, and two would mean that the removal
    // and the end of the screen both asked for it.
    EXPECT_EQ(stories->count(QStringLiteral("browserSetupResetOnPageQuit")), 1);
    EXPECT_EQ(stories->count(QStringLiteral("storyLoadAvailableBrowsers")), 1);
}

// An empty browser list only replaces the rows by a text. The controls that do not depend on a
// detected browser must stay usable.
TEST_F(BrowserExtensionScreensTest, WithoutADetectedBrowserTheUnlistedButtonTheSwitchAndThePortLineStay) {
    BrowserExtensionStatuses* statuses = openDialog();
    ASSERT_NE(statuses, nullptr);
    ASSERT_NE(statuses->noBrowserText(), nullptr);
    EXPECT_EQ(statuses->noBrowserText()->text(), QStringLiteral("Browser detection failed."));
    EXPECT_TRUE(statuses->rows().empty());
    EXPECT_TRUE(statuses->unlistedButton()->isVisible());
    EXPECT_TRUE(statuses->secureModeSwitch()->isVisible());
    EXPECT_FALSE(statuses->secureModeSwitch()->isChecked());
    EXPECT_EQ(statuses->portLine()->text(), QStringLiteral("(Port -- not notified)"));
    EXPECT_TRUE(statuses->portLine()->font().italic());

    activeSocketPort().setValue(51234);
    testsupport::drainEvents();
    // The port and its notification are two separate values, so the line has three forms: no port,
    // a port not yet notified, and a port notified. Each is reached here by changing one value.
    EXPECT_EQ(statuses->portLine()->text(), QStringLiteral("(Port 51234 not notified)"));
    portSyncedToServer().setValue(true);
    testsupport::drainEvents();
    EXPECT_EQ(statuses->portLine()->text(), QStringLiteral("(Port 51234 notified)"));
    {
        guitest::ScopedLanguage french(AppLanguage::french);
        // The widget opened above was built in English, so a second one is built under the French
        // setting. It shows the current values at once, without waiting for a change.
        auto* frenchStatuses = new BrowserExtensionStatuses;
        EXPECT_EQ(frenchStatuses->portLine()->text(), QStringLiteral("(Port 51234 notifié)"));
        EXPECT_EQ(frenchStatuses->noBrowserText()->text(), QStringLiteral("Échec de la détection des navigateurs."));
        portSyncedToServer().setValue(false);
        // No events are drained here: the line has to follow the value within the setValue call.
        EXPECT_EQ(frenchStatuses->portLine()->text(), QStringLiteral("(Port 51234 non notifié)"));
        // It has no parent that would delete it, and it has to go before the test changes or
        // resets the values it follows.
        delete frenchStatuses;
    }
}

// The row is listed but inert, to the keyboard by its focus policy and to the mouse by ignoring
// the click.
TEST_F(BrowserExtensionScreensTest, TorIsNotSupportedAndItsRowCannotBeActivated) {
    availableBrowserListNotifier().setValue({BrowserApp::tor});
    BrowserExtensionStatuses* statuses = openDialog();
    ASSERT_NE(statuses, nullptr);
    const auto* tor = rowOf(statuses, BrowserApp::tor);
    ASSERT_NE(tor, nullptr);
    EXPECT_EQ(tor->stateText->text(), QStringLiteral("Not supported"));
    EXPECT_EQ(tor->area->focusPolicy(), Qt::NoFocus);
    // Drops the loading call made at opening, so that an empty list afterwards means the click did
    // nothing.
    stories->calls.clear();
    click(tor->area);
    EXPECT_TRUE(stories->calls.isEmpty());
    EXPECT_NE(top<BrowserExtensionSetupsDialog>(), nullptr);
}

// Starts without a forced mode and forces it while the dialog is open, so both the switch and the
// tooltip have to follow the preferences.
TEST_F(BrowserExtensionScreensTest, AnAdministratorsForcedModeHidesTheSwitchAndNamesTheAdministrator) {
    BrowserExtensionStatuses* statuses = openDialog();
    ASSERT_NE(statuses, nullptr);
    // The tooltip is rich text, where the apostrophe may stand as itself or as an entity, so both
    // spellings are accepted.
    EXPECT_TRUE(statuses->informationButton()->toolTip().contains(
        QStringLiteral("This reinforces the application&#x27;s resilience"))
                || statuses->informationButton()->toolTip().contains(
                    QStringLiteral("This reinforces the application's resilience")));
    // One vault whose first field is true is enough to force the mode, whatever the user's own
    // choice.
    _browserSetupPreferencesByVault().setValue({{7, BrowserSetupPreferences{true, false}}});
    testsupport::drainEvents();
    // Asks whether the switch itself is hidden. Unlike in the list without browsers, its accessor
    // still returns the widget.
    EXPECT_TRUE(statuses->secureModeSwitch()->isHidden());
    const QString tip = statuses->informationButton()->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("The administrator of your pro vault has made the strengthened security mode "
                                            "mandatory to authorize browser extensions.")))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("width=\"400\""))) << "at most 400 wide";
    // The tooltip is not its name: a screen reader needs the accessible name to announce this
    // button.
    EXPECT_FALSE(statuses->informationButton()->accessibleName().isEmpty());
}

// Goes through each way to answer the question. Only the press on Disconnect may reach the story;
// the three others must close the question and leave the browser connected.
TEST_F(BrowserExtensionScreensTest, AConnectedBrowserIsDisconnectedOnlyAfterDisconnectIsChosen) {
    availableBrowserListNotifier().setValue({BrowserApp::firefox});
    connect(BrowserApp::firefox, QStringLiteral("f1"), true);
    BrowserExtensionStatuses* statuses = openDialog();
    ASSERT_NE(statuses, nullptr);
    struct Case {
        const char* name;
        // Each answer is a function given the open question, so that mouse and keyboard answers
        // run through the same checks.
        std::function<void(DisconnectConfirmationDialog*)> answer;
        bool disconnected;
    };
    const std::vector<Case> cases = {
        {"Cancel", [this](DisconnectConfirmationDialog* d) { click(d->cancelButton()); }, false},
        {"Escape", [](DisconnectConfirmationDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
        {"Enter presses Cancel", [](DisconnectConfirmationDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, false},
        {"Disconnect", [this](DisconnectConfirmationDialog* d) { click(d->disconnectButton()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared in each pass, since the comparison at the end is with the complete list of
        // calls.
        stories->calls.clear();
        click(rowOf(statuses, BrowserApp::firefox)->area);
        auto* question = top<DisconnectConfirmationDialog>();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->titleLabel()->text(),
                  QStringLiteral("Do you wish to disconnect the browser extension for Mozilla Firefox?"));
        // Enter presses the default button, so having Cancel there keeps a hasty Enter from
        // disconnecting.
        EXPECT_EQ(question->defaultButton(), question->cancelButton());
        EXPECT_EQ(question->cancelButton()->text(), QStringLiteral("CANCEL"));
        EXPECT_EQ(question->disconnectButton()->text(), QStringLiteral("DISCONNECT"));
        // A dangerous action is a flat red button: red text on the filled main button was unreadable.
        EXPECT_EQ(question->disconnectButton()->property("dialogAction").toString(), QStringLiteral("colored"));
        c.answer(question);
        testsupport::drainEvents();
        EXPECT_EQ(top<DisconnectConfirmationDialog>(), nullptr);
        EXPECT_EQ(stories->calls, c.disconnected ? QStringList{"storyDisconnectBrowser:firefox"} : QStringList{});
    }
}

// An unidentified session has no browser to name it by, so the session id has to travel from the
// row to the story. The row is opened with Space here, while the listed browser is opened with a
// click.
TEST_F(BrowserExtensionScreensTest, AnUnidentifiedSessionIsDisconnectedByItsSessionId) {
    Stories::authorizedUnknownChannelsNotifier().setValue({QStringLiteral("u1")});
    BrowserExtensionStatuses* statuses = openDialog();
    ASSERT_NE(statuses, nullptr);
    // Must hold before the row at index 0 is read.
    ASSERT_EQ(statuses->rows().size(), 1u);
    EXPECT_EQ(statuses->rows()[0].sessionId, QStringLiteral("u1"));
    stories->calls.clear();
    statuses->rows()[0].area->setFocus();
    QTest::keyClick(statuses->rows()[0].area, Qt::Key_Space);
    auto* question = top<DisconnectConfirmationDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->titleLabel()->text(),
              QStringLiteral("Do you wish to disconnect the browser extension for Unidentified browser?"));
    // A second press while the question is open starts nothing more.
    statuses->onPressUnknownBrowser(QStringLiteral("u1"));
    testsupport::drainEvents();
    // The same question must still be on top. Together with the single call recorded at the end,
    // this shows that the second press neither stacked a question nor disconnected twice.
    EXPECT_EQ(top<DisconnectConfirmationDialog>(), question);
    click(question->disconnectButton());
    EXPECT_EQ(stories->calls, QStringList{"storyDisconnectUnknownBrowser:u1"});
}

// Asks the question directly, without the list, to read its French texts and to see what the
// caller gets when no button was pressed.
TEST_F(BrowserExtensionScreensTest, TheQuestionInFrench) {
    guitest::ScopedLanguage french(AppLanguage::french);
    // Starts as false so that the final check means something: only a coroutine that has run to
    // its end can have turned it into none.
    std::optional<bool> answer = false;
    // The navigator and the result's address are parameters because captures would not outlive the
    // temporary lambda. The address points to a local of the test, so the coroutine has to end
    // before the test returns, which removing the route below ensures.
    fireAndForget([](Navigator& n, std::optional<bool>* out) -> QCoro::Task<> {
        QCoro::Task<std::optional<bool>> asking = _showDisconnectConfirmation(n, QStringLiteral("Opera"));
        *out = co_await std::move(asking);
    }(navigator(), &answer), QStringLiteral("test"));
    auto* question = top<DisconnectConfirmationDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->titleLabel()->text(),
              QStringLiteral("Voulez-vous déconnecter l'extension de navigateur de Opera\u00A0?"));
    EXPECT_EQ(question->cancelButton()->text(), QStringLiteral("ANNULER"));
    EXPECT_EQ(question->disconnectButton()->text(), QStringLiteral("DÉCONNECTER"));
    // Takes the page away without an answer. The caller can tell this from Cancel only because the
    // result is an optional.
    navigator().removeRoute(question);
    testsupport::drainEvents();
    EXPECT_EQ(answer, std::nullopt) << "dismissed: none";
}

// The switch does not change the preference by itself: it asks the story, then shows whatever the
// preference is. The fake story changes nothing, which plays the part of a refusal.
TEST_F(BrowserExtensionScreensTest, TheSwitchRunsThePreferenceStoryAndItsThreeToasts) {
    BrowserExtensionStatuses* statuses = openDialog();
    ASSERT_NE(statuses, nullptr);
    QCheckBox* toggle = statuses->secureModeSwitch();
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    testsupport::drainEvents();
    // The story receives the wanted value, true, though the switch is back to unchecked by the
    // time of the check.
    EXPECT_EQ(stories->calls.last(), QStringLiteral("storyUpdateBrowserSetupUserPreference:true"));
    // Refused: the switch shows the preference again.
    EXPECT_FALSE(toggle->isChecked());
    // The fake keeps the callbacks of the last request. The test calls them one after the other,
    // although a real request would not be expected to end in three ways.
    ASSERT_TRUE(stories->preference);
    stories->preference->onError();
    stories->preference->onNoUnlockedProVault();
    // A vault's name is free text, so one with markup in it must come out in the toast exactly as
    // typed.
    stories->preference->onPreferenceOfOtherVault(QStringLiteral("Bank <b>"), QStringLiteral("a@b.example"));
    EXPECT_EQ(controls.toasts->shown, (QStringList{"error: Unknown error", "error: First open a PRO vault.",
                                                    "error: First open the vault Bank <b> - a@b.example."}));
    {
        guitest::ScopedLanguage french(AppLanguage::french);
        stories->preference->onError();
        stories->preference->onNoUnlockedProVault();
        // A name that looks like a placeholder. If the name and the address were filled in by two
        // successive arg calls, the second would replace the %1 inside the name: the text would
        // start with the address instead of "%1 Banque".
        stories->preference->onPreferenceOfOtherVault(QStringLiteral("%1 Banque"), QStringLiteral("a@b.example"));
        // The first three entries are the English toasts from above, so the comparison starts at
        // index 3.
        EXPECT_EQ(controls.toasts->shown.mid(3),
                  (QStringList{"error: Erreur inconnue", "error: Ouvrez d'abord un coffre-fort PRO.",
                               "error: Ouvrez d'abord le coffre-fort %1 Banque - a@b.example."}));
    }
    // Accepted: the preference changes and the switch follows it.
    _setBrowserSetupPreferencesForVault(kPersoBrowserSetupPreferencesKey, BrowserSetupPreferences{false, true});
    testsupport::drainEvents();
    // The second field is the user's own choice. With the first one false the mode is not forced,
    // so the switch stays shown and is checked.
    EXPECT_TRUE(toggle->isChecked());
}

// No preference is set, and that gives the quick flow. A listed browser is opened from the list
// without a set-up screen; an unlisted one cannot be, so it needs the screen and its link.
TEST_F(BrowserExtensionScreensTest, TheQuickFlowOpensAListedBrowserAtOnceAndShowsItsFailures) {
    availableBrowserListNotifier().setValue({BrowserApp::firefox});
    BrowserExtensionStatuses* statuses = openDialog();
    ASSERT_NE(statuses, nullptr);
    stories->calls.clear();
    rowOf(statuses, BrowserApp::firefox)->area->setFocus();
    QTest::keyClick(rowOf(statuses, BrowserApp::firefox)->area, Qt::Key_Return);
    testsupport::drainEvents();
    // Only the link is asked for at first. The browser must not be opened before the link is
    // ready.
    EXPECT_EQ(stories->calls, QStringList{"getBrowserQuickSetupUrl:firefox"});
    // The fake does not answer by itself, so the test delivers the link; the story that opens it
    // must receive both the browser and the unchanged link.
    stories->quick->onUrlReady(QStringLiteral("https://app.example/browser-channel-setup?port=1"));
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls.last(),
              QStringLiteral("storyOpenQuickSetupUrl:firefox https://app.example/browser-channel-setup?port=1"));
    EXPECT_NE(top<BrowserExtensionSetupsDialog>(), nullptr) << "no set-up screen";
    // The list says "Unknown error" here, while the set-up screen says "An error occurred." for
    // the same callback.
    stories->quick->onError();
    stories->quick->onSocketServerMissing();
    EXPECT_EQ(controls.toasts->shown,
              (QStringList{"error: Unknown error",
                           "error: Failed to setup socket server. Browser extension communication will not work. Try "
                           "to restart your computer."}));

    // The unlisted browser always goes to the set-up screen, with the quick flow.
    click(statuses->unlistedButton());
    auto* screen = top<BrowserManualSetupScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->browser(), BrowserApp::unknown);
    // The screen asks for a link of its own, for the unknown browser; the one delivered above for
    // Firefox is not reused.
    EXPECT_EQ(stories->calls.last(), QStringLiteral("getBrowserQuickSetupUrl:unknown"));
}

// Follows one set-up from the list through its steps. The accessors of the screen return null for
// a part that is not shown, so they are called again after each step instead of being kept.
TEST_F(BrowserExtensionScreensTest, InStrengthenedModeTheCodeShowsAndTheButtonIsGuardedForFiveSeconds) {
    // The second field chooses the strengthened mode for the user, so the row leads to the set-up
    // screen instead of the quick link.
    _setBrowserSetupPreferencesForVault(kPersoBrowserSetupPreferencesKey, BrowserSetupPreferences{false, true});
    availableBrowserListNotifier().setValue({BrowserApp::firefox});
    BrowserExtensionStatuses* statuses = openDialog();
    ASSERT_NE(statuses, nullptr);
    // Has to be set before the click, because the screen asks for the code while it opens.
    stories->code = QStringLiteral("123456");
    click(rowOf(statuses, BrowserApp::firefox)->area);
    auto* screen = top<BrowserManualSetupScreen>();
    ASSERT_NE(screen, nullptr);
    testsupport::drainEvents();
    EXPECT_EQ(stories->count(QStringLiteral("browserSecureSetupInit")), 1);
    // The fake set-up does not advance, so the test sets the step that the real one would reach.
    Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::waitingForUserReadiness);
    testsupport::drainEvents();
    ASSERT_NE(screen->codeLabel(), nullptr);
    // The six digits are shown in two groups with two spaces between them, so the plain code would
    // not be equal to this text.
    EXPECT_EQ(screen->codeLabel()->text(), QStringLiteral("123  456"));
    EXPECT_TRUE(screen->codeLabel()->font().bold());
    // A listed browser is opened by the button, so no link is offered beside it.
    EXPECT_EQ(screen->linkBlock(), nullptr);
    const QStringList texts = textsOf(screen);
    for (const char* text : {"Browser setup", "Memorize this code.", "Activate code and continue in browser",
                             "This authorization will have to be performed each time the app or the browser restarts."}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }

    ASSERT_NE(screen->activateButton(), nullptr);
    // This click counts and starts the guard. The change of step that follows must not release it,
    // even if the button is built anew.
    click(screen->activateButton());
    Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::waitingForExtensionToOpenSocket);
    testsupport::drainEvents();
    ASSERT_NE(screen->activateButton(), nullptr) << "still offered while the extension is awaited";
    EXPECT_EQ(screen->stepLabel()->text(), QStringLiteral("Waiting for browser extension to open the channel..."));
    // Within the five seconds, so it must be ignored: the count below stays at 1.
    click(screen->activateButton());
    EXPECT_EQ(stories->count(QStringLiteral("browserSecureSetupOpenBrowser")), 1);
    // A single timer must be running. The ignored click must not have started another, which would
    // prolong the guard.
    ASSERT_EQ(timers.activeCount(), 1u);
    EXPECT_EQ(timers.active(0)->interval, std::chrono::milliseconds(5000));
    // Ends the guard without a real wait of five seconds. The next click is accepted and brings
    // the count to 2.
    testsupport::FakeAppTimers::fire(timers.active(0));
    click(screen->activateButton());
    EXPECT_EQ(stories->count(QStringLiteral("browserSecureSetupOpenBrowser")), 2);

    // The launch's failures.
    const TessarynException* noException = nullptr;
    // With a null exception there is no detail to show, and the toast falls back on the general
    // text.
    stories->openBrowser->onError(noException);
    stories->openBrowser->onSocketServerMissing();
    EXPECT_EQ(controls.toasts->shown,
              (QStringList{"error: An error occurred.",
                           "error: Failed to setup socket server. Browser extension communication will not work. Try "
                           "to restart your computer."}));

    // Further steps hide the button.
    Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::waitingForAuthCodeOnExtension);
    testsupport::drainEvents();
    // The button is gone, not just disabled, once the extension has taken over.
    EXPECT_EQ(screen->activateButton(), nullptr);
    EXPECT_EQ(screen->stepLabel()->text(), QStringLiteral("Waiting for the key decryption in the browser extension..."));
}

// An expired delay or a detected hack makes the code useless, so it disappears together with its
// instruction. After an ordinary error it stays. In all three cases the red text stays and there
// is no button to go on.
TEST_F(BrowserExtensionScreensTest, AfterAFailureStepTheCodeIsGoneAndTheRedTextStays) {
    struct Case {
        BrowserSetupSteps step;
        const char* text;
        bool codeShown;
    };
    const std::vector<Case> cases = {
        {BrowserSetupSteps::timerExpired, "The configuration delay has expired.", false},
        {BrowserSetupSteps::hackDetected, "Hack attempt detected!", false},
        {BrowserSetupSteps::errored, "An error occurred.", true},
    };
    stories->code = QStringLiteral("987654");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Puts every pass back to a step that shows the code, as the step before still holds the
        // failure of the previous case. The code is then seen to vanish because of the failure and
        // not to have been missing from the start.
        Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::waitingForAuthCodeOnExtension);
        BrowserManualSetupScreen* screen = openSetupScreen(BrowserApp::firefox, false);
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(screen->codeLabel(), nullptr);
        Stories::setupCurrentStepNotifier().setValue(c.step);
        testsupport::drainEvents();
        EXPECT_EQ(screen->codeLabel() != nullptr, c.codeShown);
        EXPECT_EQ(textsOf(screen).contains(QStringLiteral("Memorize this code.")), c.codeShown);
        ASSERT_NE(screen->stepLabel(), nullptr);
        EXPECT_EQ(screen->stepLabel()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(screen->stepLabel()->palette().color(QPalette::WindowText), QColor(0xE5, 0x3E, 0x3E));
        EXPECT_EQ(screen->activateButton(), nullptr);
        // Closing the screen is what resets the set-up. The three passes open three screens, hence
        // the count of 3 after the loop.
        navigator().pop();
        testsupport::drainEvents();
    }
    EXPECT_EQ(stories->count(QStringLiteral("browserSetupResetOnPageQuit")), 3) << "once per screen";
}

// Three steps have an empty text in both languages: notStarted, waitingForUserReadiness and done.
// stepText is static, so no screen is needed. A step added to the enumeration needs a line here,
// as the table is not derived from it.
TEST_F(BrowserExtensionScreensTest, TheStepTextsInBothLanguages) {
    struct Case {
        BrowserSetupSteps step;
        const char* english;
        const char* french;
    };
    const std::vector<Case> cases = {
        {BrowserSetupSteps::notStarted, "", ""},
        {BrowserSetupSteps::generatingSecrets, "Generating secrets...", "Génération des secrets..."},
        {BrowserSetupSteps::waitingForUserReadiness, "", ""},
        {BrowserSetupSteps::waitingForExtensionToOpenSocket, "Waiting for browser extension to open the channel...",
         "En attente de l'ouverture du canal par l'extension..."},
        {BrowserSetupSteps::encryptingSecret, "Secret encryption...", "Chiffrement du secret..."},
        {BrowserSetupSteps::waitingForAuthCodeOnExtension, "Waiting for the key decryption in the browser extension...",
         "En attente du déchiffrement de la clé dans l'extension..."},
        {BrowserSetupSteps::verifyingExtension, "Verification of the extension...", "Vérification de l'extension..."},
        {BrowserSetupSteps::timerExpired, "The configuration delay has expired.", "Le délai de configuration a expiré."},
        {BrowserSetupSteps::errored, "An error occurred.", "Une erreur est survenue."},
        {BrowserSetupSteps::hackDetected, "Hack attempt detected!", "Tentative de piratage détectée\u00A0!"},
        {BrowserSetupSteps::done, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(BrowserManualSetupScreen::stepText(c.step), QString::fromUtf8(c.english));
        guitest::ScopedLanguage french(AppLanguage::french);
        EXPECT_EQ(BrowserManualSetupScreen::stepText(c.step), QString::fromUtf8(c.french));
    }
    // The code is handled as text, so its leading zero is kept: 042917 becomes 042, two spaces and
    // 917.
    EXPECT_EQ(BrowserManualSetupScreen::displayedCode(QStringLiteral("042917")), QStringLiteral("042  917"));
}

// No redirect link is given to the fake, which stands for a socket server that is not listening.
// The code still shows, but the link block is absent and a toast gives the reason.
TEST_F(BrowserExtensionScreensTest, TheSetUpScreenInFrench) {
    guitest::ScopedLanguage french(AppLanguage::french);
    stories->code = QStringLiteral("123456");
    Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::waitingForUserReadiness);
    // No listening server: no link to copy, and its toast.
    BrowserManualSetupScreen* screen = openSetupScreen(BrowserApp::unknown, false);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->linkBlock(), nullptr);
    const QStringList texts = textsOf(screen);
    for (const char* text : {"Configuration d'un navigateur", "Mémorisez ce code.", "123  456",
                             "Cette autorisation doit être refaite chaque fois que l'application ou le navigateur "
                             "redémarre."}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    }
    // The set-up can still succeed after that toast: the screen closes and names the browser, here
    // with the name of the unknown one.
    stories->secure->onSuccess();
    testsupport::drainEvents();
    EXPECT_EQ(controls.toasts->shown,
              (QStringList{"error: Échec de la configuration du serveur socket. La communication avec l'extension de "
                           "navigateur ne fonctionnera pas. Essayez de redémarrer votre ordinateur.",
                           "success: Communication établie avec Unknown"}));
    EXPECT_EQ(top<BrowserManualSetupScreen>(), nullptr);
}

// The code does the authorizing in this mode, so the link only has to lead to the set-up page. It
// takes the place of the button, as there is no known browser to open.
TEST_F(BrowserExtensionScreensTest, AnUnlistedBrowserInStrengthenedModeShowsTheCodeAndAPlainLinkWithoutButton) {
    stories->code = QStringLiteral("123456");
    stories->redirectLink = QStringLiteral("https://app.example/browser-channel-setup?port=5&sessionId=s&browser=unknown");
    Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::waitingForUserReadiness);
    BrowserManualSetupScreen* screen = openSetupScreen(BrowserApp::unknown, false);
    ASSERT_NE(screen, nullptr);
    // Moves on to the next step with the screen open, so the code and the link have to survive the
    // change of step.
    Stories::setupCurrentStepNotifier().setValue(BrowserSetupSteps::waitingForExtensionToOpenSocket);
    testsupport::drainEvents();
    ASSERT_NE(screen->codeLabel(), nullptr);
    EXPECT_EQ(screen->codeLabel()->text(), QStringLiteral("123  456"));
    EXPECT_EQ(screen->activateButton(), nullptr);
    ASSERT_NE(screen->linkBlock(), nullptr);
    EXPECT_FALSE(screen->linkBlock()->copyButton()->isSensitive()) << "the strengthened link holds no key";
    EXPECT_TRUE(textsOf(screen).contains(QStringLiteral(
        "Then open this URL in the targeted browser or click it to open it into your default browser.")));

    // The link opens in the default browser; its copy says so.
    click(screen->linkBlock()->linkButton());
    // The link is passed on unchanged to the story that opens addresses, and not to the one for
    // quick links, which needs a browser.
    EXPECT_EQ(stories->calls.last(), QStringLiteral("storyOpenUrl:") + *stories->redirectLink);
    click(screen->linkBlock()->copyButton());
    // From here on the fake clipboard refuses. It still records the attempt, so two copies are
    // counted although only the first one succeeds.
    controls.clipboard->fails = true;
    click(screen->linkBlock()->copyButton());
    ASSERT_EQ(controls.clipboard->copies.size(), 2u);
    EXPECT_EQ(controls.clipboard->copies[0].value, *stories->redirectLink);
    EXPECT_EQ(controls.toasts->shown,
              (QStringList{"success: Url copied to clipboard", "error: Could not copy content to clipboard."}));
    guitest::ScopedLanguage french(AppLanguage::french);
    controls.clipboard->fails = false;
    // The block is built alone to read its French toasts. The second argument says whether the
    // link is sensitive.
    auto block = std::make_unique<FallbackUrlCopyPasting>(QStringLiteral("https://a.example"), false);
    click(block->copyButton());
    controls.clipboard->fails = true;
    click(block->copyButton());
    // Skips the two English toasts already compared.
    EXPECT_EQ(controls.toasts->shown.mid(2), (QStringList{"success: URL copié dans le presse-papier",
                                                          "error: La copie dans le presse-papier a échoué."}));
}

// The quick link carries everything the extension needs, so there is no code to show. The test
// follows the screen from its opening to the result its caller receives.
TEST_F(BrowserExtensionScreensTest, AnUnlistedBrowserWithTheQuickFlowShowsOnlyASensitiveLinkAndClosesOnConnection) {
    stories->quickLink = QStringLiteral("https://app.example/browser-channel-setup?port=5&key=SECRET%3D");
    bool closedWithTrue = false;
    fireAndForget([](Navigator& n, bool* out) -> QCoro::Task<> {
        QCoro::Task<std::optional<bool>> pushing = n.pushFor<bool>(new BrowserManualSetupScreen(BrowserApp::unknown, true));
        *out = (co_await std::move(pushing)) == std::optional<bool>(true);
    }(navigator(), &closedWithTrue), QStringLiteral("test"));
    auto* screen = top<BrowserManualSetupScreen>();
    ASSERT_NE(screen, nullptr);
    testsupport::drainEvents();
    // The complete list: the quick flow must not start the strengthened set-up as well.
    EXPECT_EQ(stories->calls, QStringList{"getBrowserQuickSetupUrl:unknown"});
    EXPECT_EQ(screen->codeLabel(), nullptr);
    EXPECT_EQ(screen->activateButton(), nullptr);
    ASSERT_NE(screen->linkBlock(), nullptr);
    EXPECT_TRUE(screen->linkBlock()->copyButton()->isSensitive()) << "the quick link holds the session's key";
    // The whole link in the tooltip, as plain text; the button's text on one line.
    EXPECT_EQ(screen->linkBlock()->linkButton()->toolTip(),
              Qt::convertFromPlainText(*stories->quickLink, Qt::WhiteSpaceNormal));
    EXPECT_LE(screen->linkBlock()->width(), FallbackUrlCopyPasting::kMaximumWidth);

    // The story reports the connection, as the screen cannot see by itself that the link was
    // opened in some browser.
    stories->quick->onUnknownBrowserConnected();
    testsupport::drainEvents();
    EXPECT_TRUE(closedWithTrue);
    EXPECT_EQ(top<BrowserManualSetupScreen>(), nullptr);
    // The reset belongs to leaving the screen, so it also runs after a success, and only once.
    EXPECT_EQ(stories->count(QStringLiteral("browserSetupResetOnPageQuit")), 1);

    // Its failures end in toasts.
    stories->quick->onError();
    stories->quick->onSocketServerMissing();
    // Being the first entry, it also shows that the connection itself closed the screen without a
    // toast.
    EXPECT_EQ(controls.toasts->shown.first(), QStringLiteral("error: An error occurred."));
}

// An error leaves the screen open, so that a later success can still close it with true. The
// optional starts empty, which tells a screen still open from one closed with a result.
TEST_F(BrowserExtensionScreensTest, ASuccessClosesTheScreenWithTrueAndNamesTheBrowser) {
    stories->code = QStringLiteral("123456");
    std::optional<bool> result;
    fireAndForget([](Navigator& n, std::optional<bool>* out) -> QCoro::Task<> {
        QCoro::Task<std::optional<bool>> pushing = n.pushFor<bool>(new BrowserManualSetupScreen(BrowserApp::opera, false));
        *out = co_await std::move(pushing);
    }(navigator(), &result), QStringLiteral("test"));
    ASSERT_NE(top<BrowserManualSetupScreen>(), nullptr);
    testsupport::drainEvents();
    // Both callbacks belong to the same set-up. Had the error closed the screen, the caller would
    // not have received true.
    stories->secure->onError();
    stories->secure->onSuccess();
    testsupport::drainEvents();
    EXPECT_EQ(result, std::optional<bool>(true));
    EXPECT_EQ(controls.toasts->shown,
              (QStringList{"error: An error occurred.", "success: Communication established with Opera"}));
}

// Tor is placed between two other browsers so that the focus has to jump over it, instead of
// merely stopping before it.
TEST_F(BrowserExtensionScreensTest, TabGoesThroughTheRowsThenTheControlsAndSkipsTor) {
    availableBrowserListNotifier().setValue({BrowserApp::firefox, BrowserApp::tor, BrowserApp::opera});
    Stories::authorizedUnknownChannelsNotifier().setValue({QStringLiteral("u1")});
    BrowserExtensionStatuses* statuses = openDialog();
    ASSERT_NE(statuses, nullptr);
    const auto& rows = statuses->rows();
    // Three browsers and one unidentified session. The rows are used by index below, with Tor at
    // index 1.
    ASSERT_EQ(rows.size(), 4u);
    rows[0].area->setFocus();
    std::vector<QWidget*> order{QApplication::focusWidget()};
    for (int i = 0; i < 5; ++i) {
        // The key goes to whichever widget has the focus at that moment, so each pass continues
        // from where the last one arrived.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    // The start and five presses give six widgets: the rows 0, 2 and 3, then the three controls.
    // The information button comes before the switch.
    EXPECT_EQ(order, (std::vector<QWidget*>{rows[0].area, rows[2].area, rows[3].area, statuses->unlistedButton(),
                                            statuses->informationButton(), statuses->secureModeSwitch()}));
}

}  // namespace
}  // namespace browser_extension_screens_test
