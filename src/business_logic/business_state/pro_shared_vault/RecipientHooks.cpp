/*
 * Keeps three small observable states for the shared-vault screens in step with the current vault.
 * In the two list classes, new inputs raise m_inputs and start a coroutine, which remembers that
 * number and stores its answer only if the object still exists and the number is unchanged.
 * result() then turns the flags and the stored list into what a widget shows. The count class
 * fetches nothing: it reads the current vault's orchestrator and emits changed() when the count
 * differs from before.
 */
#include "business_logic/business_state/pro_shared_vault/RecipientHooks.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"

#include <QPointer>

#include <utility>

namespace {

// The orchestrator of the current vault when it is a Pro vault that still has one.
ProVaultOrchestratorPtr recipientHooksCurrentPro() {
    const std::optional<CurrentVault> vault = currentVault().value();
    return vault && vault->isPro ? proVault(vault->index) : nullptr;
}

const QString kRecipientListContext = QStringLiteral("useProSharedVaultRecipientList");
const QString kCandidateListContext = QStringLiteral("useProSharedVaultRecipientCandidateList");

}  // namespace

UseProSharedVaultRecipientList::UseProSharedVaultRecipientList(int64_t sharedVaultId, QObject* parent)
    : QObject(parent), m_sharedVaultId(sharedVaultId) {
    m_vault = currentVault().subscribe([this](const std::optional<CurrentVault>&) { inputsChanged(); });
    reload();
}

RecipientListResult UseProSharedVaultRecipientList::result() const {
    RecipientListResult result;
    // Loading is tested first, so a reload after a failure shows as loading although m_error stays
    // true until a fetch succeeds.
    if (m_loading) result.kind = RecipientListLoading{};
    else if (m_error) result.kind = RecipientListError{};
    else result.kind = RecipientList{m_recipients};
    // The returned reload may be kept longer than this object; the QPointer is then null and the
    // call does nothing. QPointer to this type needs a non-const pointer, hence the cast.
    QPointer<UseProSharedVaultRecipientList> guard(const_cast<UseProSharedVaultRecipientList*>(this));
    result.reload = [guard] {
        if (guard) guard->reload();
    };
    return result;
}

void UseProSharedVaultRecipientList::setSharedVaultId(int64_t sharedVaultId) {
    if (sharedVaultId == m_sharedVaultId) return;
    m_sharedVaultId = sharedVaultId;
    inputsChanged();
}

void UseProSharedVaultRecipientList::inputsChanged() {
    // Raised before load() reads it, so fetches already running hold an older number. A plain
    // reload() leaves it alone, and a running fetch then stays valid.
    ++m_inputs;
    reload();
}

void UseProSharedVaultRecipientList::reload() { fireAndForget(load(), kRecipientListContext); }

QCoro::Task<> UseProSharedVaultRecipientList::load() {
    const ProVaultOrchestratorPtr orchestrator = recipientHooksCurrentPro();
    if (!orchestrator) co_return;
    // Taken before the co_await, since the object may be deleted or its inputs changed while the
    // coroutine is suspended.
    QPointer<UseProSharedVaultRecipientList> guard(this);
    const uint64_t inputs = m_inputs;
    if (!m_loading) {
        m_loading = true;
        emit changed();
    }
    try {
        auto fetching = orchestrator->getRecipientsForSharedVaults(m_sharedVaultId);
        std::vector<ProSharedVaultRecipientWithEmail> recipients = co_await std::move(fetching);
        // The guard must be tested first, as m_inputs cannot be read once the object is gone. A
        // fetch started at 4 that resumes when m_inputs is 5 leaves the list and the flags
        // untouched.
        if (!guard || guard->m_inputs != inputs) co_return;
        m_recipients = std::move(recipients);
        m_loading = false;
        m_error = false;
        emit changed();
    } catch (...) {
        // Reported before the check, so a failure for outdated inputs is still reported though it
        // changes nothing on screen.
        reportCurrentException(kRecipientListContext);
        if (!guard || guard->m_inputs != inputs) co_return;
        m_loading = false;
        m_error = true;
        emit changed();
    }
}

UseProSharedVaultRecipientCandidateList::UseProSharedVaultRecipientCandidateList(int64_t sharedVaultId,
                                                                                 QString typedText, QObject* parent)
    : QObject(parent), m_sharedVaultId(sharedVaultId), m_typedText(std::move(typedText)) {
    m_vault = currentVault().subscribe([this](const std::optional<CurrentVault>&) { inputsChanged(); });
    reload();
}

RecipientCandidateListResult UseProSharedVaultRecipientCandidateList::result() const {
    RecipientCandidateListResult result;
    if (m_loading) result.kind = RecipientCandidateListLoading{};
    else if (m_error) result.kind = RecipientCandidateListError{};
    else result.kind = RecipientCandidateList{m_candidates};
    QPointer<UseProSharedVaultRecipientCandidateList> guard(const_cast<UseProSharedVaultRecipientCandidateList*>(this));
    result.reload = [guard] {
        if (guard) guard->reload();
    };
    return result;
}

