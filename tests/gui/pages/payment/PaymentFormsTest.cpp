// The card and IBAN forms and their screens: the formatters under typing and
// pasting, the checks (nothing sent while one fails), the values handed to
// the stories, Save while a story runs, Enter, and the edition screens.

#include "gui/pages/payment/payment_secret/PaymentForms.h"
#include "gui/pages/payment/payment_secret/PaymentScreens.h"

#include "gui/app/App.h"
#include "gui/app/Navigator.h"
#include "gui/pages/payment/PaymentTestSupport.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TessarynToasts.h"
#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"
#include "support/gui/RecordingPaymentStories.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace paymenttest;

namespace {

// Drives the card and IBAN forms with key, paste and mouse events, then checks the field texts and
// errors, the values reaching the recording stories, the toasts and the navigator's depth. The
// fixture puts one bottom route on the navigator and open() pushes a screen over it, so depth 2
// means the screen is still open and depth 1 that it has closed. Edition tests declare a
// ScopedPaymentState with the stored items before they open a screen. The toast test stands apart
// from the fixture, because it needs a whole App to measure positions in.
class PaymentFormsTest : public ::testing::Test {
public:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        // The navigator is made current before a screen is pushed, so code that looks for the
        // current one finds the test's.
        navigator->makeCurrent();
        // This bottom route is what popToFirst() returns to, and the 1 in the depth checks.
        navigator->push(new Route(QStringLiteral("VaultScreen")));
        // The window must be active: in Qt a widget of an inactive window does not report
        // hasFocus(), which the Enter test relies on.
        guitest::showActive(*window, QSize(640, 800));
    }
    void TearDown() override {
        // The window and its screens go here, while the fakes, members of the fixture, are still
        // registered. Draining then delivers what was still queued.
        window.reset();
        testsupport::drainEvents();
    }

    // The arguments go to the screen's constructor. Draining after the push lets its queued work,
    // such as taking the focus, finish before the test types. The pointer is not owned by the
    // caller and must not be used once the screen has been popped.
    template <class Screen, class... Args>
    Screen* open(Args&&... args) {
        auto* screen = new Screen(std::forward<Args>(args)...);
        navigator->push(screen);
        testsupport::drainEvents();
        return screen;
    }

