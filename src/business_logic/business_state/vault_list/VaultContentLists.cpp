#include "business_logic/business_state/vault_list/VaultContentLists.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/error_reporter/StackTrace.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/services/password_strength/PasswordStrength.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace {

// The unlocked state of the current vault, of either kind; both are empty
// when there is no current vault, it is locked, or its orchestrator is missing.
struct ContentListsSource {
    PersoVaultStateUnlockedPtr perso;
    std::shared_ptr<const ProVaultStateUnlocked> pro;
};

ContentListsSource contentListsCurrentSource() {
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) return {};
    if (vault->isPro) {
        const ProVaultOrchestratorPtr orchestrator = proVault(vault->index);
        return {nullptr, orchestrator ? orchestrator->unlockedState() : nullptr};
    }
    const PersoVaultOrchestratorPtr orchestrator = personalVault(vault->index);
    return {orchestrator ? orchestrator->unlockedState() : nullptr, nullptr};
}

template <class T>
SharedList<T> contentListsEmpty() {
    static const SharedList<T> empty = std::make_shared<const std::vector<T>>();
    return empty;
}

std::vector<int> contentListsDependencies() {
    return {currentVault().cascadeIdx(), vaultStateUpdateCounter().cascadeIdx()};
}

// The occurrence counts of the current vault's orchestrator (0 for every
// password when there is none).
std::function<int64_t(const QString&)> contentListsOccurrenceCounter() {
    const std::optional<CurrentVault> vault = currentVault().value();
    if (vault && vault->isPro) {
        if (ProVaultOrchestratorPtr orchestrator = proVault(vault->index)) {
            return [orchestrator](const QString& password) { return orchestrator->getPasswordOccurencesCount(password); };
        }
    } else if (vault) {
        if (PersoVaultOrchestratorPtr orchestrator = personalVault(vault->index)) {
            return [orchestrator](const QString& password) { return orchestrator->getPasswordOccurencesCount(password); };
        }
    }
    return [](const QString&) { return int64_t{0}; };
}

// What the last rating of the current vault's accounts used: the account list
// it rated (kept through its state, which the orchestrator holds anyway), each
// account's rating key and the rated copies. A recompute over the same account
// objects (another vault changed, or a state republished with the same
// accounts) computes no key again and keeps each rated copy whose rating did
// not change. Dropped as soon as the list is empty (no current vault, locked).
struct ContentListsRatingMemo {
    SharedList<InternetAccountStatePtr> accounts;
    std::vector<std::optional<PasswordRatingCache::Key>> keys;
    SharedList<InternetAccountStatePtr> rated;
};

ContentListsRatingMemo& contentListsRatingMemo() {
    static ContentListsRatingMemo memo;
    return memo;
}

// Each account with a password gets its rating. The ratings are kept for the
// list's accounts as long as they are in it, however many there are.
SharedList<InternetAccountStatePtr> contentListsRatedAccounts(SharedList<InternetAccountStatePtr> accounts) {
    const std::function<int64_t(const QString&)> occurrences = contentListsOccurrenceCounter();
    const AccountPasswordRater& rater = AccountPasswordRater::shared();
    PasswordRatingCache::VaultRun run(rater.cache(), QStringLiteral("internetAccountListState"), accounts->size());
    ContentListsRatingMemo& memo = contentListsRatingMemo();
    // The previous run's accounts, matched position by position.
    const std::size_t known = memo.accounts ? std::min(memo.accounts->size(), accounts->size()) : 0;
    std::vector<std::optional<PasswordRatingCache::Key>> keys(accounts->size());
    auto rated = std::make_shared<std::vector<InternetAccountStatePtr>>();
    rated->reserve(accounts->size());
    for (std::size_t i = 0; i < accounts->size(); ++i) {
        const InternetAccountStatePtr& account = (*accounts)[i];
        if (!account->hasPassword()) {
            // The state's accounts carry no rating: one without password stays as it is.
            rated->push_back(account);
            continue;
        }
        const bool same = i < known && (*memo.accounts)[i] == account;
        keys[i] = same ? memo.keys[i] : rater.ratingKey(*account);
        const DetailedStrength strength = rater.rate(*account, keys[i], occurrences(account->password()) - 1, run);
        if (same && (*memo.rated)[i]->strength() == strength) {
            rated->push_back((*memo.rated)[i]);
            continue;
        }
        InternetAccountState::Changes changes;
        changes.strength = strength;
        rated->push_back(account->copyWith(changes));
    }
    memo = {std::move(accounts), std::move(keys), rated};
    return rated;
}

void contentListsReport(const QString& message, const QString& context) {
    reportException(std::make_exception_ptr(std::runtime_error(message.toStdString())), context, {},
                    StackTrace::capture(1).toText());
}

