// The unlock road with a scripted unlock story, the real password dialog and
// fake screens: what each of the story's requests shows, where
// "Forgotten password?" leads, the single sign-on reset's callbacks, and that
// a long password check leaves the UI thread free.

#include "gui/pages/vault_unlock/SelectVaultToUnlock.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/services/ScreenFactory.h"
#include "gui/services/VaultListStories.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TextFields.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingVaultListFakes.h"
#include "support/gui/RecordingVaultUnlockStories.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>

namespace select_vault_to_unlock_test {

// Drives the unlock road against a scripted story: a test puts a coroutine in `stories->script`,
// calls start(), and the script plays the business side by calling the UnlockCallbacks it is
// handed. The road answers those calls with the password dialog, a pushed screen or a toast, which
// the tests operate through the Navigator and read back from route names, recorded toasts and
// counters. The script has to be set before start(), which runs the road straight away. A road
// waiting for a dialog or screen stays suspended, so tests act on that widget first and then spin
// until `ended`.
const VaultPublicDescription kHome = PersoVaultPublicDescription{1, QStringLiteral("Home")};

// Gives a Pro vault with index 3, the number that later shows up in the recorded story calls.
// Single sign-on is switched on by filling `ssoConfigs` in a copy of the configuration and
// building a new description from it; without it the gallery description is returned as it is.
ProVaultPublicDescription proVault(bool withSingleSignOn) {
    ProVaultPublicDescription description =
        galleryProDescription(3, QStringLiteral("Acme"), QStringLiteral("a@acme.example"));
    if (!withSingleSignOn) return description;
    ProVaultConfig config = description.config();
    config.ssoConfigs = std::vector<SSOConfig>{{QStringLiteral("https://id.acme.example"), QStringLiteral("app")}};
    return description.copyWith(config);
}

// Derives the index and the Pro flag from the description, so kHome gives index 1 and not Pro,
// while proVault gives 3 and Pro. The descriptors stay "Home" for both kinds; a test that cares
// about them overwrites them afterwards. The two booleans are independent inputs: one permits
// "Forgotten password?", the other states that a master password backup exists.
AskPasswordRequest requestFor(const VaultPublicDescription& description, bool canShowForgotten, bool backup) {
    AskPasswordRequest request;
    request.vaultIndex = vaultIndexOf(description);
    request.isPro = std::holds_alternative<ProVaultPublicDescription>(description);
    request.vaultDescriptors = {QStringLiteral("Home")};
    // Stands in for the real check and accepts just the text "right"; other input gets
    // CheckPasswordFailed. It has no suspension point of its own, so a test that needs a slow
    // check replaces it.
    request.onCheckPassword = [](QString password) -> QCoro::Task<CheckPasswordResult> {
        if (password == QStringLiteral("right")) co_return CheckPasswordSuccess{};
        co_return CheckPasswordFailed{};
    };
    request.canShowForgotten = canShowForgotten;
    request.hasProMasterPasswordBackup = backup;
    return request;
}

// A story that asks for the password once and opens the vault with it.
RecordingVaultUnlockStories::Script askingOnce(AskPasswordRequest request) {
    // The request is captured by value because the script runs after this function has returned.
    // It is read before the first suspension, and `callbacks` is a by-value parameter kept in the
    // coroutine frame, so the code after the wait does not depend on the closure.
    return [request](UnlockCallbacks callbacks) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> asking = callbacks.askPassword(request);
        const std::optional<QString> password = co_await std::move(asking);
        // An empty answer means that the dialog was left without an accepted password. The script
        // then simply finishes, so the road ends with `unlocked` still 0.
        if (password) callbacks.onUnlocked();
    };
}

