// Opening a Pro vault, with its server or from its offline cache, and putting
// back the edits that were not uploaded before the last lock, quit or crash.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/ShamirExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/business_state/vault_list/BrowserExtensionRefresh.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProPendingEditsRestore.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/ProVaultDataFetch.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/pro_vault/ServerAutolockDelays.h"
#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProCreatedElementId.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include <QDateTime>

#include <exception>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// Each context string is passed to openSharedVaults and restorePendingEditsAtUnlock, so a report
// raised inside those shared steps still shows which of the two ways of opening it came from.
const QString kProUnlockOnlineContext = QStringLiteral("ProSynchro.initVaultData");
const QString kProUnlockOfflineContext = QStringLiteral("ProSynchro.initVaultDataOffline");

// The three ways a shared vault can fail to open. They are kept apart because openSharedVaults
// warns, reports or marks the vault for leaving according to which one it gets.
enum class ProUnlockSharedFailure { badKey, badContent, other };

// An exception_ptr cannot be inspected directly, so the failure is rethrown and its type read from
// the handler that catches it. A type with no handler of its own counts as other, which never
// leads to leaving the vault.
ProUnlockSharedFailure proUnlockClassifyShared(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SharedVaultSecretKeyDecryptionError&) {
        return ProUnlockSharedFailure::badKey;
    } catch (const UnableToDecryptProSharedVaultException&) {
        return ProUnlockSharedFailure::badContent;
    } catch (...) {
        return ProUnlockSharedFailure::other;
    }
}

// The user told that unsent edits were kept aside (never raises).
void proUnlockTellKeptAside() {
    // The hook is optional: with none set the notice is simply skipped.
    if (!ProSynchroHooks::onUnsentEditsKeptAside) return;
    try {
        ProSynchroHooks::onUnsentEditsKeptAside(std::make_exception_ptr(ProUnsentEditsKeptAsideException()));
    } catch (...) {
        reportCurrentException(QStringLiteral("ProSynchro.onUnsentEditsKeptAside"));
    }
}

