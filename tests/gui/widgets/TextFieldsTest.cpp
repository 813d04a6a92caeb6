// The form fields: validation on interaction with the error under the field,
// the form focusing its first invalid field, Enter moving on or submitting as
// the form decides, the maximum length, the "•" echo and formatting as typed.

#include "gui/widgets/TextFields.h"

#include "support/QtPrinters.h"
#include "support/gui/GuiTestSupport.h"
#include "support/gui/RecordingControlFakes.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Follows the validator contract: a message when the text is wrong, nullopt when it is right. Only
// the empty text fails; blanks would pass.
std::optional<QString> requiredField(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Required");
    return std::nullopt;
}

TEST(TextFieldsTest, ValidationOnInteractionShowsTheErrorUnderTheFieldTiedToIt) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    TextFieldOptions options;
    // In order: the label above the field, the placeholder inside it, and no icon.
    options.decoration = {QStringLiteral("Name"), QStringLiteral("My bank"), QIcon()};
    options.validator = requiredField;
    options.autovalidateMode = AutovalidateMode::onUserInteraction;
    auto* field = new FreezeSafeTextFormField(options);
    layout->addWidget(field);
    guitest::showActive(window, QSize(400, 300));
    EXPECT_FALSE(field->errorText());  // nothing before the user acts
    field->lineEdit()->setFocus();
    // Typing a letter and deleting it leaves the field as empty as at the start, but now the user
    // has acted, so the same empty text gives an error.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("a"));
    EXPECT_FALSE(field->errorText());
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    testsupport::drainEvents();
    // Asserted, since the next line dereferences the optional.
    ASSERT_TRUE(field->errorText());
    EXPECT_EQ(*field->errorText(), QStringLiteral("Required"));
    EXPECT_GT(field->errorLabel()->y(), field->lineEdit()->y());
    // The error is also the field's accessible description, so assistive tools announce it with
    // the field and not as a loose label.
    EXPECT_EQ(field->lineEdit()->accessibleDescription(), QStringLiteral("Required"));
    EXPECT_EQ(field->lineEdit()->accessibleName(), QStringLiteral("Name"));
    EXPECT_EQ(field->labelWidget()->buddy(), field->lineEdit());
    EXPECT_LT(field->labelWidget()->y(), field->lineEdit()->y());  // the label sits above, static
    EXPECT_EQ(field->lineEdit()->placeholderText(), QStringLiteral("My bank"));
}

// Counts the restylings of the widgets it is set on.
class PolishCountingStyle final : public QProxyStyle {
public:
    using QProxyStyle::polish;
    // Counts, then lets the base class do the real work. This override would hide the QPalette and
    // QApplication overloads of polish(), which the using declaration above keeps visible.
    void polish(QWidget* widget) override {
        ++polishes;
        QProxyStyle::polish(widget);
    }
    int polishes = 0;
};

// A field validated at every keystroke is restyled only when its error comes
// or goes, not at each key that leaves it as it was.
TEST(TextFieldsTest, TheFieldIsRestyledOnlyWhenItsErrorStateChanges) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    TextFieldOptions options;
    options.validator = [](const QString& text) -> std::optional<QString> {
        if (text.size() < 3) return QStringLiteral("Too short");
        return std::nullopt;
    };
    options.autovalidateMode = AutovalidateMode::onUserInteraction;
    auto* field = new FreezeSafeTextFormField(options);
    layout->addWidget(field);
    guitest::showActive(window, QSize(400, 300));
    auto* style = new PolishCountingStyle;
    // QWidget::setStyle() does not take ownership, so the window is made the owner.
    style->setParent(&window);
    field->lineEdit()->setStyle(style);
    field->lineEdit()->setFocus();
    // Totals, not steps: "a" brings the error (1), "b" leaves it (1), "c" makes three characters
    // and clears it (2), and "defg" changes nothing (2).
    const struct {
        const char* keys;
        int restylings;  // after these keys, counted from the start
    } steps[] = {{"a", 1}, {"b", 1}, {"c", 2}, {"defg", 2}};
    // Read after setStyle() and the focus change, so that any polishing they cause is not counted.
    const int before = style->polishes;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        QTest::keyClicks(field->lineEdit(), QString::fromLatin1(step.keys));
        EXPECT_EQ(style->polishes - before, step.restylings);
    }
    EXPECT_FALSE(field->errorText());
}

