/*
 * Drives the password dialog inside an app shell with simulated keys and clicks, and checks its
 * texts, its buttons and the answer it leaves. Opening starts a coroutine that waits for the
 * dialog and writes its result to the fixture when the dialog goes away. The password check is a
 * stub that reads its behaviour from fixture members at the moment it runs, so a test sets the
 * outcome first, types, submits and then looks. Time comes from a member too, so countdowns move
 * when a test moves the clock. Pending events are drained between an action and its assertions,
 * because the coroutines advance through the event loop.
 */
#include "gui/pages/vault/PasswordDialog.h"
#include "gui/widgets/AppDialogs.h"
#include "gui/widgets/ValueButtons.h"

#include "business_logic/business_state/exceptions/Exceptions.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/theme/TessarynThemeData.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TextFields.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace password_dialog_test {
namespace {

// DateTimeValue counts in microseconds here, so tests write seconds times this constant.
constexpr int64_t kSecondUs = 1000000;

class PasswordDialogTest : public ::testing::Test {
public:
    // The clock reads `now` through this fixture at each call, so assigning `now` in a test is
    // enough to move the dialog's time.
    PasswordDialogTest() {
        PasswordDialog::setClock([this] { return now; });
        guitest::showActive(app);
    }
    // Runs before the members are destroyed: a dialog still open is closed and the drain lets
    // ask() store its answer while `answer` exists. The clock is then replaced because it captured
    // this fixture.
    ~PasswordDialogTest() override {
        closePasswordDialogIfShown();
        testsupport::drainEvents();
        PasswordDialog::setClock({});
    }

    // Opens the dialog; its answer lands in `answer` when it leaves.
    void open(bool withCheck = true, bool withForgot = false, QStringList lines = {}) {
        // Left empty when withCheck is false, which is how a test asks for a dialog that accepts
        // the text without checking it.
        PasswordCheck check;
        if (withCheck) {
            // `throwing` and `next` are read after the gate, so a test can still choose the
            // outcome while a check is suspended. The captured pointer lives in the lambda object,
            // which therefore has to outlive the suspended coroutine.
            check = [this](QString password) -> QCoro::Task<CheckPasswordResult> {
                checks.append(password);
                // Without a gate the check runs to its end without suspending.
                if (gate) co_await *gate;
                if (throwing) throw std::runtime_error("check failed");
                co_return next;
            };
        }
        std::function<void()> forgot;
        // Records whether the answer was already stored when the callback ran, which is the order
        // the forgotten-password test verifies.
        if (withForgot) forgot = [this] { events.append(answer ? QStringLiteral("forgot after answer") : QStringLiteral("forgot first")); };
        task = ask(std::move(check), std::move(forgot), std::move(lines));
        testsupport::drainEvents();
        // A failed ASSERT leaves open() but not the calling test, which then goes on without a
        // dialog.
        ASSERT_NE(PasswordDialog::shown(), nullptr);
    }
    // The parameters are taken by value because the coroutine outlives the call that started it.
    // `answer` is written after the wait, so it stays unset as long as the dialog is open.
    QCoro::Task<> ask(PasswordCheck check, std::function<void()> forgot, QStringList lines) {
        answer = co_await showPasswordDialog(QStringLiteral("Unlock"), std::move(check), std::move(forgot), lines);
    }

    // Null when no dialog is shown; the helpers below dereference it, so they need an open dialog.
    PasswordDialog* dialog() const { return PasswordDialog::shown(); }
    QLineEdit* line() const { return dialog()->passwordField()->lineEdit(); }
    // No error and an empty error both come back as an empty string.
    QString error() const { return dialog()->passwordField()->errorText().value_or(QString()); }
    // A missing timer and a hidden one both give an empty string. Visibility is asked relative to
    // the dialog, so it doesn't depend on whether the dialog's own parents are on screen.
    QString countdown() const {
        NextRetryTimer* timer = dialog()->retryTimer();
        return timer && timer->isVisibleTo(dialog()) ? timer->text() : QString();
    }
    // Replaces the text instead of adding to it, so a second password in one test doesn't follow
    // the first.
    void type(const QString& text) {
        line()->clear();
        QTest::keyClicks(line(), text);
    }
    // A real click rather than a direct call, so a disabled button ignores it as it would for a
    // user.
    void pressContinue() {
        QTest::mouseClick(dialog()->continueButton(), Qt::LeftButton);
        testsupport::drainEvents();
    }
    void pressEnter() {
        QTest::keyClick(line(), Qt::Key_Return);
        testsupport::drainEvents();
    }