// Holds one road at a time together with the window it is shown in. Tests that run several roads
// in one body must reset `ended` themselves, and the recorded lists and `unlocked` keep growing
// until they are cleared.
class SelectVaultToUnlockTest : public ::testing::Test {
public:
    // Replaces the two screens the road opens by name with builders that note their arguments and
    // return an empty route. The builders capture the fixture, so they must be unregistered before
    // it is destroyed.
    void SetUp() override {
        ScreenFactory::registerScreen(QStringLiteral("VaultScreen"), [this](const ScreenArguments& args) -> Route* {
            // The booleans are printed as digits: false and true give "VaultScreen(0, 1)". The
            // arguments are dereferenced without a check, so a caller of this screen has to supply
            // both.
            vaultScreens.append(QStringLiteral("VaultScreen(%1, %2)")
                                    .arg(*args.get<bool>(QStringLiteral("shouldPromptPasswordSetup")))
                                    .arg(*args.get<bool>(QStringLiteral("shouldSuggestBiometry"))));
            return new Route(QStringLiteral("VaultScreen"));
        });
        ScreenFactory::registerScreen(QStringLiteral("CreateMasterPasswordScreen"),
                                      [this](const ScreenArguments& args) -> Route* {
                                          // Records the title and the character rule in one
                                          // string, for example "Choose a master password,
                                          // special", so one list comparison checks both along
                                          // with the number of screens opened.
                                          newPasswordScreens.append(
                                              *args.get<QString>(QStringLiteral("title")) + QStringLiteral(", ") +
                                              (*args.get<bool>(QStringLiteral("requireSpecialCharacters"))
                                                   ? QStringLiteral("special")
                                                   : QStringLiteral("plain")));
                                          return new Route(QStringLiteral("CreateMasterPasswordScreen"));
                                      });
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        // The road is given no navigator, so this one has to be the current one before a road
        // starts.
        navigator->makeCurrent();
        layout->addWidget(navigator);
        // This bottom route is what the tests expect to be left with once a road has closed its
        // own screens.
        navigator->push(new Route(QStringLiteral("VaultListScreen")));
        guitest::showActive(*window);
    }
    void TearDown() override {
        // The window goes first and takes the navigator and its routes along. Draining afterwards
        // lets work posted by that closing run while the fixture's members and screen builders
        // still exist.
        window.reset();
        testsupport::drainEvents();
        ScreenFactory::unregisterScreen(QStringLiteral("VaultScreen"));
        ScreenFactory::unregisterScreen(QStringLiteral("CreateMasterPasswordScreen"));
    }

    // Starts the road; `ended` tells when its task has completed.
    void start(VaultPublicDescription description) {
        // QCoro tasks begin running when called, so the road has already reached its first wait,
        // or its end, when this returns. The task is kept in a member because most roads outlive
        // start().
        road = run(std::move(description));
        testsupport::drainEvents();
    }
    // Takes the description by value so that it lives in the coroutine frame across the wait. The
    // unlock callback counts instead of setting a flag, so a vault opened twice would be noticed.
    // `ended` is set after the road returns, whether or not it unlocked anything.
    QCoro::Task<> run(VaultPublicDescription description) {
        QCoro::Task<> unlocking = selectVaultToUnlock(std::move(description), [this] { ++unlocked; });
        co_await std::move(unlocking);
        ended = true;
    }
    // Drains first so that a dialog opened by a queued event is found. Gives null when no password
    // dialog is shown, which is why callers assert on it before using it.
    PasswordDialog* dialog() {
        testsupport::drainEvents();
        return PasswordDialog::shown();
    }
    // Returns void because the ASSERT macros need that. A failed one leaves this helper and not
    // the calling test.
    void pressForgot() {
        ASSERT_NE(dialog(), nullptr);
        ASSERT_NE(dialog()->forgotButton(), nullptr);
        QTest::mouseClick(dialog()->forgotButton(), Qt::LeftButton);
        testsupport::drainEvents();
    }

    std::shared_ptr<RecordingVaultUnlockStories> stories = std::make_shared<RecordingVaultUnlockStories>();
    // Puts the fake in place of the real unlock stories for the fixture's lifetime. It is declared
    // after `stories`, so it is destroyed before the fixture lets go of the fake.
    ScopedStoryInterface<VaultUnlockStories> registration{stories};
    ScopedControlFakes controls;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    // Empty until start(); a second start() replaces the former task, which should have ended by
    // then.
    std::optional<QCoro::Task<>> road;
    bool ended = false;
    int unlocked = 0;
    QStringList vaultScreens;
    QStringList newPasswordScreens;
};

