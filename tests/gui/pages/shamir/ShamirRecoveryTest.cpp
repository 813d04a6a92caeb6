// The Shamir recovery screens: the page's and the summary's view-models over
// the request's states (with a fixed clock), the steps' markup, then the page,
// its stories and the vault list's section driven through the recording
// stories and fake Pro orchestrators.

#include "gui/pages/shamir/ShamirRecoveryScreens.h"

#include "business_logic/business_state/exceptions/ShamirExceptions.h"
#include "business_logic/business_state/pro_shared_vault/ShamirRecoveryRequestsSummary.h"
#include "business_logic/business_state/vault_list/FakeVaultOrchestrators.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/pages/vault/screens/CreateMasterPasswordScreen.h"
#include "gui/services/ScreenFactory.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TessarynToasts.h"
#include "gui/widgets/TextFields.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingShamirScreenStories.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace shamir_recovery_test {
namespace {

using vaultlisttest::FakeProOrchestrator;

// The three instants form one fixed timeline: kPast lies six days before kNow, so an expiry set to
// it has passed, and kFuture lies four days after, which yields the "4 days left" expected below.
// Moving any of them changes those expectations.
const DateTimeValue kNow = *DateTimeValue::fromIso8601("2026-12-16T10:00:00.000");
const DateTimeValue kPast = *DateTimeValue::fromIso8601("2026-12-10T10:00:00.000");
const DateTimeValue kFuture = *DateTimeValue::fromIso8601("2026-12-20T10:00:00.000");

// Builds a request that has been started. Status must have the four fields set here and convert to
// ShamirRecoveryStatus, as MissingShares and RecoveryReady do. RecoveryNotAvailable and
// RecoveryNotStarted are constructed directly by the tests instead.
template <class Status>
std::shared_ptr<const ShamirRecoveryStatus> started(bool refused, std::optional<DateTimeValue> expiry) {
    // createdAt is fixed at kPast, so the rows of a test differ only by the status type, the
    // refusal and the expiry.
    Status status;
    status.isRefused = refused;
    status.expiryDate = expiry;
    status.createdAt = kPast;
    status.supportEmail = QStringLiteral("help@bank.example");
    return std::make_shared<const ShamirRecoveryStatus>(status);
}

// One row of the table below: the inputs come first (status, fetchFailed), then the expected
// content. Which expectations are compared depends on view, so a row also carries filler values
// for the fields its view does not use.
struct PageCase {
    const char* name;
    // Null stands for a status that has not been obtained; fetchFailed then tells a failed fetch
    // from one still under way.
    std::shared_ptr<const ShamirRecoveryStatus> status;
    bool fetchFailed;
    RecoveryPageView view;
    // Compared for the options view alone; recovery rows put loading here as filler.
    FallbackSectionState fallback;
    // From here down the fields are compared for the recovery view alone.
    RecoverySteps step;
    const char* tag;
    StatusTagType type;
    // Positional in the rows: restart, then unlock, then whether the close button cancels a live
    // request rather than closing a dead one.
    bool restart, unlock, cancel;
};

// Exercises the pure function without widgets; the time is passed in as an argument, so the
// fixture's clock plays no part.
TEST(RecoveryPageContentTest, FollowsTheRequestsStates) {
    const auto notAvailable = std::make_shared<const ShamirRecoveryStatus>(RecoveryNotAvailable{});
    const auto notStarted = std::make_shared<const ShamirRecoveryStatus>(RecoveryNotStarted{});
    using V = RecoveryPageView;
    using F = FallbackSectionState;
    using S = RecoverySteps;
    const char* pending = "Password recovery request pending";
    const char* refusedTag = "Request refused by trusted persons";
    const char* expiredTag = "Password recovery request expired";
    // The rows pin down precedence. A refusal wins over an expiry for the tag, yet restart follows
    // the expiry: refused with kFuture offers no restart, refused with kPast does. Unlock needs a
    // ready request that has not expired, and cancel needs one neither refused nor expired. A
    // request without an expiry date counts as still running. A failed fetch keeps the known
    // request on screen and changes just its tag.
    const PageCase cases[] = {
        {"not fetched", nullptr, false, V::options, F::loading, S::pendingValidation, "", StatusTagType::blue, false, false, true},
        {"fetch failed", nullptr, true, V::options, F::fetchFailed, S::pendingValidation, "", StatusTagType::blue, false, false, true},
        {"not available", notAvailable, false, V::options, F::notAvailable, S::pendingValidation, "", StatusTagType::blue, false, false, true},
        {"not started", notStarted, false, V::options, F::notStarted, S::pendingValidation, "", StatusTagType::blue, false, false, true},
        {"pending", started<MissingShares>(false, kFuture), false, V::recovery, F::loading, S::pendingValidation, pending, StatusTagType::blue, false, false, true},
        {"pending, no expiry", started<MissingShares>(false, std::nullopt), false, V::recovery, F::loading, S::pendingValidation, pending, StatusTagType::blue, false, false, true},
        {"refused", started<MissingShares>(true, kFuture), false, V::recovery, F::loading, S::pendingValidation, refusedTag, StatusTagType::red, false, false, false},
        {"expired", started<MissingShares>(false, kPast), false, V::recovery, F::loading, S::pendingValidation, expiredTag, StatusTagType::red, true, false, false},
        {"refused and expired", started<MissingShares>(true, kPast), false, V::recovery, F::loading, S::pendingValidation, refusedTag, StatusTagType::red, true, false, false},
        {"ready", started<RecoveryReady>(false, kFuture), false, V::recovery, F::loading, S::ready, "Password recovery approved", StatusTagType::green, false, true, true},
        {"ready but expired", started<RecoveryReady>(false, kPast), false, V::recovery, F::loading, S::ready, expiredTag, StatusTagType::red, true, false, false},
        {"pending with a failed fetch", started<MissingShares>(false, kFuture), true, V::recovery, F::loading, S::pendingValidation, "Unknown error", StatusTagType::red, false, false, true},
    };
    for (const PageCase& c : cases) {
        // All rows share the same assertion lines, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        // The first argument says whether there is a Pro vault to show; the call after the loop
        // passes false. The status goes in as a raw pointer, kept alive by the row.
        const RecoveryPageContent content = recoveryPageContent(true, c.status.get(), c.fetchFailed, kNow);
        EXPECT_EQ(content.view, c.view);
        if (c.view == V::options) {
            EXPECT_EQ(content.fallback, c.fallback);
            // The options view has no step, tag or buttons to compare, so the filler values must
            // not reach the checks below.
            continue;
        }
        EXPECT_EQ(content.step, c.step);
        EXPECT_EQ(content.tag.label, QString::fromUtf8(c.tag));
        EXPECT_EQ(content.tag.type, c.type);
        EXPECT_EQ(content.showsRestart, c.restart);
        EXPECT_EQ(content.showsUnlock, c.unlock);
        EXPECT_EQ(content.closeIsCancel, c.cancel);
    }
    // Without a vault the view is blank, whereas the same null status with a vault gives the
    // options view, as in the "not fetched" row.
    EXPECT_EQ(recoveryPageContent(false, nullptr, false, kNow).view, V::blank);
    EXPECT_EQ(recoveryCloseLabel(true), QStringLiteral("Cancel the password recovery request"));
    EXPECT_EQ(recoveryCloseLabel(false), QStringLiteral("Close the password recovery request"));
}

TEST(RecoverySummaryContentTest, SummaryModeHidesDatesAsTheStateSays) {
    ShamirRecoveryStatusCommonInfo pending;
    pending.createdAt = kPast;
    pending.expiryDate = kFuture;
    // The fifth argument selects summary mode, and the third is the time of the last update, here
    // absent, which is why the row appears with "--" as its value.
    const RecoverySummaryContent summary = recoverySummaryContent(pending, false, std::nullopt, false, true, kNow);
    EXPECT_TRUE(summary.showsLastUpdate);
    EXPECT_EQ(summary.lastUpdate, QStringLiteral("--"));
    EXPECT_FALSE(summary.showsRequestDate);
    EXPECT_TRUE(summary.showsExpiry);
    // From 16 to 20 December at the same hour is four whole days. The leading space belongs to the
    // value.
    EXPECT_EQ(summary.remaining, QStringLiteral(" (4 days left)"));
    EXPECT_FALSE(summary.showsSupportEmail);

    // A copy that differs by the refusal alone, so whatever changes against the pending summary
    // comes from it.
    ShamirRecoveryStatusCommonInfo refused = pending;
    refused.isRefused = true;
    const RecoverySummaryContent refusedSummary = recoverySummaryContent(refused, false, kNow, false, true, kNow);
    // In summary mode a refusal swaps the rows: the request date appears, while the last update
    // and the expiry disappear.
    EXPECT_FALSE(refusedSummary.showsLastUpdate);
    EXPECT_TRUE(refusedSummary.showsRequestDate);
    EXPECT_FALSE(refusedSummary.showsExpiry);

    // Same input as the previous call except for summary mode, now off: the expiry date comes back
    // and the support address is shown.
    const RecoverySummaryContent refusedPage = recoverySummaryContent(refused, false, kNow, false, false, kNow);
    EXPECT_TRUE(refusedPage.showsExpiry);
    EXPECT_FALSE(refusedPage.remaining);  // no countdown for a refused request
    EXPECT_TRUE(refusedPage.showsSupportEmail);
    // No supportEmail was set on this info, so the row is shown with the placeholder instead of
    // being dropped.
    EXPECT_EQ(refusedPage.supportEmail, QStringLiteral("--"));

    // A default-constructed info has no dates: both fall back to "--", and without an expiry there
    // is nothing to count down.
    const RecoverySummaryContent absent =
        recoverySummaryContent(ShamirRecoveryStatusCommonInfo{}, true, std::nullopt, false, false, kNow);
    EXPECT_EQ(absent.requestDate, QStringLiteral("--"));
    EXPECT_EQ(absent.expiryDate, QStringLiteral("--"));
    EXPECT_FALSE(absent.remaining);
}

TEST(RecoveryStepsTest, TheSecondStepFadesTheFirstAndMarksItselfNow) {
    EXPECT_EQ(recoveryStepsTitle(RecoverySteps::pendingValidation),
              QStringLiteral("The <blue>fallback recovery protocol</blue> is currently in progress (2/3)"));
    // For step 2 the markup has three forms: the finished step is wrapped in the opacity tag, the
    // current one gains "(now)", and the coming one stays plain.
    const QString markup = recoveryStepsMarkup(RecoverySteps::pendingValidation);
    EXPECT_TRUE(markup.startsWith(QStringLiteral("<opacity08><bold>Step 1</bold>: Choose your new master password")));
    EXPECT_TRUE(markup.contains(QStringLiteral("</opacity08><br/><bold>Step 2 (now)</bold>: The trusted persons")));
    EXPECT_TRUE(markup.contains(QStringLiteral("<br/><bold>Step 3</bold>: Once approved")));
    // The "Important" notice belongs to the step where the new master password is chosen, so it
    // must not follow the user into step 2.
    EXPECT_FALSE(markup.contains(QStringLiteral("Important")));
    EXPECT_TRUE(recoveryStepsMarkup(RecoverySteps::newMasterPassword).startsWith(QStringLiteral("<bold>Important</bold>")));

    // The widget must agree with the markup functions: the title's blue tag has become a colour
    // code in the label text, and the warning box exists for the first step alone.
    RecoveryStepsContext second(RecoverySteps::pendingValidation);
    EXPECT_EQ(second.warningBox(), nullptr);
    EXPECT_TRUE(second.titleLabel()->text().contains(QStringLiteral("#4d54d1")));
    EXPECT_TRUE(second.stepsLabel()->text().contains(QStringLiteral("Step 2 (now)")));
    RecoveryStepsContext first(RecoverySteps::newMasterPassword);
    EXPECT_NE(first.warningBox(), nullptr);
}

// ---- widgets ----

class ShamirRecoveryScreensTest : public ::testing::Test {
protected:
    // Prepares the global state before the app is shown. The members, App included, are already
    // constructed when this body runs, so pages opened later by the tests find vault 3, the fixed
    // clock and the stub screen in place.
    ShamirRecoveryScreensTest() {
        vaultlisttest::resetVaultListValues();
        // The widgets read the time through this hook rather than from an argument, so it must
        // match the kNow used for the pure functions. The destructor puts the real clock back.
        shamirScreensClock() = [] { return kNow; };
        // The list entry and the fake orchestrator below describe the same vault, with the same
        // index, name and address. The name contains markup on purpose, to prove that labels show
        // it literally.
        vaultListOrchestrator().setRawVaultList(PersistableVaultList{
            4, {}, {FakeProOrchestrator::describe(3, QStringLiteral("Bank <b>x</b>"), QStringLiteral("pat@bank.example"))}});
        pro = FakeProOrchestrator::make(3, QStringLiteral("Bank <b>x</b>"), QStringLiteral("pat@bank.example"));
        vaultListOrchestrator().proVaultOrchestrators[3] = pro;
        // Runs after both the raw list and the orchestrator map are filled, since the state is
        // derived afresh from what they hold at this point.
        vaultListOrchestrator().recomputeState();
        // Replaces the real vault screen with a bare route that records the two flags it was
        // opened with. Both arguments are dereferenced, so the caller has to supply them. The
        // lambda captures this and must therefore be unregistered before the fixture goes away.
        ScreenFactory::registerScreen(QStringLiteral("VaultScreen"), [this](const ScreenArguments& args) -> Route* {
            vaultScreens.append(QStringLiteral("VaultScreen(%1, %2)")
                                    .arg(*args.get<bool>(QStringLiteral("shouldPromptPasswordSetup")) ? "true" : "false",
                                         *args.get<bool>(QStringLiteral("shouldSuggestBiometry")) ? "true" : "false"));
            return new Route(QStringLiteral("VaultScreen"));
        });
        guitest::showActive(app);
    }
    // Order matters: the pages are closed and destroyed first, while the orchestrators and the
    // clock they may use are still set up, and only then is the global state reset for the next
    // test.
    ~ShamirRecoveryScreensTest() override {
        app.navigator().popToFirst();
        testsupport::drainEvents();
        // Qt does not deliver deferred deletions during plain event processing outside a running
        // loop, so they are flushed explicitly; the null receiver covers every object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreenFactory::unregisterScreen(QStringLiteral("VaultScreen"));
        shamirScreensClock() = [] { return DateTimeValue::now(); };
        vaultlisttest::resetVaultListValues();
    }
    // Draining the events lets the page's opening refresh and first build finish before the test
    // looks at it. The default index is the vault the fixture sets up.
    ProVaultFallbackRecoveryPage* openPage(int64_t index = 3) {
        auto* page = new ProVaultFallbackRecoveryPage(index);
        app.navigator().push(page);
        testsupport::drainEvents();
        return page;
    }
    // Works before openPage, to choose the page's first state, and after it, to check that an open
    // page follows the change. Draining lets listeners rebuild, so sub-widgets fetched earlier
    // from the page should be fetched again.
    void setStatus(std::shared_ptr<const ShamirRecoveryStatus> status) {
        pro->shamirRecoveryStatus.setValue(std::move(status));
        testsupport::drainEvents();
    }
    // Reads the toasts visible at the moment of the call, not a history, so a test can expect a
    // single text after several actions.
    QStringList toasts() const {
        QStringList texts;
        for (const auto* toast : shellToasts()->visibleToasts()) texts.append(toast->text());
        return texts;
    }
    void click(QPushButton* button) {
        // A fatal assertion returns from this helper alone; the calling test is marked failed but
        // carries on with its next line.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        // A click may start a story that opens a screen or a toast; draining lets it get that far
        // before the test goes on.
        testsupport::drainEvents();
    }
    // The same password typed twice, as the user would (the fields' edit signals).
    static void typeNewPassword(CreateMasterPasswordScreen* screen) {
        const QString password = QStringLiteral("Abcdefgh1234!");
        for (FreezeSafeTextFormField* field : {screen->passwordField(), screen->repetitionField()}) {
            // setText emits textChanged but not textEdited, which Qt reserves for user input, so
            // the signal is emitted by hand for code that listens to edits.
            field->lineEdit()->setText(password);
            emit field->lineEdit()->textEdited(password);
        }
        testsupport::drainEvents();
    }
    // Collects labels at any depth. isVisibleTo asks whether a label would show if the given
    // widget did, so the result does not depend on that widget being on screen itself.
    static QStringList labelTexts(QWidget* widget) {
        QStringList texts;
        for (QLabel* label : widget->findChildren<QLabel*>())
            if (label->isVisibleTo(widget)) texts.append(label->text());
        return texts;
    }

