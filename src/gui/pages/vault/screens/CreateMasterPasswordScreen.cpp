/*
 * Builds a form of two password fields and keeps its submit button in step with what is typed. A
 * change in the first field is estimated anew for the gauge and then goes on to the comparison of
 * both texts; a change in the second goes straight to the comparison. The comparison stores its
 * outcome in m_match, which the button, the Enter key and submit() all rely on. submit() checks
 * the rules once more and ends the route with the password as its answer.
 */
#include "gui/pages/vault/screens/CreateMasterPasswordScreen.h"

#include "business_logic/services/passphrase/Passphrase.h"
#include "business_logic/services/password_validator/PasswordValidator.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/pages/vault/MasterPasswordStrength.h"
#include "gui/pages/vault/VaultPageParts.h"
#include "gui/theme/OstrelFont.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TextFields.h"
#include "gui/widgets/ValueButtons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The locale of the passphrase list: the language and its country ("fr_FR").
QString passphraseLocaleOfLanguage() { return QLocale(AppLocalizations::current().localeName()).name(); }

}  // namespace

CreateMasterPasswordScreen::CreateMasterPasswordScreen(const QString& title, bool requireSpecialCharacters,
                                                       QWidget* header, QWidget* parent)
    : Route(Kind::page, parent),
      m_requireSpecialCharacters(requireSpecialCharacters),
      m_estimator(std::make_unique<TessarynZxcvbn>(requireSpecialCharacters)) {
    const AppLanguage language = AppLocalizations::current().language();
    m_estimator->setTessarynZxcvbnTranslations(TessarynZxcvbn::translationsFor(language));
    // Both word lists are added before the first estimate, so no estimate shown here is made
    // without them.
    m_estimator->addKnownWordList({QStringLiteral("Tessaryn"), QStringLiteral("Ostrel")});
    m_estimator->addKnownWordList(Passphrase::wordList(passphraseLocaleOfLanguage()));
    m_estimate = m_estimator->estimate(QStringLiteral(" "));

    QVBoxLayout* column = makeColumnPage(this, makePageAppBar(title, [this] { finish(); }));

    if (header) {
        column->addWidget(header);
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        column->addSpacing(32);
    }

    // Both fields share these options and differ in the validator and the change callback. Enter
    // calls submit() only while the texts match, so pressing it in a half-filled form does
    // nothing.
    const auto fieldOptions = [this](std::function<std::optional<QString>(const QString&)> validator,
                                     std::function<void(const QString&)> onChanged) {
        TextFieldOptions options;
        options.decoration.hint = tr("Password");
        options.keyboardType = KeyboardType::visiblePassword;
        options.obscureText = true;
        options.secret = true;
        options.validator = std::move(validator);
        options.autovalidateMode = AutovalidateMode::onUserInteraction;
        options.onChanged = std::move(onChanged);
        options.onSubmitted = [this](const QString&) {
            if (m_match) submit();
        };
        return options;
    };
    const auto addField = [column](FreezeSafeTextFormField* field, ObservableValue<bool>& obscured) {
        field->setTrailingWidget(new ObscureTextButton(obscured, 24, tr("Password")));
        column->addWidget(field);
    };

    auto* passwordTitle = new QLabel(tr("Your vault's password"));
    passwordTitle->setFont(OstrelFont::bodyMedium().font);
    column->addWidget(passwordTitle);
    column->addSpacing(8);
    m_password = new FreezeSafeTextFormField(fieldOptions(
        [this](const QString& text) {
            return masterPasswordValidator(text, AppLocalizations::current().language(), m_requireSpecialCharacters);
        },
        [this](const QString& text) { onPasswordChanged(text); }));
    addField(m_password, m_passwordObscured);
    // Leaves room for ten lines of broken rules and 4 pixels more: with a line spacing of 16 the
    // label may grow to 164 pixels.
    m_password->errorLabel()->setMaximumHeight(QFontMetrics(m_password->errorLabel()->font()).lineSpacing() * 10 + 4);

    column->addSpacing(16);
    auto* repeatTitle = new QLabel(tr("Repeat password"));
    repeatTitle->setFont(OstrelFont::bodyMedium().font);
    column->addWidget(repeatTitle);
    column->addSpacing(8);
    // The empty validator is deliberate: a wrong repetition is reported by m_difference under the
    // field, which onRepetitionChanged() shows and hides.
    m_repetition = new FreezeSafeTextFormField(fieldOptions({}, [this](const QString&) { onRepetitionChanged(); }));
    addField(m_repetition, m_repetitionObscured);
    m_difference = new ErrorPasswordMessage(tr("The entered passwords are different"));
    m_difference->hide();
    m_repetition->addBelowField(m_difference);

    column->addSpacing(16);
    m_strength = new MasterPasswordStrengthWidget;
    column->addWidget(m_strength);
    column->addStretch(1);
    column->addSpacing(16);
    m_submit = new FilledPurpleButton({}, tr("I will not forget this password"));
    column->addWidget(m_submit, 0, Qt::AlignHCenter);

    // The button at the end of the field and the field itself are tied through the observable: a
    // change of its value arrives here and switches the field between hidden and readable text.
    m_passwordSubscription =
        m_passwordObscured.subscribe([this](const bool& obscured) { m_password->setObscured(obscured); });
    m_repetitionSubscription =
        m_repetitionObscured.subscribe([this](const bool& obscured) { m_repetition->setObscured(obscured); });
    m_strength->setEstimate(m_estimate.guessesLog10, m_estimate.feedback.warning, m_estimate.feedback.suggestions);
}

// Ends with the comparison because an edit of the password alone can make or break the match, even
// if the repetition is left untouched.
void CreateMasterPasswordScreen::onPasswordChanged(const QString& text) {
    m_estimate = m_estimator->estimate(text.isEmpty() ? QStringLiteral(" ") : text);
    m_strength->setEstimate(m_estimate.guessesLog10, m_estimate.feedback.warning, m_estimate.feedback.suggestions);
    onRepetitionChanged();
}

void CreateMasterPasswordScreen::onRepetitionChanged() {
    const QString password = m_password->text();
    const QString repetition = m_repetition->text();
    m_match = !password.isEmpty() && password == repetition;
    // A repetition still being typed is not an error yet. With the password "abcd", "abc" shows no
    // message but is no match either, "abx" and "abcde" show the message, and "abcd" matches.
    const bool different = !password.startsWith(repetition);
    m_difference->setVisible(different);
    m_repetition->setErrorOutline(different);
    if (m_match) m_submit->setOnPressed([this] { submit(); });
    else m_submit->setOnPressed({});
}

// Public, so it repeats the checks of its callers: without a match or a navigator to return the
// answer through, nothing happens.
void CreateMasterPasswordScreen::submit() {
    if (!m_match || !navigator()) return;
    const QString password = m_password->text();
    // The rules block the password when they are required; characters outside
    // the allowed set block it in any case (the relaxed rules still name them).
    if (m_requireSpecialCharacters || masterPasswordValidator(password, AppLocalizations::current().language(), false)) {
        // With the strict rules this is the first check; with the relaxed ones it is reached when
        // the call above has found a broken rule, and puts the message on the field. Either way
        // the route stays open with the focus on the password.
        if (!m_password->validate()) {
            m_password->setFocus();
            return;
        }
    }
    // The answer has to be a QString: a caller that casts the route's result to that type would
    // take anything else for a cancelled screen.
    finish(password);
}