    // Key clicks go through the field's formatters one character at a time and add to the text
    // already there. A test that wants to replace the text clears it first with setText.
    static void type(FreezeSafeTextFormField* field, const QString& text) {
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // The text arrives in one change, unlike typing, by way of the real clipboard, whose content
    // is overwritten.
    static void paste(FreezeSafeTextFormField* field, const QString& text) {
        QApplication::clipboard()->setText(text);
        field->lineEdit()->setFocus();
        QTest::keySequence(field->lineEdit(), QKeySequence::Paste);
    }
    // Gives a card that passes the checks. The CVV and the postal code stay empty, so a test can
    // type into them without clearing.
    static void fillCard(CreditCardFormWidget* form) {
        type(form->titleField(), QStringLiteral("My card"));
        type(form->numberField(), QStringLiteral("4111111111111111"));
        type(form->nameField(), QStringLiteral("john"));
        type(form->expiryField(), QStringLiteral("1225"));
    }
    // The BIC and the holder are left empty: the title and the IBAN are enough for a save.
    static void fillIban(IbanFormWidget* form) {
        type(form->titleField(), QStringLiteral("Bank"));
        type(form->ibanField(), QStringLiteral("FR76 3000 6000 0112 3456 7890 189"));
    }

    std::unique_ptr<QWidget> window;
    // A child of the window, deleted with it; the pointer dangles after TearDown.
    Navigator* navigator = nullptr;
    ScopedControlFakes controls;
    // Must stay declared before the registration, which is initialised from it; members are
    // destroyed in reverse order, so the registration ends first.
    std::shared_ptr<RecordingPaymentStories> stories = std::make_shared<RecordingPaymentStories>();
    ScopedStoryInterface<PaymentStories> registration{stories};
};

TEST_F(PaymentFormsTest, TypingAndPastingGoThroughTheFormattersAndTheMaximumLengths) {
    auto* form = open<CreditCardCreationScreen>()->form();
    paste(form->numberField(), QStringLiteral("4111-1111 1111 1111"));
    EXPECT_EQ(form->numberField()->text(), QStringLiteral("4111 1111 1111 1111"));
    form->numberField()->setText(QString());
    // The text holds 25 digits, of which 19 are kept. Grouped by four they take four spaces, which
    // makes the 23 characters checked below.
    type(form->numberField(), QStringLiteral("4111-1111 1111 1111 1234 5678 9"));
    EXPECT_EQ(form->numberField()->text(), QStringLiteral("4111 1111 1111 1111 123"));
    EXPECT_EQ(form->numberField()->text().size(), 23);

    type(form->expiryField(), QStringLiteral("1225"));
    EXPECT_EQ(form->expiryField()->text(), QStringLiteral("12/25"));
    // The slash was added by the formatter while typing. The first Backspace removes the 5 and the
    // second the 2, and the slash must survive with no digit after it.
    QTest::keyClick(form->expiryField()->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(form->expiryField()->text(), QStringLiteral("12/2"));
    QTest::keyClick(form->expiryField()->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(form->expiryField()->text(), QStringLiteral("12/"));
    form->expiryField()->setText(QString());
    paste(form->expiryField(), QStringLiteral("0527"));
    EXPECT_EQ(form->expiryField()->text(), QStringLiteral("05/27"));
    // The date is full, so two more digits change nothing; they must not push out the earlier
    // ones.
    type(form->expiryField(), QStringLiteral("99"));
    EXPECT_EQ(form->expiryField()->text(), QStringLiteral("05/27"));

    // Letters are dropped before the length is counted: the digits are 1 to 6, and the sixth is
    // over the maximum of five.
    type(form->cvvField(), QStringLiteral("1a2b3c4d5e6"));
    EXPECT_EQ(form->cvvField()->text(), QStringLiteral("12345"));
    type(form->nameField(), QStringLiteral("john smith"));
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("JOHN SMITH"));

    auto* iban = open<IbanCreationScreen>()->form();
    type(iban->holderField(), QStringLiteral("jane doe"));
    EXPECT_EQ(iban->holderField()->text(), QStringLiteral("JANE DOE"));
}

TEST_F(PaymentFormsTest, AFailingFieldShowsItsMessageAndSendsNothing) {
    struct CardCase {
        const char* name;
        // A function rather than a pointer, because the form is built anew for each case and its
        // field does not exist yet when the table is written.
        std::function<FreezeSafeTextFormField*(CreditCardFormWidget*)> field;
        QString text;
        // No value means that the field accepts the text and the form is sent.
        std::optional<QString> error;
    };
    const CardCase cardCases[] = {
        {"empty title", [](auto* f) { return f->titleField(); }, "", "This field is required"},
        {"eleven digits", [](auto* f) { return f->numberField(); }, "41111111111",
         "Card number should contain between 12 and 19 digits."},
        {"month 13", [](auto* f) { return f->expiryField(); }, "1325", "Invalid format"},
        {"two-digit CVV", [](auto* f) { return f->cvvField(); }, "12", "Invalid format"},
        {"empty CVV", [](auto* f) { return f->cvvField(); }, "", std::nullopt},
    };
    for (const CardCase& c : cardCases) {
        SCOPED_TRACE(c.name);
        stories->calls.clear();
        auto* form = open<CreditCardCreationScreen>()->form();
        // The form is valid first and then one field is replaced, so a refused save can come from
        // that field alone.
        fillCard(form);
        FreezeSafeTextFormField* field = c.field(form);
        field->setText(QString());
        type(field, c.text);
        form->submit();
        EXPECT_EQ(field->errorText(), c.error);
        // A case with an error expects no call at all, one without expects exactly one, so a
        // double save would fail here too.
        EXPECT_EQ(stories->calls.size(), c.error ? 0 : 1);
        // A refused form is still open; it is removed before the next case so that screens do not
        // pile up.
        navigator->popToFirst();
        testsupport::drainEvents();
    }

    struct IbanCase {
        const char* name;
        bool bic;
        QString text;
        std::optional<QString> error;
    };
    // Ending in 188 instead of 189 lowers the rearranged number by 1000000, so its remainder by 97
    // is 71 and not the required 1. With XX for FR the remainder is 84, also wrong, yet the
    // country message is expected: the country is checked before the key. "FR7" fails on its form
    // before either of them.
    const IbanCase ibanCases[] = {
        {"four-letter BIC", true, "BNPA", "Invalid BIC"},
        {"empty BIC", true, "", std::nullopt},
        {"lower case", false, "fr76 3000 6000 0112 3456 7890 189", "Invalid characters"},
        {"control key", false, "FR76 3000 6000 0112 3456 7890 188", "Invalid IBAN (control key)"},
        {"country XX", false, "XX76 3000 6000 0112 3456 7890 189", "This country code is not supported"},
        {"too short", false, "FR7", "Invalid characters"},
        {"empty", false, "", "This field is required"},
    };
    for (const IbanCase& c : ibanCases) {
        SCOPED_TRACE(c.name);
        stories->calls.clear();
        auto* form = open<IbanCreationScreen>()->form();
        fillIban(form);
        FreezeSafeTextFormField* field = c.bic ? form->bicField() : form->ibanField();
        field->setText(QString());
        type(field, c.text);
        form->submit();
        EXPECT_EQ(field->errorText(), c.error);
        EXPECT_EQ(stories->calls.size(), c.error ? 0 : 1);
        navigator->popToFirst();
        testsupport::drainEvents();
    }

    // The French messages.
    guitest::ScopedLanguage french(AppLanguage::french);
    // The form is opened after the language changes, so its labels are built in French. The title
    // stays empty on purpose: one submit must show the errors of all three fields, not stop at the
    // first.
    auto* form = open<CreditCardCreationScreen>()->form();
    type(form->numberField(), QStringLiteral("41111111111"));
    type(form->expiryField(), QStringLiteral("1325"));
    form->submit();
    EXPECT_EQ(form->titleField()->errorText(), QStringLiteral("Ce champ est requis"));
    EXPECT_EQ(form->numberField()->errorText(), QStringLiteral("Le numéro de carte doit comporter entre 12 et 19 chiffres."));
    EXPECT_EQ(form->expiryField()->errorText(), QStringLiteral("Format incorrect"));
    // The expiry date's format is French too: month and year ("année").
    EXPECT_EQ(form->expiryField()->labelWidget()->text(), QStringLiteral("Date d'expiration (MM/AA)"));
    EXPECT_EQ(form->expiryField()->lineEdit()->placeholderText(), QStringLiteral("MM/AA"));
}

TEST_F(PaymentFormsTest, TheStoriesGetTheCleanedValues) {
    auto* form = open<CreditCardCreationScreen>()->form();
    fillCard(form);
    form->submit();
    // ASSERT ends the test here if nothing was sent, before the first element is read.
    ASSERT_EQ(stories->cards.size(), 1u);
    // A reference into the recorded list, which the next save makes longer; it must not be read
    // after that.
    const CreditCardForm& sent = stories->cards[0];
    EXPECT_EQ(sent.cardTitle, QStringLiteral("My card"));
    EXPECT_EQ(sent.cardNumber, QStringLiteral("4111111111111111"));
    EXPECT_EQ(sent.nameOnCard, QStringLiteral("JOHN"));
    // The form holds only "12/25"; the story gets the first day of that month at local midnight.
    EXPECT_EQ(sent.expiryDate, *DateTimeValue::fromLocalFields(2025, 12, 1));
    EXPECT_EQ(sent.expiryDate.toIso8601(), QStringLiteral("2025-12-01T00:00:00.000"));
    // An empty CVV in a creation is sent as no value, not as an empty text.
    EXPECT_EQ(sent.cvv, std::nullopt);
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("success: Credit card saved")});
    EXPECT_EQ(navigator->depth(), 1);

