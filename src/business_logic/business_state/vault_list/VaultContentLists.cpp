#include "business_logic/business_state/vault_list/VaultContentLists.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/error_reporter/StackTrace.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/services/password_strength/PasswordStrength.h"

#include <QHashFunctions>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdint>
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
// account's rating key, the rated copies and the rating each copy holds (none
// for an account without password). A recompute over the same account objects
// (another vault changed, or a state republished with the same accounts)
// computes no key again, reads no rated copy to compare, and keeps each rated
// copy whose rating did not change. Dropped as soon as the list is empty (no
// current vault, locked).
//
// A list made of exactly the same objects in the same places as the last one
// rated, in the same vault, has the same ratings: the duplicate counts the
// orchestrators give are those of the published state's accounts, so they
// are the same too, and the cached strengths do not change. It is listed
// again without reading any account (ratings that failed are tried again).
struct ContentListsRatingMemo {
    SharedList<InternetAccountStatePtr> accounts;
    std::vector<std::optional<PasswordRatingCache::Key>> keys;
    SharedList<InternetAccountStatePtr> rated;
    std::vector<std::optional<DetailedStrength>> ratings;
    std::optional<CurrentVault> vault;
    bool allRated = false;  // no rating failed
    // qHash of each account's password (0 without password): finds, without
    // reading the accounts, those whose duplicate count an edit may change.
    std::vector<std::size_t> passwordHashes;
};

ContentListsRatingMemo& contentListsRatingMemo() {
    static ContentListsRatingMemo memo;
    return memo;
}

// Asks the memory for what a rating reads of an account: the account itself
// now, and the text of its password (and, for a new object, of the fields its
// key hashes) once the account has arrived. Lists of 100,000 accounts do not
// fit in the processor's caches: read one by one, each of these would wait.
constexpr std::size_t contentListsObjectsAhead = 16;
constexpr std::size_t contentListsTextsAhead = 8;

void contentListsPrefetchObject(const void* object) {
    __builtin_prefetch(object);
    // The fields lie on the next line of the object (a rated copy's
    // reference count lies just before it, on the line already asked).
    __builtin_prefetch(static_cast<const char*>(object) + 64);
}

// The reference count of an object made by std::make_shared, just before it.
void contentListsPrefetchCount(const void* object) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(object) - 16), 1);
}

void contentListsPrefetchTexts(const InternetAccountState& account, bool withKeyFields) {
    __builtin_prefetch(account.password().constData());
    if (!withKeyFields) return;
    __builtin_prefetch(account.name().constData());
    __builtin_prefetch(account.login().constData());
    __builtin_prefetch(account.urls().constData());
}

// The same objects in the same places as the memo's, in the same vault.
bool contentListsSameAsRated(const ContentListsRatingMemo& memo, const std::vector<InternetAccountStatePtr>& list,
                             const std::optional<CurrentVault>& vault) {
    if (!memo.accounts || !memo.allRated || memo.vault != vault || memo.accounts->size() != list.size()) return false;
    const std::vector<InternetAccountStatePtr>& known = *memo.accounts;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (known[i].get() != list[i].get()) return false;
    }
    return true;
}

std::size_t contentListsPasswordHash(const InternetAccountState& account) {
    // Never 0, which marks an account without password.
    return qHash(account.password()) | 1U;
}

// Beyond this many accounts replaced, the list is rated as a whole.
constexpr std::size_t contentListsMaxFollowed = 64;

