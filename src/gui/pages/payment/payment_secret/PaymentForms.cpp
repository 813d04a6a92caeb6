/*
 * Builds the card and IBAN forms and turns their typed text into the records handed to the caller;
 * neither form stores anything itself. Each constructor creates the fields with their formatters
 * and validators, adds them to m_form, enables Save, then fills them if an item was given. Save
 * and a submitting Enter both end in submit(), which stops while saving is off or a field fails,
 * and otherwise normalises the text and calls m_onSubmit. The caller can switch saving off and on
 * with setSaveEnabled().
 */
#include "gui/pages/payment/payment_secret/PaymentForms.h"

#include "business_logic/services/RegExp.h"
#include "business_logic/services/validators/Validators.h"
#include "gui/l10n/AppLocalizations.h"
#include "gui/pages/payment/payment_secret/PaymentTileContent.h"
#include "gui/theme/Icons.h"
#include "gui/theme/TessarynColors.h"
#include "gui/widgets/Buttons.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Asked at each validation, so an error message uses the language current at that moment and not
// the one at construction.
AppLanguage paymentFormLanguage() { return AppLocalizations::current().language(); }

// A validator by itself for titles and names, and the first step of the stricter ones, so that an
// empty field is reported as required and not as badly formed.
std::optional<QString> requiredPaymentField(const QString& text) { return useRequiredStringValidator(paymentFormLanguage())(text); }

// Works on its own copy of the text: "FR00 1234 5678" gives "FR0012345678".
QString paymentWithoutWhiteSpace(QString text) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s"));
    return text.remove(whiteSpace);
}

// Keeps ASCII digits only; QChar::isDigit() would also accept the digits of other scripts. The
// validator and submit() both use it, so the number checked is the number handed over.
QString cardDigitsOf(const QString& text) {
    QString digits;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') digits.append(c);
    return digits;
}

// A field of the payment forms: Enter moves on in a creation (but in the
// last field) and submits otherwise.
TextFieldOptions paymentFieldOptions(const QString& label, const QString& hint, bool creation, bool last,
                              std::function<void()> submit) {
    TextFieldOptions options;
    options.decoration.label = label;
    options.decoration.hint = hint;
    options.textInputAction = creation && !last ? TextInputAction::next : TextInputAction::done;
    // The submitted text is dropped because submit() reads all the fields itself.
    options.onSubmitted = [submit = std::move(submit)](const QString&) { submit(); };
    return options;
}

// Appends to the end of the column, so the fields must already be in it.
TessarynButton* makePaymentSaveButton(QVBoxLayout* column, const QString& label) {
    column->addSpacing(16);  // 32 under the fields, with the column's spacing
    // Starts with no handler; setSaveEnabled() supplies it.
    auto* save = new FormSaveButton({}, label);
    column->addWidget(save, 0, Qt::AlignHCenter);
    return save;
}

}  // namespace

std::optional<DateTimeValue> expiryDateOfText(const QString& text) {
    // The fixed positions read below rely on this match: two characters of month, a slash, two of
    // year.
    if (!expiryDateRegExp().match(text).hasMatch()) return std::nullopt;
    // Built by hand: Qt reads a two-digit year as 19yy.
    const int month = text.left(2).toInt();
    // "07/27" gives month 7 and 2000 + 27 = 2027, hence 1 July 2027. Two digits can reach 2099 at
    // most.
    const int year = 2000 + text.mid(3, 2).toInt();
    return DateTimeValue::fromLocalFields(year, month, 1);
}

// ---------------------------------------------------------------------------

