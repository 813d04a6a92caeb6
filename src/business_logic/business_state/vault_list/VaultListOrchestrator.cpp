/*
 * Holds the stored vault list and one orchestrator per vault in two maps, and publishes the list's
 * descriptions as an observable value. Adding a vault writes the changed list first, then replaces
 * the list in memory, fills the map and recomputes the published value, so a failed write stops
 * the chain before memory changes. The stored list must be set before any method that reads it is
 * called. The free functions at the end go through the single shared instance: orchestrators are
 * looked up in the maps, descriptions in the published value.
 */
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"

#include "business_logic/platform_and_web_services/local_filesystem/RawVaultListPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/LateInitializationError.h"

#include <algorithm>
#include <utility>

namespace {

// One shared empty list serves as start value and as reset value, so the published pointer is not
// null before the first recompute.
VaultDescriptionList vaultListEmptyDescriptions() {
    static const VaultDescriptionList empty = std::make_shared<const std::vector<VaultPublicDescription>>();
    return empty;
}

}  // namespace

// Passes no compute function and no dependencies, so a change of the stored list shows only after
// a call to recomputeState.
VaultListOrchestrator::VaultListOrchestrator(CascadeStateNotifier& registry)
    : CascadeValueNotifier<VaultDescriptionList>(vaultListEmptyDescriptions(), {}, {},
                                                 QStringLiteral("vaultListOrchestrator"), registry) {}

// The reference points into the optional, so a later replacement of the list changes what it
// shows. A coroutine that needs the old content across a suspension must copy it.
const PersistableVaultList& VaultListOrchestrator::rawVaultList() const {
    if (!m_rawVaultList) throw LateInitializationError::notInitialized("rawVaultList");
    return *m_rawVaultList;
}

void VaultListOrchestrator::setRawVaultList(PersistableVaultList list) { m_rawVaultList = std::move(list); }

void VaultListOrchestrator::recomputeState() {
    setValue(std::make_shared<const std::vector<VaultPublicDescription>>(rawVaultList().descriptions()));
}

QCoro::Task<> VaultListOrchestrator::addPersoVault(PersoVaultOrchestratorPtr orchestrator) {
    const PersoVaultPublicDescription description = orchestrator->description();
    const int64_t index = description.index;
    std::vector<PersoVaultPublicDescription> persoVaults = rawVaultList().persoVaultList;
    persoVaults.push_back(description);
    // The new vault uses up its own index, so the next one is one higher: index 4 gives
    // nextVaultIndex 5.
    PersistableVaultList changed = rawVaultList().copyWith(index + 1, std::move(persoVaults));
    // Written first: a failed write leaves the list in memory as it was, so a
    // later write never stores a vault without its orchestrator.
    QCoro::Task<> writing = m_persist ? m_persist(changed) : RawVaultListPersistor::persist(changed);
    co_await std::move(writing);
    m_rawVaultList = std::move(changed);
    persoVaultOrchestrators[index] = std::move(orchestrator);
    // Comes last, so whoever looks up a vault from the new value finds its orchestrator already in
    // the map.
    recomputeState();
}

QCoro::Task<> VaultListOrchestrator::addProVault(ProVaultOrchestratorPtr orchestrator) {
    const ProVaultPublicDescription description = orchestrator->description();
    const int64_t index = description.index();
    // writeThenApply runs this change twice, once for the file and once for memory, so it captures
    // by value and edits only the list it is given.
    auto writing = writeThenApply([description, index](PersistableVaultList list) {
        list.proVaultList.push_back(description);
        // Raises the counter without ever lowering it: index 4 turns a counter of 4 into 5, while
        // a counter already at 9 stays 9.
        list.nextVaultIndex = std::max(list.nextVaultIndex, index + 1);
        return list;
    });
    co_await std::move(writing);
    proVaultOrchestrators[index] = std::move(orchestrator);
    recomputeState();
}

QCoro::Task<> VaultListOrchestrator::persist() {
    // A copy, so replacing the list in memory during the write does not alter what is being
    // written.
    PersistableVaultList list = rawVaultList();
    QCoro::Task<> writing = m_persist ? m_persist(std::move(list)) : RawVaultListPersistor::persist(std::move(list));
    co_await std::move(writing);
}