    form = open<CreditCardCreationScreen>()->form();
    fillCard(form);
    type(form->cvvField(), QStringLiteral("1234"));
    type(form->postalCodeField(), QStringLiteral(" 75001 "));
    form->submit();
    ASSERT_EQ(stories->cards.size(), 2u);
    EXPECT_EQ(stories->cards[1].cvv, std::optional<QString>(QStringLiteral("1234")));
    // The postal code keeps its outer spaces, while the BIC below loses both outer and inner ones.
    EXPECT_EQ(stories->cards[1].postalCode, QStringLiteral(" 75001 "));

    auto* iban = open<IbanCreationScreen>()->form();
    fillIban(iban);
    type(iban->bicField(), QStringLiteral(" BNPA FRPP XXX "));
    type(iban->holderField(), QStringLiteral("john"));
    iban->submit();
    ASSERT_EQ(stories->ibans.size(), 1u);
    EXPECT_EQ(stories->ibans[0].ibanNumber, QStringLiteral("FR7630006000011234567890189"));
    EXPECT_EQ(stories->ibans[0].bic, QStringLiteral("BNPAFRPPXXX"));
    EXPECT_EQ(stories->ibans[0].holderName, QStringLiteral("JOHN"));
    EXPECT_EQ(stories->ibans[0].ibanTitle, QStringLiteral("Bank"));
    EXPECT_EQ(controls.toasts->shown.last(), QStringLiteral("success: IBAN created"));
}