TEST(TextFieldsTest, TheFormShowsEveryErrorAndFocusesTheFirstInvalidField) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    Form form;
    std::vector<FreezeSafeTextFormField*> fields;
    // One valid field followed by two empty ones: the second must get the focus, and the third
    // shows that validation goes on after the first error.
    for (const char* text : {"ok", "", ""}) {
        TextFieldOptions options;
        options.text = QString::fromLatin1(text);
        options.validator = requiredField;
        fields.push_back(new FreezeSafeTextFormField(options));
        layout->addWidget(fields.back());
        // The fields join the form in the order they have in the layout, so the first invalid one
        // is also the highest on the page.
        form.add(fields.back());
    }
    guitest::showActive(window, QSize(400, 400));
    // The focus starts on the valid field, so finding it on the second later proves that
    // validate() moved it.
    fields[0]->lineEdit()->setFocus();
    // No autovalidate mode was chosen in the options, so this call is what brings the errors out.
    EXPECT_FALSE(form.validate());
    EXPECT_FALSE(fields[0]->errorText());
    EXPECT_TRUE(fields[1]->errorText());
    EXPECT_TRUE(fields[2]->errorText());
    EXPECT_TRUE(fields[1]->lineEdit()->hasFocus());
    fields[1]->setText(QStringLiteral("x"));
    fields[2]->setText(QStringLiteral("y"));
    // A second pass with every field filled must also remove the errors of the first pass.
    EXPECT_TRUE(form.validate());
    EXPECT_FALSE(fields[1]->errorText());
}

TEST(TextFieldsTest, EnterMovesOnInACreationFormAndSubmitsInAnEditionForm) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QStringList submitted;
    TextFieldOptions creation;
    creation.textInputAction = TextInputAction::next;
    // The callback is set here too, so the empty list below proves that Enter with the next action
    // moves on without submitting.
    creation.onSubmitted = [&](const QString& text) { submitted << text; };
    auto* first = new FreezeSafeTextFormField(creation);
    TextFieldOptions edition;
    // With the done action, Enter hands the field's text to onSubmitted.
    edition.textInputAction = TextInputAction::done;
    edition.onSubmitted = [&](const QString& text) { submitted << text; };
    auto* second = new FreezeSafeTextFormField(edition);
    layout->addWidget(first);
    layout->addWidget(second);
    guitest::showActive(window, QSize(400, 300));
    first->lineEdit()->setFocus();
    QTest::keyClicks(first->lineEdit(), QStringLiteral("one"));
    QTest::keyClick(first->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(second->lineEdit()->hasFocus());
    EXPECT_TRUE(submitted.isEmpty());
    QTest::keyClicks(second->lineEdit(), QStringLiteral("two"));
    QTest::keyClick(second->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{"two"});
}

TEST(TextFieldsTest, MaximumLengthObscuringAndTheNoBreakBulletEcho) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    TextFieldOptions options;
    options.maxLength = 4;
    options.obscureText = true;
    auto* field = new FreezeSafeTextFormField(options);
    layout->addWidget(field);
    guitest::showActive(window, QSize(400, 200));
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("secret"));
    // The fifth and sixth letters are refused as they are typed, and the first four stay.
    EXPECT_EQ(field->text(), QStringLiteral("secr"));
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    // One U+2022 for each of the four characters kept, whatever bullet the platform's style would
    // use.
    EXPECT_EQ(field->lineEdit()->displayText(), QStringLiteral("\u2022\u2022\u2022\u2022"));
    EXPECT_TRUE(field->lineEdit()->inputMethodHints() & Qt::ImhSensitiveData);
    // Nothing changes the letters typed: no case or quote rewriting.
    TextFieldOptions plain;
    // Sentence capitalization is asked for and yet the first "a" must stay small: the option may
    // guide an on-screen keyboard but must not rewrite text.
    plain.capitalization = TextCapitalization::sentences;
    auto* other = new FreezeSafeTextFormField(plain);
    layout->addWidget(other);
    other->lineEdit()->setFocus();
    // Straight quotes and a double hyphen are what automatic punctuation tends to replace, so they
    // must come back as typed.
    QTest::keyClicks(other->lineEdit(), QStringLiteral("a \"b\" -- c"));
    EXPECT_EQ(other->text(), QStringLiteral("a \"b\" -- c"));
}