void UseProSharedVaultRecipientCandidateList::setSharedVaultId(int64_t sharedVaultId) {
    if (sharedVaultId == m_sharedVaultId) return;
    m_sharedVaultId = sharedVaultId;
    inputsChanged();
}

void UseProSharedVaultRecipientCandidateList::setTypedText(const QString& typedText) {
    if (typedText == m_typedText) return;
    m_typedText = typedText;
    inputsChanged();
}

void UseProSharedVaultRecipientCandidateList::inputsChanged() {
    ++m_inputs;
    // A search still running is for older inputs and will be dropped: when no
    // new search starts, nothing is loading any more.
    if (m_loading) {
        m_loading = false;
        emit changed();
    }
    reload();
}

void UseProSharedVaultRecipientCandidateList::reload() { fireAndForget(search(), kCandidateListContext); }

QCoro::Task<> UseProSharedVaultRecipientCandidateList::search() {
    // With "abc" typed, a search starts; cutting the text to "ab" raises m_inputs, clears the
    // loading flag and returns here. The answer for "abc" then finds another number and is
    // dropped, so the earlier candidates stay.
    if (m_typedText.size() < 3) co_return;
    const ProVaultOrchestratorPtr orchestrator = recipientHooksCurrentPro();
    if (!orchestrator) co_return;
    QPointer<UseProSharedVaultRecipientCandidateList> guard(this);
    const uint64_t inputs = m_inputs;
    if (!m_loading) {
        m_loading = true;
        emit changed();
    }
    try {
        auto searching = orchestrator->getMatchingEmailAddressesForSharing(m_typedText);
        QStringList candidates = co_await std::move(searching);
        if (!guard || guard->m_inputs != inputs) co_return;
        m_candidates = std::move(candidates);
        m_loading = false;
        m_error = false;
        emit changed();
    } catch (...) {
        reportCurrentException(kCandidateListContext);
        if (!guard || guard->m_inputs != inputs) co_return;
        m_loading = false;
        m_error = true;
        emit changed();
    }
}

UseSharedVaultRecipientCount::UseSharedVaultRecipientCount(QString elementId, QObject* parent)
    : QObject(parent), m_elementId(std::move(elementId)) {
    // The first count is set without changed(); later changes are compared with the count before
    // them.
    followCurrentVault();
    m_vault = currentVault().subscribe([this](const std::optional<CurrentVault>&) {
        const std::optional<int64_t> previous = m_count;
        followCurrentVault();
        if (m_count != previous) emit changed();
    });
}

void UseSharedVaultRecipientCount::followCurrentVault() {
    // The old source is dropped first, so a vault that is no longer current cannot trigger a
    // refresh. The listener takes its argument as auto because the Pro and personal sources
    // deliver different types; it ignores the value and reads everything again in refresh().
    m_source.unsubscribe();
    const auto listen = [this](const auto&) {
        const std::optional<int64_t> previous = m_count;
        refresh();
        if (m_count != previous) emit changed();
    };
    const std::optional<CurrentVault> vault = currentVault().value();
    if (vault && vault->isPro) {
        if (const ProVaultOrchestratorPtr orchestrator = proVault(vault->index))
            m_source = orchestrator->nbRecipients.subscribe(listen);
    } else if (vault) {
        if (const PersoVaultOrchestratorPtr orchestrator = personalVault(vault->index))
            m_source = orchestrator->subscribe(listen);
    }
    refresh();
}

void UseSharedVaultRecipientCount::refresh() {
    // Cleared first, so each early return below means "not known", which differs from the 0 given
    // without a current vault.
    m_count.reset();
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault) {
        m_count = 0;
        return;
    }
    if (vault->isPro) {
        const ProVaultOrchestratorPtr orchestrator = proVault(vault->index);
        const std::optional<int64_t> number = elementid::parentSharedVaultServerId(m_elementId);
        if (!orchestrator || !number) return;
        const ProVaultOrchestrator::RecipientCounts& counts = orchestrator->nbRecipients.value();
        if (!counts) return;
        const auto found = counts->find(*number);
        // A shared vault missing from the counts stays unknown instead of becoming 0; an entry of
        // 3 gives 3.
        if (found != counts->end()) m_count = found->second;
        return;
    }
    const PersoVaultOrchestratorPtr orchestrator = personalVault(vault->index);
    const PersoVaultStateUnlockedPtr unlocked = orchestrator ? orchestrator->unlockedState() : nullptr;
    if (!unlocked) return;
    if (const SharedVaultDTO* sharedVault = unlocked->sharedVaults.find(elementid::parentSharedVaultID(m_elementId)))
        m_count = static_cast<int64_t>(sharedVault->recipients.size());
}
