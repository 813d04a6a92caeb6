#pragma once

// The elements of the current vault, one list per kind, for the screens. Every
// list is empty while there is no current vault, while it is locked, or while
// its orchestrator is missing from the vault list (during a removal), and is
// recomputed when the current vault changes or any vault's state changes.
//
// The secure codes, partner-site accounts and folders are the unlocked
// state's own lists (the same object until the state is rebuilt, so a
// recompute over an unchanged state notifies nobody); the internet accounts
// (each with its password's rating), credit cards and IBANs are new lists at
// every recompute.

#include "business_logic/business_state/cascade/CascadeValueNotifier.h"
#include "business_logic/business_to_ui_model/ConnectorAccountState.h"
#include "business_logic/business_to_ui_model/CreditCardState.h"
#include "business_logic/business_to_ui_model/FolderState.h"
#include "business_logic/business_to_ui_model/IbanState.h"
#include "business_logic/business_to_ui_model/InternetAccountState.h"
#include "business_logic/business_to_ui_model/PaymentElement.h"
#include "business_logic/business_to_ui_model/SecureCodeState.h"
#include "business_logic/services/password_strength/Strength.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

template <class T>
using SharedList = std::shared_ptr<const std::vector<T>>;

CascadeValueNotifier<SharedList<InternetAccountStatePtr>>& internetAccountListState();
CascadeValueNotifier<SharedList<SecureCodeStatePtr>>& secureCodeListState();
CascadeValueNotifier<SharedList<ConnectorAccountStatePtr>>& connectorAccountListState();
CascadeValueNotifier<SharedList<FolderStatePtr>>& folderListState();
CascadeValueNotifier<SharedList<CreditCardStatePtr>>& creditCardListState();
CascadeValueNotifier<SharedList<IbanStatePtr>>& ibanListState();

// The payment search text ("" shows everything).
CascadeValueNotifier<QString>& paymentSearchQueryState();
void storySetPaymentSearchQuery(const QString& query);
// The credit cards whose title, then the IBANs whose title, contain the
// query, both in lower case.
CascadeValueNotifier<SharedList<PaymentElementPtr>>& filteredPaymentListState();

// The rating of an account of the current vault, with the number of other
// accounts of that vault using the same password. StateError without a current vault.
DetailedStrength getAccountStrength(const InternetAccountState& account);

// Accounts with a password whose rating has that colour.
int64_t accountCount(const std::vector<InternetAccountStatePtr>& accounts, AggStrength strength);

// Lookups by identifier in the current vault. No match or several matches are
// reported (not thrown); the first match is returned, none when there is none.
InternetAccountStatePtr findInternetAccount(const QString& id);
SecureCodeStatePtr findSecureCode(const QString& id);
// The first partner-site account with that address and, when userId is given
// and not empty, that user id. Nothing is reported.
ConnectorAccountStatePtr findConnectorAccount(const QString& url, const std::optional<QString>& userId = std::nullopt);
// The same rule over the accounts of a vault the caller chose.
ConnectorAccountStatePtr findConnectorAccountIn(const std::vector<ConnectorAccountStatePtr>& accounts,
                                                const QString& url, const std::optional<QString>& userId);

// The same on a list the screen already holds (the hooks' form), reported
// under the hook's name.
InternetAccountStatePtr findInternetAccountIn(const std::vector<InternetAccountStatePtr>& accounts, const QString& id,
                                              const QString& context);
SecureCodeStatePtr findSecureCodeIn(const std::vector<SecureCodeStatePtr>& codes, const QString& id,
                                    const QString& context);

// No match or several matches of a payment item.
class PaymentLookupError : public std::runtime_error {
public:
    explicit PaymentLookupError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The single credit card / IBAN with that id in the current list; PaymentLookupError otherwise.
CreditCardStatePtr creditCardWithId(const std::vector<CreditCardStatePtr>& cards, const QString& id);
IbanStatePtr ibanWithId(const std::vector<IbanStatePtr>& ibans, const QString& id);
// Read once, without listening.
CreditCardStatePtr useCreditCard(const QString& id);
IbanStatePtr useIban(const QString& id);