template <class Ptr>
Ptr contentListsFindOne(const std::vector<Ptr>& list, const QString& id, const QString& noMatch,
                        const QString& several, const QString& context) {
    Ptr first;
    int matches = 0;
    for (const Ptr& element : list) {
        if (element->id() != id) continue;
        if (!first) first = element;
        if (++matches > 1) break;
    }
    if (matches == 0) contentListsReport(noMatch + id, context);
    if (matches > 1) contentListsReport(several + id, context);
    return first;
}

template <class Ptr>
Ptr contentListsSingle(const std::vector<Ptr>& list, const QString& id, const QString& noMatch,
                       const QString& several) {
    Ptr found;
    for (const Ptr& element : list) {
        if (element->id() != id) continue;
        if (found) throw PaymentLookupError(several + id);
        found = element;
    }
    if (!found) throw PaymentLookupError(noMatch + id);
    return found;
}

}  // namespace

namespace {

// A list of the current vault: `take(owner, state)` on its unlocked state of
// either kind (owner keeps the state alive), else the shared empty list.
template <class T, class Take>
SharedList<T> contentListsFromCurrent(Take take) {
    const ContentListsSource source = contentListsCurrentSource();
    if (source.perso) return take(source.perso, *source.perso);
    if (source.pro) return take(source.pro, *source.pro);
    return contentListsEmpty<T>();
}

template <class T, class Take>
CascadeValueNotifier<SharedList<T>>* contentListsNewValue(const char* name, Take take) {
    return new CascadeValueNotifier<SharedList<T>>(
        contentListsEmpty<T>(), [take] { return contentListsFromCurrent<T>(take); }, contentListsDependencies(),
        QString::fromLatin1(name));
}

template <class State, class Record>
SharedList<std::shared_ptr<const State>> contentListsConverted(const std::vector<Record>& records) {
    auto converted = std::make_shared<std::vector<std::shared_ptr<const State>>>();
    converted->reserve(records.size());
    for (const Record& record : records) converted->push_back(State::fromDTO(record));
    return converted;
}

}  // namespace

// Created at first use and kept for the whole run.
CascadeValueNotifier<SharedList<InternetAccountStatePtr>>& internetAccountListState() {
    static auto* value = new CascadeValueNotifier<SharedList<InternetAccountStatePtr>>(
        contentListsEmpty<InternetAccountStatePtr>(),
        [] {
            using Accounts = SharedList<InternetAccountStatePtr>;
            const ContentListsSource source = contentListsCurrentSource();
            if (source.perso) return contentListsRatedAccounts(Accounts(source.perso, &source.perso->internetAccounts));
            if (source.pro) return contentListsRatedAccounts(Accounts(source.pro, &source.pro->internetAccounts));
            // Nothing of a locked or closed vault is kept.
            contentListsRatingMemo() = {};
            return contentListsEmpty<InternetAccountStatePtr>();
        },
        contentListsDependencies(), QStringLiteral("internetAccountListState"));
    return *value;
}

CascadeValueNotifier<SharedList<SecureCodeStatePtr>>& secureCodeListState() {
    static auto* value = contentListsNewValue<SecureCodeStatePtr>("secureCodeListState", [](const auto& owner, const auto& state) {
        return SharedList<SecureCodeStatePtr>(owner, &state.secureCodes);
    });
    return *value;
}

CascadeValueNotifier<SharedList<ConnectorAccountStatePtr>>& connectorAccountListState() {
    static auto* value = contentListsNewValue<ConnectorAccountStatePtr>(
        "connectorAccountListState", [](const auto& owner, const auto& state) {
            return SharedList<ConnectorAccountStatePtr>(owner, &state.connectorAccounts);
        });
    return *value;
}

CascadeValueNotifier<SharedList<FolderStatePtr>>& folderListState() {
    static auto* value = contentListsNewValue<FolderStatePtr>("folderListState", [](const auto& owner, const auto& state) {
        return SharedList<FolderStatePtr>(owner, &state.folders);
    });
    return *value;
}

CascadeValueNotifier<SharedList<CreditCardStatePtr>>& creditCardListState() {
    static auto* value = contentListsNewValue<CreditCardStatePtr>("creditCardListState", [](const auto&, const auto& state) {
        return contentListsConverted<CreditCardState>(state.creditCards);
    });
    return *value;
}

CascadeValueNotifier<SharedList<IbanStatePtr>>& ibanListState() {
    static auto* value = contentListsNewValue<IbanStatePtr>("ibanListState", [](const auto&, const auto& state) {
        return contentListsConverted<IbanState>(state.ibans);
    });
    return *value;
}

CascadeValueNotifier<QString>& paymentSearchQueryState() {
    static CascadeValueNotifier<QString> value(QString(), {}, {}, QStringLiteral("paymentSearchQueryState"));
    return value;
}

void storySetPaymentSearchQuery(const QString& query) { paymentSearchQueryState().setValue(query); }

