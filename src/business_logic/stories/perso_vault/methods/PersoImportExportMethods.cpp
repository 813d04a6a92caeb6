// The whole content of an unlocked personal vault at once: the import of a
// file as creation events, the export rows, and the password history of an
// account read from its log.

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/export/GeneratePath.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/services/import/ImportDataRoutine.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <QHash>

#include <iterator>
#include <optional>
#include <utility>

namespace {

// An element of the vault itself, or of a shared vault the user owns.
bool persoExportIncludes(const PersoVaultEngine& engine, const QString& id) {
    return !elementid::isShared(id) || engine.accessLevel(id) == OwnerAccess;
}

}  // namespace

std::vector<PasswordHistoryEntry> PersoVaultEngine::getPasswordEditionHistory(const QString& accountId) const {
    const std::vector<TessarynEvent> events =
        elementid::isShared(accountId) ? _allSharedVaultEvents(elementid::parentSharedVaultID(accountId))
                                       : _allVaultEvents();
    const QString idInLog = elementid::elementIDInSharedVault(accountId);
    std::vector<PasswordHistoryEntry> history;
    for (const TessarynEvent& event : events) {
        std::optional<PasswordHistoryEntry> entry = PasswordHistoryEntry::fromEvent(event);
        if (!entry || entry->elementID != idInLog || entry->password.isEmpty()) continue;
        history.push_back(std::move(*entry));
    }
    return history;
}

// The routine's events are held aside and queued only when it succeeds, so a
// routine that fails part-way queues nothing (the ids it took stay spent);
// queued, they are written before the count is told.
QCoro::Task<int64_t> PersoVaultEngine::importDataFromFile(QByteArray bytes, ImportType importType,
                                                          ImportProgressSink progress) {
    const auto self = shared_from_this();
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    const std::shared_ptr<ImportDataRoutine> routine = ServiceRegistry::instance().get<ImportDataRoutine>();
    if (!routine) throw MissingImportDataRoutineError();

    std::vector<TessarynEvent> imported;
    ImportDataRequest request;
    request.bytes = std::move(bytes);
    request.addEvent = [&imported](TessarynEvent event) { imported.push_back(std::move(event)); };
    request.addEvents = [&imported](std::vector<TessarynEvent> events) {
        if (imported.empty()) {
            imported = std::move(events);
        } else {
            imported.insert(imported.end(), std::make_move_iterator(events.begin()),
                            std::make_move_iterator(events.end()));
        }
    };
    // Room for them all at once: a large import grows no list step by step here.
    request.expectEvents = [&imported](std::size_t count) { imported.reserve(imported.size() + count); };
    request.folders = [state] { return state->folders; };
    // The ids are taken before the events are made: a lock after them drops the events.
    std::optional<uint64_t> idsTakenAt;
    request.newId = [this, &idsTakenAt] {
        if (!idsTakenAt) idsTakenAt = m_locks;
        return _nextElementID();
    };
    request.importType = importType;
    request.internetAccounts = state->internetAccounts;
    request.secureCodes = state->secureCodes;
    request.progress = std::move(progress);
    // The file is read in a worker: the duplicates are looked for in the state
    // of the moment the rows are queued.
    request.beforeQueuing = [this](ImportDataRequest& queuing) {
        const PersoVaultStateUnlockedPtr current = _requireUnlockedItems();
        queuing.folders = [current] { return current->folders; };
        queuing.internetAccounts = current->internetAccounts;
        queuing.secureCodes = current->secureCodes;
    };
    auto importing = routine->importDataInWorker(std::move(request));
    const int64_t count = co_await std::move(importing);

    if (idsTakenAt && *idsTakenAt != m_locks) throw VaultLockedException();
    const UnsavedChanges::Mark mark = UnsavedChanges::now();
    std::vector<TessarynEvent> change = imported;
    auto queuing = _queueEventsAndRebuild(std::move(imported));
    co_await std::move(queuing);
    // Written on this device before the count is told: rows that cannot be
    // written are taken back and the failure thrown.
    _noteChange(QString(), std::move(change));
    auto saving = saveChangesSince(mark);
    co_await std::move(saving);
    co_return count;
}

QCoro::Task<> PersoVaultEngine::syncAfterImport() {
    const auto self = shared_from_this();
    auto syncing = launchDeviceSynchro();
    co_await std::move(syncing);
    _rebuildFullState();
}

std::vector<ExportStructure> PersoVaultEngine::generateExport() const {
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    const std::vector<FolderStatePtr>& folders = state->folders;
    // One path per parent folder, not one per exported item.
    QHash<QString, QString> paths;
    const auto pathOf = [&](const QString& parentID) -> const QString& {
        auto found = paths.find(parentID);
        if (found == paths.end()) found = paths.insert(parentID, generatePath(parentID, folders));
        return *found;
    };
    std::vector<ExportStructure> rows;
    rows.reserve(state->internetAccounts.size() + state->secureCodes.size() + state->connectorAccounts.size());
    for (const InternetAccountStatePtr& account : state->internetAccounts) {
        if (!persoExportIncludes(*this, account->id())) continue;
        rows.push_back(ExportStructure{account->name(), ExportStructure::addressesOf(account->urls()),
                                       account->login(), account->password(), account->note().value_or(QString()),
                                       pathOf(account->parentID()),
                                       account->totp() ? account->totp()->toOtpauthUrl() : QString()});
    }
    for (const SecureCodeStatePtr& code : state->secureCodes) {
        if (!persoExportIncludes(*this, code->id())) continue;
        rows.push_back(ExportStructure{code->name(), {}, QString(), code->code(), code->note().value_or(QString()),
                                       pathOf(code->parentID()), QString()});
    }
    for (const ConnectorAccountStatePtr& account : state->connectorAccounts) {
        if (!persoExportIncludes(*this, account->id())) continue;
        rows.push_back(ExportStructure{account->name(), {account->url()}, account->userId(), account->password(),
                                       account->note().value_or(QString()),
                                       pathOf(account->parentID()), QString()});
    }
    return rows;
}