// True for one exception type only. Any other failure gives false and goes on to the ordinary
// reporting in restorePendingEditsAtUnlock.
bool proUnlockIsUnderPreviousPassword(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ProPendingEditsUnderPreviousPasswordException&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Decides whether the pending edits file may be moved away. Both an unreadable file and a badly
// formed one count as damaged; any other failure, such as a missing master password, gives false
// and the file stays where it is.
bool proUnlockIsDamagedFile(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ProPendingEditsUnreadableException&) {
        return true;
    } catch (const ProPendingEditsFormatException&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// ---- with the server ---------------------------------------------------------------

QCoro::Task<std::vector<std::exception_ptr>> ProVaultEngine::initVaultData(bool refreshBrowserExtensions) {
    // Holds the engine alive while this coroutine is suspended, even if the last outside owner
    // lets go of it meanwhile. The other coroutines here do the same.
    const auto self = shared_from_this();
    std::vector<std::exception_ptr> warnings;
    {
        // The lock lives only as long as this block, so it is released before the Shamir step
        // below.
        SyncScope scope = co_await syncLock().acquire();
        auto opening = initVaultData(scope, refreshBrowserExtensions);
        warnings = co_await std::move(opening);
    }
    // Owed since a change of master password cut before they were stored: the
    // server's data just opened under the password held, so the shares are of
    // the password in force. Outside syncLock (a new footprint's upload takes
    // it); it never raises.
    if (m_shamirSharesOwed) {
        auto sharing = setupShamirBackupSilently(true, true);
        co_await std::move(sharing);
    }
    co_return warnings;
}

// The opening itself, for a caller that already holds the lock. It fetches, decrypts and caches
// before assigning any field, so a failure in those steps leaves the previous content and queue in
// memory. Only then does it swap in the new content, refit the kept edits and synchronise.
// Problems that do not prevent the opening come back as warnings; the others are thrown.
QCoro::Task<std::vector<std::exception_ptr>> ProVaultEngine::initVaultData(const SyncScope& outer,
                                                                           bool refreshBrowserExtensions) {
    const auto self = shared_from_this();
    SyncScope scope = co_await outer.nested();
    // A local copy, so that every request of this opening goes through the same api object and
    // keeps it alive, whatever happens to the member during a suspension.
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    const int64_t vaultIndex = m_description.index();
    // Edits still in memory (a reload while unlocked) are fitted to the new
    // content like the ones of the file.
    ProPendingEditsContent inMemory = pendingEditsSnapshot();

    // No screen effect here: the unlock's story tells the user.
    auto fetching = fetchProVaultData(api, vaultIndex, scope, false);
    const ProDataResponse answer = co_await std::move(fetching);
    // Decryption comes before the cache update: an answer that does not open throws here and never
    // replaces the offline copy.
    auto opening = openProVaultData(answer.encryptedData, api, dataKey());
    RawProVaultContent content = co_await std::move(opening);

    auto caching = ProVaultOfflineCache::updateFullOfflineCache(answer.allowedOffline, answer.allowedToExport,
                                                                answer.lastUpdatedAt, answer.encryptedData,
                                                                answer.sharedVaults, vaultIndex);
    co_await std::move(caching);
    auto applyingDelays =
        subStoryApplyServerAutolockDelays(answer.defaultAutolockDelay, answer.maxAutolockDelay, vaultIndex);
    co_await std::move(applyingDelays);

    std::vector<std::exception_ptr> warnings;
    // Filled by openSharedVaults with the ids whose content does not open. Passing its address
    // also selects the handling meant for an opening with the server.
    std::vector<int64_t> undecryptable;
    SharedVaultMap opened =
        openSharedVaults(answer.sharedVaults, content.sharingKeyPair, kProUnlockOnlineContext, warnings, &undecryptable);

    // From here to the assignment of the raw content there is no co_await, so no other coroutine
    // of this thread can run between them and see new fields beside old content.
    lastUpdatedAt = answer.lastUpdatedAt;
    m_allowedOffline = answer.allowedOffline;
    allowedToExport = answer.allowedToExport;
    // Edits queued before a reload survive this because inMemory was copied earlier. Moving the
    // snapshot below this line would lose them.
    eventQueue.clear();
    // The queue is rebuilt from the edits kept, fitted to the new content.
    forgetUnansweredUploads();
    sharedVaults = std::move(opened);
    m_rawProVaultContent = std::move(content);

    // A shared vault whose content no longer opens is left (the state is rebuilt below).
    for (const int64_t id : undecryptable) {
        // Caught per vault, so that one failed departure does not stop the others or the opening.
        // It is reported but adds no warning.
        try {
            auto leaving = leaveSharedVaultSteps(id, std::nullopt, false);
            co_await std::move(leaving);
        } catch (...) {
            reportException(std::current_exception(), kProUnlockOnlineContext);
        }
    }

    // Needs the new content and the new shared vaults in place: the file's key comes from the
    // sharing key pair just stored, and the edits are matched against both.
    auto restoring = restorePendingEditsAtUnlock(kProUnlockOnlineContext, std::move(inMemory));
    for (const std::exception_ptr& restoreFailure : co_await std::move(restoring)) warnings.push_back(restoreFailure);
    rebuildFullState();

    // Both debts are read before the steps that settle them: the password backups further down,
    // the Shamir shares in the calling overload once the lock is released.
    auto owing = readPasswordBackupsOwed();
    co_await std::move(owing);
    auto owingShares = readShamirSharesOwed();
    co_await std::move(owingShares);
    // The vault is open from here on: a failing backup registration is a warning.
    try {
        // The server's word is enough to register. The key comparison runs only when the server
        // asks for nothing, and can still turn the answer to yes.
        bool needsBackup = answer.needsPasswordBackup;
        if (!needsBackup) {
            auto checking = hasMismatchedPublicPasswordBackupKey();
            needsBackup = co_await std::move(checking);
        }
        if (needsBackup) {
            auto registering = registerPasswordBackupForCurrentDevice(scope);
            co_await std::move(registering);
        }
    } catch (...) {
        reportException(std::current_exception(), kProUnlockOnlineContext);
        warnings.push_back(asTessarynException(std::current_exception()));
    }
    // Owed since a change of master password cut before they were stored: the
    // server's data just opened under the password held, so they are its copies.
    try {
        auto sendingOwed = sendOwedPasswordBackups();
        co_await std::move(sendingOwed);
    } catch (...) {
        reportException(std::current_exception(), kProUnlockOnlineContext);
        warnings.push_back(asTessarynException(std::current_exception()));
    }

    // A vault without a signing key pair is synchronised even with an empty queue, and a failure
    // then ends the opening with an exception. With the key present and, say, two restored edits,
    // the same failure becomes a warning. With the key present and nothing queued, this step is
    // skipped.
    const bool needsSigningKey = !rawProVaultContent().signingKeyPair;
    if (needsSigningKey || !eventQueue.empty()) {
        ProSynchroOptions options;
        options.withShamirRefresh = true;
        try {
            auto synchronising = _launchProVaultSynchro(scope, options);
            co_await std::move(synchronising);
        } catch (...) {
            // Restored edits that could not be sent stay queued (and on disk).
            if (needsSigningKey) throw;
            reportException(std::current_exception(), kProUnlockOnlineContext);
            warnings.push_back(asTessarynException(std::current_exception()));
        }
        // Reached after a success and after a tolerated failure alike, since the synchronisation
        // may have changed the content before it stopped.
        rebuildFullState();
    }
    // Restored edits of shared vaults go up too, each shared vault in turn; a
    // failure leaves its edits queued and written for the next synchronisation.
    std::vector<int64_t> sharedWithEdits;
    // The ids are copied first because the synchronisations below suspend and may change the map,
    // which would invalidate an iterator held across them.
    for (const auto& [id, sharedVault] : sharedVaults) {
        if (!sharedVault->pendingEvents.empty()) sharedWithEdits.push_back(id);
    }
    for (const int64_t id : sharedWithEdits) {
        // An earlier turn of this loop may have removed the vault.
        if (!sharedVaults.contains(id)) continue;
        try {
            auto synchronising = _launchProSharedVaultSynchro(scope, id);
            co_await std::move(synchronising);
        } catch (...) {
            reportException(std::current_exception(), kProUnlockOnlineContext);
            warnings.push_back(asTessarynException(std::current_exception()));
        }
    }
    if (!sharedWithEdits.empty()) rebuildFullState();

    if (const std::optional<Base64KeyPair>& signing = rawProVaultContent().signingKeyPair) {
        // Both answers start as matching, so the two server errors swallowed below produce no
        // mismatch warning: a check that could not be made is not taken as a mismatch. An
        // exception that neither handler matches leaves the method.
        ProPublicKeysResponse matches;
        matches.matchesSharingPublicKey = true;
        matches.matchesSigningPublicKey = true;
        try {
            auto checking = api->checkMyPublicKeys(rawProVaultContent().sharingKeyPair.publicKey, signing->publicKey);
            matches = co_await std::move(checking);
        } catch (const ProServerNotFoundException&) {
        } catch (const ServerInternalErrorException&) {
        }
        if (!matches.matchesSharingPublicKey) warnings.push_back(std::make_exception_ptr(SharingPublicKeyMismatchException()));
        if (!matches.matchesSigningPublicKey) warnings.push_back(std::make_exception_ptr(SigningPublicKeyMismatchException()));
    }

    // Last, so that the extensions are told once the restored edits and the synchronisations have
    // settled.
    if (refreshBrowserExtensions) broadcastRefreshVaultsInBrowserExtensions();
    co_return warnings;
}

// ---- from the offline cache -----------------------------------------------------------

QCoro::Task<std::vector<std::exception_ptr>> ProVaultEngine::initVaultDataOffline(
    RawProVaultOfflineCacheContent offlineCache) {
    const auto self = shared_from_this();
    // Same order as with the server, decrypt first and assign after, but nothing is fetched,
    // cached or uploaded. The restored edits stay queued.
    SyncScope scope = co_await syncLock().acquire();
    ProPendingEditsContent inMemory = pendingEditsSnapshot();

    // The masked challenge fields play no part in the decryption.
    auto opening = openProVaultData(offlineCache.encryptedDataWithoutChallenge, m_proApi, dataKey());
    RawProVaultContent content = co_await std::move(opening);

    std::vector<std::exception_ptr> warnings;
    // The null pointer selects the offline handling: a shared vault that does not open gives a
    // warning and is not left.
    SharedVaultMap opened =
        openSharedVaults(offlineCache.sharedVaults, content.sharingKeyPair, kProUnlockOfflineContext, warnings, nullptr);

    lastUpdatedAt = offlineCache.lastUpdatedAt;
    // Not read from the cached content: opening from the cache is itself taken as the permission.
    m_allowedOffline = true;
    allowedToExport = offlineCache.allowedToExport;
    // As with the server, inMemory was copied before this and is what brings the queued edits
    // back.
    eventQueue.clear();
    // The queue is rebuilt from the edits kept, fitted to the new content.
    forgetUnansweredUploads();
    sharedVaults = std::move(opened);
    m_rawProVaultContent = std::move(content);

    auto restoring = restorePendingEditsAtUnlock(kProUnlockOfflineContext, std::move(inMemory));
    for (const std::exception_ptr& restoreFailure : co_await std::move(restoring)) warnings.push_back(restoreFailure);
    // Sent by the first synchronisation that reaches the server, if owed.
    auto owing = readPasswordBackupsOwed();
    co_await std::move(owing);
    auto owingShares = readShamirSharesOwed();
    co_await std::move(owingShares);
    // Comes after the restore, so that the state shown includes the edits put back.
    rebuildFullState();
    broadcastRefreshVaultsInBrowserExtensions();
    co_return warnings;
}

// ---- shared vaults ---------------------------------------------------------------------

ProVaultEngine::SharedVaultMap ProVaultEngine::openSharedVaults(const std::vector<ProSharedVaultRemoteData>& entries,
                                                                const Base64KeyPair& sharingKeyPair,
                                                                const QString& context,
                                                                std::vector<std::exception_ptr>& warnings,
                                                                std::vector<int64_t>* undecryptable) {
    SharedVaultMap opened;
    // Each entry stands alone: a failure is recorded and the loop goes on. With entries 4, 7 and 9
    // and unreadable content in 7, the map returned holds 4 and 9.
    for (const ProSharedVaultRemoteData& entry : entries) {
        try {
            // The right side of an assignment is evaluated before the left, so when fromRemoteData
            // throws no empty entry is created under this id. Callers rely on that: they
            // dereference the map's pointers without a null check.
            opened[entry.id] = ProSharedVaultOrchestrator::fromRemoteData(entry, sharingKeyPair);
            continue;
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            switch (proUnlockClassifyShared(failure)) {
                case ProUnlockSharedFailure::badKey:
                    // Already reported where the key failed to open.
                    if (undecryptable) {
                        // With the server the original failure is passed on and the vault is not
                        // marked for leaving; offline it is replaced by a plain
                        // DecryptionException.
                        warnings.push_back(failure);
                    } else {
                        reportException(failure, context);
                        warnings.push_back(std::make_exception_ptr(DecryptionException()));
                    }
                    break;
                case ProUnlockSharedFailure::badContent:
                    reportException(failure, context);
                    // With the server there is no warning, because the caller leaves the vault.
                    // Offline the caller cannot act on it, so the failure itself becomes the
                    // warning.
                    if (undecryptable) {
                        undecryptable->push_back(entry.id);
                    } else {
                        warnings.push_back(failure);
                    }
                    break;
                case ProUnlockSharedFailure::other:
                    reportException(failure, context);
                    // Offline, an unexpected failure is shown as a decryption failure; with the
                    // server it keeps its own nature through asTessarynException.
                    warnings.push_back(undecryptable ? asTessarynException(failure)
                                                     : std::make_exception_ptr(DecryptionException()));
                    break;
            }
        }
    }
    return opened;
}

// ---- unsent edits ----------------------------------------------------------------------

QCoro::Task<std::vector<std::exception_ptr>> ProVaultEngine::restorePendingEditsAtUnlock(QString context,
                                                                            ProPendingEditsContent inMemory) {
    const auto self = shared_from_this();
    const int64_t vaultIndex = m_description.index();
    // Told again by the first synchronisation that meets another change.
    m_toldPasswordChangedElsewhere = false;
    std::vector<std::exception_ptr> warnings;
    std::optional<ProPendingEditsContent> restored;
    // Edits still in memory take precedence, and the file is then not read at all.
    if (!inMemory.empty()) {
        restored = std::move(inMemory);
    } else {
        std::exception_ptr readFailure;
        try {
            // Thrown inside the try on purpose of the flow below: a missing password is handled
            // like a failed read, reported and returned as a warning, with the file left in place.
            if (!m_proApi->hasMasterPassword()) throw WrongMasterPasswordException();
            auto reading = ProPendingEdits::read(vaultIndex, ProPendingEdits::keyOf(rawProVaultContent().sharingKeyPair),
                                                 SecretBuffer::copyOf(m_proApi->masterPassword()->view()));
            restored = co_await std::move(reading);
        } catch (...) {
            // Stored rather than handled here, so that the next steps can clear it or put another
            // failure in its place.
            readFailure = std::current_exception();
        }
        if (readFailure && proUnlockIsUnderPreviousPassword(readFailure)) {
            // Written by an earlier version under a password changed since:
            // it waits, under a name of its own, for that password.
            try {
                const std::optional<QString> keptAs =
                    ProPendingEdits::keepForPreviousPassword(vaultIndex, QDateTime::currentDateTimeUtc());
                if (keptAs) addLog(QStringLiteral("%1: unsent edits under a previous master password, kept as %2").arg(context, *keptAs));
                // Waiting for the old password is not an error of this opening, so nothing is
                // reported; the check for a waiting file further down gives the warning. If the
                // move itself fails, that failure is handled instead.
                readFailure = nullptr;
            } catch (...) {
                readFailure = std::current_exception();
            }
        }
        if (readFailure) {
            // Kept aside for a later look; the vault opens without those edits.
            if (proUnlockIsDamagedFile(readFailure)) {
                const std::optional<QString> keptAs = ProPendingEdits::setAside(vaultIndex, QDateTime::currentDateTimeUtc());
                // An empty result means no file was kept, so the user is not told that one was.
                if (keptAs) {
                    addLog(QStringLiteral("%1: unsent edits unreadable, kept as %2").arg(context, *keptAs));
                    proUnlockTellKeptAside();
                }
            }
            reportException(readFailure, context);
            warnings.push_back(asTessarynException(readFailure));
        }
    }
    // Asked at every opening, not only after the move above, so a file left waiting by an earlier
    // unlock is mentioned again.
    if (ProPendingEdits::hasFileUnderPreviousPassword(vaultIndex)) {
        warnings.push_back(std::make_exception_ptr(ProPendingEditsUnderPreviousPasswordException()));
    }
    // Returning here skips putBackPendingEdits and its write, so a file that could not be read is
    // not overwritten by this step.
    if (!restored || restored->empty()) co_return warnings;
    auto putting = putBackPendingEdits(context, std::move(*restored));
    for (const std::exception_ptr& failure : co_await std::move(putting)) warnings.push_back(failure);
    co_return warnings;
}

// Queues edits from memory, from the file or from the file under a previous password, then writes
// the result to disk. The caller must hold the lock and have the content loaded. The list returned
// is empty on success and holds one failure when the write failed.
QCoro::Task<std::vector<std::exception_ptr>> ProVaultEngine::putBackPendingEdits(QString context,
                                                                             ProPendingEditsContent restored) {
    const auto self = shared_from_this();
    const ProRestoredEdits main = restoreProPendingEdits(rawProVaultContent(), restored.eventQueue);
    std::size_t dropped = main.droppedCreations;
    std::size_t orphans = 0;
    // Appended, not assigned: when edits under a previous password are restored, the vault is
    // already open and may have edits of its own queued, which stay ahead.
    eventQueue.insert(eventQueue.end(), main.events.begin(), main.events.end());
    for (const auto& [id, events] : restored.sharedVaultEvents) {
        const auto found = sharedVaults.find(id);
        // No open vault to fit these edits to: they are counted for the log and not queued.
        if (found == sharedVaults.end()) {
            orphans += events.size();
            continue;
        }
        ProSharedVaultOrchestrator& sharedVault = *found->second;
        if (!sharedVault.accessLevel.canUpdateSecrets()) {
            // Lowered since (reader or blind): the server would refuse them,
            // and every synchronisation with them. Not put back.
            RawProSharedVaultContent edited = sharedVault.content;
            // Applied to a copy only, so that comparing it with the untouched content gives the
            // names of the elements the user had edited.
            for (const TessarynEvent& event : events) edited.applyEventOrSkip(event);
            noteRefusedSharedEdits(sharedVault.name, events.size(),
                                   proEditedElementNames(sharedVault.content, edited, events), context);
            continue;
        }
        const ProRestoredEdits shared = restoreProPendingEdits(sharedVault.content, events);
        dropped += shared.droppedCreations;
        sharedVault.pendingEvents.insert(sharedVault.pendingEvents.end(), shared.events.begin(), shared.events.end());
    }
    // The first number covers the vault's own queue, while the second also adds the shared vaults.
    // With 5 own edits, 1 of them dropped, and 2 dropped in shared vaults, the log says 4 restored
    // and 3 already uploaded.
    addLog(QStringLiteral("%1: %2 unsent edits restored, %3 creations already uploaded, %4 edits of shared vaults no longer listed")
               .arg(context)
               .arg(restored.eventQueue.size() - main.droppedCreations)
               .arg(dropped)
               .arg(orphans));
    // After the loop, so that refusals noted for several shared vaults are told together.
    tellRefusedSharedEdits();
    try {
        // Runs once all queues are filled. If it fails, the edits remain queued in memory and the
        // caller learns that they are not on disk.
        auto persisting = persistPendingEdits();
        co_await std::move(persisting);
    } catch (...) {
        reportException(std::current_exception(), context);
        co_return std::vector<std::exception_ptr>{asTessarynException(std::current_exception())};
    }
    co_return std::vector<std::exception_ptr>{};
}

// ---- unsent edits under a previous password -------------------------------------------

QCoro::Task<bool> ProVaultEngine::restorePendingEditsUnderPreviousPassword(QString previousPassword) {
    const auto self = shared_from_this();
    const QString context = QStringLiteral("ProSynchro.restorePendingEditsUnderPreviousPassword");
    const int64_t vaultIndex = m_description.index();
    {
        SyncScope scope = co_await syncLock().acquire();
        // Waiting for the lock may have taken a while, and the vault may have been locked in the
        // meantime.
        if (!unlockedState() || !hasRawProVaultContent()) throw VaultLockedException();
        std::optional<ProPendingEditsContent> restored;
        try {
            auto reading = ProPendingEdits::readUnderPreviousPassword(vaultIndex, SecretBuffer::fromUtf8(previousPassword));
            restored = co_await std::move(reading);
        } catch (const ProPendingEditsUnderPreviousPasswordException&) {
            // False has one meaning, that the password given does not open the waiting file, which
            // is left as it was so that another can be tried.
            co_return false;
        }
        // No waiting file means nothing left to restore, which counts as success.
        if (!restored) co_return true;
        // Checked again because the read suspended, and the edits can only be fitted to loaded
        // content.
        if (!unlockedState() || !hasRawProVaultContent()) throw VaultLockedException();
        auto putting = putBackPendingEdits(context, std::move(*restored));
        // Written in this vault's file first: only then is the waiting one removed.
        const std::vector<std::exception_ptr> failures = co_await std::move(putting);
        // Throwing here skips the removal below, so the waiting file survives a failed write.
        if (!failures.empty()) std::rethrow_exception(failures.front());
        ProPendingEdits::removePreviousPasswordFile(vaultIndex);
        rebuildFullState();
    }
    // Runs after the block above has released the lock. A failure is only reported and the result
    // stays true, because the edits are already queued and written.
    try {
        auto synchronising = launchFullSynchro();
        co_await std::move(synchronising);
    } catch (...) {
        reportException(std::current_exception(), context);
    }
    co_return true;
}

// The way out when the old password is not available: the waiting file is kept under another name
// and its edits are not restored. The result is empty, with no log line and no notice, when no
// file was set aside.
std::optional<QString> ProVaultEngine::setAsidePendingEditsUnderPreviousPassword() {
    const std::optional<QString> keptAs =
        ProPendingEdits::setPreviousPasswordFileAside(m_description.index(), QDateTime::currentDateTimeUtc());
    if (keptAs) {
        addLog(QStringLiteral("ProSynchro.setAsidePendingEditsUnderPreviousPassword: unsent edits not restored, kept as %1")
                   .arg(*keptAs));
        proUnlockTellKeptAside();
    }
    return keptAs;
}