    // Declared before the app, so the fakes are in place when it is constructed and are destroyed
    // after it.
    guitest::ScopedShellFakes fakes;
    App app;
    // A fixed instant, so the countdown texts can be compared exactly.
    DateTimeValue now = DateTimeValue::fromMicroseconds(1'800'000'000LL * kSecondUs, true);
    CheckPasswordResult next = CheckPasswordSuccess();
    bool throwing = false;
    // Not owned. It points to a gate local to a test body, so no check may start once that body
    // has returned.
    testsupport::Gate* gate = nullptr;
    QStringList checks;
    QStringList events;
    // Two levels: the outer one is empty until the dialog has left, the inner one is empty when it
    // left without a password. Closing by Cancel gives an outer value holding nothing.
    std::optional<std::optional<QString>> answer;
    QCoro::Task<> task;
};

// The dialog is the app's dialog frame, its eye inside the password field, at
// the field's end, the actions at the bottom right: Cancel flat, Continue the
// main button, both upper-cased. It asks: its Cancel is its one close control
// (no × beside it).
TEST_F(PasswordDialogTest, TheEyeSitsInsideTheFieldAndTheActionsFollowTheDialogRule) {
    open();
    auto* eye = dialog()->findChild<ObscureTextButton*>();
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->parentWidget(), line());
    // The eye is a child of the line edit, so its geometry is already in the line's coordinates
    // and compares with rect() directly.
    EXPECT_TRUE(line()->rect().contains(eye->geometry()));
    EXPECT_GE(eye->geometry().left(), line()->width() / 2);
    // The right text margin is at least as wide as the eye, so a long password doesn't run under
    // it.
    EXPECT_GE(line()->textMargins().right(), eye->width());
    EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("Unlock"));
    ASSERT_EQ(dialog()->actions().size(), 2u);
    EXPECT_EQ(dialog()->actions()[0]->text(), QStringLiteral("CANCEL"));
    EXPECT_EQ(dialog()->actions()[0]->property("dialogAction").toString(), QStringLiteral("secondary"));
    EXPECT_EQ(dialog()->actions()[1], dialog()->continueButton());
    EXPECT_EQ(dialog()->continueButton()->text(), QStringLiteral("CONTINUE"));
    EXPECT_EQ(dialog()->continueButton()->property("dialogAction").toString(), QStringLiteral("main"));
    EXPECT_EQ(dialog()->closeButton(), nullptr);
    // One click on the eye turns the hidden text into readable text.
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(line()->echoMode(), QLineEdit::Normal);
}