TEST(TextFieldsTest, ASecretFieldCopiesOnlyThroughTheSensitiveCopyAndOnlyInClear) {
    ScopedControlFakes fakes;
    // A marker on the system clipboard. If a key press reached Qt's own copy or cut, the marker
    // would be overwritten and the check at the end of each row would fail.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    TextFieldOptions options;
    options.decoration.label = QStringLiteral("Password");
    options.obscureText = true;
    options.secret = true;
    auto* field = new FreezeSafeTextFormField(options);
    layout->addWidget(field);
    guitest::showActive(window, QSize(400, 200));
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("s3cret"));
    EXPECT_EQ(field->lineEdit()->accessibleName(), QStringLiteral("Password"));
    EXPECT_TRUE(field->lineEdit()->toolTip().isEmpty());
    // One key press on the selected secret: copies is what the clipboard fake must have received,
    // left is what remains in the field.
    struct Case {
        bool obscured;
        QKeySequence::StandardKey key;
        std::vector<QString> copies;
        QString left;
    };
    // While obscured, neither key copies, and Cut must not delete either, or the user would lose
    // the text without having it anywhere. In clear, both copy, and Cut empties the field.
    const Case cases[] = {
        {true, QKeySequence::Copy, {}, "s3cret"},
        {true, QKeySequence::Cut, {}, "s3cret"},
        {false, QKeySequence::Copy, {"s3cret"}, "s3cret"},
        {false, QKeySequence::Cut, {"s3cret"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.obscured ? "obscured " : "in clear ") + (c.key == QKeySequence::Cut ? "cut" : "copy"));
        // The fake collects copies across rows, so it is emptied before each one; the text is set
        // again as well, since a cut may have removed it.
        fakes.clipboard->copies.clear();
        field->setText(QStringLiteral("s3cret"));
        field->setObscured(c.obscured);
        // Read after setObscured(), because the hints follow it: ImhHiddenText comes and goes with
        // the bullets, while the other two must hold for a secret even in clear.
        const Qt::InputMethodHints hints = field->lineEdit()->inputMethodHints();
        EXPECT_TRUE(hints & Qt::ImhSensitiveData);
        EXPECT_TRUE(hints & Qt::ImhNoPredictiveText);
        EXPECT_EQ(static_cast<bool>(hints & Qt::ImhHiddenText), c.obscured);
        field->lineEdit()->selectAll();
        // Sends the platform's own keys for the action, so the field is tested through its
        // keyboard handling and not by a direct call.
        QTest::keySequence(field->lineEdit(), QKeySequence(c.key));
        testsupport::drainEvents();
        std::vector<QString> copied;
        // Each recorded copy must carry the sensitive flag; the values are gathered to compare
        // their number and order in one go.
        for (const auto& copy : fakes.clipboard->copies) {
            copied.push_back(copy.value);
            EXPECT_TRUE(copy.isSensitive);
        }
        EXPECT_EQ(copied, c.copies);
        EXPECT_EQ(field->text(), c.left);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    }
    // Covers all four rows: neither a copy nor a refused one shows a toast.
    EXPECT_TRUE(fakes.toasts->shown.isEmpty());
}

TEST(TextFieldsTest, ACardFieldFormatsAsTypedAndPastedThroughTheBinder) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    TextFieldOptions options;
    // The filter must come first. It leaves bare digits for the grouping; in the other order it
    // would strip the blanks just added.
    options.formatters = {std::make_shared<FilteringTextInputFormatter>(QRegularExpression(QStringLiteral("[0-9]"))),
                          std::make_shared<BlankSpaceEveryFourDigitsFormatter>()};
    auto* field = new FreezeSafeTextFormField(options);
    layout->addWidget(field);
    guitest::showActive(window, QSize(400, 200));
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("12345678"));
    EXPECT_EQ(field->text(), QStringLiteral("1234 5678"));
    field->lineEdit()->clear();
    // The hyphen, the letter and the blank are all dropped, and the sixteen digits left are
    // grouped afresh, so separators in the source do not matter.
    QApplication::clipboard()->setText(QStringLiteral("4111-1111x1111 1111"));
    field->lineEdit()->paste();
    EXPECT_EQ(field->text(), QStringLiteral("4111 1111 1111 1111"));
}

TEST(TextFieldsTest, AMultiLineFieldKeepsItsMaximumLength) {
    TextFieldOptions options;
    options.maxLines = 3;
    options.maxLength = 5;
    FreezeSafeTextFormField field(options);
    guitest::showActive(field, QSize(300, 200));
    // More than one line makes the field use a plain text editor, which is asserted before it is
    // used.
    ASSERT_NE(field.plainTextEdit(), nullptr);
    field.plainTextEdit()->setFocus();
    // QPlainTextEdit has no maximum length of its own, unlike QLineEdit, so the field must enforce
    // it: of seven letters, five stay.
    QTest::keyClicks(field.plainTextEdit(), QStringLiteral("abcdefg"));
    EXPECT_EQ(field.text(), QStringLiteral("abcde"));
}

}  // namespace