// No script is set, so the fake lets the vault open without asking for anything. The recorded call
// ends with the index of kHome, 1, and the route list shows that nothing was pushed.
TEST_F(SelectVaultToUnlockTest, AVaultWithoutChosenPasswordOpensWithoutAnyDialog) {
    start(kHome);
    EXPECT_TRUE(ended);
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyOnSelectVaultForUnlock:1")});
    EXPECT_EQ(navigator->routeNames(), QStringList{QStringLiteral("VaultListScreen")});
}

// Follows the whole path of a good password: typed text, Return, onCheckPassword giving success,
// askPassword giving the text back to the script, and the script calling onUnlocked.
TEST_F(SelectVaultToUnlockTest, TheDialogAsksConnectAndOnlyTheRightPasswordUnlocks) {
    stories->script = askingOnce(requestFor(kHome, true, false));
    start(kHome);
    ASSERT_NE(dialog(), nullptr);
    QLineEdit* field = dialog()->passwordField()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("right"));
    QTest::keyClick(field, Qt::Key_Return);
    // The check is a coroutine and the dialog closes through the event loop, so the end of the
    // road is waited for instead of being expected right after the key press.
    testsupport::spinUntil([&] { return ended; });
    EXPECT_EQ(unlocked, 1);
    EXPECT_TRUE(controls.toasts->shown.isEmpty());
}

// Escape must complete the pending askPassword with no value. If it left the request hanging,
// `ended` would stay false and the wait below would not succeed.
TEST_F(SelectVaultToUnlockTest, AClosedDialogEndsTheRoadWithNothingShown) {
    stories->script = askingOnce(requestFor(kHome, true, false));
    start(kHome);
    ASSERT_NE(dialog(), nullptr);
    QTest::keyClick(dialog(), Qt::Key_Escape);
    testsupport::spinUntil([&] { return ended; });
    EXPECT_EQ(unlocked, 0);
    EXPECT_TRUE(controls.toasts->shown.isEmpty());
    EXPECT_EQ(navigator->routeNames(), QStringList{QStringLiteral("VaultListScreen")});
}

// The request itself forbids the button through canShowForgotten = false. A button that was not
// created and one that is hidden are both accepted.
TEST_F(SelectVaultToUnlockTest, AnOfflineUnlockOffersNoForgottenPassword) {
    stories->script = askingOnce(requestFor(kHome, false, false));
    start(kHome);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(!dialog()->forgotButton() || dialog()->forgotButton()->isHidden());
}

// Once a Pro vault is open, the password that unsent edits of this device
// were written under is asked for in the dialog of its own words, without
// "Forgotten password?", in the road's language.
TEST_F(SelectVaultToUnlockTest, ThePreviousPasswordOfUnsentEditsIsAskedInItsOwnWords) {
    const struct {
        AppLanguage language;
        QString title;
        QString intro;
    } cases[] = {
        {AppLanguage::english, QStringLiteral("Previous master password"),
         QStringLiteral("Changes made on this device were saved with the master password used before it was changed. "
                        "Type that previous master password to send them to:")},
        {AppLanguage::french, QStringLiteral("Ancien mot de passe maître"),
         QStringLiteral("Des modifications faites sur cet appareil ont été enregistrées avec le mot de passe maître "
                        "utilisé avant son changement. Saisissez cet ancien mot de passe maître pour les envoyer "
                        "vers\u00A0:")},
    };
    const VaultPublicDescription pro = proVault(false);
    for (const auto& c : cases) {
        guitest::ScopedLanguage language(c.language);
        // Left at true by the previous case, this would let the wait at the bottom return at once.
        ended = false;
        // Both flags are true on purpose: in an ordinary request they would offer "Forgotten
        // password?". The check further down shows that forUnsentEditsUnderPreviousPassword takes
        // precedence over them.
        AskPasswordRequest request = requestFor(pro, true, true);
        request.vaultDescriptors = {QStringLiteral("Acme"), QStringLiteral("a@acme.example")};
        request.forUnsentEditsUnderPreviousPassword = true;
        stories->script = askingOnce(request);
        start(pro);
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(dialog()->titleLabel()->text(), c.title);
        QStringList labels;
        // The introduction is searched among the texts of the dialog's labels, so the check does
        // not depend on which label carries it. On failure the texts found are printed, joined
        // with "|".
        for (const QLabel* label : dialog()->findChildren<QLabel*>()) labels << label->text();
        EXPECT_TRUE(labels.contains(c.intro)) << labels.join(u'|').toStdString();
        EXPECT_TRUE(!dialog()->forgotButton() || dialog()->forgotButton()->isHidden());
        QLineEdit* field = dialog()->passwordField()->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QStringLiteral("right"));
        QTest::keyClick(field, Qt::Key_Return);
        testsupport::spinUntil([&] { return ended; });
    }
    // The counter is not reset between the cases, so 2 means one unlock per language.
    EXPECT_EQ(unlocked, 2);
}

