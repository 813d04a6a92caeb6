/*
 * Turns a stored bank record into an immutable display item and gives it two renderings: the
 * grouped number for the screen and a text form that hides the number.
 */
#include "business_logic/business_to_ui_model/IbanState.h"

#include "business_logic/external_models/item_records/IbanDTO.h"

#include "business_logic/services/foundation/TextForm.h"

IbanState::IbanState(Fields fields)
    : PaymentElement(std::move(fields.id)),
      m_ibanTitle(std::move(fields.ibanTitle)),
      m_ibanNumber(std::move(fields.ibanNumber)),
      m_bic(std::move(fields.bic)),
      m_holderName(std::move(fields.holderName)) {}

QString IbanState::prettyIbanNumber() const { return groupsOfFour(m_ibanNumber); }

// Only the number is masked; title, BIC and holder name are written in clear.
QString IbanState::toString() const {
    return QStringLiteral("Iban(id: ") + id() + QStringLiteral(", ibanTitle: ") + m_ibanTitle +
           QStringLiteral(", ibanNumber: ") + textform::redacted() + QStringLiteral(", bic: ") + m_bic +
           QStringLiteral(", holderName: ") + m_holderName + u')';
}

std::shared_ptr<const IbanState> IbanState::fromDTO(const IbanDTO& dto) {
    // The initialisers follow the order in which Fields declares its members, as C++ requires.
    return std::make_shared<const IbanState>(Fields{
        .id = dto.id, .ibanTitle = dto.ibanTitle, .ibanNumber = dto.ibanNumber, .bic = dto.bic,
        .holderName = dto.holderName});
}
