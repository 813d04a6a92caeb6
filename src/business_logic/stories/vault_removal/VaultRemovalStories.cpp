/*
 * Removes personal and Pro vaults from this device, whether open or locked, and renames personal
 * ones. A removal story asks for confirmation, shows a loader and passes to the sub-story for the
 * vault's kind, which first tries to revoke this device on the server and then deletes the vault
 * locally. A failed revocation is reported but does not prevent the deletion, so a vault can be
 * removed while its server is out of reach. The loader may offer a button that ends the wait; its
 * state is an optional shared between the story and that button.
 */
#include "business_logic/stories/vault_removal/VaultRemovalStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/HttpRequestsInFlight.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <variant>

namespace {

// The end of a removal story that failed.
void vaultRemovalFailed(const std::exception_ptr& failure, const QString& story,
                        const VaultRemovalStories::Callback& onError) {
    // The loader goes first, so it no longer covers the screen when onError runs.
    hideLoader();
    reportException(failure, story);
    if (onError) onError();
}

// The stop of a removal's wait for the servers, alive from the press of the
// loader's button to the end of the story.
using VaultRemovalStop = std::shared_ptr<std::optional<HttpRequestsCancellation>>;

// Whether removing that vault asks a server: any Pro vault, an unlocked personal one.
bool vaultRemovalAsksServer(int64_t vaultIndex, bool isPro) {
    if (isPro) return true;
    const PersoVaultOrchestratorPtr orchestrator = personalVault(vaultIndex);
    // Mirrors the condition in subStoryRevokeAndDeletePersoVault: a locked personal vault is
    // deleted without a revocation, so there is no server to wait for. An unknown index gives
    // false as well.
    return orchestrator && orchestrator->unlockedState();
}

// The loader of a removal; with the wait's message and its button when the removal asks a server.
void showVaultRemovalLoader(bool asksServer, const VaultRemovalStories::ServerWait& wait, const VaultRemovalStop& stop) {
    // Without a message there is nothing to explain the wait, so the plain loader is used and no
    // stop button is offered.
    if (!asksServer || wait.message.isEmpty()) {
        showLoader();
        return;
    }
    // The lambda holds its own reference to the optional, because the loader keeps the action
    // beyond this function's return.
    auto run = std::make_shared<const std::function<void()>>([stop] {
        // The optional is already filled after a first press, so a second one changes nothing.
        if (*stop) return;
        addLog(QStringLiteral("VaultRemovalStories: the wait for the server is stopped"));
        // Creating the cancellation object is what stops the wait; it stays in force until the
        // story resets the optional.
        stop->emplace();
        // Replaces the loader that has the button with the plain one, as the local deletion may
        // still be going on.
        showLoader();
    });
    showLoader(wait.message, LoaderAction{wait.stopLabel, std::move(run)});
}

// The removal of the vault of that index and kind, its device revoked first.
QCoro::Task<> vaultRemovalRevokeAndDelete(int64_t vaultIndex, bool isPro, bool withoutFullAuth) {
    if (isPro) {
        // The authentication flag matters for Pro vaults alone; the personal branch has no use for
        // it.
        co_await VaultRemovalStories::subStoryRevokeAndDeleteProVault(vaultIndex, withoutFullAuth);
    } else {
        co_await VaultRemovalStories::subStoryRevokeAndDeletePersoVault(vaultIndex);
    }
}

}  // namespace

QCoro::Task<> VaultRemovalStories::storyDeleteUnlockedVault(Confirm confirm, Callback onDeleted, Callback onError,
                                                            ServerWait serverWait) {
    const QString story = QStringLiteral("storyDeleteUnlockedVault");
    addLog(story);
    // Taken before the question, so the vault deleted is the one that was current when the story
    // began, even if another becomes current while the dialog is open.
    const std::optional<CurrentVault> current = currentVault().value();
    const VaultRemovalStop stop = std::make_shared<std::optional<HttpRequestsCancellation>>();
    std::exception_ptr failure;
    try {
        auto confirming = confirm();
        if (!co_await std::move(confirming)) co_return;
        // Raised after the confirmation and inside the try block, so the absence of a vault ends
        // in onError like any other failure.
        if (!current) throw StateError("no vault is current");
        showVaultRemovalLoader(vaultRemovalAsksServer(current->index, current->isPro), serverWait, stop);
        // False selects the fully authenticated revocation, as this vault is open.
        auto removing = vaultRemovalRevokeAndDelete(current->index, current->isPro, false);
        co_await std::move(removing);
        // Ends the cancellation before onDeleted, so that requests started by the callback do not
        // fall under it.
        stop->reset();
        // Runs with the loader still up, whereas storyDeleteLockedVault hides it first. An
        // exception from the callback is caught below and leads to onError, although the vault is
        // already gone.
        if (onDeleted) onDeleted();
        hideLoader();
    } catch (...) {
        failure = std::current_exception();
    }
    // Covers the failure path, where the reset above was skipped; on an empty optional it does
    // nothing.
    stop->reset();
    if (failure) vaultRemovalFailed(failure, story, onError);
}