// The rated list of an edit's republication, made from the last one: the
// accounts before and after the span the edit replaced (the same objects, in
// the same order) keep their rated copies, those in the span are rated, and
// those outside it that share an old or new password of the span get their
// duplicate count again. None when the list is not the last one rated with a
// span of a few accounts replaced (then it is rated whole). The ratings are
// those of the whole rating: the same strengths (the span's are asked of the
// shared cache, outside the vault's run, whose entries are left as they are)
// with the duplicate counts the orchestrator gives for the published state.
SharedList<InternetAccountStatePtr> contentListsFollowedRatings(ContentListsRatingMemo& memo,
                                                              SharedList<InternetAccountStatePtr>& accounts,
                                                              const std::optional<CurrentVault>& vault) {
    if (!memo.accounts || !memo.allRated || memo.vault != vault) return nullptr;
    const std::vector<InternetAccountStatePtr>& before = *memo.accounts;
    const std::vector<InternetAccountStatePtr>& list = *accounts;
    const std::size_t shortest = std::min(before.size(), list.size());
    std::size_t head = 0;
    while (head < shortest && before[head].get() == list[head].get()) ++head;
    std::size_t tail = 0;
    while (tail < shortest - head &&
           before[before.size() - 1 - tail].get() == list[list.size() - 1 - tail].get())
        ++tail;
    const std::size_t removed = before.size() - head - tail;
    const std::size_t added = list.size() - head - tail;
    if (removed > contentListsMaxFollowed || added > contentListsMaxFollowed) return nullptr;

    const std::function<int64_t(const QString&)> occurrences = contentListsOccurrenceCounter();
    const AccountPasswordRater& rater = AccountPasswordRater::shared();
    // The passwords whose number of uses the edit may have changed.
    std::vector<std::size_t> touched;
    for (std::size_t i = head; i < head + removed; ++i)
        if (memo.passwordHashes[i] != 0) touched.push_back(memo.passwordHashes[i]);

    const std::size_t count = list.size();
    auto rated = std::make_shared<std::vector<InternetAccountStatePtr>>();
    rated->reserve(count);
    std::vector<std::optional<PasswordRatingCache::Key>> keys;
    keys.reserve(count);
    std::vector<std::optional<DetailedStrength>> ratings;
    ratings.reserve(count);
    std::vector<std::size_t> hashes;
    hashes.reserve(count);
    const auto keep = [&](std::size_t from) {
        rated->push_back((*memo.rated)[from]);
        keys.push_back(memo.keys[from]);
        ratings.push_back(memo.ratings[from]);
        hashes.push_back(memo.passwordHashes[from]);
    };
    for (std::size_t i = 0; i < head; ++i) keep(i);
    bool allRated = true;
    for (std::size_t i = head; i < head + added; ++i) {
        const InternetAccountStatePtr& account = list[i];
        if (!account->hasPassword()) {
            rated->push_back(account);
            keys.push_back(std::nullopt);
            ratings.push_back(std::nullopt);
            hashes.push_back(0);
            continue;
        }
        const int64_t duplicates = occurrences(account->password()) - 1;
        const DetailedStrength strength = rater.rate(account->password(), account->urls(), account->name(),
                                                     account->login(), duplicates);
        allRated = allRated && strength.entropicStrength != EntropicStrength::unknown;
        InternetAccountState::Changes changes;
        changes.strength = strength;
        rated->push_back(account->copyWith(changes));
        keys.push_back(rater.ratingKey(*account));
        ratings.push_back(strength);
        hashes.push_back(contentListsPasswordHash(*account));
        touched.push_back(hashes.back());
    }
    for (std::size_t i = before.size() - tail; i < before.size(); ++i) keep(i);

    // The accounts outside the span sharing a touched password: the same
    // strength, the duplicate count of now.
    if (!touched.empty()) {
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (std::size_t i = 0; i < count; ++i) {
            if (i == head) i += added;
            if (i >= count) break;
            if (hashes[i] == 0 || !std::binary_search(touched.begin(), touched.end(), hashes[i])) continue;
            const InternetAccountStatePtr& account = list[i];
            const DetailedStrength strength =
                AccountPasswordRater::ratingOf(ratings[i]->entropicStrength, occurrences(account->password()) - 1);
            if (strength == *ratings[i]) continue;
            ratings[i] = strength;
            InternetAccountState::Changes changes;
            changes.strength = strength;
            (*rated)[i] = account->copyWith(changes);
        }
    }
    if (!allRated) return nullptr;
    memo = {std::move(accounts), std::move(keys), rated, std::move(ratings), vault, true, std::move(hashes)};
    return rated;
}

// The search keys of the rated copies a rating made, made in a worker: the
// screen's tree holds the copies, not the state's accounts whose keys the
// engine prepares, so that the first keystroke finds them made. Stops early
// once the copies' list is let go (another rating, a lock).
void contentListsPrepareSearchKeys(std::vector<InternetAccountStatePtr> copies) {
    if (copies.empty()) return;
    (void)QtConcurrent::run([copies = std::move(copies)]() mutable {
        std::size_t read = 0;
        for (const InternetAccountStatePtr& account : copies) {
            if ((++read & 255) == 0 && account.use_count() <= 1) break;
            try {
                (void)account->searchableName();
                (void)account->searchableLogin();
                (void)account->searchableNote();
                (void)account->searchableUrls();
            } catch (...) {
                // Left to the search, which reports it.
            }
        }
        copies.clear();  // the last holder may be this worker
    });
}

