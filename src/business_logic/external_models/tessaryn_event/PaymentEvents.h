/*
 * Holds the records for two separate families, IBANs and cards, each with a creation record, a
 * deletion and one edit per value. Most edits come from a shared macro given the value's type, its
 * member name and the field helper to use. The card's verification code has a struct of its own
 * because its keys stand in another order. All of them become alternatives of
 * TessarynEventVariant, which finds them by tag.
 */
#pragma once

// Events of payment items: bank details (IBAN) and credit cards. Texts are kept
// exactly as given. The IBAN, the card number and the verification code are
// secrets. Payment items are never shared.

#include "business_logic/external_models/tessaryn_event/EventShapes.h"

struct IbanCreationEvent {
    static constexpr std::string_view tag = "createIban";
    QString elId;
    QString ibanTitle;
    QString ibanNumber;
    QString bic;
    QString holderName;
    static constexpr auto fields() {
        using E = IbanCreationEvent;
        return std::tuple{field("elId", &E::elId), field("ibanTitle", &E::ibanTitle),
                          secretField("ibanNumber", &E::ibanNumber), field("bic", &E::bic),
                          field("holderName", &E::holderName)};
    }
    bool operator==(const IbanCreationEvent&) const = default;
};

TESSARYN_DELETION_EVENT(IbanDeletionEvent, "deleteIban");
TESSARYN_FIELD_EDITION_EVENT(IbanTitleEditionEvent, "editIbanTitle", QString, ibanTitle, field);
// The last macro argument picks the helper and has to agree with the creation record: with field
// instead of secretField, the number would show in the text form after an edit though hidden at
// creation.
TESSARYN_FIELD_EDITION_EVENT(IbanNumberEditionEvent, "editIbanNumber", QString, ibanNumber, secretField);
TESSARYN_FIELD_EDITION_EVENT(IbanBicEditionEvent, "editIbanBic", QString, bic, field);
TESSARYN_FIELD_EDITION_EVENT(IbanHolderNameEditionEvent, "editIbanHolderName", QString, holderName, field);

// expiryDate: the first day of the card's expiry month, local midnight.
struct CreditCardCreationEvent {
    static constexpr std::string_view tag = "createCreditCard";
    QString elId;
    QString cardTitle;
    QString cardNumber;
    QString nameOnCard;
    // A card valid through May 2027 holds 1 May 2027, 00:00 local time. Dates compare by instant,
    // so 15 May 2027 would make an unequal event for the same card.
    DateTimeValue expiryDate;
    QString postalCode;
    std::optional<QString> cvv;
    static constexpr auto fields() {
        using E = CreditCardCreationEvent;
        return std::tuple{field("elId", &E::elId),           field("cardTitle", &E::cardTitle),
                          secretField("cardNumber", &E::cardNumber), field("nameOnCard", &E::nameOnCard),
                          field("expiryDate", &E::expiryDate), field("postalCode", &E::postalCode),
                          secretField("cvv", &E::cvv)};
    }
    bool operator==(const CreditCardCreationEvent&) const = default;
};

TESSARYN_DELETION_EVENT(CreditCardDeletionEvent, "deleteCreditCard");
TESSARYN_FIELD_EDITION_EVENT(CreditCardTitleEditionEvent, "editCreditCardTitle", QString, cardTitle, field);
TESSARYN_FIELD_EDITION_EVENT(CreditCardNumberEditionEvent, "editCreditCardNumber", QString, cardNumber, secretField);
TESSARYN_FIELD_EDITION_EVENT(CreditCardNameOnCardEditionEvent, "editCreditCardNameOnCard", QString, nameOnCard, field);
// The new value is itself a DateTimeValue, distinct from the date of the edit.
TESSARYN_FIELD_EDITION_EVENT(CreditCardExpiryDateEditionEvent, "editCreditCardExpiryDate", DateTimeValue, expiryDate,
                             field);

// The one edit whose value comes after the date: "elId", "date", "cvv".
struct CreditCardCvvEditionEvent {
    static constexpr std::string_view tag = "editCreditCardCvv";
    QString elId;
    DateTimeValue date;
    std::optional<QString> cvv;
    static constexpr auto fields() {
        using E = CreditCardCvvEditionEvent;
        // This order sets the written keys: elId, date, cvv, then "T". Moving cvv before date
        // would change the JSON produced.
        return std::tuple{field("elId", &E::elId), field("date", &E::date), secretField("cvv", &E::cvv)};
    }
    bool operator==(const CreditCardCvvEditionEvent&) const = default;
};

TESSARYN_FIELD_EDITION_EVENT(CreditCardPostalCodeEditionEvent, "editCreditCardPostalCode", QString, postalCode, field);