TEST_F(SelectVaultToUnlockTest, EachUnlockErrorShowsItsToastInTheRoadsLanguage) {
    struct Case {
        UiStoryOnSelectVaultForUnlockErrors error;
        AppLanguage language;
        QString toast;
    };
    using E = UiStoryOnSelectVaultForUnlockErrors;
    // Four errors, each in English and French, make eight roads in the one fixture.
    const std::vector<Case> cases = {
        {E::pendingAdminAuthorization, AppLanguage::english, "Waiting for an administrator authorization."},
        {E::pendingAdminAuthorization, AppLanguage::french, "En attente d'autorisation d'un administrateur."},
        {E::deactivatedByAdmin, AppLanguage::english, "Your device was deactivated by an administrator."},
        {E::deactivatedByAdmin, AppLanguage::french, "Votre appareil a été désactivé par un administrateur."},
        {E::deviceRevoked, AppLanguage::english, "Your device was revoked."},
        {E::deviceRevoked, AppLanguage::french, "Votre appareil a été révoqué."},
        {E::connectionIssue, AppLanguage::english, "You have no internet connection."},
        {E::connectionIssue, AppLanguage::french, "Vous n'êtes pas connecté à internet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.error).toStdString());
        // The language has to be switched before the road starts, since the toast text is chosen
        // while the road runs.
        guitest::ScopedLanguage language(c.language);
        controls.toasts->shown.clear();
        ended = false;
        // The script reports the error and returns without waiting for anything, which is why
        // `ended` can be checked directly after start() with no spinning.
        stories->script = [error = c.error](UnlockCallbacks callbacks) -> QCoro::Task<> {
            callbacks.onError(error);
            co_return;
        };
        start(kHome);
        EXPECT_TRUE(ended);
        // The toast fake puts the kind before the text. Comparing the whole list also proves that
        // exactly one toast was shown.
        EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("error: ") + c.toast});
    }
    EXPECT_EQ(unlocked, 0);
}

TEST_F(SelectVaultToUnlockTest, TheNewMasterPasswordIsAskedWithSpecialCharactersAndLeavingItUnlocksNothing) {
    stories->script = [](UnlockCallbacks callbacks) -> QCoro::Task<> {
        // The argument true asks for special characters; it comes back as "special" in the
        // recorded screen.
        QCoro::Task<std::optional<QString>> asking = callbacks.askNewMasterPassword(true);
        const std::optional<QString> password = co_await std::move(asking);
        if (password) callbacks.onUnlocked();
    };
    start(proVault(false));
    EXPECT_EQ(newPasswordScreens, QStringList{QStringLiteral("Choose a master password, special")});
    // Popping without a result stands for leaving the screen. The pending request then yields no
    // value, so the script skips onUnlocked.
    navigator->pop();
    testsupport::spinUntil([&] { return ended; });
    EXPECT_EQ(unlocked, 0);
}

// The road ends although the confirmation screen is still open: it pushes the screen and does not
// wait for it to close.
TEST_F(SelectVaultToUnlockTest, APendingEmailValidationOpensTheConfirmationScreen) {
    stories->script = [](UnlockCallbacks callbacks) -> QCoro::Task<> {
        callbacks.onPendingAuthorization(3);
        co_return;
    };
    start(proVault(false));
    EXPECT_TRUE(ended);
    EXPECT_EQ(navigator->routeNames(),
              (QStringList{QStringLiteral("VaultListScreen"), QStringLiteral("EmailConfirmationScreen")}));
    EXPECT_EQ(unlocked, 0);
}

