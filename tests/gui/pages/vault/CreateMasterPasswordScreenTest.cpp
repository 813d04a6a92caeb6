/*
 * Drives the screen on which a master password is chosen and repeated, inside a real app window,
 * and tests the strength gauge on its own. The fixture pushes the screen from a coroutine that
 * waits for the route's result, then stores the password and raises a flag. The tests open the
 * screen, type, submit or go back, and drain the events before they read the flag and the answer,
 * because the coroutine resumes only when the route ends.
 */
#include "gui/pages/vault/screens/CreateMasterPasswordScreen.h"

#include "business_logic/services/passphrase/Passphrase.h"
#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/vault/MasterPasswordStrength.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TextFields.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"

#include <QLineEdit>
#include <QTest>

#include <QLabel>

#include <gtest/gtest.h>

namespace create_master_password_test {
namespace {

class CreateMasterPasswordScreenTest : public ::testing::Test {
protected:
    CreateMasterPasswordScreenTest() { guitest::showActive(app); }

    // Clears the former answer before pushing, so a test can open the screen several times. The
    // assertion leaves this helper only, not the test that called it.
    void open(bool strict) {
        answered = false;
        answer.reset();
        task = push(strict);
        testsupport::drainEvents();
        screen = qobject_cast<CreateMasterPasswordScreen*>(app.navigator().top());
        ASSERT_NE(screen, nullptr);
    }
    // Resumes when the route is popped, by whatever way. The pointer form of any_cast gives null
    // when the result holds no QString, so going back sets the flag but leaves the answer empty.
    QCoro::Task<> push(bool strict) {
        const RouteResult result =
            co_await app.navigator().push(new CreateMasterPasswordScreen(QStringLiteral("Choose"), strict));
        if (const QString* password = std::any_cast<QString>(&result)) answer = *password;
        answered = true;
    }
    // The whole text replaced as the user would (the field's edit signal).
    void type(FreezeSafeTextFormField* field, const QString& text) {
        // setText() does not emit textEdited, which Qt keeps for changes made by the user, so the
        // signal is emitted by hand after it.
        field->lineEdit()->setText(text);
        emit field->lineEdit()->textEdited(text);
    }

