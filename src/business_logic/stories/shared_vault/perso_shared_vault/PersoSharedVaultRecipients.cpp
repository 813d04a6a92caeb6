// The members of a personal shared vault: invitation of a trusted contact,
// removal of one recipient or of all of them.

#include "business_logic/business_state/exceptions/SharedVaultMemberExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/offline/SynchronisationPostponed.h"
#include "business_logic/stories/perso_vault/PersoEventLogSynchro.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"
#include "business_logic/stories/shared_vault/perso_shared_vault/PersoSharedVaultOrchestrator.h"


#include <algorithm>
#include <limits>
#include <exception>
#include <optional>
#include <utility>

namespace {

std::shared_ptr<TessarynApi> recipientsApi() {
    auto api = ServiceRegistry::instance().get<TessarynApi>();
    if (!api) throw LateInitializationError("TessarynApi");
    return api;
}

}  // namespace

int64_t PersoSharedVaultOrchestrator::_nextRecipientIndex() const {
    if (recipients().empty()) throw EmptySharedVaultRecipientListException();
    // Above every index the log ever gave, removed recipients included: an
    // index names one membership only, and nothing held under it (its
    // ownership, its element ids) passes to a later recipient.
    int64_t highest = 0;
    const auto consider = [&highest](const TessarynEvent& event) {
        if (const auto* added = event.getIf<SharedVaultRecipientAdditionEvent>()) highest = std::max(highest, added->idx);
    };
    const RawPersoSharedVaultContent& c = content();
    for (const auto& entry : c.eventList) consider(entry.second);
    for (const TessarynEvent& event : c.eventQueue) consider(event);
    if (highest == std::numeric_limits<int64_t>::max()) throw CorruptedVaultDataException();
    return highest + 1;
}

void PersoSharedVaultOrchestrator::requireOwner(const QString& message) const {
    if (myAccessLevel() != OwnerAccess) throw NotSharedVaultOwnerException(message);
}

QCoro::Task<> PersoSharedVaultOrchestrator::inviteTrustedContactToShareVaultWithSync(QString contactRelationshipId,
                                                                                      QString contactServerId,
                                                                                      QString contactName,
                                                                                      QString contactSecretKey) {
    const auto self = shared_from_this();
    requireOwner(QStringLiteral("You must be owner to change recipients."));
    const std::shared_ptr<TessarynApi> api = recipientsApi();
    const PersoVaultServerAccess access{syncID, syncAuthCode, currentDeviceIndex};

    // Everything that can fail on bad input is built before the addition is queued.
    Json message = Json::object();
    message["serverSharedVaultID"] = serverId.toStdString();
    message["sharedVaultSecret"] = secretKey.toStdString();
    message["T"] = "sharedVault";
    const QString sealedMessage =
        PersoVaultSecrets::sealUnderBase64Key(QString::fromStdString(message.dump()), contactSecretKey);
    std::vector<EncryptedEvent> storedEvents;
    for (const auto& [index, event] : content().eventList) {
        storedEvents.push_back(EncryptedEvent{index, PersoEventLogSynchro::encrypt(event, m_key)});
    }

    // A contact already listed (an earlier invitation whose answer was lost,
    // its addition still queued or already sent) is not added a second time:
    // only the message and the invitation go again.
    const std::vector<PersoSharedVaultRecipient>& listed = recipients();
    const bool alreadyListed =
        std::any_of(listed.begin(), listed.end(),
                    [&contactServerId](const PersoSharedVaultRecipient& r) { return r.serverId == contactServerId; });
    // An earlier exclusion of this contact that the server has not confirmed
    // is given up: the next synchronisation would otherwise take the contact
    // out again.
    const bool removalGivenUp = std::erase_if(content().pendingRecipientRemovals,
                                              [&contactServerId](const PendingRecipientRemoval& r) {
                                                  return r.serverId == contactServerId;
                                              }) > 0;
    if (!alreadyListed) {
        addEvent(SharedVaultRecipientAdditionEvent{_nextRecipientIndex(), contactServerId, contactName});
        _refreshVaultRecipientList();
    }
    if (!alreadyListed || removalGivenUp) {
        auto writing = _persistSharedVault();
        co_await std::move(writing);
    }

    // A failure from here on leaves the addition queued and written: the
    // server may have applied the invitation with its answer lost, and the
    // next synchronisation sends the addition.
    auto sending = api->sendMessageToTrustedContact(access, contactRelationshipId, sealedMessage);
    co_await std::move(sending);
    auto inviting = api->inviteContactToSharedVault(access, serverId, contactRelationshipId, std::move(storedEvents));
    co_await std::move(inviting);

    auto syncing = synchronizeSharedVault();
    co_await std::move(syncing);
}

