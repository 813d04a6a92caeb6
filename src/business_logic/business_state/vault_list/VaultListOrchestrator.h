#pragma once

// The root of all vault state: the stored vault list, and one orchestrator per
// vault (personal and Pro), keyed by the vault's index, for the whole run. Its
// value is the list of vault descriptions the vault list screen shows: the
// personal ones, then the Pro ones, each in stored order.
//
// Start-up and the vault lifecycle stories change the list and the maps
// themselves, always in this order: build a changed copy of rawVaultList(),
// setRawVaultList(), RawVaultListPersistor::persist, update the maps,
// recomputeState(). The maps are iterated in ascending index order.
//
// UI thread only.

#include "business_logic/business_state/cascade/CascadeValueNotifier.h"
#include "business_logic/business_state/vault_list/PersoVaultOrchestrator.h"
#include "business_logic/business_state/vault_list/ProVaultOrchestrator.h"
#include "business_logic/external_models/persistable_vault_list/PersistableVaultList.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// A new list at every recompute, so every recompute notifies.
using VaultDescriptionList = std::shared_ptr<const std::vector<VaultPublicDescription>>;

class VaultListOrchestrator : public CascadeValueNotifier<VaultDescriptionList> {
public:
    // Writes the list file (RawVaultListPersistor::persist by default).
    using Persist = std::function<QCoro::Task<>(PersistableVaultList)>;
    // Whether some file of the application directory starts with "v6-" + prefix.
    using HasFileStartingWith = std::function<bool(const QString& prefix)>;

    explicit VaultListOrchestrator(CascadeStateNotifier& registry = CascadeStateNotifier::shared());

    // The stored list; LateInitializationError naming "rawVaultList" before start-up set it.
    const PersistableVaultList& rawVaultList() const;
    void setRawVaultList(PersistableVaultList list);
    bool hasRawVaultList() const { return m_rawVaultList.has_value(); }

    std::map<int64_t, PersoVaultOrchestratorPtr> persoVaultOrchestrators;
    std::map<int64_t, ProVaultOrchestratorPtr> proVaultOrchestrators;

    // value := a new list of the personal then the Pro descriptions.
    void recomputeState();

    // Adds a personal vault just built by a creation, recovery or pairing
    // story: its description appended and nextVaultIndex := its index + 1,
    // written, then the orchestrator put into the map and the value rebuilt.
    // When the write fails, the error passes to the caller and nothing changes
    // in memory.
    QCoro::Task<> addPersoVault(PersoVaultOrchestratorPtr orchestrator);
    // The same for a Pro vault just enrolled: its description appended to the
    // Pro descriptions and nextVaultIndex := its index + 1 (never lowered),
    // written, and only then the list in memory replaced, the orchestrator put
    // into the Pro map and the value rebuilt. A failed write passes on and
    // changes nothing in memory.
    QCoro::Task<> addProVault(ProVaultOrchestratorPtr orchestrator);

    // Writes rawVaultList().
    QCoro::Task<> persist();

    // A change of the stored list that must not show before it is on disk:
    // writes change(rawVaultList()) and, once written, makes change applied to
    // the list of that moment the list in memory (a change made meanwhile is
    // kept). A failed write passes on and changes nothing in memory. The caller
    // recomputes the state.
    using ListChange = std::function<PersistableVaultList(PersistableVaultList)>;
    QCoro::Task<> writeThenApply(ListChange change);

    // nextVaultIndex, first raised past every index that still has files (in
    // memory only; written when the vault is added).
    QCoro::Task<int64_t> getNextVaultIndex();

    // True when a personal vault has exactly that name (Pro vaults are not considered).
    bool isVaultNameTaken(const QString& name) const;

    // Logs "lockAll"; starts the lock of every unlocked personal vault without
    // waiting for it, then locks every unlocked Pro vault one after the other.
    QCoro::Task<> lockAll();

    // For tests: replaces the file functions (none restores the defaults).
    void setFileFunctionsForTests(Persist persist, HasFileStartingWith hasFileStartingWith);
    // For tests: forgets the list, the maps, and the test functions.
    void resetForTests();

private:
    std::optional<PersistableVaultList> m_rawVaultList;
    Persist m_persist;
    HasFileStartingWith m_hasFileStartingWith;
};

// The one instance of the run, created at first use.
VaultListOrchestrator& vaultListOrchestrator();

// The orchestrator of that index, or none.
PersoVaultOrchestratorPtr personalVault(int64_t index);
ProVaultOrchestratorPtr proVault(int64_t index);
// The first description of the orchestrator's value with that index, or none.
std::optional<VaultPublicDescription> vaultDTOWithId(int64_t index);

// For a personal vault its name; for a Pro vault the bank name of its
// configuration, " - ", its e-mail address.
QString vaultDisplayName(const VaultPublicDescription& description);