// Each account with a password gets its rating. The ratings are kept for the
// list's accounts as long as they are in it, however many there are.
SharedList<InternetAccountStatePtr> contentListsRatedAccounts(SharedList<InternetAccountStatePtr> accounts) {
    ContentListsRatingMemo& memo = contentListsRatingMemo();
    const std::optional<CurrentVault> vault = currentVault().value();
    if (contentListsSameAsRated(memo, *accounts, vault)) {
        // A new list of the same rated copies. No run: the cache keeps the
        // entries of the last one, which are this list's.
        const std::vector<InternetAccountStatePtr>& previous = *memo.rated;
        auto rated = std::make_shared<std::vector<InternetAccountStatePtr>>();
        rated->reserve(previous.size());
        for (std::size_t i = 0; i < previous.size(); ++i) {
            if (i + contentListsObjectsAhead < previous.size())
                contentListsPrefetchCount(previous[i + contentListsObjectsAhead].get());
            rated->push_back(previous[i]);
        }
        memo.accounts = std::move(accounts);
        memo.rated = rated;
        return rated;
    }

    if (SharedList<InternetAccountStatePtr> followed = contentListsFollowedRatings(memo, accounts, vault))
        return followed;

    const std::function<int64_t(const QString&)> occurrences = contentListsOccurrenceCounter();
    const AccountPasswordRater& rater = AccountPasswordRater::shared();
    const std::vector<InternetAccountStatePtr>& list = *accounts;
    const std::size_t count = list.size();
    PasswordRatingCache::VaultRun run(rater.cache(), QStringLiteral("internetAccountListState"), count);

    // The previous run's accounts, matched position by position on identity
    // alone (the two pointer arrays are read in order): a known object keeps
    // its key and whether it has a password.
    const std::size_t known = memo.accounts ? std::min(memo.accounts->size(), count) : 0;
    std::vector<char> same(count, 0);
    std::vector<char> withPassword(count, 0);
    std::vector<std::optional<PasswordRatingCache::Key>> keys(count);
    std::vector<std::size_t> hashes(count, 0);
    for (std::size_t i = 0; i < known; ++i) {
        if ((*memo.accounts)[i].get() != list[i].get()) continue;
        same[i] = 1;
        withPassword[i] = memo.ratings[i].has_value() ? 1 : 0;
        keys[i] = memo.keys[i];
        hashes[i] = memo.passwordHashes[i];
    }
    // A new object is read for its password and, when it has one, its key.
    for (std::size_t i = 0; i < count; ++i) {
        if (i + contentListsObjectsAhead < count && !same[i + contentListsObjectsAhead])
            contentListsPrefetchObject(list[i + contentListsObjectsAhead].get());
        if (i + contentListsTextsAhead < count && !same[i + contentListsTextsAhead])
            contentListsPrefetchTexts(*list[i + contentListsTextsAhead], true);
        if (same[i]) continue;
        const InternetAccountState& account = *list[i];
        if (!account.hasPassword()) continue;
        withPassword[i] = 1;
        keys[i] = rater.ratingKey(account);
        hashes[i] = contentListsPasswordHash(account);
    }
    // The cached strengths, all in one pass over the vault's table.
    std::vector<std::optional<EntropicStrength>> cached(count);
    run.findEach(keys, cached);

    auto rated = std::make_shared<std::vector<InternetAccountStatePtr>>();
    rated->reserve(count);
    std::vector<std::optional<DetailedStrength>> ratings(count);
    std::vector<InternetAccountStatePtr> copies;
    bool allRated = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (const std::size_t next = i + contentListsObjectsAhead; next < count && withPassword[next]) {
            contentListsPrefetchObject(list[next].get());
            if (same[next]) contentListsPrefetchObject((*memo.rated)[next].get());
        }
        if (const std::size_t next = i + contentListsTextsAhead; next < count && withPassword[next])
            contentListsPrefetchTexts(*list[next], false);
        const InternetAccountStatePtr& account = list[i];
        if (!withPassword[i]) {
            // The state's accounts carry no rating: one without password stays as it is.
            rated->push_back(account);
            continue;
        }
        const int64_t duplicates = occurrences(account->password()) - 1;
        const DetailedStrength strength = cached[i] ? AccountPasswordRater::ratingOf(*cached[i], duplicates)
                                                    : rater.rate(*account, keys[i], duplicates, run);
        ratings[i] = strength;
        allRated = allRated && strength.entropicStrength != EntropicStrength::unknown;
        if (same[i] && *memo.ratings[i] == strength) {
            rated->push_back((*memo.rated)[i]);
            continue;
        }
        InternetAccountState::Changes changes;
        changes.strength = strength;
        rated->push_back(account->copyWith(changes));
        copies.push_back(rated->back());
    }
    memo = {std::move(accounts), std::move(keys), rated, std::move(ratings), vault, allRated, std::move(hashes)};
    contentListsPrepareSearchKeys(std::move(copies));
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
    return findConnectorAccountIn(accounts, url, userId);
}

ConnectorAccountStatePtr findConnectorAccountIn(const std::vector<ConnectorAccountStatePtr>& accounts,
                                                const QString& url, const std::optional<QString>& userId) {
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