QCoro::Task<> VaultRemovalStories::storyDeleteLockedVault(VaultPublicDescription description,
                                                          Confirm confirmPersoDeletion, Confirm confirmProDeletion,
                                                          Callback onDeleted, Callback onError,
                                                          ServerWait serverWait) {
    const QString story = QStringLiteral("storyDeleteLockedVault");
    addLog(story);
    const bool isPro = std::holds_alternative<ProVaultPublicDescription>(description);
    const int64_t vaultIndex = vaultIndexOf(description);
    const VaultRemovalStop stop = std::make_shared<std::optional<HttpRequestsCancellation>>();
    std::exception_ptr failure;
    try {
        // Just one of the two questions is asked, according to the kind of vault.
        auto confirming = isPro ? confirmProDeletion() : confirmPersoDeletion();
        if (!co_await std::move(confirming)) co_return;
        showVaultRemovalLoader(vaultRemovalAsksServer(vaultIndex, isPro), serverWait, stop);
        // True asks for the revocation that does without full authentication, since the vault is
        // locked; for a personal vault the value is ignored.
        auto removing = vaultRemovalRevokeAndDelete(vaultIndex, isPro, true);
        co_await std::move(removing);
        stop->reset();
        hideLoader();
        if (onDeleted) onDeleted();
    } catch (...) {
        failure = std::current_exception();
    }
    stop->reset();
    if (failure) vaultRemovalFailed(failure, story, onError);
}

QCoro::Task<> VaultRemovalStories::subStoryRevokeAndDeletePersoVault(int64_t vaultIndex) {
    const QString subStory = QStringLiteral("subStoryRevokeAndDeletePersoVault");
    addLog(subStory);
    const PersoVaultOrchestratorPtr orchestrator = personalVault(vaultIndex);
    // An unknown personal vault counts as already removed and the calling story goes on to
    // success; the Pro counterpart throws instead.
    if (!orchestrator) co_return;
    const auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(orchestrator);
    // A locked vault, or an orchestrator that is not a PersoVaultEngine, skips the revocation and
    // goes straight to the local deletion.
    if (engine && engine->unlockedState()) {
        syncLoaderStart();
        try {
            // The other devices learn that this one leaves, then the server forgets it.
            if (!engine->rawContent) throw VaultLockedException();
            // The device's own index comes from the decrypted content, so this has to happen while
            // the vault is still open and present.
            auto revoking = engine->revokeDevice(engine->rawContent->metadata.currentDeviceIndex);
            co_await std::move(revoking);
        } catch (...) {
            // Reported and not rethrown, so the local deletion below still takes place.
            reportCurrentException(subStory);
        }
        syncLoaderSuccess();
    }
    // Outside the try block on purpose of the flow: a failure of the local deletion reaches the
    // calling story and its onError.
    auto removing = subStoryDeletePersoVaultFromVaultListAndLocalData(vaultIndex);
    co_await std::move(removing);
}

QCoro::Task<> VaultRemovalStories::subStoryRevokeAndDeleteProVault(int64_t vaultIndex, bool withoutFullAuth) {
    const ProVaultOrchestratorPtr orchestrator = proVault(vaultIndex);
    // Thrown before the try block, so it ends the story as a failure instead of being merely
    // reported.
    if (!orchestrator) throw StateError("no Pro vault with that index");
    try {
        const std::shared_ptr<TessarynProApi> api = orchestrator->proApi();
        // The device id is read from the vault's description, which is also what makes the call
        // possible for a locked vault.
        const QString thisDevice = orchestrator->description().deviceId();
        auto revoking = withoutFullAuth ? api->selfRevokeDeviceWhithoutFullAuthentication(thisDevice)
                                        : api->revokeAnyDeviceWhithFullAuthentication(thisDevice);
        co_await std::move(revoking);
    } catch (...) {
        // Swallowed after the report, as for personal vaults, so a refused or stopped revocation
        // does not keep the vault on this device.
        reportCurrentException(QStringLiteral("subStoryRevokeAndDeleteProVault"));
    }
    auto removing = subStoryDeleteProVaultFromVaultListAndLocalData(vaultIndex);
    co_await std::move(removing);
}

QCoro::Task<> VaultRemovalStories::storyRenamePersoVault(int64_t vaultIndex, QString newName,
                                                         Callback onNameAlreadyUsed, Callback onSuccess,
                                                         Callback onError) {
    const QString story = QStringLiteral("storyRenamePersoVault");
    addLog(story);
    VaultListOrchestrator& vaultList = vaultListOrchestrator();
    std::exception_ptr failure;
    try {
        // Checked before the loader is shown; a name in use ends the story with onNameAlreadyUsed
        // alone.
        if (vaultList.isVaultNameTaken(newName)) {
            if (onNameAlreadyUsed) onNameAlreadyUsed();
            co_return;
        }
        showLoader();
        syncLoaderStart();
        const auto isThisVault = [vaultIndex](const PersoVaultPublicDescription& d) { return d.index == vaultIndex; };
        const std::vector<PersoVaultPublicDescription>& persoVaults = vaultList.rawVaultList().persoVaultList;
        // Without this check an unknown index would write the list back unchanged and be announced
        // as a success.
        if (std::none_of(persoVaults.begin(), persoVaults.end(), isThisVault)) {
            throw StateError("no personal vault with that index");
        }
        auto writing = vaultList.writeThenApply([isThisVault, vaultIndex, newName](PersistableVaultList list) {
            for (PersoVaultPublicDescription& description : list.persoVaultList) {
                // The entry is rebuilt from its index and the new name. With 0 "Home" and 3
                // "Work", renaming 3 to "Office" leaves 0 as it is and makes the other 3 "Office".
                if (isThisVault(description)) description = PersoVaultPublicDescription{vaultIndex, newName};
            }
            return list;
        });
        co_await std::move(writing);
        // Follows the awaited write, so a failed write skips it and goes to the failure branch.
        vaultList.recomputeState();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        hideLoader();
        syncLoaderFailure();
        reportException(failure, story);
        if (onError) onError();
        co_return;
    }
    // Called while the loader is still shown, and outside the try block, so it cannot set off
    // onError.
    if (onSuccess) onSuccess();
    hideLoader();
    syncLoaderSuccess();
}
