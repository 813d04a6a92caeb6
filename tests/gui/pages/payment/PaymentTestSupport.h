/*
 * Builds cards and IBANs with fixed values and writes them into the shared states that the payment
 * screens read. Tests can expect exact texts because the values not passed in don't change. Set
 * the state before building a screen; either keep a ScopedPaymentState alive around it, or call
 * set() and reset() by hand. The states are shared by the whole process, so two scopes must not
 * overlap: the end of one empties them for both.
 */
#pragma once

// Cards, IBANs and the vault state of the payment screens' tests and gallery.

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultContentLists.h"

#include <memory>
#include <optional>
#include <vector>

namespace paymenttest {

// Passing std::nullopt as `cvv` makes a card without one, whose tile has two rows in place of
// three. The expiry of 1 May 2027 is copied as "05/27".
inline CreditCardStatePtr card(const QString& id, const QString& title, std::optional<QString> cvv = QStringLiteral("123"),
                               const QString& number = QStringLiteral("4111111111111111")) {
    return std::make_shared<const CreditCardState>(CreditCardState::Fields{
        .id = id,
        .cardTitle = title,
        .cardNumber = number,
        .nameOnCard = QStringLiteral("MR SMITH JOHN"),
        .expiryDate = *DateTimeValue::fromLocalFields(2027, 5, 1),
        .cvv = std::move(cvv),
        .postalCode = QStringLiteral("75001"),
    });
}

// An empty `bic` or `holder` leaves its row out of the tile.
inline IbanStatePtr iban(const QString& id, const QString& title, const QString& bic = QStringLiteral("BNPAFRPPXXX"),
                         const QString& holder = QStringLiteral("JOHN SMITH")) {
    return std::make_shared<const IbanState>(IbanState::Fields{
        .id = id,
        .ibanTitle = title,
        .ibanNumber = QStringLiteral("FR7630006000011234567890189"),
        .bic = bic,
        .holderName = holder,
    });
}

inline SharedList<PaymentElementPtr> listOf(std::vector<PaymentElementPtr> items) {
    return std::make_shared<const std::vector<PaymentElementPtr>>(std::move(items));
}

// The payment state of a vault for a scope: the search text, then the list
// (a new search text recomputes the list), and whether the vault is Pro.
class ScopedPaymentState {
public:
    ScopedPaymentState(std::vector<PaymentElementPtr> items, const QString& search = {}, bool pro = false) {
        set(std::move(items), search, pro);
    }
    // Goes back to the empty state, not to the values found at construction.
    ~ScopedPaymentState() { reset(); }
    static void reset() {
        paymentSearchQueryState().setValue(QString());
        filteredPaymentListState().setValue(listOf({}));
        creditCardListState().setValue(std::make_shared<const std::vector<CreditCardStatePtr>>());
        ibanListState().setValue(std::make_shared<const std::vector<IbanStatePtr>>());
        // No vault at all, which differs from a vault with no items.
        currentVault().setValue(std::nullopt);
    }
    ScopedPaymentState(const ScopedPaymentState&) = delete;
    ScopedPaymentState& operator=(const ScopedPaymentState&) = delete;

    // `items` becomes the filtered list as given: `search` isn't applied to it, so a test can pair
    // any text with any list.
    static void set(std::vector<PaymentElementPtr> items, const QString& search = {}, bool pro = false) {
        currentVault().setValue(CurrentVault{.index = 1, .isPro = pro});
        paymentSearchQueryState().setValue(search);
        std::vector<CreditCardStatePtr> cards;
        std::vector<IbanStatePtr> ibans;
        // Sorts the items by kind into the two typed lists, which share the same objects. It must
        // run before `items` is moved from below.
        for (const auto& item : items) {
            if (auto c = std::dynamic_pointer_cast<const CreditCardState>(item)) cards.push_back(c);
            if (auto i = std::dynamic_pointer_cast<const IbanState>(item)) ibans.push_back(i);
        }
        creditCardListState().setValue(std::make_shared<const std::vector<CreditCardStatePtr>>(std::move(cards)));
        ibanListState().setValue(std::make_shared<const std::vector<IbanStatePtr>>(std::move(ibans)));
        filteredPaymentListState().setValue(listOf(std::move(items)));
    }
};

}  // namespace paymenttest