    // Declaration order is part of the setup: the fakes and the registered stories exist before
    // App is constructed, and since members are destroyed in reverse, App goes first while they
    // are still in place.
    guitest::ScopedShellFakes fakes;
    std::shared_ptr<RecordingShamirScreenStories> stories = std::make_shared<RecordingShamirScreenStories>();
    ScopedStoryInterface<ShamirScreenStories> registration{stories};
    std::shared_ptr<FakeProOrchestrator> pro;
    // Filled by the stub screen, one entry for each opening, with the flags in the order password
    // setup, biometry.
    QStringList vaultScreens;
    App app;
};

TEST_F(ShamirRecoveryScreensTest, ThePageRefreshesOnceAndFollowsTheStatus) {
    auto* page = openPage();
    // The trailing false marks the refresh made on opening; the refresh button pressed further
    // down records true.
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyRefreshShamirRecoveryStatus:3:false")});
    ASSERT_NE(page->options(), nullptr);
    EXPECT_EQ(page->options()->startButton(), nullptr);  // loading
    // The three values are shown in the order first, third, second: "<b>x</b>", "laptop", "linux"
    // becomes "<b>x</b> - linux - laptop", with the tags kept as plain text.
    pro->devicesWithBackup.setValue(std::make_shared<const std::vector<DeviceWithBackup>>(
        std::vector<DeviceWithBackup>{{QStringLiteral("<b>x</b>"), QStringLiteral("laptop"), QStringLiteral("linux")}}));
    testsupport::drainEvents();
    EXPECT_TRUE(labelTexts(page->options()).contains(QStringLiteral("<b>x</b> - linux - laptop")));
    EXPECT_TRUE(labelTexts(page->options()).contains(
        QStringLiteral("Well done, you have enrolled another device to recover your password 📱")));

    // A started request switches the open page from options to recovery; the view that is not in
    // use is reported as null.
    setStatus(started<MissingShares>(false, kFuture));
    ASSERT_NE(page->recovery(), nullptr);
    EXPECT_EQ(page->options(), nullptr);
    EXPECT_EQ(page->recovery()->restartButton(), nullptr);
    EXPECT_EQ(page->recovery()->unlockButton(), nullptr);
    EXPECT_EQ(page->recovery()->closeButton()->text(), QStringLiteral("Cancel the password recovery request"));
    // The vault's labels show as typed.
    EXPECT_TRUE(labelTexts(page->recovery()->summary()).contains(QStringLiteral("Bank <b>x</b>")));
    click(page->recovery()->summary()->refreshButton());
    EXPECT_EQ(stories->calls.last(), QStringLiteral("storyRefreshShamirRecoveryStatus:3:true"));

    // The approval does not outlive the expiry: a ready request dated kPast offers a restart
    // instead of the unlock, and its close button no longer says cancel.
    setStatus(started<RecoveryReady>(false, kPast));
    ASSERT_NE(page->recovery()->restartButton(), nullptr);
    EXPECT_EQ(page->recovery()->unlockButton(), nullptr);
    EXPECT_EQ(page->recovery()->closeButton()->text(), QStringLiteral("Close the password recovery request"));
}

// Nothing at all, not even the app bar; the back action still leaves the page.
TEST_F(ShamirRecoveryScreensTest, WithoutAProVaultThePageShowsNothing) {
    // The fixture sets up vault 3 alone, so index 42 finds no orchestrator, and the page must not
    // even ask for a refresh.
    auto* page = openPage(42);
    EXPECT_TRUE(stories->calls.isEmpty());
    EXPECT_EQ(page->content().view, RecoveryPageView::blank);
    EXPECT_EQ(page->options(), nullptr);
    EXPECT_EQ(page->recovery(), nullptr);
    EXPECT_TRUE(page->appBar()->isHidden());
    ASSERT_NE(page->navigator(), nullptr);
    EXPECT_TRUE(page->navigator()->backAction());
}

TEST_F(ShamirRecoveryScreensTest, StartingAsksTheNewPasswordAndShowsNoToast) {
    // Set before opening, so the start button is already there on the first build.
    setStatus(std::make_shared<const ShamirRecoveryStatus>(RecoveryNotStarted{}));
    auto* page = openPage();
    click(page->options()->startButton());
    auto* screen = dynamic_cast<CreateMasterPasswordScreen*>(app.navigator().top());
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->findChild<RecoveryStepsContext*>(), nullptr);
    typeNewPassword(screen);
    click(screen->submitButton());
    // mid(1) skips the refresh recorded when the page opened. The story is named first, then the
    // outcome of its request for a new password.
    EXPECT_EQ(stories->calls.mid(1), QStringList({QStringLiteral("storyStartShamirRecoveryProcess:3"),
                                                 QStringLiteral("newPassword:given")}));
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(ShamirRecoveryScreensTest, LeavingTheNewPasswordScreenStartsNothing) {
    // An expired request is what makes the restart button available.
    setStatus(started<MissingShares>(false, kPast));
    auto* page = openPage();
    click(page->recovery()->restartButton());
    ASSERT_NE(dynamic_cast<CreateMasterPasswordScreen*>(app.navigator().top()), nullptr);
    // Escape closes the screen without an answer. The story has already begun and receives no
    // password, hence "none", and the restart toast must not appear.
    QTest::keyClick(app.navigator().top(), Qt::Key_Escape);
    testsupport::drainEvents();
    EXPECT_EQ(stories->calls.mid(1), QStringList({QStringLiteral("storyStartShamirRecoveryProcess:3"),
                                                 QStringLiteral("newPassword:none")}));
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(ShamirRecoveryScreensTest, RestartingShowsTheNewRequestToast) {
    // Refused and expired together still allow a restart. Unlike a first start, which stays
    // silent, a restart completed with a password is confirmed by a toast.
    setStatus(started<MissingShares>(true, kPast));
    auto* page = openPage();
    click(page->recovery()->restartButton());
    auto* screen = dynamic_cast<CreateMasterPasswordScreen*>(app.navigator().top());
    ASSERT_NE(screen, nullptr);
    typeNewPassword(screen);
    click(screen->submitButton());
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("A new request has been initiated")});
}

