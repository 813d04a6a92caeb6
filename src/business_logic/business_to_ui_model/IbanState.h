#pragma once

// Bank details as the screens see them. Like the stored record, the account
// number is kept out of the text form.

#include "business_logic/business_to_ui_model/PaymentElement.h"

struct IbanDTO;

class IbanState : public PaymentElement {
public:
    struct Fields {
        QString id;
        QString ibanTitle;
        QString ibanNumber;
        QString bic;
        QString holderName;
    };

    explicit IbanState(Fields fields);

    static std::shared_ptr<const IbanState> fromDTO(const IbanDTO& dto);

    const QString& ibanTitle() const { return m_ibanTitle; }
    const QString& ibanNumber() const { return m_ibanNumber; }
    const QString& bic() const { return m_bic; }
    const QString& holderName() const { return m_holderName; }

    // The number as stored (blanks included, no clean-up) in groups of four
    // separated by one blank.
    QString prettyIbanNumber() const;

    // "Iban(id: ..., ibanTitle: ..., ibanNumber: ***, bic: ..., holderName: ...)".
    QString toString() const override;

private:
    QString m_ibanTitle;
    QString m_ibanNumber;
    QString m_bic;
    QString m_holderName;
};

using IbanStatePtr = std::shared_ptr<const IbanState>;