CascadeValueNotifier<SharedList<PaymentElementPtr>>& filteredPaymentListState() {
    static CascadeValueNotifier<SharedList<PaymentElementPtr>> value(
        contentListsEmpty<PaymentElementPtr>(),
        [] {
            const QString query = paymentSearchQueryState().value().toLower();
            auto filtered = std::make_shared<std::vector<PaymentElementPtr>>();
            for (const CreditCardStatePtr& card : *creditCardListState().value()) {
                if (card->cardTitle().toLower().contains(query)) filtered->push_back(card);
            }
            for (const IbanStatePtr& iban : *ibanListState().value()) {
                if (iban->ibanTitle().toLower().contains(query)) filtered->push_back(iban);
            }
            return SharedList<PaymentElementPtr>(std::move(filtered));
        },
        {creditCardListState().cascadeIdx(), ibanListState().cascadeIdx(), paymentSearchQueryState().cascadeIdx()},
        QStringLiteral("filteredPaymentListState"));
    return value;
}

DetailedStrength getAccountStrength(const InternetAccountState& account) {
    if (!currentVault().value()) throw StateError("getAccountStrength: no current vault");
    const int64_t occurrences = contentListsOccurrenceCounter()(account.password());
    return getAccountStatePasswordStrength(account, occurrences - 1);
}

int64_t accountCount(const std::vector<InternetAccountStatePtr>& accounts, AggStrength strength) {
    int64_t count = 0;
    for (const InternetAccountStatePtr& account : accounts) {
        if (account->hasPassword() && account->strength() && account->strength()->aggStrength == strength) ++count;
    }
    return count;
}

InternetAccountStatePtr findInternetAccountIn(const std::vector<InternetAccountStatePtr>& accounts, const QString& id,
                                              const QString& context) {
    const QString noMatch = context == QLatin1String("findInternetAccount")
                                ? QStringLiteral("No account with id ")
                                : QStringLiteral("No internet account with id ");
    return contentListsFindOne(accounts, id, noMatch, QStringLiteral("Several accounts with same ID "), context);
}

SecureCodeStatePtr findSecureCodeIn(const std::vector<SecureCodeStatePtr>& codes, const QString& id,
                                    const QString& context) {
    return contentListsFindOne(codes, id, QStringLiteral("No secure code with id "),
                               QStringLiteral("Several codes with same ID "), context);
}

InternetAccountStatePtr findInternetAccount(const QString& id) {
    if (!currentVault().value()) return nullptr;
    const ContentListsSource source = contentListsCurrentSource();
    const std::vector<InternetAccountStatePtr>* accounts =
        source.perso ? &source.perso->internetAccounts : source.pro ? &source.pro->internetAccounts : nullptr;
    const std::vector<InternetAccountStatePtr> none;
    const InternetAccountStatePtr found =
        findInternetAccountIn(accounts ? *accounts : none, id, QStringLiteral("findInternetAccount"));
    if (!found) return nullptr;
    InternetAccountState::Changes changes;
    if (found->hasPassword()) changes.strength = getAccountStrength(*found);
    return found->copyWith(changes);
}

SecureCodeStatePtr findSecureCode(const QString& id) {
    if (!currentVault().value()) return nullptr;
    const ContentListsSource source = contentListsCurrentSource();
    const std::vector<SecureCodeStatePtr> none;
    const std::vector<SecureCodeStatePtr>& codes =
        source.perso ? source.perso->secureCodes : source.pro ? source.pro->secureCodes : none;
    return findSecureCodeIn(codes, id, QStringLiteral("findSecureCode"));
}

ConnectorAccountStatePtr findConnectorAccount(const QString& url, const std::optional<QString>& userId) {
    const ContentListsSource source = contentListsCurrentSource();
    const std::vector<ConnectorAccountStatePtr> none;
    const std::vector<ConnectorAccountStatePtr>& accounts =
        source.perso ? source.perso->connectorAccounts : source.pro ? source.pro->connectorAccounts : none;
    const bool matchUser = userId && !userId->isEmpty();
    for (const ConnectorAccountStatePtr& account : accounts) {
        if (account->url() == url && (!matchUser || account->userId() == *userId)) return account;
    }
    return nullptr;
}

CreditCardStatePtr creditCardWithId(const std::vector<CreditCardStatePtr>& cards, const QString& id) {
    return contentListsSingle(cards, id, QStringLiteral("No credit card with id "),
                              QStringLiteral("Several credit cards with same ID "));
}

IbanStatePtr ibanWithId(const std::vector<IbanStatePtr>& ibans, const QString& id) {
    return contentListsSingle(ibans, id, QStringLiteral("No iban with id "), QStringLiteral("Several ibans with same ID "));
}

CreditCardStatePtr useCreditCard(const QString& id) { return creditCardWithId(*creditCardListState().value(), id); }

IbanStatePtr useIban(const QString& id) { return ibanWithId(*ibanListState().value(), id); }