QCoro::Task<bool> PersoSharedVaultOrchestrator::removeRecipientWithSync(int64_t idx) {
    const auto self = shared_from_this();
    const bool leaving = myRecipientIndex && *myRecipientIndex == idx;
    const std::vector<PersoSharedVaultRecipient>& list = recipients();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [idx](const PersoSharedVaultRecipient& r) { return r.idx == idx; });
    const bool listed = found != list.end();
    const std::vector<PendingRecipientRemoval>& pending = content().pendingRecipientRemovals;
    const bool remembered = std::any_of(pending.begin(), pending.end(),
                                        [idx](const PendingRecipientRemoval& r) { return r.idx == idx; });
    // Who the server is to remove, when it is a new removal: a listed
    // recipient, or this user when the log already removed its own index (a
    // leave cut before removals were remembered: only the server is told).
    std::optional<QString> newRemoval;
    if (listed) {
        newRemoval = found->serverId;
    } else if (!remembered) {
        if (!leaving) throw UnknownSharedVaultRecipientException();
        newRemoval = syncID;
    }
    if (!leaving) requireOwner(QStringLiteral("You must be owner to remove a recipient."));

    // A new removal is queued and remembered, both on disk before anything
    // is sent: whatever ends this call, the next synchronisation finishes
    // it. A removal asked before and not confirmed (its recipient already
    // out of the list) is only carried again.
    if (newRemoval) {
        if (listed) addEvent(SharedVaultRecipientRemovalEvent{idx});
        std::vector<PendingRecipientRemoval>& removals = content().pendingRecipientRemovals;
        std::erase_if(removals, [&newRemoval](const PendingRecipientRemoval& r) { return r.serverId == *newRemoval; });
        removals.push_back({idx, *newRemoval});
        _refreshVaultRecipientList();
        auto writing = _persistSharedVault();
        co_await std::move(writing);
    }
    try {
        // Sends the removal, then tells the server.
        auto syncing = synchronizeSharedVault();
        co_return co_await std::move(syncing);
    } catch (const SynchronisationPostponedError& postponed) {
        // The server has not removed the member: the change is not done,
        // whatever stays remembered for the next synchronisation.
        postponed.rethrowCause();
    }
}

QCoro::Task<> PersoSharedVaultOrchestrator::carryPendingRecipientRemovals() {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynApi> api = recipientsApi();
    const PersoVaultServerAccess access{syncID, syncAuthCode, currentDeviceIndex};
    // A copy: the list changes as removals are confirmed.
    const std::vector<PendingRecipientRemoval> asked = content().pendingRecipientRemovals;
    bool confirmed = false;
    std::exception_ptr failure;
    for (const PendingRecipientRemoval& removal : asked) {
        // The server is told only once the log it keeps holds the removal:
        // every member then drops the recipient from its list.
        const std::vector<TessarynEvent>& queue = content().eventQueue;
        const bool stillQueued = std::any_of(queue.begin(), queue.end(), [&removal](const TessarynEvent& event) {
            const auto* queued = event.getIf<SharedVaultRecipientRemovalEvent>();
            return queued && queued->idx == removal.idx;
        });
        if (stillQueued) continue;
        try {
            auto removing = api->removeRecipientFromSharedVault(access, serverId, removal.serverId);
            co_await std::move(removing);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        std::erase(content().pendingRecipientRemovals, removal);
        confirmed = true;
    }
    if (confirmed) {
        auto writing = _persistSharedVault();
        co_await std::move(writing);
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> PersoSharedVaultOrchestrator::removeAllRecipients() {
    const auto self = shared_from_this();
    requireOwner(QStringLiteral("You must be owner to revoke recipients from a vault."));
    const std::shared_ptr<TessarynApi> api = recipientsApi();
    const PersoVaultServerAccess access{syncID, syncAuthCode, currentDeviceIndex};
    // Every personal vault ever added, in the order added, then those whose
    // removal is remembered: an exclusion the server never applied leaves a
    // member that no list shows any more. Built first: the content may change
    // while a request runs.
    std::vector<QString> members;
    const auto note = [&members](const QString& serverId) {
        if (std::find(members.begin(), members.end(), serverId) == members.end()) members.push_back(serverId);
    };
    for (const TessarynEvent& event : allSharedVaultEvents()) {
        if (const auto* added = event.getIf<SharedVaultRecipientAdditionEvent>()) note(added->serverId);
    }
    for (const PendingRecipientRemoval& removal : content().pendingRecipientRemovals) note(removal.serverId);
    for (const QString& member : members) {
        if (member == syncID) continue;
        auto removing = api->removeRecipientFromSharedVault(access, serverId, member);
        co_await std::move(removing);
    }
    if (std::find(members.begin(), members.end(), syncID) != members.end()) {
        auto removing = api->removeRecipientFromSharedVault(access, serverId, syncID);
        co_await std::move(removing);
    }
}