TEST_F(PasswordDialogTest, EachCheckResultShowsItsErrorOrCountdown) {
    struct Case {
        const char* name;
        // Takes the current time because a blocking date is built from the clock, not fixed in the
        // table.
        std::function<CheckPasswordResult(DateTimeValue)> result;
        bool throws;
        QString error;
        QString countdown;
        bool continueEnabled;
    };
    // Makes a result blocked until that many seconds after the given time; a negative number gives
    // a date already past.
    const auto in = [](int64_t seconds) {
        return [seconds](DateTimeValue at) -> CheckPasswordResult {
            return CheckPasswordTemporized{at.addMicroseconds(seconds * kSecondUs)};
        };
    };
    // 65 s reads as 1'5" and 125 s as 2'5", while 59 s has no minute part. A date one second in
    // the past neither shows a countdown nor disables Continue. The last case returns success, but
    // the throw comes first, so the generic error is expected.
    const std::vector<Case> cases = {
        {"failed", [](DateTimeValue) -> CheckPasswordResult { return CheckPasswordFailed(); }, false, "Wrong password", "", true},
        {"blocked 65 s", in(65), false, "", "Too many attempts, retry in 1'5\"", false},
        {"blocked 125 s", in(125), false, "", "Too many attempts, retry in 2'5\"", false},
        {"blocked 59 s", in(59), false, "", "Too many attempts, retry in 59\"", false},
        {"blocked until a past date", in(-1), false, "", "", true},
        {"error with a translation",
         [](DateTimeValue) -> CheckPasswordResult {
             return CheckPasswordError::fromError(std::make_exception_ptr(TimeOutAPIException()));
         },
         false, "The server request timed out.", "", true},
        {"error without an exception", [](DateTimeValue) -> CheckPasswordResult { return CheckPasswordError(); }, false,
         "An error occurred.", "", true},
        {"a check that throws", [](DateTimeValue) -> CheckPasswordResult { return CheckPasswordSuccess(); }, true,
         "An error occurred.", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        next = c.result(now);
        throwing = c.throws;
        type(QStringLiteral("secret"));
        pressContinue();
        EXPECT_EQ(checks, QStringList{"secret"});
        EXPECT_EQ(error(), c.error);
        EXPECT_EQ(countdown(), c.countdown);
        EXPECT_EQ(dialog()->continueButton()->isEnabled(), c.continueEnabled);
        // None of these results closes the dialog or answers it.
        EXPECT_FALSE(answer.has_value());
        // Closing answers with no password once the events are drained; the state is then reset
        // because all cases share one fixture.
        closePasswordDialogIfShown();
        testsupport::drainEvents();
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answer->has_value());
        answer.reset();
        checks.clear();
        throwing = false;
    }
}

// The dialog's two texts under the field (an error, the countdown of a
// blocked try) have the one look of a field's error, in the same place right
// under the field, which each outlines in red.
TEST_F(PasswordDialogTest, TheErrorAndTheCountdownLookTheSame) {
    open();
    // Distance from the bottom of the line edit to the top of the text. Both points are mapped to
    // the dialog, so labels with different parents can be compared.
    const auto gapUnder = [this](QWidget* text) {
        return text->mapTo(dialog(), QPoint(0, 0)).y() - line()->mapTo(dialog(), QPoint(0, line()->height())).y();
    };
    const auto outlinedRed = [this] { return line()->property("fieldError").toBool(); };
    next = CheckPasswordFailed();
    type(QStringLiteral("secret"));
    pressContinue();
    ASSERT_EQ(error(), QStringLiteral("Wrong password"));
    // Measured while the error is showing, since the next submit replaces it with the countdown.
    const int errorGap = gapUnder(dialog()->passwordField()->errorLabel());
    EXPECT_TRUE(outlinedRed());

    next = CheckPasswordTemporized{now.addMicroseconds(65 * kSecondUs)};
    type(QStringLiteral("secret"));
    pressContinue();
    NextRetryTimer* countdown = dialog()->retryTimer();
    ASSERT_NE(countdown, nullptr);
    ASSERT_FALSE(countdown->text().isEmpty());
    EXPECT_EQ(error(), QString());
    EXPECT_EQ(gapUnder(countdown), errorGap);
    EXPECT_TRUE(outlinedRed());
    // From here this local hides the fixture's error() method.
    QLabel* error = dialog()->passwordField()->errorLabel();
    // The error label is in the loop as well, so its absolute colour is checked and not just its
    // likeness to the countdown.
    for (QLabel* label : {static_cast<QLabel*>(countdown), error}) {
        SCOPED_TRACE(label == error ? "error" : "countdown");
        // Style sheet fonts and colours are applied when a widget is polished, which a label not
        // yet shown may still be waiting for.
        label->ensurePolished();
        EXPECT_EQ(label->font().pixelSize(), error->font().pixelSize());
        EXPECT_EQ(label->font().weight(), error->font().weight());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xE5, 0x3E, 0x3E));
    }
    EXPECT_EQ(countdown->font().pixelSize(), 12);
    EXPECT_EQ(countdown->font().weight(), QFont::DemiBold);
}

