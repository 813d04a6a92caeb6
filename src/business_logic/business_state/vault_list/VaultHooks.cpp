/*
 * Each hook fills its cached value in its constructor and, if it listens, then subscribes to the
 * notifier behind that value. A notification updates the cached value before changed() is emitted,
 * so a slot that calls the accessor gets the new result. The name and count hooks emit only when
 * their result differs; the others emit on every notification they receive. Payment lookups turn a
 * lookup exception into error text, and the personal vault hook follows two levels, the current
 * vault and then that vault's orchestrator.
 */
#include "business_logic/business_state/vault_list/VaultHooks.h"

#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"

#include <utility>

UseVaultNameWithId::UseVaultNameWithId(int64_t index, QObject* parent) : QObject(parent), m_index(index) {
    refresh();
    m_subscription = vaultListOrchestrator().subscribe([this](const VaultDescriptionList&) {
        // Copied before refresh() overwrites it, so a list change that leaves this vault's name
        // alone emits nothing.
        const QString previous = m_name;
        refresh();
        if (m_name != previous) emit changed();
    });
}

void UseVaultNameWithId::refresh() {
    const std::optional<VaultPublicDescription> description = vaultDTOWithId(m_index);
    m_name = description ? vaultDisplayName(*description) : QString();
}

UseCurrentVault::UseCurrentVault(bool listen, QObject* parent) : QObject(parent), m_value(currentVault().value()) {
    if (!listen) return;
    m_subscription = currentVault().subscribe([this](const std::optional<CurrentVault>& vault) {
        m_value = vault;
        emit changed();
    });
}

UseAccountCount::UseAccountCount(AggStrength strength, QObject* parent) : QObject(parent), m_strength(strength) {
    refresh();
    m_subscription = internetAccountListState().subscribe([this](const SharedList<InternetAccountStatePtr>&) {
        // If the count was 3 and an account of another colour is added, it stays 3 and no signal
        // goes out.
        const int64_t previous = m_count;
        refresh();
        if (m_count != previous) emit changed();
    });
}

void UseAccountCount::refresh() { m_count = accountCount(*internetAccountListState().value(), m_strength); }

UseInternetAccount::UseInternetAccount(QString id, QObject* parent) : QObject(parent), m_id(std::move(id)) {
    refresh();
    m_subscription = internetAccountListState().subscribe([this](const SharedList<InternetAccountStatePtr>&) {
        refresh();
        emit changed();
    });
}

void UseInternetAccount::refresh() {
    // Locking the vault empties the list, so a hook still alive then ends up with no account and
    // the miss is reported.
    m_account = findInternetAccountIn(*internetAccountListState().value(), m_id, QStringLiteral("useInternetAccount"));
}

UseSecureCode::UseSecureCode(QString id, QObject* parent) : QObject(parent), m_id(std::move(id)) {
    refresh();
    m_subscription = secureCodeListState().subscribe([this](const SharedList<SecureCodeStatePtr>&) {
        refresh();
        emit changed();
    });
}

void UseSecureCode::refresh() {
    m_code = findSecureCodeIn(*secureCodeListState().value(), m_id, QStringLiteral("useSecureCode"));
}

UseCreditCard::UseCreditCard(QString id, bool listen, QObject* parent) : QObject(parent), m_id(std::move(id)) {
    // Runs before the listen test because it is the only read a non-listening hook makes.
    refresh();
    if (!listen) return;
    m_subscription = creditCardListState().subscribe([this](const SharedList<CreditCardStatePtr>&) {
        refresh();
        emit changed();
    });
}

namespace {

// A payment element looked up by a hook: the element, or the lookup's error
// text when there is none or several.
template <class Ptr, class Find>
void hooksLookUpPayment(Ptr& found, std::optional<QString>& error, Find find) {
    try {
        found = find();
        error.reset();
    } catch (const PaymentLookupError& failure) {
        // Drops the element from an earlier lookup, so a deleted card or IBAN does not linger
        // beside the error.
        found = nullptr;
        error = QString::fromStdString(failure.what());
    }
}

}  // namespace

void UseCreditCard::refresh() {
    hooksLookUpPayment(m_card, m_error, [this] { return creditCardWithId(*creditCardListState().value(), m_id); });
}

UseIban::UseIban(QString id, bool listen, QObject* parent) : QObject(parent), m_id(std::move(id)) {
    refresh();
    if (!listen) return;
    m_subscription = ibanListState().subscribe([this](const SharedList<IbanStatePtr>&) {
        refresh();
        emit changed();
    });
}

void UseIban::refresh() {
    hooksLookUpPayment(m_iban, m_error, [this] { return ibanWithId(*ibanListState().value(), m_id); });
}

namespace {

PersoVaultOrchestratorPtr hooksCurrentPersoOrchestrator() {
    const std::optional<CurrentVault> vault = currentVault().value();
    // A Pro vault is ruled out before its index can be used to look up a personal vault.
    if (!vault || vault->isPro) return nullptr;
    return personalVault(vault->index);
}

}  // namespace

UsePersoVaultState::UsePersoVaultState(bool listen, QObject* parent) : QObject(parent), m_listen(listen) {
    // follow() reads m_listen, which the initializer list has already set.
    follow();
    if (!listen) return;
    m_vaultSubscription = currentVault().subscribe([this](const std::optional<CurrentVault>&) {
        follow();
        emit changed();
    });
}

void UsePersoVaultState::follow() {
    // Must come first: otherwise the previous vault's orchestrator could still overwrite m_state.
    // Going from a personal vault to a Pro one leaves a null state and no state subscription.
    m_stateSubscription.unsubscribe();
    const PersoVaultOrchestratorPtr orchestrator = hooksCurrentPersoOrchestrator();
    m_state = orchestrator ? orchestrator->value() : nullptr;
    if (!orchestrator || !m_listen) return;
    m_stateSubscription = orchestrator->subscribe([this](const PersoVaultStatePtr& state) {
        m_state = state;
        emit changed();
    });
}

PersoVaultStatePtr usePersoVaultState() {
    const PersoVaultOrchestratorPtr orchestrator = hooksCurrentPersoOrchestrator();
    return orchestrator ? orchestrator->value() : nullptr;
}
