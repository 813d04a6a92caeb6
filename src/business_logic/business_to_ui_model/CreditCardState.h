#pragma once

// A credit card as the screens see it. The card number and the CVV never appear
// in its text form.

#include "business_logic/business_to_ui_model/PaymentElement.h"
#include "business_logic/services/foundation/DateTimeValue.h"

#include <optional>

struct CreditCardDTO;

class CreditCardState : public PaymentElement {
public:
    struct Fields {
        QString id;
        QString cardTitle;
        // Decimal digits only when made from a record.
        QString cardNumber;
        QString nameOnCard;
        DateTimeValue expiryDate;
        std::optional<QString> cvv;
        QString postalCode;
    };

    explicit CreditCardState(Fields fields);

    // The record's fields; the number keeps only its decimal digits 0 to 9.
    static std::shared_ptr<const CreditCardState> fromDTO(const CreditCardDTO& dto);

    const QString& cardTitle() const { return m_cardTitle; }
    const QString& cardNumber() const { return m_cardNumber; }
    const QString& nameOnCard() const { return m_nameOnCard; }
    const DateTimeValue& expiryDate() const { return m_expiryDate; }
    const std::optional<QString>& cvv() const { return m_cvv; }
    const QString& postalCode() const { return m_postalCode; }

    // "1234 5678 9012 3": groups of four separated by one blank.
    QString formattedCardNumber() const;
    // "**** **** **** 3": every group of formattedCardNumber but the last as "**** ".
    QString formattedHiddenCardNumber() const;

    // "CreditCardState(id: ... cardTitle: ..., nameOnCard: ..., expiryDate: ..., postalCode: ...)".
    QString toString() const override;

private:
    QString m_cardTitle;
    QString m_cardNumber;
    QString m_nameOnCard;
    DateTimeValue m_expiryDate;
    std::optional<QString> m_cvv;
    QString m_postalCode;
};

using CreditCardStatePtr = std::shared_ptr<const CreditCardState>;