// The card grows by the error's line where the window has room: nothing of the
// content scrolls, the forgotten-password link stays whole (a long vault name
// wrapped by a scroll bar shown for a moment kept the bar and cut the link).
TEST_F(PasswordDialogTest, AWrongPasswordGrowsTheCardInsteadOfScrollingItsContent) {
    guitest::ScopedLanguage french(AppLanguage::french);
    TessarynThemeData::install();
    // Resized before opening, so the dialog is first laid out in the window size under test.
    app.resize(960, 640);
    testsupport::drainEvents();
    open(true, true, {QStringLiteral("Coffre personnel de Jean-Baptiste Dupont-Lefebvre")});
    auto* area = dialog()->findChild<DialogScrollArea*>();
    ASSERT_NE(area, nullptr);
    next = CheckPasswordFailed();
    type(QStringLiteral("secret"));
    pressContinue();
    ASSERT_EQ(error(), QStringLiteral("Mot de passe erroné"));
    // Lets the layout caused by the new error line settle before the scroll bar is read.
    testsupport::drainEvents();
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    QPushButton* forgot = dialog()->forgotButton();
    // The whole link in viewport coordinates; a link cut at the edge fails the containment check
    // even if part of it is visible.
    const QRect shown = QRect(forgot->mapTo(area->viewport(), QPoint(0, 0)), forgot->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown)) << shown.y() << "+" << shown.height() << " in "
                                                          << area->viewport()->height();
}

TEST_F(PasswordDialogTest, AnErrorIsShownInFrench) {
    guitest::ScopedLanguage french(AppLanguage::french);
    open();
    next = CheckPasswordError::fromError(std::make_exception_ptr(TimeOutAPIException()));
    type(QStringLiteral("secret"));
    pressContinue();
    EXPECT_EQ(error(), QStringLiteral("Le serveur a mis trop de temps à répondre."));
    next = CheckPasswordError();
    // Submitted again without retyping: an error leaves both the text and the button usable.
    pressContinue();
    EXPECT_EQ(error(), QStringLiteral("Une erreur est survenue"));
}

TEST_F(PasswordDialogTest, AnEmptyFieldIsRequiredAndAWrongPasswordClearsAtTheNextSubmit) {
    open();
    EXPECT_TRUE(line()->hasFocus());
    // An empty field is refused before the check is called, as the empty `checks` shows.
    pressContinue();
    EXPECT_EQ(error(), QStringLiteral("This field is required"));
    EXPECT_TRUE(checks.isEmpty());

    next = CheckPasswordFailed();
    type(QStringLiteral("wrong"));
    pressEnter();
    EXPECT_EQ(error(), QStringLiteral("Wrong password"));
    // Holds the second check suspended, so the moment between submit and result can be observed.
    testsupport::Gate pending;
    gate = &pending;
    type(QStringLiteral("right"));
    pressContinue();
    // Cleared before the check answers.
    EXPECT_EQ(error(), QString());
    // Set while the check waits at the gate. It was still a failure when the check began, but the
    // check reads it after resuming.
    next = CheckPasswordSuccess();
    pending.open();
    testsupport::drainEvents();
    EXPECT_EQ(checks, (QStringList{"wrong", "right"}));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("right")));
    EXPECT_EQ(PasswordDialog::shown(), nullptr);
}

TEST_F(PasswordDialogTest, WhileBlockedContinueAndEnterDoNothingUntilTheDateHasPassed) {
    open();
    next = CheckPasswordTemporized{now.addMicroseconds(65 * kSecondUs)};
    type(QStringLiteral("secret"));
    pressContinue();
    // Both ways of submitting are tried while blocked; the count stays at the one check that
    // caused the block.
    pressEnter();
    pressContinue();
    EXPECT_EQ(checks.size(), 1);
    // 65 s minus 5 s leaves 60 s, the smallest value written with minutes: 1'0".
    now = now.addMicroseconds(5 * kSecondUs);
    // Refreshed by hand, because moving the fake clock doesn't make a timer fire.
    dialog()->retryTimer()->refresh();
    EXPECT_EQ(countdown(), QStringLiteral("Too many attempts, retry in 1'0\""));
    // 66 s in all, one past the blocking date. The text survived the block, so Enter submits it
    // without retyping.
    now = now.addMicroseconds(61 * kSecondUs);
    dialog()->retryTimer()->refresh();
    testsupport::drainEvents();
    EXPECT_EQ(countdown(), QString());
    EXPECT_TRUE(dialog()->continueButton()->isEnabled());
    next = CheckPasswordSuccess();
    pressEnter();
    EXPECT_EQ(checks.size(), 2);
    EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("secret")));
}