// Save stands under the card's fields, not in a bottom bar: in a window 640
// high it comes down to where the toasts stand, and a toast shown then (a
// failed save, a copy) must leave it clear to press, at every width.
TEST(PaymentFormToastTest, AToastLeavesTheCardFormsSaveClear) {
    guitest::ScopedShellFakes shell;
    ScopedControlFakes controls;
    ScopedStoryInterface<PaymentStories> registration{std::make_shared<RecordingPaymentStories>()};
    ScopedPaymentState state({card("3_1", "Visa")});
    // Declared after the fakes, so it is destroyed before them. The same App serves the three
    // widths and is resized in between.
    App app;
    for (const int width : {640, 960, 1440}) {
        SCOPED_TRACE(width);
        guitest::showActive(app, QSize(width, 640));
        auto* screen = new CreditCardEditionScreen(QStringLiteral("3_1"));
        app.navigator().push(screen);
        testsupport::drainEvents();
        ASSERT_NE(shellToasts(), nullptr);
        shellToasts()->error(QStringLiteral("An error occurred."));
        const auto shown = shellToasts()->visibleToasts();
        // One toast is expected at each width, so the one from the previous width must no longer
        // be counted.
        ASSERT_EQ(shown.size(), 1u);
        const QWidget* save = screen->form()->saveButton();
        ASSERT_TRUE(save->isVisible());
        // The button and the toast have different parents, so both are mapped to the App's
        // coordinates before they are compared.
        const QRect saveRect(save->mapTo(&app, QPoint(0, 0)), save->size());
        const QRect toastRect(shown[0]->mapTo(&app, QPoint(0, 0)), shown[0]->size());
        // Without this check a toast placed outside the window would pass the next one, as it
        // would not touch Save either.
        EXPECT_TRUE(app.rect().contains(toastRect));
        EXPECT_FALSE(toastRect.intersects(saveRect)) << "toast " << toastRect.top() << "-" << toastRect.bottom()
                                                     << ", Save " << saveRect.top() << "-" << saveRect.bottom();
        app.navigator().pop();
        testsupport::drainEvents();
    }
}

