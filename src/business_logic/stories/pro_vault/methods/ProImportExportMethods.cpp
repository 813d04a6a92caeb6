// The whole content of an unlocked Pro vault at once: the import of a file as
// creation events of the main vault, and the export rows.

#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/services/export/GeneratePath.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/services/import/ImportDataRoutine.h"
#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/stories/offline/WithdrawQueuedEvents.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include <QHash>

#include <exception>
#include <utility>

namespace {

// The rows of one content's accounts, then its codes; parentOf gives the
// folder (as the unlocked state names it) whose path a row gets.
template <class ParentOf, class PathOf>
void proExportRowsOf(const std::vector<InternetAccountDTO>& accounts, const std::vector<SecureCodeDTO>& codes,
                     const ParentOf& parentOf, const PathOf& pathOf, std::vector<ExportStructure>& rows) {
    for (const InternetAccountDTO& account : accounts) {
        rows.push_back(ExportStructure{account.name, ExportStructure::addressesOf(account.urls), account.login,
                                       account.password, account.note.value_or(QString()),
                                       pathOf(parentOf(account.parentID)),
                                       account.totpV2 ? account.totpV2->toOtpauthUrl() : QString()});
    }
    for (const SecureCodeDTO& code : codes) {
        rows.push_back(ExportStructure{code.name, {}, QString(), code.code, code.note.value_or(QString()),
                                       pathOf(parentOf(code.parentID)), QString()});
    }
}

}  // namespace

// The routine's events are held aside and queued only when it succeeds, so a
// routine that fails part-way queues nothing (the ids it took stay spent).
QCoro::Task<int64_t> ProVaultEngine::importDataFromFile(QByteArray bytes, ImportType importType,
                                                        ImportProgressSink progress) {
    const auto self = shared_from_this();
    const std::shared_ptr<const ProVaultStateUnlocked> state = _requireUnlockedProItems();
    const std::shared_ptr<ImportDataRoutine> routine = ServiceRegistry::instance().get<ImportDataRoutine>();
    if (!routine) throw MissingImportDataRoutineError();

    std::vector<TessarynEvent> imported;
    ImportDataRequest request;
    request.bytes = std::move(bytes);
    request.addEvent = [&imported](TessarynEvent event) { imported.push_back(std::move(event)); };
    request.folders = [state] { return state->folders; };
    request.newId = [this] { return rawProVaultContent().nextElementID(); };
    request.importType = importType;
    request.internetAccounts = state->internetAccounts;
    request.secureCodes = state->secureCodes;
    request.progress = std::move(progress);
    request.beforeQueuing = [this](ImportDataRequest& queuing) {
        const std::shared_ptr<const ProVaultStateUnlocked> current = _requireUnlockedProItems();
        queuing.folders = [current] { return current->folders; };
        queuing.internetAccounts = current->internetAccounts;
        queuing.secureCodes = current->secureCodes;
    };
    auto importing = routine->importDataInWorker(std::move(request));
    const int64_t count = co_await std::move(importing);

    // The rows are written on this device (the pending edits) before the
    // count is told: rows that cannot be written are taken back out of the
    // queue, unless a synchronisation sent them meanwhile, and the failure
    // thrown (nothing is shown or sent that the user is told failed).
    for (const TessarynEvent& event : imported) eventQueue.push_back(event);
    std::exception_ptr writeFailure;
    try {
        auto persisting = persistPendingEdits();
        co_await std::move(persisting);
    } catch (...) {
        writeFailure = std::current_exception();
    }
    if (writeFailure) {
        SyncScope scope = co_await syncLock().acquire();
        // Locked meanwhile: the queue went, and the rows with it.
        if (!hasRawProVaultContent()) std::rethrow_exception(writeFailure);
        const std::size_t withdrawn = withdrawQueuedEvents(eventQueue, imported);
        rebuildFullState();
        if (withdrawn != 0) std::rethrow_exception(writeFailure);
        co_return count;
    }
    rebuildFullState();
    co_return count;
}

QCoro::Task<bool> ProVaultEngine::syncAfterImport() {
    const auto self = shared_from_this();
    auto syncing = _launchProVaultSynchro();
    const bool inStep = co_await std::move(syncing);
    rebuildFullState();
    co_return inStep;
}

std::vector<ExportStructure> ProVaultEngine::generateExport() const {
    const std::shared_ptr<const ProVaultStateUnlocked> state = _requireUnlockedProItems();
    const RawProVaultContent& content = rawProVaultContent();
    const std::vector<FolderStatePtr>& folders = state->folders;
    // One path per parent folder, not one per exported item.
    QHash<QString, QString> paths;
    const auto pathOf = [&](const QString& parentID) -> QString {
        auto found = paths.find(parentID);
        if (found == paths.end()) found = paths.insert(parentID, generatePath(parentID, folders));
        return *found;
    };

    std::vector<ExportStructure> rows;
    proExportRowsOf(content.internetAccountList, content.secureCodeList,
                    [](const QString& parentID) { return parentID; }, pathOf, rows);

    for (const auto& [id, sharedVault] : sharedVaults) {
        if (sharedVault->accessLevel != OwnerAccess) continue;
        const int64_t sharedVaultId = id;
        const RawProSharedVaultContent& shared = sharedVault->content;
        if (shared.isOneElementVault.value_or(false)) {
            // The element shows in the folder where the user placed the shared vault.
            QString placement = elementid::kRoot;
            if (content.sharedVaultParentMap) {
                placement = content.sharedVaultParentMap->value(QString::number(sharedVaultId), elementid::kRoot);
            }
            proExportRowsOf(shared.internetAccountList, shared.secureCodeList,
                            [&placement](const QString&) { return placement; }, pathOf, rows);
        } else {
            proExportRowsOf(shared.internetAccountList, shared.secureCodeList,
                            [sharedVaultId](const QString& parentID) { return stateID(sharedVaultId, parentID); },
                            pathOf, rows);
        }
    }
    return rows;
}