CreditCardFormWidget::CreditCardFormWidget(CreditCardStatePtr card, OnSubmit onSubmit, bool creation, QWidget* parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)) {
    setObjectName(QStringLiteral("CreditCardForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The lambda bears the method's name, so the call inside needs this-> to reach the method.
    const auto submit = [this] { this->submit(); };

    TextFieldOptions title = paymentFieldOptions(tr("Card title"), tr("My bank card"), creation, false, submit);
    title.autofocus = true;
    title.capitalization = TextCapitalization::sentences;
    title.validator = requiredPaymentField;
    m_title = new FreezeSafeTextFormField(std::move(title));

    TextFieldOptions number = paymentFieldOptions(tr("Card number"), QStringLiteral("1234 5678 9123 4567"), creation, false, submit);
    number.keyboardType = KeyboardType::number;
    number.secret = true;
    // Room for 19 digits in groups of 4, 4, 4, 4 and 3, with the 4 blanks between them: 19 + 4 =
    // 23.
    number.maxLength = 23;
    // Digits-only comes first: the other way round it would strip the blanks just inserted.
    number.formatters = {FilteringTextInputFormatter::digitsOnly(), std::make_shared<BlankSpaceEveryFourDigitsFormatter>()};
    number.validator = [](const QString& text) -> std::optional<QString> {
        if (auto error = requiredPaymentField(text)) return error;
        // Tested without the blanks: "1234 5678 9012" has 14 characters but counts as 12 digits.
        if (!cardNumberRegExp().match(cardDigitsOf(text)).hasMatch())
            return tr("Card number should contain between 12 and 19 digits.");
        return std::nullopt;
    };
    m_number = new FreezeSafeTextFormField(std::move(number));

    TextFieldOptions name = paymentFieldOptions(tr("Name on card"), tr("MR SMITH JOHN"), creation, false, submit);
    name.capitalization = TextCapitalization::characters;
    name.formatters = {std::make_shared<UpperCaseTextFormatter>()};
    name.validator = requiredPaymentField;
    m_name = new FreezeSafeTextFormField(std::move(name));

    TextFieldOptions expiry = paymentFieldOptions(tr("Expiry date (MM/YY)"), tr("MM/YY"), creation, false, submit);
    expiry.keyboardType = KeyboardType::number;
    expiry.maxLength = 5;
    expiry.formatters = {FilteringTextInputFormatter::expiryDateCharacters(), std::make_shared<ExpiryDateTextFormatter>()};
    expiry.validator = [](const QString& text) -> std::optional<QString> {
        if (auto error = requiredPaymentField(text)) return error;
        // The same expression as in expiryDateOfText(), so a text accepted here can be converted
        // by submit().
        if (!expiryDateRegExp().match(text).hasMatch()) return tr("Invalid format");
        return std::nullopt;
    };
    m_expiry = new FreezeSafeTextFormField(std::move(expiry));

    TextFieldOptions cvv = paymentFieldOptions(QStringLiteral("CVV"), QStringLiteral("123"), creation, false, submit);
    cvv.keyboardType = KeyboardType::number;
    cvv.secret = true;
    cvv.maxLength = 5;
    cvv.formatters = {FilteringTextInputFormatter::digitsOnly()};
    cvv.validator = [](const QString& text) -> std::optional<QString> {
        // An empty CVV is valid; submit() then leaves the value unset.
        if (!text.isEmpty() && !cvvRegExp().match(text).hasMatch()) return tr("Invalid format");
        return std::nullopt;
    };
    m_cvv = new FreezeSafeTextFormField(std::move(cvv));

    // The last field, so Enter submits here even in a creation. It has no validator: any text
    // passes.
    m_postalCode = new FreezeSafeTextFormField(paymentFieldOptions(tr("Postal code (optional)"), QString(), creation, true, submit));

    column->addWidget(m_title);
    column->addWidget(m_number);
    column->addWidget(m_name);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(m_expiry, 1, Qt::AlignTop);
    row->addWidget(m_cvv, 1, Qt::AlignTop);
    column->addLayout(row);
    column->addWidget(m_postalCode);
    // validate() can only cover the fields added here; a new field left out of this list would be
    // submitted unchecked.
    for (FreezeSafeTextFormField* field : {m_title, m_number, m_name, m_expiry, m_cvv, m_postalCode}) m_form.add(field);
    m_save = makePaymentSaveButton(column, tr("Save"));
    column->addStretch(1);
    // Needs m_save, so it comes after the button is made.
    setSaveEnabled(true);
    if (card) fillOnce(card);
}

void CreditCardFormWidget::fillOnce(const CreditCardStatePtr& card) {
    // A second call would overwrite what the user has typed since. A null card returns before
    // m_filled is set, so a form opened without its item can still be filled later.
    if (m_filled || !card) return;
    m_filled = true;
    m_title->setText(card->cardTitle());
    m_number->setText(card->cardNumber());
    m_name->setText(card->nameOnCard());
    m_expiry->setText(expiryDateText(card->expiryDate()));
    // An absent CVV becomes an empty field, and submit() turns an empty field back into an absent
    // one.
    m_cvv->setText(card->cvv().value_or(QString()));
    m_postalCode->setText(card->postalCode());
}

// Two locks are needed: removing the handler stops the button, while the flag stops Enter, which
// calls submit() without going through the button.
void CreditCardFormWidget::setSaveEnabled(bool enabled) {
    m_saveEnabled = enabled;
    if (enabled) m_save->setOnPressed([this] { submit(); });
    else m_save->setOnPressed({});
}

void CreditCardFormWidget::submit() {
    // The flag is tested first, so no field is validated and no error appears while saving is off.
    if (!m_saveEnabled || !m_form.validate()) return;
    const std::optional<DateTimeValue> expiry = expiryDateOfText(m_expiry->text());
    // Validation has already checked the format; this keeps the dereference below from ever
    // meeting an empty optional.
    if (!expiry) return;
    CreditCardForm values;
    values.cardTitle = m_title->text();
    // Digits only, as the vault stores and shows them.
    values.cardNumber = cardDigitsOf(m_number->text());
    values.nameOnCard = m_name->text();
    values.expiryDate = *expiry;
    if (!m_cvv->text().isEmpty()) values.cvv = m_cvv->text();
    values.postalCode = m_postalCode->text();
    // The record is a local passed by reference: a receiver that works on after returning must
    // take a copy. Without a callback the submission ends here.
    if (m_onSubmit) m_onSubmit(values);
}

// ---------------------------------------------------------------------------

IbanFormWidget::IbanFormWidget(IbanStatePtr iban, OnSubmit onSubmit, bool creation, QWidget* parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit)) {
    setObjectName(QStringLiteral("IbanForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const auto submit = [this] { this->submit(); };

    TextFieldOptions title = paymentFieldOptions(tr("IBAN title"), tr("My bank account"), creation, false, submit);
    title.autofocus = true;
    title.capitalization = TextCapitalization::sentences;
    title.validator = requiredPaymentField;
    m_title = new FreezeSafeTextFormField(std::move(title));

    TextFieldOptions number =
        paymentFieldOptions(QStringLiteral("IBAN"), QStringLiteral("FR00 1234 5678 9012 3456 789 012"), creation, false, submit);
    number.capitalization = TextCapitalization::characters;
    number.secret = true;
    number.validator = [](const QString& text) -> std::optional<QString> {
        // An empty field gets the required message; any other failure comes from checkIban() as an
        // error code, put into words in the current language.
        if (auto error = requiredPaymentField(text)) return error;
        if (const std::optional<IbanError> error = checkIban(text)) return ibanErrorText(*error, paymentFormLanguage());
        return std::nullopt;
    };
    m_iban = new FreezeSafeTextFormField(std::move(number));

    TextFieldOptions bic = paymentFieldOptions(tr("BIC (optional)"), QString(), creation, false, submit);
    bic.capitalization = TextCapitalization::characters;
    bic.validator = [](const QString& text) -> std::optional<QString> {
        // Trimmed for the test, so a blank pasted before or after the code is no error; submit()
        // removes it.
        if (!text.isEmpty() && !bicRegExp().match(text.trimmed()).hasMatch()) return tr("Invalid BIC");
        return std::nullopt;
    };
    m_bic = new FreezeSafeTextFormField(std::move(bic));

    TextFieldOptions holder = paymentFieldOptions(tr("Account holder name (optional)"), QString(), creation, true, submit);
    holder.capitalization = TextCapitalization::characters;
    holder.formatters = {std::make_shared<UpperCaseTextFormatter>()};
    m_holder = new FreezeSafeTextFormField(std::move(holder));

    // Here one loop sets both the visual order and the validated fields. The card form needs two
    // steps because its expiry and CVV share a row.
    for (FreezeSafeTextFormField* field : {m_title, m_iban, m_bic, m_holder}) {
        column->addWidget(field);
        m_form.add(field);
    }
    m_save = makePaymentSaveButton(column, tr("Save"));
    column->addStretch(1);
    setSaveEnabled(true);
    if (iban) fillOnce(iban);
}

void IbanFormWidget::fillOnce(const IbanStatePtr& iban) {
    // Same rule as for the card: the first non-null item fills the form, and later calls leave the
    // user's text alone.
    if (m_filled || !iban) return;
    m_filled = true;
    m_title->setText(iban->ibanTitle());
    // Grouped as shown everywhere else; the submit removes the spaces.
    m_iban->setText(iban->prettyIbanNumber());
    m_bic->setText(iban->bic());
    m_holder->setText(iban->holderName());
}

// As in the card form, the handler governs the button and the flag governs Enter.
void IbanFormWidget::setSaveEnabled(bool enabled) {
    m_saveEnabled = enabled;
    if (enabled) m_save->setOnPressed([this] { submit(); });
    else m_save->setOnPressed({});
}

// No value needs converting to a date here, so once validation passes the record is always built.
void IbanFormWidget::submit() {
    if (!m_saveEnabled || !m_form.validate()) return;
    IbanForm values;
    values.ibanTitle = m_title->text();
    values.ibanNumber = paymentWithoutWhiteSpace(m_iban->text());
    // An empty BIC is handed over as an empty string, unlike the card's CVV, which is left unset.
    // The holder's name below follows the same rule.
    values.bic = paymentWithoutWhiteSpace(m_bic->text());
    values.holderName = m_holder->text();
    if (m_onSubmit) m_onSubmit(values);
}
