/*
 * Drives the vault screen, the Pro password reset screen and the biometry sheet inside a running
 * App whose stories are recording fakes. A test typically pushes a route on the navigator, acts
 * through clicks, keys or the fake's callbacks, drains the events, then compares the recorded
 * calls, the route names, the toasts or the widgets. Vault list, current vault, selection, warning
 * badge and synchronisation state are shared by the whole process, so the fixture seeds or resets
 * them around each test. Calls pile up in one list, so tests that compare it exactly after earlier
 * steps clear it first.
 */
#include "gui/pages/vault/screens/VaultScreen.h"
#include "gui/widgets/AppDialogs.h"

#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/exceptions/Exceptions.h"
#include "business_logic/business_state/search/SelectedCredentials.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "business_logic/business_state/vault_values/WarningBadge.h"
#include "business_logic/stories/security_features/autolock/UseAutolockWithTimer.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/screens/CreateMasterPasswordScreen.h"
#include "gui/pages/vault/screens/OnBoardBiometryView.h"
#include "gui/pages/vault/screens/ProVaultResetPasswordScreen.h"
#include "gui/services/ScreenFactory.h"
#include "gui/pages/payment/PaymentsView.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/SearchFooter.h"
#include "gui/widgets/SpeedDial.h"
#include "gui/widgets/credential/CredentialsView.h"
#include "gui/widgets/TabNav.h"
#include "gui/widgets/TessarynToasts.h"
#include "gui/widgets/TextFields.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingCredentialListStories.h"
#include "support/gui/RecordingPaymentStories.h"
#include "support/gui/RecordingVaultEntranceStories.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vault_screen_test {
namespace {

using vaultlisttest::FakeProOrchestrator;

// The "Password locking" question on top, answered by its buttons.
ConfirmationDialog* passwordLockingQuestion(Navigator& navigator) {
    // Null when the top route is no confirmation dialog or carries another title, so callers
    // assert the result before they click in it.
    auto* dialog = dynamic_cast<ConfirmationDialog*>(navigator.top());
    return dialog && dialog->titleLabel() && dialog->titleLabel()->text() == QStringLiteral("Password locking") ? dialog
                                                                                                                 : nullptr;
}

// Clicks the real button rather than emitting a result, so the dialog's own wiring is exercised.
// Callers drain the events afterwards, before they look at the navigator or the calls.
void answer(ConfirmationDialog* dialog, bool yes) {
    QTest::mouseClick(yes ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
}

// Routes that left are deleted later: now.
void deleteLeftRoutes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Member order matters: the fakes and the story registration are built before the App and, as C++
// destroys members in reverse, outlive it.
class VaultEntranceTest : public ::testing::Test {
protected:
    // Seeds one personal vault with identifier 1 and one Pro vault with identifier 2, the two that
    // openVault() selects. Their names hold markup on purpose, so that a label which interprets it
    // can be told from one which shows it as typed.
    VaultEntranceTest() {
        vaultlisttest::resetVaultListValues();
        vaultListOrchestrator().setRawVaultList(PersistableVaultList{
            5, {{1, QStringLiteral("<b>Home</b>")}}, {FakeProOrchestrator::describe(2, QStringLiteral("<i>Bank</i>"), QStringLiteral("a@bank.example"))}});
        vaultListOrchestrator().recomputeState();
        synchronizationState().setValue(SyncState::success);
        // Shown and made active because tests read the focus widget and the visibility of
        // controls, which depend on a live window.
        guitest::showActive(app);
    }
    // The body runs while the App still exists: the routes leave first and their events are
    // drained, and only then is the shared state put back, so that a screen on its way out cannot
    // change it for the next test.
    ~VaultEntranceTest() override {
        app.navigator().popToFirst();
        testsupport::drainEvents();
        selectedCredentials().reset();
        warningBadgeState().setValue(false);
        synchronizationState().setValue(SyncState::success);
        vaultlisttest::resetVaultListValues();
    }

    // Makes the vault current before the screen is built, since the screen takes no vault
    // identifier. The drain lets the opening steps run before the caller looks. The pointer is
    // good only while the route is on the navigator: once it has left, it is deleted later.
    VaultScreen* openVault(bool pro, bool prompt = false, bool biometry = false) {
        setCurrentVault(pro ? 2 : 1, pro);
        auto* screen = new VaultScreen(prompt, biometry);
        app.navigator().push(screen);
        testsupport::drainEvents();
        return screen;
    }
    // Texts in the order the shell lists its visible toasts. Tests take last() as the newest,
    // which needs at least one toast showing.
    QStringList toasts() const {
        QStringList texts;
        for (const auto* toast : shellToasts()->visibleToasts()) texts.append(toast->text());
        return texts;
    }

    guitest::ScopedShellFakes fakes;
    std::shared_ptr<RecordingVaultEntranceStories> stories = std::make_shared<RecordingVaultEntranceStories>();
    ScopedStoryInterface<VaultEntranceStories> registration{stories};
    // Declared last so that its constructor already finds the fakes registered.
    App app;
};

// Compares the whole list, so a step that is missing, repeated or out of place fails. The four
// combinations differ in length: a personal vault without prompt gives 4 + 1 + 2 + 1 = 8 calls, a
// Pro vault with prompt 4 + 2 = 6.
TEST_F(VaultEntranceTest, OpeningRunsEachStepOnceInOrder) {
    for (const bool pro : {false, true}) {
        for (const bool prompt : {false, true}) {
            SCOPED_TRACE(std::string(pro ? "Pro" : "personal") + (prompt ? ", prompt" : ""));
            stories->calls.clear();
            openVault(pro, prompt);
            QStringList expected{"storyInitShouldAutolockWithSession", "FoldedFolders.initForCurrentVault",
                                 pro ? "isBiometryEnabledForVault:2" : "isBiometryEnabledForVault:1",
                                 "initWWebsiteList"};
            // Only a personal vault initialises the auto-lock delay, and it does so before the
            // timer starts.
            if (!pro) expected.append(QStringLiteral("storyInitAutolockDelay"));
            expected.append({"useAutolockWithTimer", "storyForceSync"});
            // With the password question on screen the rating suggestion is left out, so that two
            // requests do not meet the user at once.
            if (!prompt) expected.append(QStringLiteral("suggestAppRatingIfNeeded"));
            EXPECT_EQ(stories->calls, expected);
            if (prompt) {
                ConfirmationDialog* dialog = passwordLockingQuestion(app.navigator());
                ASSERT_NE(dialog, nullptr);
                answer(dialog, false);
                testsupport::drainEvents();
                // Refusing adds no call, not even the rating suggestion skipped above; the dialog
                // just closes and uncovers the vault screen.
                EXPECT_EQ(stories->calls, expected);
                EXPECT_EQ(app.navigator().top()->routeName(), QStringLiteral("VaultScreen"));
            }
            // Back to the vault list, so that the next combination opens from the same starting
            // point.
            app.navigator().popToFirst();
            testsupport::drainEvents();
        }
    }
}

TEST_F(VaultEntranceTest, DefiningAPasswordFromThePromptRunsTheDefinePasswordFlow) {
    openVault(false, true);
    ConfirmationDialog* dialog = passwordLockingQuestion(app.navigator());
    ASSERT_NE(dialog, nullptr);
    answer(dialog, true);
    testsupport::drainEvents();
    // Only the last call is compared, because opening the vault has already recorded its own steps
    // before the answer.
    EXPECT_EQ(stories->calls.last(), QStringLiteral("onDefinePasswordPressed"));
}

TEST_F(VaultEntranceTest, TheBarAndTheTabsFollowTheVaultKind) {
    struct Case {
        bool pro;
        QString title;
        QString email;
        QString badge;
        int tabs;
        QString devicesView;
    };
    const Case cases[] = {{false, "<b>Home</b>", "", "PERSO", 4, "PersoDeviceListView"},
                          {true, "<i>Bank</i>", "a@bank.example", "PRO", 3, "ProDeviceListView"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pro);
        VaultScreen* screen = openVault(c.pro);
        EXPECT_EQ(screen->titleLabel()->text(), c.title);
        // The format is checked apart from the text: text() returns the same string whether or not
        // the label renders the tags, so the comparison above would pass even with a bold "Home".
        EXPECT_EQ(screen->titleLabel()->textFormat(), Qt::PlainText);
        // isVisibleTo() asks about the label relative to the screen, so the answer does not depend
        // on what happens to the windows above it.
        EXPECT_EQ(screen->emailLabel()->isVisibleTo(screen), c.pro);
        EXPECT_EQ(screen->emailLabel()->text(), c.email);
        bool badge = false;
        for (const QLabel* label : screen->vaultBar()->findChildren<QLabel*>()) badge = badge || label->text() == c.badge;
        EXPECT_TRUE(badge);
        // Tooltip and accessible name must both match on the same button, as these buttons are
        // told apart by them and not by a text.
        for (const char* name : {"Browser extension setups", "Access settings", "Lock vault"}) {
            bool found = false;
            for (const QPushButton* button : screen->vaultBar()->findChildren<QPushButton*>())
                found = found || (button->toolTip() == QLatin1String(name) && button->accessibleName() == QLatin1String(name));
            EXPECT_TRUE(found) << name;
        }
        EXPECT_EQ(screen->content()->nav()->tabNav()->items().size(), static_cast<size_t>(c.tabs));
        screen->content()->setActiveTab(Tabs::devices);
        EXPECT_EQ(qobject_cast<Route*>(screen->content()->activeView())->routeName(), c.devicesView);
        app.navigator().popToFirst();
        testsupport::drainEvents();
    }
}

TEST_F(VaultEntranceTest, TheContactsBadgeFollowsTheWarningBadge) {
    VaultScreen* screen = openVault(false);
    // Reads the last tab's descriptor anew at each call instead of keeping a copy, which would
    // still hold the value from before the change.
    const auto contactsBadge = [&] { return screen->content()->nav()->tabNav()->items().back()->descriptor().badge; };
    EXPECT_FALSE(contactsBadge());
    warningBadgeState().setValue(true);
    EXPECT_TRUE(contactsBadge());
}

TEST_F(VaultEntranceTest, TheActiveTabSurvivesTheSettingsAndANewScreenOpensOnCredentials) {
    VaultScreen* screen = openVault(false);
    EXPECT_EQ(screen->content()->activeTab(), Tabs::credentials);
    QTest::mouseClick(screen->content()->nav()->tabNav()->items()[1], Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(screen->content()->activeTab(), Tabs::payment);
    // Kept to compare pointers after the settings close: the tab must show the very same view, not
    // a new one of the same kind that would have lost its state.
    QWidget* payments = screen->content()->activeView();
    for (QPushButton* button : screen->vaultBar()->findChildren<QPushButton*>())
        if (button->toolTip() == QStringLiteral("Access settings")) QTest::mouseClick(button, Qt::LeftButton);
    testsupport::drainEvents();
    EXPECT_EQ(app.navigator().top()->routeName(), QStringLiteral("VaultSettingsScreen"));
    app.navigator().pop();
    testsupport::drainEvents();
    EXPECT_EQ(screen->content()->activeTab(), Tabs::payment);
    EXPECT_EQ(screen->content()->activeView(), payments);
    app.navigator().popToFirst();
    testsupport::drainEvents();
    // The active tab belongs to one screen: the previous one left on payment, and the next starts
    // on credentials again.
    EXPECT_EQ(openVault(false)->content()->activeTab(), Tabs::credentials);
}

TEST_F(VaultEntranceTest, ASelectionSwapsTheBarAndIsResetAtOpeningAndClosing) {
    // A selection left over from before the opening, which the screen must drop. An empty set is
    // enough: selectAll({}) still turns the selection mode on, as the bar that appears further
    // down shows.
    selectedCredentials().selectAll({});
    VaultScreen* screen = openVault(false);
    EXPECT_FALSE(selectedCredentials().valueNotifier.value());
    EXPECT_EQ(screen->selectionBar(), nullptr);
    selectedCredentials().selectAll({});
    ASSERT_NE(screen->selectionBar(), nullptr);
    EXPECT_EQ(qobject_cast<Route*>(screen->selectionBar())->routeName(), QStringLiteral("CredentialSelectionAppBar"));
    EXPECT_FALSE(screen->vaultBar()->isVisibleTo(screen));
    selectedCredentials().reset();
    EXPECT_EQ(screen->selectionBar(), nullptr);
    EXPECT_TRUE(screen->vaultBar()->isVisibleTo(screen));
    selectedCredentials().selectAll({});
    app.navigator().popToFirst();
    testsupport::drainEvents();
    // Runs the pending deletions, so that the closing has gone through to the screen's destructor
    // before the selection is checked.
    deleteLeftRoutes();
    EXPECT_FALSE(selectedCredentials().valueNotifier.value());
}

TEST_F(VaultEntranceTest, EveryWayOfLeavingLocksAndEscapeDoesNot) {
    // Each way gets the screen and acts on the widget that a user would reach: the button, the
    // screen for the keys, and the bar for the mouse's Back button, which must work over a child
    // widget too.
    const std::vector<std::pair<const char*, std::function<void(VaultScreen*)>>> ways = {
        {"lock button", [](VaultScreen* screen) { QTest::mouseClick(screen->lockButton(), Qt::LeftButton); }},
        {"Ctrl+L", [](VaultScreen* screen) { QTest::keyClick(screen, Qt::Key_L, Qt::ControlModifier); }},
        {"Alt+Left", [](VaultScreen* screen) { QTest::keyClick(screen, Qt::Key_Left, Qt::AltModifier); }},
        {"mouse Back", [](VaultScreen* screen) { QTest::mousePress(screen->vaultBar(), Qt::BackButton); }},
    };
    // A synchronisation in progress must not hold back the locking, so the four ways run in both
    // states: eight openings in all.
    for (const SyncState state : {SyncState::success, SyncState::syncing}) {
        synchronizationState().setValue(state);
        for (const auto& [name, leave] : ways) {
            SCOPED_TRACE(std::string(name) + (state == SyncState::syncing ? " while syncing" : ""));
            VaultScreen* screen = openVault(false);
            screen->setFocus();
            // Cleared after the opening, so that what follows compares only what Escape and the
            // leaving record.
            stories->calls.clear();
            QTest::keyClick(screen, Qt::Key_Escape);
            testsupport::drainEvents();
            EXPECT_TRUE(stories->calls.isEmpty());
            // Depth 2 is the vault list with the vault screen above it: Escape closed nothing.
            EXPECT_EQ(app.navigator().depth(), 2);
            leave(screen);
            testsupport::drainEvents();
            // Exactly one logout: a way of leaving that was handled twice would show up as a
            // second entry.
            EXPECT_EQ(stories->calls, QStringList{"storyLogout"});
            EXPECT_EQ(app.navigator().routeNames(), QStringList{"VaultListScreen"});
        }
    }
}

TEST_F(VaultEntranceTest, CtrlFPutsTheFocusInTheActiveTabsSearchField) {
    // A small view in place of the payment tab, with a button ahead of the field: a shortcut that
    // merely focused the view's first focusable widget would land on the button and fail.
    ScreenFactory::registerScreen(QStringLiteral("PaymentsView"), [](const ScreenArguments&) -> Route* {
        auto* view = new Route(QStringLiteral("PaymentsView"));
        auto* layout = new QVBoxLayout(view);
        layout->addWidget(new QPushButton(QStringLiteral("Add")));
        layout->addWidget(new QLineEdit);
        return view;
    });
    VaultScreen* screen = openVault(false);
    screen->content()->setActiveTab(Tabs::payment);
    testsupport::drainEvents();
    // The focus starts outside the tab, on the app bar, and the key goes there, so the shortcut
    // has to work from anywhere in the screen.
    screen->lockButton()->setFocus();
    QTest::keyClick(screen->lockButton(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), screen->content()->activeView()->findChild<QLineEdit*>());
    ScreenFactory::unregisterScreen(QStringLiteral("PaymentsView"));
}

TEST_F(VaultEntranceTest, AFailedSynchronisationShowsItsMessage) {
    // Set before the opening, because the opening itself starts the synchronisation.
    stories->forceSyncFails = true;
    stories->forceSyncException = std::make_exception_ptr(TimeOutAPIException());
    openVault(false);
    EXPECT_EQ(toasts(), QStringList{"The server request timed out."});
}

TEST_F(VaultEntranceTest, TheAutolockLeavesOnlyTheVaultListWhateverLiesAbove) {
    openVault(false);
    // A dialog above the vault gives three routes: list, vault and dialog. The return must clear
    // both upper ones, not just the top.
    app.navigator().push(new ModalRoute(QStringLiteral("ConfirmationDialog")));
    testsupport::drainEvents();
    ASSERT_EQ(app.navigator().depth(), 3);
    // What the auto-lock does once its timer locked the vault on screen.
    EXPECT_TRUE(VaultScreenReturn::returnToFirstScreen());
    testsupport::drainEvents();
    EXPECT_EQ(app.navigator().routeNames(), QStringList{"VaultListScreen"});
    // Deletes the screens that left, so that the next check does not meet a vault screen still
    // waiting for its deletion.
    deleteLeftRoutes();
    // No vault screen left: no way back registered.
    EXPECT_FALSE(VaultScreenReturn::returnToFirstScreen());
}

// Walks the reset in its real order: request, code, new password, then success. The fake keeps the
// callbacks it was handed, so the test decides when and how each step is answered.
TEST_F(VaultEntranceTest, TheResetScreenRequestsAndVerifies) {
    auto* screen = new ProVaultResetPasswordScreen(2);
    app.navigator().push(screen);
    testsupport::drainEvents();
    QLineEdit* code = screen->codeField()->lineEdit();

    // Text left from an earlier attempt, so that the request can be seen to empty the field.
    QTest::keyClicks(code, QStringLiteral("old"));
    screen->requestReset();
    testsupport::drainEvents();
    EXPECT_EQ(code->text(), QString());
    EXPECT_EQ(stories->calls, QStringList{"storyRequestMasterPasswordReset:2"});
    // Each entry answers the one request made above. An error without an exception falls back to
    // the general message.
    const std::vector<std::pair<std::function<void()>, QString>> requestToasts = {
        {[&] { stories->mailSent(); }, "Email sent."},
        {[&] { stories->pendingAdminCheck(); }, "Request sent to admin."},
        {[&] { stories->requestError(std::make_exception_ptr(TimeOutAPIException())); }, "The server request timed out."},
        {[&] { stories->requestError(nullptr); }, "An error occurred."},
    };
    for (const auto& [answer, toast] : requestToasts) {
        answer();
        EXPECT_EQ(toasts().last(), toast);
    }

    stories->calls.clear();
    // The code is still empty here: the field reports it and no story is called.
    screen->verifyCode();
    EXPECT_EQ(screen->codeField()->errorText(), std::optional<QString>(QStringLiteral("This field is required")));
    EXPECT_TRUE(stories->calls.isEmpty());

    QTest::keyClicks(code, QStringLiteral("123456"));
    // Return in the field submits like verifyCode() does. The recorded call carries the code, then
    // the identifier the screen was built with.
    QTest::keyClick(code, Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls, QStringList{"storyVerifyMasterPasswordResetCode:123456:2"});
    ASSERT_NE(qobject_cast<CreateMasterPasswordScreen*>(app.navigator().top()), nullptr);
    // Leaving the new password: the reset ends, no toast, the reset screen stays.
    const QStringList before = toasts();
    app.navigator().backAction();
    testsupport::drainEvents();
    // The story was asked for a password and got its answer, but an empty one: leaving must end
    // the wait rather than keep the story hanging.
    EXPECT_TRUE(stories->passwordAsked);
    EXPECT_FALSE(stories->newPassword.has_value());
    EXPECT_EQ(app.navigator().top(), screen);
    EXPECT_EQ(toasts(), before);

    // A failure of a kind with a message shows that message; another its own text; none nothing.
    const std::vector<std::pair<std::exception_ptr, const char*>> verifyToasts = {
        {std::make_exception_ptr(std::runtime_error("<b>bad</b> token")), "Cannot verify reset token: <b>bad</b> token"},
        {std::make_exception_ptr(TimeOutAPIException()), "Cannot verify reset token: The server request timed out."},
        {nullptr, "Cannot verify reset token: "},
    };
    for (const auto& [error, toast] : verifyToasts) {
        stories->verifyError(error);
        EXPECT_EQ(toasts().last(), QString::fromUtf8(toast));
    }

    setCurrentVault(2, true);
    stories->verifySuccess();
    testsupport::drainEvents();
    EXPECT_EQ(toasts().last(), QStringLiteral("Password saved"));
    EXPECT_EQ(app.navigator().routeNames(), QStringList{"VaultListScreen"});
    // Success has already taken the reset screen off the navigator, so opening the vault must work
    // without it.
    stories->openVault();
    testsupport::drainEvents();
    EXPECT_EQ(app.navigator().top()->routeName(), QStringLiteral("VaultScreen"));
    // Here the vault screen comes from the screen factory, which gives a placeholder that lists
    // its arguments, unlike openVault(), which builds the real screen.
    auto* placeholder = dynamic_cast<PlaceholderPage*>(app.navigator().top());
    ASSERT_NE(placeholder, nullptr);
    const QStringList shown = placeholder->argumentLines();
    EXPECT_TRUE(shown.contains(QStringLiteral("shouldPromptPasswordSetup: false"))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("shouldSuggestBiometry: true"))) << shown.join('|').toStdString();
}

TEST_F(VaultEntranceTest, TheBiometrySheetCallsOnlyForBiometry) {
    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose);
        stories->calls.clear();
        auto* sheet = new OnBoardBiometryView;
        app.navigator().push(sheet);
        testsupport::drainEvents();
        // The first pass touches nothing before Continue, which shows that the sheet's initial
        // choice is not biometry. Both passes must close the sheet, back to depth 1.
        if (choose) sheet->biometryChoice()->click();
        QTest::mouseClick(sheet->continueButton(), Qt::LeftButton);
        testsupport::drainEvents();
        EXPECT_EQ(app.navigator().depth(), 1);
        if (choose) {
            EXPECT_EQ(stories->calls, QStringList{"enableBiometryForCurrentVault"});
            // The call is recorded and the sheet still reports the failed activation, after it has
            // closed.
            EXPECT_EQ(toasts().last(), QStringLiteral("Cannot activate biometry"));
        } else {
            EXPECT_TRUE(stories->calls.isEmpty());
        }
    }
}