TEST_F(PaymentFormsTest, AnEditionSendsTheCvvAsDecidedAndAnUnchangedOneClosesWithoutToast) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QString typed;  // the CVV field's text at saving
        // What an empty field sends depends on the stored card: no value if it had none, an empty
        // text if it had one, even an empty one. This tells a CVV that was cleared from one that
        // never existed.
        std::optional<QString> sent;
    };
    const Case cases[] = {
        {"no CVV, left empty", std::nullopt, "", std::nullopt},
        {"empty CVV, left empty", QString(""), "", QString("")},
        {"CVV cleared", QString("123"), "", QString("")},
        {"CVV kept", QString("123"), "123", QString("123")},
        {"CVV typed", std::nullopt, "987", QString("987")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so the stored card of one case is gone before the next. It
        // must exist before the screen opens, which fills its form from it.
        ScopedPaymentState state({card("3_1", "Visa", c.stored)});
        stories->cards.clear();
        auto* form = open<CreditCardEditionScreen>(QStringLiteral("3_1"))->form();
        // Grouped by four as when it was typed.
        EXPECT_EQ(form->numberField()->text(), QStringLiteral("4111 1111 1111 1111"));
        EXPECT_EQ(form->expiryField()->text(), QStringLiteral("05/27"));
        // The stored CVV is cleared and c.typed entered afresh, so in the "kept" case the same
        // digits are typed again.
        form->cvvField()->setText(QString());
        type(form->cvvField(), c.typed);
        form->submit();
        ASSERT_EQ(stories->cards.size(), 1u);
        EXPECT_EQ(stories->cards[0].cvv, c.sent);
        EXPECT_EQ(stories->cards[0].cardNumber, QStringLiteral("4111111111111111"));
        EXPECT_EQ(stories->cards[0].expiryDate, *DateTimeValue::fromLocalFields(2027, 5, 1));
        EXPECT_EQ(stories->calls.last(), QStringLiteral("storyEditCreditCard:3_1"));
        navigator->popToFirst();
        testsupport::drainEvents();
    }

    // Unchanged: no toast, back to the vault screen.
    ScopedPaymentState state({card("3_1", "Visa", std::nullopt), iban("3_2", "Bank")});
    controls.toasts->shown.clear();
    // The fake story now reports that nothing changed. The screens must close all the same, hence
    // the depth of 1, without claiming a save.
    stories->hasChange = false;
    open<CreditCardEditionScreen>(QStringLiteral("3_1"))->form()->submit();
    open<IbanEditionScreen>(QStringLiteral("3_2"))->form()->submit();
    EXPECT_TRUE(controls.toasts->shown.isEmpty());
    EXPECT_EQ(navigator->depth(), 1);
    // The same IBAN screen with a reported change does show its toast, so the silence above comes
    // from the story's answer.
    stories->hasChange = true;
    auto* ibanForm = open<IbanEditionScreen>(QStringLiteral("3_2"))->form();
    EXPECT_EQ(ibanForm->ibanField()->text(), QStringLiteral("FR76 3000 6000 0112 3456 7890 189"));
    ibanForm->submit();
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("success: IBAN saved")});
    EXPECT_EQ(stories->ibans.back().ibanNumber, QStringLiteral("FR7630006000011234567890189"));
}

TEST_F(PaymentFormsTest, SaveIsOffWhileTheStoryRunsAndOnAgainAfterItsError) {
    // The held story stays unfinished until release(), which lets the test look at the form in
    // between; it then ends in an error.
    stories->hold = true;
    stories->fails = true;
    auto* form = open<CreditCardCreationScreen>()->form();
    fillCard(form);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_EQ(stories->calls.size(), 1);
    EXPECT_FALSE(form->isSaveEnabled());
    // The button itself must have lost its action, besides the form's own flag.
    EXPECT_FALSE(form->saveButton()->hasPressCallback());
    form->submit();  // nothing while Save is off
    EXPECT_EQ(stories->calls.size(), 1);
    stories->release();
    EXPECT_TRUE(form->isSaveEnabled());
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("error: An error occurred.")});
    // A failed creation stays open with what was typed, since nothing stored could be shown in its
    // place. A failed edition closes instead, as the next test checks.
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(form->titleField()->text(), QStringLiteral("My card"));
}