TEST_F(ShamirRecoveryScreensTest, AbortingAsksTheConfirmationTitledWithItsQuestion) {
    setStatus(started<MissingShares>(false, kFuture));
    auto* page = openPage();
    click(page->recovery()->closeButton());
    auto* dialog = dynamic_cast<ConfirmationDialog*>(app.navigator().top());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Do you really wish to cancel the recovery request?"));
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("NO"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("YES"));
    EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral("Do you really wish to cancel the recovery request?")));
    // The dialog's answer travels back to the waiting story, recorded as confirmed:true, and the
    // toast follows once the story has succeeded.
    click(dialog->confirmButton());
    EXPECT_EQ(stories->calls.last(), QStringLiteral("confirmed:true"));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Fallback recovery procedure cancelled.")});

    // Makes the next run of the story fail. The fake leaves the status as it was, so the request
    // is still pending and the same button can be pressed again; the exception has to surface as
    // its own message, with the earlier toast gone.
    stories->failure = std::make_exception_ptr(ShamirConfigNotFoundException());
    click(page->recovery()->closeButton());
    click(dynamic_cast<ConfirmationDialog*>(app.navigator().top())->confirmButton());
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("The fallback recovery procedure has not been configured for your vault.")});
}

TEST_F(ShamirRecoveryScreensTest, FinishingSavesThePasswordAndOpensTheVault) {
    setStatus(started<RecoveryReady>(false, kFuture));
    auto* page = openPage();
    int checks = 0;
    // Accepts whatever is typed and counts the calls. A coroutine lambda keeps its captures in the
    // lambda object rather than in the coroutine frame, so it has to stay stored while a check is
    // running.
    stories->passwordCheck = [&checks](QString) -> QCoro::Task<CheckPasswordResult> {
        ++checks;
        co_return CheckPasswordSuccess{};
    };
    click(page->recovery()->unlockButton());
    auto* dialog = dynamic_cast<PasswordDialog*>(app.navigator().top());
    ASSERT_NE(dialog, nullptr);
    dialog->passwordField()->setText(QStringLiteral("old password"));
    QTest::keyClick(dialog, Qt::Key_Return);
    testsupport::drainEvents();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(stories->calls.mid(1), QStringList({QStringLiteral("storyFinishShamirRecoveryProcess:3"),
                                                 QStringLiteral("password:given")}));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Password saved")});
    // The flags read: no prompt to set up a password, since one has just been saved, but a
    // suggestion of biometry.
    EXPECT_EQ(vaultScreens, QStringList{QStringLiteral("VaultScreen(false, true)")});
    EXPECT_EQ(app.navigator().top()->routeName(), QStringLiteral("VaultScreen"));
    // Two routes remain, the first one and the vault screen, so neither the dialog nor the
    // recovery page is left to go back to.
    EXPECT_EQ(app.navigator().depth(), 2);
}