TEST_F(PasswordDialogTest, OneCheckAtATime) {
    open();
    testsupport::Gate pending;
    gate = &pending;
    next = CheckPasswordFailed();
    type(QStringLiteral("secret"));
    pressContinue();
    // Two more submits while the first check is suspended; they must not be queued either, as the
    // count is read before the gate opens.
    pressContinue();
    pressEnter();
    EXPECT_EQ(checks.size(), 1);
    EXPECT_FALSE(dialog()->continueButton()->isEnabled());
    pending.open();
    testsupport::drainEvents();
    EXPECT_TRUE(dialog()->continueButton()->isEnabled());
    EXPECT_EQ(error(), QStringLiteral("Wrong password"));
}

TEST_F(PasswordDialogTest, WithoutACheckTheTextIsAnsweredAtOnce) {
    open(false);
    type(QStringLiteral("typed"));
    pressEnter();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("typed")));
}

TEST_F(PasswordDialogTest, TheForgottenLinkAnswersNoneBeforeItsCallbackRuns) {
    open();
    EXPECT_EQ(dialog()->forgotButton(), nullptr);
    closePasswordDialogIfShown();
    testsupport::drainEvents();
    // A leftover answer would make the callback record "forgot after answer" even if it ran too
    // early.
    answer.reset();

    open(true, true);
    ASSERT_NE(dialog()->forgotButton(), nullptr);
    QTest::mouseClick(dialog()->forgotButton(), Qt::LeftButton);
    testsupport::drainEvents();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(events, QStringList{"forgot after answer"});
    EXPECT_EQ(PasswordDialog::shown(), nullptr);
}

TEST_F(PasswordDialogTest, CancelEscapeAndTheCloseCallAnswerNone) {
    const std::vector<std::pair<const char*, std::function<void(PasswordDialogTest&)>>> ways = {
        {"Cancel", [](PasswordDialogTest& t) {
             // Cancel is found by its button class rather than by its text.
             for (auto* button : t.dialog()->findChildren<FilledGreyButton*>()) QTest::mouseClick(button, Qt::LeftButton);
         }},
        {"Escape", [](PasswordDialogTest& t) { QTest::keyClick(t.line(), Qt::Key_Escape); }},
        {"closePasswordDialogIfShown", [](PasswordDialogTest&) { closePasswordDialogIfShown(); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        open();
        close(*this);
        testsupport::drainEvents();
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answer->has_value());
        EXPECT_EQ(PasswordDialog::shown(), nullptr);
        // Depth 1 is the page beneath the dialog, which the second close call must not pop.
        EXPECT_EQ(app.navigator().depth(), 1);
        // Nothing shown: nothing to close.
        closePasswordDialogIfShown();
        testsupport::drainEvents();
        EXPECT_EQ(app.navigator().depth(), 1);
        answer.reset();
    }
}

TEST_F(PasswordDialogTest, TheVaultLinesArePlainTextWithTheirBadge) {
    open(true, false, {QStringLiteral("<b>Bank</b>"), QStringLiteral("a@bank.example")});
    QStringList shown;
    for (const QLabel* label : dialog()->findChildren<QLabel*>(QStringLiteral("vaultNameLine"))) {
        shown.append(label->text());
        // Plain text shows the tags of a vault name as characters; with Qt's automatic format they
        // could be rendered as bold.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(shown, (QStringList{"<b>Bank</b>", "a@bank.example"}));
    bool pro = false;
    for (const QLabel* label : dialog()->findChildren<QLabel*>()) pro = pro || label->text() == QStringLiteral("PRO");
    EXPECT_TRUE(pro);
}

// Minutes appear from 60 s and are never carried into hours, so 3600 s reads 60'0".
TEST(NextRetryTimerText, MinutesOnlyFromOne) {
    const std::vector<std::pair<int64_t, QString>> cases = {{0, "0\""}, {59, "59\""}, {60, "1'0\""}, {125, "2'5\""}, {3600, "60'0\""}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(NextRetryTimer::remainingText(seconds), text) << seconds;
}

}  // namespace
}  // namespace password_dialog_test