// The backup flag decides first for a Pro vault. Without a backup the recovery page opens even
// though that case has single sign-on; with one, single sign-on chooses between the reset story
// and the reset screen. A personal vault goes to its own screen.
TEST_F(SelectVaultToUnlockTest, ForgottenPasswordLeadsWhereTheVaultKindAllows) {
    struct Case {
        const char* name;
        VaultPublicDescription description;
        bool backup;
        QString screen;  // none: the single sign-on reset
        QStringList calls;
    };
    const std::vector<Case> cases = {
        {"personal", kHome, false, QStringLiteral("ForgottenPasswordScreen"),
         {QStringLiteral("storyOnSelectVaultForUnlock:1")}},
        {"Pro, backup, single sign-on", proVault(true), true, QString(),
         {QStringLiteral("storyOnSelectVaultForUnlock:3"), QStringLiteral("storyResetMasterPasswordWithSSO:3")}},
        {"Pro, backup, no single sign-on", proVault(false), true, QStringLiteral("ProVaultResetPasswordScreen"),
         {QStringLiteral("storyOnSelectVaultForUnlock:3")}},
        {"Pro without backup", proVault(true), false, QStringLiteral("ProVaultFallbackRecoveryPage"),
         {QStringLiteral("storyOnSelectVaultForUnlock:3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls are compared as a full list, so those of the previous case must be gone.
        stories->calls.clear();
        ended = false;
        stories->script = askingOnce(requestFor(c.description, true, c.backup));
        start(c.description);
        pressForgot();
        // The road ends on its own once the button is pressed; the screen it leads to is left
        // open.
        testsupport::spinUntil([&] { return ended; });
        EXPECT_EQ(unlocked, 0);
        EXPECT_EQ(stories->calls, c.calls);
        QStringList expected{QStringLiteral("VaultListScreen")};
        // An empty screen name means that the route list must hold the vault list alone, because
        // the single sign-on case continues in a story instead of a page.
        if (!c.screen.isEmpty()) expected.append(c.screen);
        EXPECT_EQ(navigator->routeNames(), expected);
        // Removes the screen opened by this case, since the next one again expects to start from
        // the vault list alone.
        navigator->popToFirst();
        testsupport::drainEvents();
    }
}

// Brings the road to the point where the reset story has received its callbacks. The tests then
// call those callbacks through `stories->sso`, playing the story's later steps themselves.
class SingleSignOnResetTest : public SelectVaultToUnlockTest {
public:
    void SetUp() override {
        SelectVaultToUnlockTest::SetUp();
        stories->script = askingOnce(requestFor(proVault(true), true, true));
        start(proVault(true));
        pressForgot();
        // The tests dereference `sso` without checking it, so setup waits until the fake has
        // stored the callbacks.
        testsupport::spinUntil([&] { return stories->sso.has_value(); });
    }
};

TEST_F(SingleSignOnResetTest, ASavedPasswordShowsItsToastThenReturnsToTheVaultList) {
    // An extra route on top makes the return visible; with the vault list already in front, the
    // final route check would pass without any popping.
    navigator->push(new Route(QStringLiteral("Other")));
    testsupport::drainEvents();
    stories->sso->onSuccess();
    testsupport::drainEvents();
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("success: Password saved")});
    EXPECT_EQ(navigator->routeNames(), QStringList{QStringLiteral("VaultListScreen")});
}

TEST_F(SingleSignOnResetTest, TheNewPasswordIsAskedWithSpecialCharactersAndAnOpenedVaultShowsItsScreen) {
    // The outer optional tells whether the request has been answered, the inner one whether a
    // password was given. A screen left without a password would thus still count as an answer.
    std::optional<std::optional<QString>> answer;
    // This coroutine works through references to the test's locals, so the named closure and
    // `answer` must stay in scope until it has finished.
    auto asking = [&]() -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> task = stories->sso->askNewPassword();
        answer = co_await std::move(task);
    };
    QCoro::Task<> pending = asking();
    testsupport::drainEvents();
    EXPECT_EQ(newPasswordScreens, QStringList{QStringLiteral("Choose a master password, special")});
    navigator->pop(QString(QStringLiteral("n3w-Passw0rd!")));
    testsupport::spinUntil([&] { return answer.has_value(); });
    EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("n3w-Passw0rd!")));

    stories->sso->onOpenVault();
    testsupport::drainEvents();
    // The digits mean no prompt to set up a password and a suggestion to use biometry.
    EXPECT_EQ(vaultScreens, QStringList{QStringLiteral("VaultScreen(0, 1)")});
}

