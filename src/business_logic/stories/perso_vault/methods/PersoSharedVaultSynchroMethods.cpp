// The full synchronisation of a personal vault, the synchronisation of one of
// its shared vaults, the routing of events into a shared vault and the pull of
// the trusted contacts' messages.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/exceptions/ContactExceptions.h"
#include "business_logic/business_state/exceptions/FailureHandOff.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/external_models/tessaryn_event/TaggedUnion.h"
#include "business_logic/external_models/trusted_contact_message/TrustedContactMessage.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/FutureExtension.h"
#include "business_logic/services/Utf8.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <sodium.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <utility>

// A pull for a relationship that the vault's contact list does not hold.
TESSARYN_PLAIN_EXCEPTION(UnknownTrustedContactError, ProgrammingError);

namespace {

const QString kFullSynchroContext = QStringLiteral("PersoSynchroMethods.launchFullSynchro");
const QString kPullGuardContext = QStringLiteral("TrustedContactMethods._pullTrustedContactsEvents");
const QString kPullMessageContext = QStringLiteral("TrustedContactMethods._pullTrustedContactEvents");


// What the shared-vault synchronisations of one full synchronisation leave.
struct FullSynchroSharedVaultTally {
    bool anyDropped = false;
    std::vector<std::exception_ptr> failures;
};

// One shared vault of a full synchronisation: never fails; a failure is
// reported and, when it is a TessarynException, collected.
QCoro::Task<> fullSynchroOneSharedVault(PersoSharedVaultOrchestratorPtr vault, const SyncScope& scope,
                                        std::shared_ptr<FullSynchroSharedVaultTally> tally) {
    std::exception_ptr failure;
    try {
        auto syncing = vault->synchronizeSharedVault(scope);
        if (co_await std::move(syncing)) tally->anyDropped = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    reportException(failure, kFullSynchroContext, {{QStringLiteral("sharedVaultId"), vault->elId}});
    if (tessarynExceptionOrNull(failure)) tally->failures.push_back(failure);
}

// The server ids of the shared vaults the log creates and has not dropped
// (stored events, then the queue).
QSet<QString> pullLiveSharedVaultServerIds(const RawPersoVaultContent& content) {
    std::map<QString, QString> serverIdByElId;
    const auto visit = [&](const TessarynEvent& event) {
        if (const auto* created = event.getIf<SharedVaultCreationEvent>()) {
            serverIdByElId.insert_or_assign(created->elId, created->serverId);
        } else if (const auto* dropped = event.getIf<SharedVaultDropEvent>()) {
            serverIdByElId.erase(dropped->elId);
        }
    };
    for (const auto& entry : content.eventList) visit(entry.second);
    for (const TessarynEvent& event : content.eventQueue) visit(event);
    QSet<QString> live;
    for (const auto& [elId, serverId] : serverIdByElId) live.insert(serverId);
    return live;
}

// The clear text of a message under the relationship's key; none when it does
// not authenticate or is not a message text of this format at all.
std::optional<QByteArray> pullDecryptMessage(const QString& text, const SecretBuffer& key) {
    try {
        DecryptionResult result = TessarynCryptographyV2::decryptWithSecretKey(text, key.view());
        if (!result.isSuccess || !result.decryptedText) return std::nullopt;
        return result.decryptedText->toUtf8();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

QCoro::Task<std::vector<std::exception_ptr>> PersoVaultEngine::launchFullSynchro() {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    auto running = launchFullSynchro(scope);
    co_return co_await std::move(running);
}

QCoro::Task<std::vector<std::exception_ptr>> PersoVaultEngine::launchFullSynchro(const SyncScope& outer) {
    const auto self = shared_from_this();
    SyncScope scope = co_await outer.nested();
    std::vector<std::exception_ptr> collected;
    std::exception_ptr failure;
    try {
        // The device synchronisations leave the state to the one rebuild at the end.
        auto first = launchDeviceSynchro(scope, false);
        co_await std::move(first);

        // The contacts as the list stands now: a pull only queues events.
        const std::vector<TrustedContactCache> contacts = trustedContacts();
        bool anyPullChanged = false;
        for (const TrustedContactCache& contact : contacts) {
            auto pulling = _pullTrustedContactEvents(contact.id);
            const TrustedContactPull pull = co_await std::move(pulling);
            if (pull.error) collected.push_back(pull.error);
            anyPullChanged = anyPullChanged || pull.changed;
        }
        if (anyPullChanged) {
            auto second = launchDeviceSynchro(scope, false);
            co_await std::move(second);
        }

        // Every shared vault, in map order; their sections run one after the
        // other inside this one.
        auto tally = std::make_shared<FullSynchroSharedVaultTally>();
        std::vector<std::function<QCoro::Task<>()>> operations;
        for (const auto& [id, vault] : sharedVaults) {
            PersoSharedVaultOrchestratorPtr each = vault;
            operations.push_back([each, &scope, tally] { return fullSynchroOneSharedVault(each, scope, tally); });
        }
        auto waiting = runWindowed(std::move(operations));
        co_await std::move(waiting);
        collected.insert(collected.end(), tally->failures.begin(), tally->failures.end());

        if (tally->anyDropped) {
            auto third = launchDeviceSynchro(scope, false);
            co_await std::move(third);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The one rebuild, from everything merged.
    auto rebuilding = _rebuildAfterSynchro(scope, failure);
    co_await std::move(rebuilding);
    co_return collected;
}

QCoro::Task<> PersoVaultEngine::launchSharedVaultSynchro(QString sharedVaultId) {
    const auto self = shared_from_this();
    const PersoSharedVaultOrchestratorPtr* found = sharedVaults.find(sharedVaultId);
    if (!found) co_return;
    auto syncing = _synchronizeSharedVaultThenRebuild(*found);
    co_await std::move(syncing);
}

QCoro::Task<> PersoVaultEngine::launchSharedVaultSynchroRequiringAccess(QString sharedVaultId) {
    const auto self = shared_from_this();
    const PersoSharedVaultOrchestratorPtr* found = sharedVaults.find(sharedVaultId);
    if (!found) throw SharedVaultAccessRevokedException();
    const PersoSharedVaultOrchestratorPtr vault = *found;
    auto syncing = _synchronizeSharedVaultThenRebuild(vault);
    const bool revoked = co_await std::move(syncing);
    // A revoked shared vault stays in the map until the next device
    // synchronisation drops it: what was queued in it never reached it.
    const PersoSharedVaultOrchestratorPtr* still = sharedVaults.find(sharedVaultId);
    if (revoked || !still || *still != vault) throw SharedVaultAccessRevokedException();
}

QCoro::Task<bool> PersoVaultEngine::_synchronizeSharedVaultThenRebuild(PersoSharedVaultOrchestratorPtr vault) {
    const auto self = shared_from_this();
    // One section for both: no synchronisation changes a log while the state
    // is replayed in a worker from copies of them.
    SyncScope scope = co_await syncLock().acquire();
    bool revoked = false;
    std::exception_ptr failure;
    try {
        auto syncing = vault->synchronizeSharedVault(scope);
        revoked = co_await std::move(syncing);
    } catch (...) {
        failure = std::current_exception();
    }
    auto rebuilding = _rebuildAfterSynchro(scope, failure);
    co_await std::move(rebuilding);
    co_return revoked;
}

QCoro::Task<> PersoVaultEngine::_rebuildAfterSynchro(const SyncScope& scope, std::exception_ptr failure) {
    const auto self = shared_from_this();
    if (!failure) {
        try {
            auto rebuilding = _rebuildFullStateInSlices(scope);
            co_await std::move(rebuilding);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure && rawContent) _rebuildFullState();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> PersoVaultEngine::_applySharedEvent(QString sharedVaultId, TessarynEvent event, bool withSync) {
    const auto self = shared_from_this();
    const PersoSharedVaultOrchestratorPtr vault = requireSharedVault(sharedVaultId);
    vault->addEvent(std::move(event));
    if (!withSync) co_return;
    auto syncing = vault->synchronizeSharedVault();
    co_await std::move(syncing);
}

QCoro::Task<PersoVaultEngine::TrustedContactPull> PersoVaultEngine::_pullTrustedContactEvents(QString contactId) {
    const auto self = shared_from_this();
    const std::vector<TrustedContactCache>& list = trustedContacts();
    const auto entry = std::find_if(list.begin(), list.end(),
                                    [&contactId](const TrustedContactCache& c) { return c.id == contactId; });
    if (entry == list.end()) throw UnknownTrustedContactError();
    const TrustedContactCache contact = *entry;
    const PersoVaultMetadata metadata = requireRawContent().metadata;
    const PersoVaultServerAccess access{metadata.syncID.value_or(QString()), metadata.syncAuthCode,
                                        metadata.currentDeviceIndex};
    const std::shared_ptr<TessarynApi> api = personalServerApi();

    bool changed = false;
    std::vector<QString> messages;
    std::exception_ptr guardFailure;
    try {
        if (!contact.serverVaultID) {
            auto asking = api->getContactVaultId(access, contact.id);
            const QString contactVaultId = co_await std::move(asking);
            addEvent(TrustedContactConfirmationEvent{contact.id, contactVaultId});
            changed = true;
        }
        auto fetching = api->getContactMessages(access, contact.id);
        messages = co_await std::move(fetching);
    } catch (...) {
        guardFailure = std::current_exception();
    }
    if (guardFailure) {
        enum class Outcome { revoked, pending, typed } outcome = Outcome::typed;
        try {
            std::rethrow_exception(guardFailure);
        } catch (const RevokedContactException&) {
            outcome = Outcome::revoked;
        } catch (const PendingInvitationException&) {
            outcome = Outcome::pending;
        } catch (const TessarynException&) {
            outcome = Outcome::typed;
        }  // anything else passes on from here
        if (outcome == Outcome::pending) co_return TrustedContactPull{changed, nullptr};
        if (outcome == Outcome::typed) {
            reportException(guardFailure, kPullGuardContext);
            co_return TrustedContactPull{changed, guardFailure};
        }
        // The contact revoked the relationship.
        auto cleaning = api->cleanupContactRelationship(access, contact.id);
        co_await std::move(cleaning);
        addEvent(TrustedContactDropEvent{contact.id});
        co_return TrustedContactPull{true, guardFailure};
    }

    // A key that does not decode opens no message (it came with the invitation).
    std::optional<SecretBuffer> key;
    try {
        QByteArray decodedKey = safeBase64Decode(contact.secretKey);
        key.emplace(SecretBuffer::copyOf(decodedKey));
        sodium_memzero(decodedKey.data(), static_cast<std::size_t>(decodedKey.size()));
    } catch (const std::exception&) {
        key.reset();
    }
    std::exception_ptr lastDecryptionFailure;
    for (const QString& text : messages) {
        std::optional<QByteArray> clear = key ? pullDecryptMessage(text, *key) : std::nullopt;
        if (!clear) {
            // Skipped; a text of another format is treated the same way, so
            // that it never blocks the pull (it is cleaned up below).
            lastDecryptionFailure = std::make_exception_ptr(ContactMessageDecryptionException(contact.name));
            continue;
        }
        try {
            const TrustedContactMessage message = TrustedContactMessage::fromJson(
                parseJson(std::string_view(clear->constData(), static_cast<std::size_t>(clear->size()))));
            message.when(
                [&](const DataBackupMessage&) { addEvent(ContactDataBackup{contact.id}); },
                [&](const DropDataBackupMessage&) { addEvent(ContactDataBackupCancellation{contact.id}); },
                [&](const MasterPasswordBackupMessage& m) {
                    addEvent(ContactPasswordBackup{contact.id, m.passwordBackupKey});
                },
                [&](const DropMasterPasswordBackupMessage&) {
                    addEvent(ContactPasswordBackupCancellation{contact.id});
                },
                [&](const SharedVaultMessage& m) {
                    // Joined once per server id: a message delivered again, or
                    // naming a shared vault the vault already holds, adds nothing.
                    if (pullLiveSharedVaultServerIds(requireRawContent()).contains(m.serverSharedVaultID)) return;
                    addEvent(SharedVaultCreationEvent{_nextElementID(), m.serverSharedVaultID, m.sharedVaultSecret});
                });
        } catch (...) {
            taggedunion::reportUnreadable(std::current_exception(), kPullMessageContext, "message");
        }
        sodium_memzero(clear->data(), static_cast<std::size_t>(clear->size()));
    }
    if (!messages.empty()) changed = true;

    // The queued events are on disk before the server forgets the messages.
    if (changed) {
        auto writing = _persist();
        co_await std::move(writing);
    }
    auto cleaning = api->cleanUpContactMessages(access, contact.id);
    co_await std::move(cleaning);
    co_return TrustedContactPull{changed, lastDecryptionFailure};
}