QCoro::Task<> VaultListOrchestrator::writeThenApply(ListChange change) {
    // Since change is called again after the write, it must make the same edit each time and must
    // not use up its captured values.
    PersistableVaultList changed = change(rawVaultList());
    QCoro::Task<> writing = m_persist ? m_persist(std::move(changed)) : RawVaultListPersistor::persist(std::move(changed));
    co_await std::move(writing);
    // Applied afresh to the current list: if another vault was added during the write, that vault
    // stays and the edit lands on top of it.
    m_rawVaultList = change(rawVaultList());
}

QCoro::Task<int64_t> VaultListOrchestrator::getNextVaultIndex() {
    const auto hasFiles = [this](int64_t index) {
        const QString prefix = QStringLiteral("vault") + QString::number(index);
        return m_hasFileStartingWith ? m_hasFileStartingWith(prefix) : TessarynFiles::hasFileStartingWith(prefix);
    };
    // A prefix test: the files of vault 12 keep index 1 from being used, so
    // no index that still has files is ever handed out.
    while (hasFiles(rawVaultList().nextVaultIndex)) {
        // With nextVaultIndex 3 and files for vaults 3 and 4 only, two rounds raise it to 5.
        m_rawVaultList = rawVaultList().copyWith(rawVaultList().nextVaultIndex + 1);
    }
    // Nothing is reserved here: asking twice with no change to the list or the files in between
    // gives the same index.
    co_return rawVaultList().nextVaultIndex;
}

bool VaultListOrchestrator::isVaultNameTaken(const QString& name) const {
    for (const PersoVaultPublicDescription& description : rawVaultList().persoVaultList) {
        // The comparison is case-sensitive and trims nothing, so "Home" and "home" are two
        // different names.
        if (description.name == name) return true;
    }
    return false;
}

QCoro::Task<> VaultListOrchestrator::lockAll() {
    addLog(QStringLiteral("lockAll"));
    // Copies: a lock may change the maps while it runs.
    const std::map<int64_t, PersoVaultOrchestratorPtr> persoVaults = persoVaultOrchestrators;
    const std::map<int64_t, ProVaultOrchestratorPtr> proVaults = proVaultOrchestrators;
    for (const auto& [index, orchestrator] : persoVaults) {
        if (orchestrator && orchestrator->unlockedState()) {
            fireAndForget(orchestrator->lock(), QStringLiteral("lockAll"));
        }
    }
    for (const auto& [index, orchestrator] : proVaults) {
        // Checked when this vault's turn comes, after the earlier Pro locks have finished, so one
        // that was locked meanwhile is skipped.
        if (orchestrator && orchestrator->unlockedState()) {
            QCoro::Task<> locking = orchestrator->lock();
            co_await std::move(locking);
        }
    }
}

void VaultListOrchestrator::setFileFunctionsForTests(Persist persist, HasFileStartingWith hasFileStartingWith) {
    m_persist = std::move(persist);
    m_hasFileStartingWith = std::move(hasFileStartingWith);
}

// Afterwards rawVaultList() throws again until a test sets a new list.
void VaultListOrchestrator::resetForTests() {
    m_rawVaultList.reset();
    persoVaultOrchestrators.clear();
    proVaultOrchestrators.clear();
    m_persist = nullptr;
    m_hasFileStartingWith = nullptr;
    setValue(vaultListEmptyDescriptions());
}

VaultListOrchestrator& vaultListOrchestrator() {
    static VaultListOrchestrator instance;
    return instance;
}

PersoVaultOrchestratorPtr personalVault(int64_t index) {
    const auto& map = vaultListOrchestrator().persoVaultOrchestrators;
    // find rather than operator[], so asking for an unknown index does not insert an empty entry
    // into the map.
    const auto found = map.find(index);
    return found == map.end() ? nullptr : found->second;
}

ProVaultOrchestratorPtr proVault(int64_t index) {
    const auto& map = vaultListOrchestrator().proVaultOrchestrators;
    const auto found = map.find(index);
    return found == map.end() ? nullptr : found->second;
}

std::optional<VaultPublicDescription> vaultDTOWithId(int64_t index) {
    // Reads the published value, so a list just set is not seen here before recomputeState has
    // run.
    for (const VaultPublicDescription& description : *vaultListOrchestrator().value()) {
        if (vaultIndexOf(description) == index) return description;
    }
    return std::nullopt;
}

QString vaultDisplayName(const VaultPublicDescription& description) {
    if (const auto* perso = std::get_if<PersoVaultPublicDescription>(&description)) return perso->name;
    const auto& pro = std::get<ProVaultPublicDescription>(description);
    return pro.config().bankName + QStringLiteral(" - ") + pro.email();
}