    // Declared before the app so that the fakes are in place when it is built and are still there
    // when it is destroyed.
    guitest::ScopedShellFakes fakes;
    App app;
    CreateMasterPasswordScreen* screen = nullptr;
    bool answered = false;
    std::optional<QString> answer;
    // Holds the latest push while its screen is open; the next open() replaces it.
    QCoro::Task<> task;
};

TEST_F(CreateMasterPasswordScreenTest, TheRepetitionDecidesTheMessageAndTheButton) {
    struct Case {
        const char* password;
        const char* repetition;
        bool different;
        bool enabled;
    };
    // A repetition that is so far a prefix is no mistake yet: "ab" against "abc" shows no message
    // but keeps the button off, while "abd" cannot become "abc" any more. Two empty fields are
    // equal, yet the button stays off.
    const Case cases[] = {{"abc", "ab", false, false}, {"abc", "abd", true, false}, {"abc", "abc", false, true},
                          {"abc", "", false, false}, {"", "", false, false}};
    open(false);
    // Neither field takes the focus by itself when the screen opens.
    EXPECT_FALSE(screen->passwordField()->lineEdit()->hasFocus());
    EXPECT_FALSE(screen->repetitionField()->lineEdit()->hasFocus());
    // All cases run on one screen, so each also shows that the message and the button of the case
    // before are undone.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.repetition);
        type(screen->passwordField(), QString::fromLatin1(c.password));
        type(screen->repetitionField(), QString::fromLatin1(c.repetition));
        // Asks whether the label itself is shown within the screen, whatever the state of the
        // window. Its text is the same even while it is hidden.
        EXPECT_EQ(screen->differenceMessage()->isVisibleTo(screen), c.different);
        EXPECT_EQ(screen->differenceMessage()->text(), QStringLiteral("The entered passwords are different"));
        EXPECT_EQ(screen->submitButton()->isEnabled(), c.enabled);
        // The one error look, under the repetition, which it outlines in red.
        EXPECT_EQ(screen->repetitionField()->lineEdit()->property("fieldError").toBool(), c.different);
    }
    QLabel* message = screen->differenceMessage();
    QLabel* fieldError = screen->passwordField()->errorLabel();
    // The style is applied to a widget when it is first shown, so hidden labels must be polished
    // by hand before their fonts and colours can be compared.
    message->ensurePolished();
    fieldError->ensurePolished();
    EXPECT_EQ(message->font(), fieldError->font());
    EXPECT_EQ(message->palette().color(QPalette::WindowText), fieldError->palette().color(QPalette::WindowText));
    EXPECT_EQ(message->contentsMargins(), fieldError->contentsMargins());
    EXPECT_TRUE(screen->repetitionField()->isAncestorOf(message));
}

TEST_F(CreateMasterPasswordScreenTest, ABrokenRuleKeepsTheScreenAndAGoodPasswordIsAnswered) {
    struct Case {
        const char* name;
        bool strict;
        QString password;
        bool popped;
    };
    // The same eight letters are refused when strict and accepted when relaxed, so the flag alone
    // decides there. The Cyrillic letter in the second case is refused even when relaxed.
    const std::vector<Case> cases = {
        {"strict, eight lower-case letters", true, QStringLiteral("abcdefgh"), false},
        {"relaxed, an unauthorized character", false, QStringLiteral("motdepass\u0436"), false},
        {"relaxed, eight lower-case letters", false, QStringLiteral("abcdefgh"), true},
        {"strict, every rule kept", true, QStringLiteral("Abcdefgh1234!"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.strict);
        type(screen->passwordField(), c.password);
        type(screen->repetitionField(), c.password);
        // The button is on for the refused passwords too: it depends on the two fields matching,
        // and the rules are checked only on submitting.
        ASSERT_TRUE(screen->submitButton()->isEnabled());
        QTest::keyClick(screen->repetitionField()->lineEdit(), Qt::Key_Return);
        testsupport::drainEvents();
        EXPECT_EQ(answered, c.popped);
        if (c.popped) {
            EXPECT_EQ(answer, std::optional<QString>(c.password));
        } else {
            // No error text at all counts as an empty one, so the check fails in both cases.
            EXPECT_FALSE(screen->passwordField()->errorText().value_or(QString()).isEmpty());
            // A refused password leaves the screen open, so it is popped here; otherwise the next
            // open() would stack a second one on it.
            app.navigator().pop();
            testsupport::drainEvents();
        }
    }
}

TEST_F(CreateMasterPasswordScreenTest, BackAnswersNoneAndAnEmptyPasswordShowsTheEstimateOfABlank) {
    open(true);
    // The screen's estimate is compared with that of a single space, both on opening and after a
    // letter has been typed and deleted again.
    TessarynZxcvbn blank(true);
    EXPECT_DOUBLE_EQ(screen->estimate().guessesLog10, blank.estimate(QStringLiteral(" ")).guessesLog10);
    QTest::keyClicks(screen->passwordField()->lineEdit(), QStringLiteral("x"));
    QTest::keyClick(screen->passwordField()->lineEdit(), Qt::Key_Backspace);
    EXPECT_DOUBLE_EQ(screen->estimate().guessesLog10, blank.estimate(QStringLiteral(" ")).guessesLog10);
    EXPECT_TRUE(app.navigator().backAction());
    testsupport::drainEvents();
    // The route has ended, but without a password: the flag and the empty answer together tell
    // going back from a screen still open.
    EXPECT_TRUE(answered);
    EXPECT_FALSE(answer.has_value());
}

TEST_F(CreateMasterPasswordScreenTest, TheFrenchScreenKnowsTheFrenchPassphraseWords) {
    const QStringList& french = Passphrase::wordList(QStringLiteral("fr_FR"));
    const QStringList& english = Passphrase::wordList(QStringLiteral("en"));
    QString word;
    for (const QString& candidate : french) {
        // A word missing from the English list and at least eight letters long, so a low estimate
        // in French must come from the French list and not from a short or shared word.
        if (candidate.size() >= 8 && !english.contains(candidate)) {
            word = candidate;
            break;
        }
    }
    ASSERT_FALSE(word.isEmpty());
    double englishEstimate = 0;
    {
        open(false);
        // Taken before the language changes, as the figure that the French screen must beat; this
        // screen is closed before the second one opens.
        englishEstimate = screen->estimator().estimate(word).guessesLog10;
        app.navigator().pop();
        testsupport::drainEvents();
    }
    guitest::ScopedLanguage language(AppLanguage::french);
    open(false);
    EXPECT_TRUE(screen->estimator().knownWords().contains(QStringLiteral("Tessaryn")));
    EXPECT_TRUE(screen->estimator().knownWords().contains(QStringLiteral("Ostrel")));
    // The estimate is a base-10 logarithm, so below 5.0 means fewer than 100,000 guesses.
    EXPECT_LT(screen->estimator().estimate(word).guessesLog10, 5.0);
    EXPECT_LT(screen->estimator().estimate(word).guessesLog10, englishEstimate);
}

TEST(MasterPasswordStrengthWidgetTest, TheGaugeFollowsTheEstimate) {
    struct Case {
        double guessesLog10;
        AggStrength strength;
        QString english;
        QString french;
        qreal length;
    };
    // The values sit on the limits: 7.4 is still red, 7.5 turns orange and 12.5 is green. The bar
    // goes from 0.1 to 1.0 as the estimate goes from 0 to 20, so 7.5 gives 0.1 + 0.9 * 0.375 =
    // 0.4375, and 25 is capped at 1.0.
    const Case cases[] = {
        {7.4, AggStrength::red, "WEAK", "FAIBLE", 0.1 + 0.9 * 7.4 / 20},
        {7.5, AggStrength::orange, "STRONG", "FORT", 0.1 + 0.9 * 7.5 / 20},
        {12.5, AggStrength::green, "VERY STRONG", "TR\u00C8S FORT", 0.1 + 0.9 * 12.5 / 20},
        {25, AggStrength::green, "VERY STRONG", "TR\u00C8S FORT", 1.0},
    };
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::french}) {
        guitest::ScopedLanguage scoped(language);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.guessesLog10);
            MasterPasswordStrengthWidget gauge;
            // Before any estimate the bar has its least length, the one the formula gives for 0.
            EXPECT_DOUBLE_EQ(gauge.bar()->length(), 0.1);
            gauge.setEstimate(c.guessesLog10, QStringLiteral("Short keyboard patterns are easy to guess."),
                              {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
            EXPECT_EQ(gauge.strength(), c.strength);
            EXPECT_EQ(gauge.label(), language == AppLanguage::french ? c.french : c.english);
            // The target is set at once while the drawn length is animated towards it, so the
            // length is read only after the animation has been ended.
            EXPECT_DOUBLE_EQ(gauge.bar()->targetLength(), c.length);
            gauge.bar()->finishAnimation();
            EXPECT_DOUBLE_EQ(gauge.bar()->length(), c.length);
            // The suggestion "a" was passed twice and is listed once, at its first place.
            EXPECT_EQ(gauge.suggestionLines(), (QStringList{"- a", "- b"}));
            EXPECT_EQ(gauge.warning(), QStringLiteral("Short keyboard patterns are easy to guess."));
        }
    }
}

}  // namespace
}  // namespace create_master_password_test
