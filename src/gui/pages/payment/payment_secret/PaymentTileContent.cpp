/*
 * Builds the rows shown inside an open card or IBAN tile. Each constructor passes its values to
 * addRow, which makes a tile card with a copy button and, when given a hidden flag, a show/hide
 * button. That button works on the flag, and a subscription kept in the base class rewrites the
 * subtitle when the flag changes. The copied text is passed separately from the two displayed
 * texts, so masking a row does not affect it.
 */
#include "gui/pages/payment/payment_secret/PaymentTileContent.h"

#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "gui/services/ClipboardStories.h"
#include "gui/services/StoryInterface.h"
#include "gui/widgets/DisplayHelpers.h"
#include "gui/widgets/TextFormatters.h"
#include "gui/widgets/TileCard.h"
#include "gui/widgets/ValueButtons.h"

#include <QDate>
#include <QRegularExpression>
#include <QVBoxLayout>

// Only the year, month and day are used. A date that does not exist gives an invalid QDate, whose
// text is empty.
QString expiryDateText(const DateTimeValue& expiryDate) {
    const DateTimeValue::Fields fields = expiryDate.fields();
    return QDate(fields.year, fields.month, fields.day).toString(TessarynFormatters::expiryDateFormat());
}

PaymentTileContentBase::PaymentTileContentBase(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
}

// A row outside the range gives null. The search covers all the card's descendants, so it does not
// depend on how TileCard nests its subtitle.
QLabel* PaymentTileContentBase::subtitleOf(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return nullptr;
    return m_rows[size_t(row)]->findChild<TileCardTextSubtitle*>();
}

// The toast is the name followed by a translated ending that brings its own leading space, as in
// "BIC copied to clipboard".
void PaymentTileContentBase::copy(const QString& value, const QString& toastName) {
    // Card and bank values are always sensitive copies, whatever the row shows.
    fireAndForget(storyInterface<ClipboardStories>().storyCopyToClipboard(
                      value, true,
                      [] { TessarynNotifications::error(tr("Could not copy content to clipboard.")); },
                      [toastName] { TessarynNotifications::success(toastName + tr(" copied to clipboard")); }),
                  QStringLiteral("storyCopyToClipboard"));
}

void PaymentTileContentBase::addRow(const QString& title, const QString& value, ObservableValue<bool>* hidden,
                                    QString hiddenText, QString shownText) {
    // Both texts are read here first: with a flag they are moved into the subscription below and
    // must not be used after it.
    auto* subtitle = new TileCardTextSubtitle(hidden && hidden->value() ? hiddenText : shownText);
    std::vector<QWidget*> trailing;
    if (hidden) {
        // The IBAN keeps its capitals; the card's titles are named in lower case.
        trailing.push_back(new ObscureTextButton(*hidden, 20, title == QLatin1String("IBAN") ? title : title.toLower()));
        m_subscriptions.push_back(hidden->subscribe(
            [subtitle, hiddenText = std::move(hiddenText), shownText = std::move(shownText)](const bool& isHidden) {
                subtitle->setText(isHidden ? hiddenText : shownText);
            }));
    }
    trailing.push_back(new ClipboardButton(value, title, true));
    auto* card = new TileCard(title, subtitle, [value, title] { copy(value, title); }, std::move(trailing));
    // The card was made without a parent; the layout set up in the base constructor gives it one.
    layout()->addWidget(card);
    m_rows.push_back(card);
}

CreditCardTileContent::CreditCardTileContent(CreditCardStatePtr card, QWidget* parent)
    : PaymentTileContentBase(parent), m_card(std::move(card)) {
    setObjectName(QStringLiteral("CreditCardTileContent"));
    addRow(tr("Card number"), m_card->cardNumber(), &m_numberHidden, m_card->formattedHiddenCardNumber(),
           m_card->formattedCardNumber());
    const QString expiry = expiryDateText(m_card->expiryDate());
    addRow(tr("Expiry date (MM/YY)"), expiry, &m_expiryHidden, QStringLiteral("**/**"), expiry);
    if (m_card->cvv() && !m_card->cvv()->isEmpty()) {
        const QString& cvv = *m_card->cvv();
        addRow(QStringLiteral("CVV"), cvv, &m_cvvHidden, hideCharacters(cvv), cvv);
    }
}

IbanTileContent::IbanTileContent(IbanStatePtr iban, QWidget* parent)
    : PaymentTileContentBase(parent), m_iban(std::move(iban)) {
    setObjectName(QStringLiteral("IbanTileContent"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s"));
    // The shown and masked texts come from this one. The copied text is ibanNumber() without its
    // whitespace, so "AB12 3456" is copied as "AB123456".
    const QString pretty = m_iban->prettyIbanNumber();
    // The copied number carries no blank, as the form sends it.
    addRow(QStringLiteral("IBAN"), QString(m_iban->ibanNumber()).remove(whiteSpace), &m_numberHidden,
           hideCharacters(pretty), pretty);
    // With a null flag the row gets no show/hide button, and its empty hidden text is not used.
    if (!m_iban->bic().isEmpty()) addRow(QStringLiteral("BIC"), m_iban->bic(), nullptr, {}, m_iban->bic());
    if (!m_iban->holderName().isEmpty())
        addRow(tr("Account holder name"), m_iban->holderName(), nullptr, {}, m_iban->holderName());
}
