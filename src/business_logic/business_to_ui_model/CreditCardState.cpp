/*
 * Turns a card record into an immutable model and formats its number for display. fromDTO strips
 * the number down to digits before construction; the constructor itself does not filter, so a card
 * built directly from Fields keeps its number as given. The hidden form is derived from the
 * grouped form, so both break the number at the same places.
 */
#include "business_logic/business_to_ui_model/CreditCardState.h"

#include "business_logic/external_models/item_records/CreditCardDTO.h"

#include "business_logic/services/foundation/TextForm.h"

#include <QStringList>

CreditCardState::CreditCardState(Fields fields)
    : PaymentElement(std::move(fields.id)),
      m_cardTitle(std::move(fields.cardTitle)),
      m_cardNumber(std::move(fields.cardNumber)),
      m_nameOnCard(std::move(fields.nameOnCard)),
      m_expiryDate(fields.expiryDate),
      m_cvv(std::move(fields.cvv)),
      m_postalCode(std::move(fields.postalCode)) {}

QString CreditCardState::formattedCardNumber() const { return groupsOfFour(m_cardNumber); }

QString CreditCardState::formattedHiddenCardNumber() const {
    // Splitting an empty string still gives one empty group, so groups.last() below always has an
    // element to return.
    const QStringList groups = formattedCardNumber().split(u' ');
    QString hidden;
    // Stops before the last group: "1234 5678" has two groups, so one pass gives "**** 5678". A
    // single group gets no pass and comes back as it is.
    for (qsizetype i = 0; i + 1 < groups.size(); ++i) hidden += QStringLiteral("**** ");
    return hidden + groups.last();
}

QString CreditCardState::toString() const {
    return QStringLiteral("CreditCardState(id: ") + id() + QStringLiteral(" cardTitle: ") + m_cardTitle +
           QStringLiteral(", nameOnCard: ") + m_nameOnCard + QStringLiteral(", expiryDate: ") +
           textform::of(m_expiryDate) + QStringLiteral(", postalCode: ") + m_postalCode + u')';
}

std::shared_ptr<const CreditCardState> CreditCardState::fromDTO(const CreditCardDTO& dto) {
    // Only the decimal digits 0 to 9 of the number are kept.
    QString digits;
    // The filtered number is never longer than the input, so one reservation is enough.
    digits.reserve(dto.cardNumber.size());
    // Compares with the range itself because QChar::isDigit would also accept decimal digits of
    // other scripts. "4111-1111 22" becomes "4111111122".
    for (const QChar c : dto.cardNumber)
        if (c >= u'0' && c <= u'9') digits.append(c);
    return std::make_shared<const CreditCardState>(Fields{
        .id = dto.id,
        .cardTitle = dto.cardTitle,
        .cardNumber = std::move(digits),
        .nameOnCard = dto.nameOnCard,
        .expiryDate = dto.expiryDate,
        .cvv = dto.cvv,
        .postalCode = dto.postalCode,
    });
}