TEST_F(VaultEntranceTest, TheBiometrySheetIsOfferedOnlyWhenAvailable) {
    // Asking for the suggestion is not enough: the fake reports no biometry at first, so the vault
    // screen stays on top.
    openVault(false, false, true);
    EXPECT_EQ(app.navigator().top()->routeName(), QStringLiteral("VaultScreen"));
    app.navigator().popToFirst();
    testsupport::drainEvents();
    stories->biometry = true;
    openVault(false, false, true);
    EXPECT_EQ(app.navigator().top()->routeName(), QStringLiteral("OnBoardBiometryView"));
}

// The search bar and its add menu of the credentials and payment tabs lie
// wholly inside the window, clear of its right and bottom edges, at the
// narrow, usual and wide widths; and a toast, even a long one, covers neither
// them nor the app bar's buttons nor the tabs a user is about to press.
TEST_F(VaultEntranceTest, TheSearchBarAndTheAddButtonLieInsideTheWindowAndToastsCoverNoControl) {
    ScopedCredentialListStories credentialStories;
    ScopedStoryInterface<PaymentStories> paymentStories{std::make_shared<RecordingPaymentStories>()};
    // The two tabs' own views, the factory's previous entries back afterwards.
    const auto previousCredentials = ScreenFactory::builderOf(QStringLiteral("CredentialsView"));
    const auto previousPayments = ScreenFactory::builderOf(QStringLiteral("PaymentsView"));
    ScreenFactory::registerScreen(QStringLiteral("CredentialsView"), [](const ScreenArguments&) -> Route* { return new CredentialsView; });
    ScreenFactory::registerScreen(QStringLiteral("PaymentsView"), [](const ScreenArguments&) -> Route* { return new PaymentsView; });
    // A guard rather than lines at the end, because a failed ASSERT returns from the test at once
    // and would leave the real views registered for later tests.
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, builder] : {std::pair{QStringLiteral("CredentialsView"), previousCredentials},
                                            std::pair{QStringLiteral("PaymentsView"), previousPayments}}) {
            // An empty builder means the name had no entry before, so it is removed instead of
            // being registered empty.
            if (builder) ScreenFactory::registerScreen(name, builder);
            else ScreenFactory::unregisterScreen(name);
        }
    });
    // Opened only after the two views are registered, so that its tabs are built from them.
    VaultScreen* screen = openVault(false);
    for (const Tabs tab : {Tabs::credentials, Tabs::payment}) {
        screen->content()->setActiveTab(tab);
        for (const int width : {640, 960, 1440}) {
            SCOPED_TRACE(toString(tab).toStdString() + " at " + std::to_string(width));
            app.window()->resize(width, 700);
            testsupport::drainEvents();
            const QRect window = app.rect();
            // The view may hold footers that are hidden; only a visible one has a layout worth
            // measuring.
            SearchFooter* footer = nullptr;
            for (SearchFooter* candidate : screen->content()->activeView()->findChildren<SearchFooter*>())
                if (candidate->isVisible()) footer = candidate;
            ASSERT_NE(footer, nullptr);
            // Everything is mapped to the App's coordinates, so that rectangles from different
            // parents can be compared.
            const QRect footerRect(footer->mapTo(&app, QPoint(0, 0)), footer->size());
            EXPECT_TRUE(window.contains(footerRect)) << footerRect.right() << "," << footerRect.bottom();
            QWidget* field = footer->field();
            const QRect fieldRect(field->mapTo(&app, QPoint(0, 0)), field->size());
            QWidget* add = footer->addMenu()->button();
            const QRect addRect(add->mapTo(&app, QPoint(0, 0)), add->size());
            for (const QRect& rect : {fieldRect, addRect}) {
                EXPECT_GE(rect.left(), 8);
                // QRect::right() is the last pixel inside, left + width - 1. In an area 640 wide
                // it is 639, so a control may reach 627 at most, which leaves 12 free pixels.
                EXPECT_LE(rect.right(), window.right() - 12) << rect.right();
                EXPECT_LE(rect.bottom(), window.bottom() - 12) << rect.bottom();
            }

            std::vector<QRect> controls{fieldRect, addRect};
            const auto rectOf = [this](const QWidget* widget) {
                return QRect(widget->mapTo(&app, QPoint(0, 0)), widget->size());
            };
            // Hidden buttons are left out, as a toast over their place covers nothing a user can
            // press.
            for (const QAbstractButton* button : screen->vaultBar()->findChildren<QAbstractButton*>())
                if (button->isVisible()) controls.push_back(rectOf(button));
            controls.push_back(rectOf(screen->content()->nav()));
            // Long enough to test a wide or wrapped toast. No events are drained before the
            // measuring, so the toast must have its place as soon as it is shown.
            shellToasts()->error(QStringLiteral("The server could not be reached. Check your connection to the "
                                                "internet, then try the synchronisation of your vault again."));
            // Toasts of earlier passes that are still visible are checked too, against the
            // controls at the present width.
            for (const TessarynToastWidget* toast : shellToasts()->visibleToasts()) {
                const QRect toastRect = rectOf(toast);
                EXPECT_TRUE(window.contains(toastRect));
                for (const QRect& control : controls)
                    EXPECT_FALSE(toastRect.intersects(control)) << "toast " << toastRect.top() << ".." << toastRect.bottom()
                                                                << " over " << control.left() << "," << control.top();
            }
        }
    }
}

}  // namespace
}  // namespace vault_screen_test
