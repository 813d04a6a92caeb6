#pragma once

// The card and IBAN forms of the payment screens (the "CreditCardForm" and
// "IbanForm" of the screens; the story's field records already carry those
// names, hence the Widget suffix here).
//
// CreditCardFormWidget: title (required), number (digits only, a blank after
// every fourth, at most 23 characters; 12 to 19 digits), name on card (upper
// case; required), expiry date (digits and "/", the slash after the month, at
// most 5; "MM/yy") beside the CVV (digits only, at most 5; empty or 3 to 5
// digits), postal code. IbanFormWidget: title (required), IBAN (checkIban),
// BIC (empty, or bicRegExp once trimmed), holder (upper case). The number,
// CVV and IBAN are secret fields shown in clear.
//
// Fields start with the item's values (the number as stored, the expiry in
// "MM/yy") or empty, filled once; only the title takes the focus at opening.
// Enter moves to the next field in a creation and submits in an edition; the
// last field (postal code, holder) always submits. Save is a raised button,
// pressable while the Save-enabled flag is set.
//
// Submission: nothing while Save is off or a field fails (each error under
// its field). The card is handed with its number as digits only, its expiry
// as the first day of that month at local midnight of year 2000 + yy, its CVV
// absent when the field is empty; the IBAN and BIC with every white space
// removed; the rest as typed.

#include "business_logic/business_to_ui_model/CreditCardState.h"
#include "business_logic/business_to_ui_model/IbanState.h"
#include "business_logic/stories/items/ItemStories.h"
#include "gui/widgets/TextFields.h"

#include <QWidget>

#include <functional>
#include <optional>

class TessarynButton;

// "MM/yy" to the first day of that month at local midnight, year 2000 + yy; none for another text.
std::optional<DateTimeValue> expiryDateOfText(const QString& text);

class CreditCardFormWidget : public QWidget {
    Q_OBJECT
public:
    using OnSubmit = std::function<void(const CreditCardForm& values)>;
    CreditCardFormWidget(CreditCardStatePtr card, OnSubmit onSubmit, bool creation, QWidget* parent = nullptr);

    void setSaveEnabled(bool enabled);
    bool isSaveEnabled() const { return m_saveEnabled; }
    // Fills the fields from the card, once (later calls do nothing).
    void fillOnce(const CreditCardStatePtr& card);
    void submit();

    FreezeSafeTextFormField* titleField() const { return m_title; }
    FreezeSafeTextFormField* numberField() const { return m_number; }
    FreezeSafeTextFormField* nameField() const { return m_name; }
    FreezeSafeTextFormField* expiryField() const { return m_expiry; }
    FreezeSafeTextFormField* cvvField() const { return m_cvv; }
    FreezeSafeTextFormField* postalCodeField() const { return m_postalCode; }
    TessarynButton* saveButton() const { return m_save; }

private:
    OnSubmit m_onSubmit;
    bool m_saveEnabled = true;
    bool m_filled = false;
    Form m_form;
    FreezeSafeTextFormField* m_title = nullptr;
    FreezeSafeTextFormField* m_number = nullptr;
    FreezeSafeTextFormField* m_name = nullptr;
    FreezeSafeTextFormField* m_expiry = nullptr;
    FreezeSafeTextFormField* m_cvv = nullptr;
    FreezeSafeTextFormField* m_postalCode = nullptr;
    TessarynButton* m_save = nullptr;
};

class IbanFormWidget : public QWidget {
    Q_OBJECT
public:
    using OnSubmit = std::function<void(const IbanForm& values)>;
    IbanFormWidget(IbanStatePtr iban, OnSubmit onSubmit, bool creation, QWidget* parent = nullptr);

    void setSaveEnabled(bool enabled);
    bool isSaveEnabled() const { return m_saveEnabled; }
    void fillOnce(const IbanStatePtr& iban);
    void submit();

    FreezeSafeTextFormField* titleField() const { return m_title; }
    FreezeSafeTextFormField* ibanField() const { return m_iban; }
    FreezeSafeTextFormField* bicField() const { return m_bic; }
    FreezeSafeTextFormField* holderField() const { return m_holder; }
    TessarynButton* saveButton() const { return m_save; }

private:
    OnSubmit m_onSubmit;
    bool m_saveEnabled = true;
    bool m_filled = false;
    Form m_form;
    FreezeSafeTextFormField* m_title = nullptr;
    FreezeSafeTextFormField* m_iban = nullptr;
    FreezeSafeTextFormField* m_bic = nullptr;
    FreezeSafeTextFormField* m_holder = nullptr;
    TessarynButton* m_save = nullptr;
};