// Three failures give three toasts with the same prefix. Markup in a message arrives unchanged,
// and a null exception pointer still shows the prefix, with nothing after it.
TEST_F(SingleSignOnResetTest, AFailureShowsTheResetTokenToastWithOrWithoutItsText) {
    stories->sso->onError(std::make_exception_ptr(std::runtime_error("token expired <b>")));
    // A failure of a kind with a message shows that message, not the kind's name.
    stories->sso->onError(std::make_exception_ptr(TimeOutAPIException()));
    stories->sso->onError(nullptr);
    EXPECT_EQ(controls.toasts->shown,
              (QStringList{QStringLiteral("error: Cannot verify reset token: token expired <b>"),
                           QStringLiteral("error: Cannot verify reset token: The server request timed out."),
                           QStringLiteral("error: Cannot verify reset token: ")}));
}

TEST_F(SelectVaultToUnlockTest, ALongPasswordCheckLeavesTheUiThreadFree) {
    // Shared between the test and the worker job, so the latch exists for as long as either of
    // them uses it.
    auto release = std::make_shared<std::latch>(1);
    AskPasswordRequest request = requestFor(kHome, true, false);
    request.onCheckPassword = [release](QString) -> QCoro::Task<CheckPasswordResult> {
        // The key derivation stands in a worker job held until the test lets it go.
        QFuture<void> derivation = QtConcurrent::run([release] { release->wait(); });
        // Awaiting the future suspends the coroutine and hands control back to the event loop,
        // whereas waiting for the future's result here would block the UI thread.
        co_await derivation;
        co_return CheckPasswordSuccess{};
    };
    stories->script = askingOnce(request);
    start(kHome);
    ASSERT_NE(dialog(), nullptr);
    QTest::keyClicks(dialog()->passwordField()->findChild<QLineEdit*>(), QStringLiteral("anything"));
    dialog()->submit();

    int ticks = 0;
    QTimer ticker;
    // A zero interval fires whenever the event loop comes round. Twenty ticks can therefore be
    // reached only if the loop keeps turning while the check is pending.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    bool clicked = false;
    // The probe is a child of the window but lives on the stack. It is destroyed at the end of the
    // test, before TearDown deletes the window, and so detaches itself in time.
    QPushButton probe(window.get());
    QObject::connect(&probe, &QPushButton::clicked, [&] { clicked = true; });
    probe.show();
    testsupport::spinUntil([&] { return ticks >= 20; });
    QTest::mouseClick(&probe, Qt::LeftButton);
    EXPECT_TRUE(clicked);
    // Shows that the ticks and the click really happened during the check: the latch is still
    // closed, so the road cannot have finished.
    EXPECT_FALSE(ended);

    // Lets the worker go; without this the job would stay blocked and the road would not end.
    release->count_down();
    testsupport::spinUntil([&] { return ended; });
    EXPECT_EQ(unlocked, 1);
}

TEST(UnlockRoadInstallation, TheVaultRowsUseTheRoad) {
    // The slot is global, so its former value is put back at the end to keep this installation
    // from reaching other tests.
    const SelectVaultToUnlock previous = selectVaultToUnlockSlot();
    installUnlockRoad();
    EXPECT_TRUE(static_cast<bool>(selectVaultToUnlockSlot()));
    selectVaultToUnlockSlot() = previous;
}

}  // namespace select_vault_to_unlock_test
