// The synchronisation of a Pro vault's main content with its server: the queue
// applied, the content uploaded under the master password, the "outdated"
// answer settled by replaying the queue over the server's content (or adopting
// that content when there is nothing to replay), then the post steps (public
// keys, Shamir refetches, the detached Shamir backup).

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/app_indicators/SyncState.h"
#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/ShamirExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/ProVaultConfigRefresh.h"
#include "business_logic/stories/pro_vault/ProVaultDataFetch.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/pro_vault/ServerAutolockDelays.h"
#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProCreatedElementId.h"
#include "business_logic/stories/shared_vault/pro_shared_vault/ProSharedVaultOrchestrator.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace {

const QString kProSynchroContext = QStringLiteral("ProSynchro._launchProVaultSynchro");
const QString kProSynchroCacheContext = QStringLiteral("ProSynchro.updateOfflineCache");

enum class ProSynchroFailure { outdated, serverUnavailable, other };

// A request that got no HTTP answer (refused, name or proxy failure, connect or
// inactivity time-out), or a server error answer. TLS and certificate failures
// are not: they surface as they are.
ProSynchroFailure proSynchroClassify(const std::exception_ptr& failure) {
    if (isNoHttpAnswerFailure(failure)) return ProSynchroFailure::serverUnavailable;
    try {
        std::rethrow_exception(failure);
    } catch (const OutdatedDataException&) {
        return ProSynchroFailure::outdated;
    } catch (const ServerInternalErrorException&) {
        return ProSynchroFailure::serverUnavailable;
    } catch (...) {
        return ProSynchroFailure::other;
    }
}