// A stored card or IBAN whose edit fails (a change that could not be saved is
// taken back) is shown as stored, as an account's: the error, then the vault
// screen.
TEST_F(PaymentFormsTest, AFailedEditOfAStoredItemGoesBackToTheVaultScreen) {
    ScopedPaymentState state({card("3_1", "Visa"), iban("3_2", "Bank")});
    stories->fails = true;
    auto* cardForm = open<CreditCardEditionScreen>(QStringLiteral("3_1"))->form();
    cardForm->titleField()->setText(QStringLiteral("Not saved"));
    cardForm->submit();
    // The checks wait for queued events, so that they see the toast and the closed screen whether
    // or not these come at once.
    testsupport::drainEvents();
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("error: An error occurred.")});
    EXPECT_EQ(navigator->depth(), 1);
    // The toasts are compared as a whole list, so the card's error is cleared before the IBAN's
    // turn.
    controls.toasts->shown.clear();
    auto* ibanForm = open<IbanEditionScreen>(QStringLiteral("3_2"))->form();
    ibanForm->titleField()->setText(QStringLiteral("Not saved"));
    ibanForm->submit();
    testsupport::drainEvents();
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("error: An error occurred.")});
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(PaymentFormsTest, EnterMovesOnInACreationAndSavesInAnEdition) {
    auto* creation = open<CreditCardCreationScreen>()->form();
    testsupport::drainEvents();
    // The test has not set the focus itself: the creation screen gives it to its title.
    EXPECT_TRUE(creation->titleField()->lineEdit()->hasFocus());
    type(creation->titleField(), QStringLiteral("Card"));
    QTest::keyClick(creation->titleField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(creation->numberField()->lineEdit()->hasFocus());
    EXPECT_TRUE(stories->calls.isEmpty());
    // The last field always submits (here failing its checks: nothing sent).
    QTest::keyClick(creation->postalCodeField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(stories->calls.isEmpty());
    // The name was left empty, so its error proves that Enter ran the checks and was not ignored.
    EXPECT_TRUE(creation->nameField()->errorText().has_value());
    navigator->popToFirst();

    ScopedPaymentState state({card("3_1", "Visa"), iban("3_2", "Bank")});
    auto* edition = open<CreditCardEditionScreen>(QStringLiteral("3_1"))->form();
    QTest::keyClick(edition->titleField()->lineEdit(), Qt::Key_Return);
    // The whole list is compared, which also shows that the creation above sent nothing.
    EXPECT_EQ(stories->calls, QStringList{QStringLiteral("storyEditCreditCard:3_1")});
    auto* ibanEdition = open<IbanEditionScreen>(QStringLiteral("3_2"))->form();
    QTest::keyClick(ibanEdition->titleField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(stories->calls.last(), QStringLiteral("storyEditIban:3_2"));
}

TEST_F(PaymentFormsTest, AMissingItemGivesAnEmptyFormWhoseSaveEndsInTheError) {
    ScopedPaymentState state({});
    stories->fails = true;
    // No stored card has this id. The screen must open empty and not crash, and Save still reaches
    // the story, whose failure gives the error.
    auto* form = open<CreditCardEditionScreen>(QStringLiteral("3_9"))->form();
    EXPECT_TRUE(form->titleField()->text().isEmpty());
    EXPECT_TRUE(form->numberField()->text().isEmpty());
    fillCard(form);
    form->submit();
    // With no stored card to compare with, an empty CVV is sent as no value.
    EXPECT_EQ(stories->cards.back().cvv, std::nullopt);
    EXPECT_EQ(controls.toasts->shown, QStringList{QStringLiteral("error: An error occurred.")});
    // The card appearing later fills the form once; what was typed is then kept.
    auto* late = open<IbanEditionScreen>(QStringLiteral("3_2"))->form();
    EXPECT_TRUE(late->titleField()->text().isEmpty());
    // The IBAN is published while its screen is open, and the form is expected to fill at once: no
    // events are drained before the check.
    ScopedPaymentState::set({iban("3_2", "Bank")});
    EXPECT_EQ(late->titleField()->text(), QStringLiteral("Bank"));
    // Cleared first, because typing would add to "Bank". The second publication, with the title
    // "Other", must then leave "Mine" alone.
    late->titleField()->setText(QString());
    type(late->titleField(), QStringLiteral("Mine"));
    ScopedPaymentState::set({iban("3_2", "Other")});
    EXPECT_EQ(late->titleField()->text(), QStringLiteral("Mine"));
}

}  // namespace
