// Sharing one item in a shared vault of its own, and giving a shared folder or
// a shared item back to the vault.

#include "business_logic/business_state/exceptions/FolderMoveExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/stories/offline/SynchronisationPostponed.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <utility>

namespace {

const QString kFolderSharingOwnerOnly = QStringLiteral("You must be owner to revoke recipients from a vault.");

}  // namespace

// ---- one item, one shared vault ------------------------------------------------------

QCoro::Task<> PersoVaultEngine::_setupSharedVaultWithUniqueItem(MovedItemKind kind, QString itemId, QString folderId,
                                                                QString myName) {
    const auto self = shared_from_this();
    // Every refusal before the shared vault is created.
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    _requireMovedItem(*state, kind, itemId);
    if (elementid::isShared(itemId)) requireSharedVault(elementid::parentSharedVaultID(itemId));
    if (elementid::isShared(folderId)) throw MoveSharedVaultInsideSharedVaultException();
    _requireTargetFolder(*state, folderId);

    auto creating = createSharedVault(std::nullopt, std::move(myName), false);
    const QString sharedVaultId = co_await std::move(creating);
    const QString sharedRoot = sharedVaultId + QStringLiteral("/") + elementid::kRoot;
    auto placing = moveSharedVaultIntoFolder(sharedRoot, folderId, false);
    co_await std::move(placing);
    // As for a shared folder, a failed upload of the copy does not stop the
    // sharing: kept for the shared vault's next synchronisation, the item
    // already left the vault.
    try {
        auto moving = _moveItem(kind, itemId, sharedRoot, true, true);
        co_await std::move(moving);
    } catch (const MoveFinishedAtNextSynchronisationException&) {
    }
}

QCoro::Task<> PersoVaultEngine::setupSharedVaultWithUniqueInternetAccount(QString itemId, QString folderId,
                                                                          QString myName) {
    return _setupSharedVaultWithUniqueItem(MovedItemKind::internetAccount, std::move(itemId), std::move(folderId),
                                           std::move(myName));
}

QCoro::Task<> PersoVaultEngine::setupSharedVaultWithUniqueSecureCode(QString itemId, QString folderId,
                                                                     QString myName) {
    return _setupSharedVaultWithUniqueItem(MovedItemKind::secureCode, std::move(itemId), std::move(folderId),
                                           std::move(myName));
}

QCoro::Task<> PersoVaultEngine::setupSharedVaultWithUniqueConnectorAccount(QString itemId, QString folderId,
                                                                           QString myName) {
    return _setupSharedVaultWithUniqueItem(MovedItemKind::connectorAccount, std::move(itemId), std::move(folderId),
                                           std::move(myName));
}

// ---- back to the vault ------------------------------------------------------------------

QCoro::Task<> PersoVaultEngine::unshareFolder(QString folderId, QString targetFolderId) {
    const auto self = shared_from_this();
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    if (!elementid::isShared(folderId)) throw UnknownSharedVaultException();
    const PersoSharedVaultOrchestratorPtr vault = requireSharedVault(elementid::parentSharedVaultID(folderId));
    const FolderStatePtr folder = _requireFolder(*state, folderId);
    if (elementid::isShared(targetFolderId)) throw UnshareIntoSharedVaultException();
    _requireTargetFolder(*state, targetFolderId);
    vault->requireOwner(kFolderSharingOwnerOnly);

    // The shared vault goes only once its content reached the server: a
    // synchronisation put off fails the call.
    QString copyId;
    try {
        auto creating = createFolder(folder->name(), targetFolderId);
        copyId = co_await std::move(creating);
    } catch (const SynchronisationPostponedError& postponed) {
        postponed.rethrowCause();
    }

    // From the state as it stands once the new folder shows in it.
    const PersoVaultStateUnlockedPtr after = _requireUnlockedItems();
    for (const InternetAccountStatePtr& account : after->listInternetAccountsWithParentID(folderId)) {
        auto moving = moveInternetAccount(account->id(), copyId, false, false);
        co_await std::move(moving);
    }
    for (const ConnectorAccountStatePtr& account : after->listConnectorAccountsWithParentID(folderId)) {
        auto moving = moveConnectorAccount(account->id(), copyId, false, false);
        co_await std::move(moving);
    }
    for (const SecureCodeStatePtr& code : after->listCodesWithParentID(folderId)) {
        auto moving = moveSecureCode(code->id(), copyId, false, false);
        co_await std::move(moving);
    }
    for (const FolderStatePtr& sub : after->listFoldersWithParentID(folderId)) {
        auto moving = moveFolder(sub->id(), copyId, false, false);
        co_await std::move(moving);
    }

    // The copies reach the server (a failed device synchronisation ends the
    // call here) before the shared vault goes.
    try {
        auto syncing = launchFullSynchro();
        co_await std::move(syncing);
    } catch (const SynchronisationPostponedError& postponed) {
        postponed.rethrowCause();
    }
    auto deleting = deleteSharedVaultForAllRecipients(folderId);
    co_await std::move(deleting);
}

QCoro::Task<> PersoVaultEngine::_unshareSharedItem(MovedItemKind kind, QString itemId, QString targetFolderId) {
    const auto self = shared_from_this();
    const PersoVaultStateUnlockedPtr state = _requireUnlockedItems();
    _requireMovedItem(*state, kind, itemId);
    if (!elementid::isShared(itemId)) throw UnknownSharedVaultException();
    const PersoSharedVaultOrchestratorPtr vault = requireSharedVault(elementid::parentSharedVaultID(itemId));
    if (elementid::isShared(targetFolderId)) throw UnshareIntoSharedVaultException();
    _requireTargetFolder(*state, targetFolderId);
    vault->requireOwner(kFolderSharingOwnerOnly);

    auto moving = _moveItem(kind, itemId, targetFolderId, false, false);
    co_await std::move(moving);
    // The copy reaches the server before the shared vault goes; the deletion
    // ends with the device synchronisation that sends the drop.
    try {
        auto syncing = launchDeviceSynchro();
        co_await std::move(syncing);
    } catch (const SynchronisationPostponedError& postponed) {
        postponed.rethrowCause();
    }
    auto deleting = deleteSharedVaultForAllRecipients(itemId);
    co_await std::move(deleting);
}

QCoro::Task<> PersoVaultEngine::unshareSharedInternetAccount(QString itemId, QString targetFolderId) {
    return _unshareSharedItem(MovedItemKind::internetAccount, std::move(itemId), std::move(targetFolderId));
}

QCoro::Task<> PersoVaultEngine::unshareSharedSecureCode(QString itemId, QString targetFolderId) {
    return _unshareSharedItem(MovedItemKind::secureCode, std::move(itemId), std::move(targetFolderId));
}

QCoro::Task<> PersoVaultEngine::unshareSharedConnectorAccount(QString itemId, QString targetFolderId) {
    return _unshareSharedItem(MovedItemKind::connectorAccount, std::move(itemId), std::move(targetFolderId));
}