TEST_F(ShamirRecoveryScreensTest, TheVaultListSectionShowsOneBlockPerPendingRequest) {
    // Built on its own, outside the app, to show that it takes its data from the shared state;
    // with no request under way it hides itself.
    ProVaultShamirRecoveries section;
    EXPECT_TRUE(section.isHidden());
    setStatus(started<MissingShares>(false, kFuture));
    // Bumping the counter has the requests summary recomputed, so that it picks up the status just
    // set.
    incrementShamirRecoveryRequestsSummaryBuildCounter();
    testsupport::drainEvents();
    // Fatal on purpose: front() below needs a non-empty list.
    ASSERT_EQ(section.blocks().size(), 1u);
    EXPECT_FALSE(section.isHidden());
    RecoveryRequestSummaryBlock* block = section.blocks().front();
    // The block follows the summary-mode rules for a pending request: the request date label is
    // not created at all, the expiry is, and the last update shows its placeholder.
    EXPECT_EQ(block->findChild<QLabel*>(QStringLiteral("requestDate")), nullptr);
    EXPECT_NE(block->findChild<QLabel*>(QStringLiteral("expiryDate")), nullptr);
    EXPECT_TRUE(labelTexts(block).contains(QStringLiteral("Last status update: --")));
    click(block->refreshButton());
    EXPECT_EQ(stories->calls.last(), QStringLiteral("storyRefreshShamirRecoveryStatus:3:true"));
    ASSERT_NE(block->viewButton(), nullptr);
}

}  // namespace
}  // namespace shamir_recovery_test