// A failure that shows the upload never left this machine or never reached
// the server (no connection was made): the server cannot have stored it.
bool proSynchroNeverDelivered(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ServerUnreachableError& e) {
        using Reason = ServerUnreachableError::Reason;
        const Reason reason = e.reason();
        return reason == Reason::connectionRefused || reason == Reason::hostNotFound ||
               reason == Reason::proxyConnectionRefused || reason == Reason::proxyNotFound;
    } catch (const UnsafeAddressError&) {
        return true;
    } catch (const InvalidProxySettingError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Whether the content lists exactly that key for its device.
bool proSynchroHoldsDeviceKey(const RawProVaultContent& content, const DevicePasswordBackupPublicKey& key) {
    const std::vector<DevicePasswordBackupPublicKey>& keys = content.devicePasswordBackupPublicKeyList;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The device's entry replaced by that key, put last (as its registration does).
void proSynchroPutDeviceKey(RawProVaultContent& content, const DevicePasswordBackupPublicKey& key) {
    std::vector<DevicePasswordBackupPublicKey>& keys = content.devicePasswordBackupPublicKeyList;
    std::erase_if(keys, [&key](const DevicePasswordBackupPublicKey& entry) { return entry.deviceId == key.deviceId; });
    keys.push_back(key);
}

// Puts content in place of the vault's content; the one it replaces (a whole
// vault) is freed in a worker thread.
void proSynchroReplaceContent(std::optional<RawProVaultContent>& slot, RawProVaultContent content) {
    std::optional<RawProVaultContent> replaced = std::exchange(slot, std::move(content));
    if (!replaced) return;
    auto held = std::make_shared<RawProVaultContent>(std::move(*replaced));
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace

// ---- entry points ------------------------------------------------------------------

QCoro::Task<bool> ProVaultEngine::_launchProVaultSynchro(ProSynchroOptions options) {
    return runProSynchro(nullptr, options);
}

QCoro::Task<bool> ProVaultEngine::_launchProVaultSynchro(const SyncScope& outer, ProSynchroOptions options) {
    return runProSynchro(&outer, options);
}

QCoro::Task<bool> ProVaultEngine::runProSynchro(const SyncScope* outer, ProSynchroOptions options) {
    const auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        ProSynchroOutcome outcome = ProSynchroOutcome::inStep;
        {
            std::optional<SyncScope> scope;
            if (outer) scope.emplace(co_await outer->nested());
            else scope.emplace(co_await syncLock().acquire());
            auto running = runProSynchroSteps(*scope, options);
            outcome = co_await std::move(running);
        }
        auto ending = endProSynchro(outcome, options);
        co_return co_await std::move(ending);
    } catch (...) {
        failure = std::current_exception();
    }
    std::rethrow_exception(passwordChangedElsewhereOr(failure));
}

std::exception_ptr ProVaultEngine::passwordChangedElsewhereOr(std::exception_ptr failure) {
    if (!unlockedState()) return failure;
    try {
        std::rethrow_exception(failure);
    } catch (const WrongMasterPasswordException&) {
    } catch (...) {
        return failure;
    }
    // The password this device holds opened the vault, and no longer opens
    // its data (or its session): it was changed on another device. The edits
    // waiting here stay in their file, which does not depend on it.
    std::exception_ptr changed = std::make_exception_ptr(ProMasterPasswordChangedElsewhereException());
    if (m_toldPasswordChangedElsewhere) return changed;
    m_toldPasswordChangedElsewhere = true;
    addLog(QStringLiteral("ProSynchro: the master password held no longer opens the vault's data, %1 edits wait")
               .arg(pendingEditsSnapshot().eventQueue.size()));
    if (ProSynchroHooks::onMasterPasswordChangedElsewhere) {
        try {
            ProSynchroHooks::onMasterPasswordChangedElsewhere(changed);
        } catch (...) {
            reportCurrentException(QStringLiteral("ProSynchro.onMasterPasswordChangedElsewhere"));
        }
    }
    return changed;
}

QCoro::Task<bool> ProVaultEngine::endProSynchro(ProSynchroOutcome outcome, ProSynchroOptions options) {
    if (!options.withoutPostSynchro && outcome != ProSynchroOutcome::serverUnreachable) {
        auto posting = runProPostSynchro(options, outcome == ProSynchroOutcome::inStep);
        co_await std::move(posting);
    }
    co_return outcome == ProSynchroOutcome::inStep;
}

QCoro::Task<bool> ProVaultEngine::launchProVaultSynchroThenRefreshState() {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    std::exception_ptr failure;
    bool uploaded = false;
    try {
        auto running = _launchProVaultSynchro(scope);
        uploaded = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (hasRawProVaultContent()) rebuildFullState();
    if (failure) std::rethrow_exception(failure);
    co_return uploaded;
}

// ---- inside the lock ---------------------------------------------------------------------

void ProVaultEngine::keepUnansweredUpload(std::size_t carried, int64_t sentElementIndex) {
    // The content changes only inside syncLock, but for the counter: ids taken
    // by edits queued while the upload waited. Back at its value, the copy
    // holds what was sent.
    auto uploaded = std::make_shared<RawProVaultContent>(rawProVaultContent());
    uploaded->lastElementIndex = sentElementIndex;
    if (!m_unansweredUploads.empty() && *m_unansweredUploads.back().uploaded == *uploaded) {
        // The same content sent again: one of them may be stored, both say the same.
        m_unansweredUploads.back().carried = carried;
        return;
    }
    if (m_unansweredUploads.size() == kMaxUnansweredUploads) {
        addLog(QStringLiteral("ProSynchro._launchProVaultSynchro: %1 uploads without an answer kept, not this one")
                   .arg(m_unansweredUploads.size()));
        return;
    }
    m_unansweredUploads.push_back(ProUnansweredUpload{std::move(uploaded), carried});
}

void ProVaultEngine::forgetUnansweredUploads() {
    m_unansweredReplay.reset();
    m_unansweredUploads.clear();
}

VaultStats ProVaultEngine::statsOf(const RawProVaultContent& content) const {
    return computeVaultStats(content.internetAccountList, static_cast<int64_t>(content.secureCodeList.size()),
                             passwordOccurenceMap.counts(), QStringLiteral("pro-") + QString::number(m_description.index()));
}

QCoro::Task<ProVaultEngine::ProSynchroOutcome> ProVaultEngine::runProSynchroSteps(const SyncScope& scope, ProSynchroOptions options) {
    const auto self = shared_from_this();
    scope.requireHeld(syncLock());
    // Password backups and Shamir shares owed are sent once the server proved
    // it holds the data under the password held: an upload is needed for them too.
    if (options.onlyIfNeededAfterOfflineChanges && eventQueue.empty() && !m_passwordBackupsOwed && !m_shamirSharesOwed) {
        co_return ProSynchroOutcome::inStep;
    }

    // Applying the queue again after a failed attempt leaves the content as it was.
    const std::size_t carried = eventQueue.size();
    {
        RawProVaultContent& content = rawProVaultContent();
        for (std::size_t i = 0; i < carried; ++i) content.applyEventOrSkip(eventQueue[i]);
        if (!content.signingKeyPair) content.signingKeyPair = TessarynCryptographyV2::generateSigningKeyPair();
    }
    const std::optional<Base64KeyPair> localSigningKeyPair = rawProVaultContent().signingKeyPair;

    const std::shared_ptr<TessarynProApi> api = m_proApi;
    if (!api->hasMasterPassword()) {
        addLog(QStringLiteral("ProSynchro._launchProVaultSynchro: masterPassword is null, skipping synchro"));
        co_return ProSynchroOutcome::skippedWithoutPassword;
    }
    if (!lastUpdatedAt) throw LateInitializationError::notInitialized("lastUpdatedAt");
    const QString stamp = *lastUpdatedAt;
    // The counter of the content sent (new ids taken while the upload waits move it).
    const int64_t sentElementIndex = rawProVaultContent().lastElementIndex;
    // Written ahead: whatever happens to the upload, the edits it carries are
    // on disk. The text is written and the statistics counted meanwhile.
    auto keeping = persistPendingEditsOrReport(pendingEditsSnapshot());
    std::string clearText;
    std::optional<VaultStats> stats;
    std::exception_ptr failure;
    {
        // The text is written in a worker while the statistics are counted
        // here; both are done before anything (an event included) can change
        // the content.
        struct Written {
            std::string text;
            std::exception_ptr failure;
        };
        const RawProVaultContent& content = rawProVaultContent();
        QFuture<Written> writing = QtConcurrent::run([&content] {
            Written written;
            try {
                written.text = content.toCompactText();
            } catch (...) {
                written.failure = std::current_exception();
            }
            return written;
        });
        try {
            stats = statsOf(content);
        } catch (...) {
            failure = std::current_exception();
        }
        writing.waitForFinished();
        Written written = writing.takeResult();
        clearText = std::move(written.text);
        if (written.failure) failure = written.failure;
    }
    co_await std::move(keeping);
    if (failure) {
        // The clear text written before the statistics failed is not kept.
        if (!clearText.empty()) sodium_memzero(clearText.data(), clearText.size());
        std::rethrow_exception(failure);
    }

    QString encrypted;
    QString newStamp;
    bool sent = false;
    try {
        auto encrypting = dataKey()->encrypt(std::move(clearText), SecretBuffer::copyOf(api->masterPassword()->view()));
        encrypted = co_await std::move(encrypting);
        sent = true;
        auto uploading = api->updateVaultData(stamp, encrypted, *stats);
        newStamp = co_await std::move(uploading);
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        forgetUnansweredUploads();
        m_unsentDeviceBackupKey.reset();
        lastUpdatedAt = newStamp;
        // Edits queued while the upload waited stay for the next attempt.
        eventQueue.erase(eventQueue.begin(), eventQueue.begin() + static_cast<std::ptrdiff_t>(carried));
        auto keepingRest = persistPendingEditsOrReport(pendingEditsSnapshot());
        co_await std::move(keepingRest);
        auto caching = awaitAndReport(
            ProVaultOfflineCache::updateProVaultOfflineCache(allowedOffline(), newStamp, encrypted, m_description.index()),
            kProSynchroCacheContext);
        co_await std::move(caching);
        auto sendingOwed = sendOwedPasswordBackupsOrReport(kProSynchroContext);
        co_await std::move(sendingOwed);
        co_return ProSynchroOutcome::inStep;
    }

    const ProSynchroFailure failureKind = proSynchroClassify(failure);
    if (sent && carried != 0 && failureKind != ProSynchroFailure::outdated && !proSynchroNeverDelivered(failure)) {
        // No answer that settles it: the server may have stored it.
        keepUnansweredUpload(carried, sentElementIndex);
    }
    switch (failureKind) {
        case ProSynchroFailure::outdated: {
            auto settling = runProOutdatedPath(scope, localSigningKeyPair, carried);
            const bool restWaiting = co_await std::move(settling);
            if (restWaiting) {
                // Over the stamp just adopted, they go as a plain upload (also
                // when only this device's new key is missing there).
                ProSynchroOptions rest = options;
                rest.onlyIfNeededAfterOfflineChanges = false;
                auto uploadingRest = runProSynchroSteps(scope, rest);
                co_return co_await std::move(uploadingRest);
            }
            // The server's content opened under the password held (or took the replay).
            auto sendingOwed = sendOwedPasswordBackupsOrReport(kProSynchroContext);
            co_await std::move(sendingOwed);
            co_return ProSynchroOutcome::inStep;
        }
        case ProSynchroFailure::serverUnavailable: {
            if (options.preventConfigUpdate) std::rethrow_exception(failure);
            // Raises the check's own failure (no network at all).
            auto checking = ProVaultConfigRefresh::checkBankRedirection(self);
            const bool moved = co_await std::move(checking);
            if (moved) {
                ProSynchroOptions rerun;
                rerun.preventConfigUpdate = true;
                rerun.withShamirRefresh = true;
                rerun.withoutPostSynchro = true;
                auto rerunning = runProSynchro(&scope, rerun);
                const bool rerunInStep = co_await std::move(rerunning);
                co_return rerunInStep ? ProSynchroOutcome::inStep : ProSynchroOutcome::serverUnreachable;
            }
            // Given up quietly, but not uploaded: the indicator tells it.
            syncLoaderFailure();
            addLog(QStringLiteral("ProSynchro._launchProVaultSynchro: server unreachable, %1 edits waiting")
                       .arg(eventQueue.size()));
            co_return ProSynchroOutcome::serverUnreachable;
        }
        case ProSynchroFailure::other:
            break;
    }
    std::rethrow_exception(failure);
}

QCoro::Task<bool> ProVaultEngine::runProOutdatedPath(const SyncScope& scope,
                                                 std::optional<Base64KeyPair> localSigningKeyPair,
                                                 std::size_t uploadCarried) {
    const auto self = shared_from_this();
    scope.requireHeld(syncLock());
    const int64_t vaultIndex = m_description.index();
    const std::shared_ptr<TessarynProApi> api = m_proApi;

    auto fetching = fetchProVaultData(api, vaultIndex, scope, true);
    const ProDataResponse answer = co_await std::move(fetching);
    auto opening = openProVaultData(answer.encryptedData, api, dataKey());
    RawProVaultContent serverContent = co_await std::move(opening);

    m_allowedOffline = answer.allowedOffline;
    allowedToExport = answer.allowedToExport;

    const RawProVaultContent& local = rawProVaultContent();
    const bool keepLocalKeys = (!serverContent.signingKeyPair && localSigningKeyPair) ||
                               (!serverContent.shamirTrustedConfigFootprint && local.shamirTrustedConfigFootprint);
    // A key this device registered whose upload met newer data.
    const bool keepDeviceKey =
        m_unsentDeviceBackupKey && !proSynchroHoldsDeviceKey(serverContent, *m_unsentDeviceBackupKey);

    bool restWaiting = false;
    // Whether the server's content holds what an upload that got no answer
    // carried (its first `carried` queued edits): exactly the content sent, or
    // every element it created as it sent them, whatever others stored since.
    const auto holds = [&](const RawProVaultContent& uploaded, std::size_t carried, const IdRemapping& renaming) {
        if (carried == 0 || carried > eventQueue.size()) return false;
        return serverContent == uploaded ||
               proUploadCreationsFoundIn(serverContent, uploaded,
                                         std::span<const TessarynEvent>(eventQueue.data(), carried), renaming);
    };
    // The earlier upload (or replay) the server turns out to hold: how many
    // queued edits it carried, and the ids a replay gave their creations.
    std::optional<std::size_t> landedCarried;
    IdRemapping landedRenaming;
    if (m_unansweredReplay &&
        holds(*m_unansweredReplay->uploaded, m_unansweredReplay->carried, m_unansweredReplay->renaming)) {
        landedCarried = m_unansweredReplay->carried;
        landedRenaming = m_unansweredReplay->renaming;
    } else {
        for (const ProUnansweredUpload& upload : m_unansweredUploads) {
            if (holds(*upload.uploaded, upload.carried, {})) {
                landedCarried = upload.carried;
                break;
            }
        }
        // Or the server holds what the refused upload would have made.
        if (!landedCarried && holds(local, uploadCarried, {})) landedCarried = uploadCarried;
    }
    // Looked for in the server's content: none of those can land any more.
    m_unansweredUploads.clear();
    if (landedCarried) {
        // An earlier upload landed although its answer was lost: committed as
        // its success would be. Replaying its edits would create their
        // elements a second time (and undo what others changed since). The
        // edits queued after it follow its ids, their creations taking the
        // next free ids of the server's content, which becomes the vault's;
        // they go up over its stamp.
        m_unansweredReplay.reset();
        IdRemapping renaming = std::move(landedRenaming);
        const int64_t base = serverContent.lastElementIndex;
        int64_t created = 0;
        for (std::size_t i = *landedCarried; i < eventQueue.size(); ++i) {
            if (const std::optional<QString> id = proCreatedElementId(eventQueue[i])) {
                ++created;
                renaming.insert(*id, QString::number(base + created));
            }
            eventQueue[i] = proRenamedEvent(eventQueue[i], renaming);
            serverContent.applyEventOrSkip(eventQueue[i]);
        }
        serverContent.lastElementIndex = base + created;
        // What this device holds and the server's content lacks goes up with them.
        bool keysAdded = false;
        if (!serverContent.signingKeyPair && localSigningKeyPair) {
            serverContent.signingKeyPair = localSigningKeyPair;
            keysAdded = true;
        }
        if (!serverContent.shamirTrustedConfigFootprint && local.shamirTrustedConfigFootprint) {
            serverContent.shamirTrustedConfigFootprint = local.shamirTrustedConfigFootprint;
            keysAdded = true;
        }
        if (keepDeviceKey) {
            proSynchroPutDeviceKey(serverContent, *m_unsentDeviceBackupKey);
            keysAdded = true;
        } else {
            m_unsentDeviceBackupKey.reset();
        }
        addLog(QStringLiteral("ProSynchro._launchProVaultSynchro: the server already holds the %1 queued edits")
                   .arg(*landedCarried));
        lastUpdatedAt = answer.lastUpdatedAt;
        eventQueue.erase(eventQueue.begin(), eventQueue.begin() + static_cast<std::ptrdiff_t>(*landedCarried));
        proSynchroReplaceContent(m_rawProVaultContent, std::move(serverContent));
        restWaiting = !eventQueue.empty() || keysAdded;
        auto keeping = persistPendingEditsOrReport(pendingEditsSnapshot());
        co_await std::move(keeping);
        auto caching = awaitAndReport(
            ProVaultOfflineCache::updateFullOfflineCache(*m_allowedOffline, allowedToExport, answer.lastUpdatedAt,
                                                         answer.encryptedData, answer.sharedVaults, vaultIndex),
            kProSynchroCacheContext);
        co_await std::move(caching);
    } else if (!eventQueue.empty() || keepLocalKeys || keepDeviceKey) {
        // Replay: the queue over a copy of the server's content, committed only
        // once the server has taken it.
        if (!serverContent.signingKeyPair) serverContent.signingKeyPair = localSigningKeyPair;
        if (!serverContent.shamirTrustedConfigFootprint) {
            serverContent.shamirTrustedConfigFootprint = local.shamirTrustedConfigFootprint;
        }
        if (keepDeviceKey) proSynchroPutDeviceKey(serverContent, *m_unsentDeviceBackupKey);
        const int64_t base = serverContent.lastElementIndex;
        int64_t created = 0;
        IdRemapping renaming;
        const std::size_t carried = eventQueue.size();
        for (std::size_t i = 0; i < carried; ++i) {
            const TessarynEvent& event = eventQueue[i];
            if (const std::optional<QString> id = proCreatedElementId(event)) {
                ++created;
                renaming.insert(*id, QString::number(base + created));
            }
            serverContent.applyEventOrSkip(event, renaming);
        }
        serverContent.lastElementIndex = base + created;

        // The file holds the edits under the ids this upload gives them (later
        // edits renamed alike), so that a crash after the server took it never
        // makes them created twice.
        ProPendingEditsContent ahead = pendingEditsSnapshot();
        {
            IdRemapping aheadRenaming = renaming;
            int64_t aheadCreated = created;
            for (std::size_t i = 0; i < ahead.eventQueue.size(); ++i) {
                if (i >= carried) {
                    if (const std::optional<QString> id = proCreatedElementId(ahead.eventQueue[i])) {
                        ++aheadCreated;
                        aheadRenaming.insert(*id, QString::number(base + aheadCreated));
                    }
                }
                ahead.eventQueue[i] = proRenamedEvent(ahead.eventQueue[i], aheadRenaming);
            }
        }
        auto keeping = persistPendingEditsOrReport(std::move(ahead));

        // While the file is written: the text written and encrypted in the
        // worker, the statistics counted here.
        auto uploaded = std::make_shared<RawProVaultContent>(std::move(serverContent));
        auto encrypting = dataKey()->encryptContent(uploaded, SecretBuffer::copyOf(api->masterPassword()->view()));
        const VaultStats stats = statsOf(*uploaded);
        co_await std::move(keeping);
        const QString encrypted = co_await std::move(encrypting);
        // The offline cache's text is made while the upload runs (written only after it).
        std::optional<QFuture<std::shared_ptr<std::string>>> cacheData;
        if (*m_allowedOffline) cacheData = ProVaultOfflineCache::startFullOfflineCacheData(encrypted);
        // Kept until the server answers: an upload that lands without an
        // answer is recognised on the next "outdated".
        m_unansweredReplay = ProUnansweredReplay{uploaded, carried, renaming};
        auto uploading = api->updateVaultData(answer.lastUpdatedAt, encrypted, stats);
        const QString newStamp = co_await std::move(uploading);
        m_unansweredReplay.reset();
        m_unsentDeviceBackupKey.reset();
        // Its only holder now: the content is taken over, not copied.
        RawProVaultContent adopted = std::move(*uploaded);
        uploaded.reset();

        // Edits queued while the upload waited follow the renaming, their own
        // creations taking the next identifiers (they stay queued).
        for (std::size_t i = carried; i < eventQueue.size(); ++i) {
            if (const std::optional<QString> id = proCreatedElementId(eventQueue[i])) {
                ++created;
                renaming.insert(*id, QString::number(base + created));
            }
            eventQueue[i] = proRenamedEvent(eventQueue[i], renaming);
            adopted.applyEventOrSkip(eventQueue[i]);
        }
        adopted.lastElementIndex = base + created;
        lastUpdatedAt = newStamp;
        proSynchroReplaceContent(m_rawProVaultContent, std::move(adopted));
        eventQueue.erase(eventQueue.begin(), eventQueue.begin() + static_cast<std::ptrdiff_t>(carried));
        auto keepingRest = persistPendingEditsOrReport(pendingEditsSnapshot());
        co_await std::move(keepingRest);
        auto caching = awaitAndReport(
            cacheData ? ProVaultOfflineCache::updateFullOfflineCache(*m_allowedOffline, allowedToExport, newStamp,
                                                                     std::move(*cacheData), answer.sharedVaults,
                                                                     vaultIndex)
                      : ProVaultOfflineCache::updateFullOfflineCache(*m_allowedOffline, allowedToExport, newStamp,
                                                                     encrypted, answer.sharedVaults, vaultIndex),
            kProSynchroCacheContext);
        co_await std::move(caching);
    } else {
        m_unansweredReplay.reset();
        // Nothing of this device's is missing there.
        m_unsentDeviceBackupKey.reset();
        // Adopt: every shared vault opens before anything changes.
        SharedVaultMap adopted;
        for (const ProSharedVaultRemoteData& entry : answer.sharedVaults) {
            adopted[entry.id] = ProSharedVaultOrchestrator::fromRemoteData(entry, serverContent.sharingKeyPair);
        }
        std::size_t dropped = 0;
        for (const auto& [id, previous] : sharedVaults) {
            const auto kept = adopted.find(id);
            if (kept == adopted.end()) {
                dropped += previous->pendingEvents.size();
            } else {
                kept->second->pendingEvents = previous->pendingEvents;
            }
        }
        if (dropped != 0) {
            addLog(QStringLiteral("ProSynchro._launchProVaultSynchro: %1 unsent edits of removed shared vaults dropped")
                       .arg(dropped));
        }
        lastUpdatedAt = answer.lastUpdatedAt;
        sharedVaults = std::move(adopted);
        proSynchroReplaceContent(m_rawProVaultContent, std::move(serverContent));
        if (dropped != 0) {
            auto keeping = persistPendingEditsOrReport(pendingEditsSnapshot());
            co_await std::move(keeping);
        }
        auto caching = awaitAndReport(
            ProVaultOfflineCache::updateFullOfflineCache(*m_allowedOffline, allowedToExport, answer.lastUpdatedAt,
                                                         answer.encryptedData, answer.sharedVaults, vaultIndex),
            kProSynchroCacheContext);
        co_await std::move(caching);
    }

    auto applyingDelays =
        subStoryApplyServerAutolockDelays(answer.defaultAutolockDelay, answer.maxAutolockDelay, vaultIndex);
    co_await std::move(applyingDelays);
    co_return restWaiting;
}

// ---- after the lock ----------------------------------------------------------------------

QCoro::Task<> ProVaultEngine::runProPostSynchro(ProSynchroOptions options, bool inStep) {
    const auto self = shared_from_this();
    auto checking = _checkPublicKeys();
    co_await std::move(checking);
    if (ProSynchroHooks::refetchShamirRecoveriesToApprove) {
        auto refetching = ProSynchroHooks::refetchShamirRecoveriesToApprove(self);
        co_await std::move(refetching);
    }
    if (ProSynchroHooks::refetchShamirConfigChangesToApprove) {
        auto refetching = ProSynchroHooks::refetchShamirConfigChangesToApprove(self);
        co_await std::move(refetching);
    }
    // Outside the caller's section: it waits for syncLock like any new caller.
    // Shares owed since a change of master password: the server just proved
    // it holds the data under the password held, so the split is of the
    // password in force. After a chain found broken, the hourly check alone
    // tries again (it splits the shares owed once the chain verifies).
    if (inStep && m_shamirSharesOwed && !shamirChainIntegrityBroken.value()) {
        fireAndForget(setupShamirBackupSilently(true, true), QStringLiteral("ProSynchro.setupShamirBackupSilently"));
    } else if (ProSynchroHooks::setupShamirBackupSilently) {
        fireAndForget(ProSynchroHooks::setupShamirBackupSilently(self, false, options.withShamirRefresh),
                      QStringLiteral("ProSynchro.setupShamirBackupSilently"));
    }
}

QCoro::Task<> ProVaultEngine::_checkPublicKeys() {
    const auto self = shared_from_this();
    const RawProVaultContent& content = rawProVaultContent();
    if (!content.signingKeyPair) throw LateInitializationError::notInitialized("signingKeyPair");
    const QString sharingPublicKey = content.sharingKeyPair.publicKey;
    const QString signingPublicKey = content.signingKeyPair->publicKey;
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    ProPublicKeysResponse matches;
    try {
        auto checking = api->checkMyPublicKeys(sharingPublicKey, signingPublicKey);
        matches = co_await std::move(checking);
    } catch (const ProServerNotFoundException&) {
        co_return;
    } catch (const ServerInternalErrorException&) {
        co_return;
    }
    if (!matches.matchesSharingPublicKey) {
        sharingPublicKeyChanged.setValue(true);
        reportException(std::make_exception_ptr(SharingPublicKeyMismatchException()), QStringLiteral("_checkPublicKeys"));
    }
    if (!matches.matchesSigningPublicKey) {
        signingPublicKeyChanged.setValue(true);
        reportException(std::make_exception_ptr(SigningPublicKeyMismatchException()), QStringLiteral("_checkPublicKeys"));
    }
}
