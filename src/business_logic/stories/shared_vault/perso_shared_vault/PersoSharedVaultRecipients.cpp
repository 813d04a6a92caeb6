// The members of a personal shared vault: invitation of a trusted contact,
// removal of one recipient or of all of them.

#include "business_logic/business_state/exceptions/SharedVaultMemberExceptions.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/offline/SynchronisationPostponed.h"
#include "business_logic/stories/perso_vault/PersoEventLogSynchro.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"
#include "business_logic/stories/shared_vault/perso_shared_vault/PersoSharedVaultOrchestrator.h"


#include <algorithm>
#include <utility>

namespace {

std::shared_ptr<TessarynApi> recipientsApi() {
    auto api = ServiceRegistry::instance().get<TessarynApi>();
    if (!api) throw LateInitializationError("TessarynApi");
    return api;
}

}  // namespace

int64_t PersoSharedVaultOrchestrator::_nextRecipientIndex() const {
    const std::vector<PersoSharedVaultRecipient>& list = recipients();
    if (list.empty()) throw EmptySharedVaultRecipientListException();
    const auto highest = std::max_element(
        list.begin(), list.end(),
        [](const PersoSharedVaultRecipient& a, const PersoSharedVaultRecipient& b) { return a.idx < b.idx; });
    return highest->idx + 1;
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
    if (!alreadyListed) {
        addEvent(SharedVaultRecipientAdditionEvent{_nextRecipientIndex(), contactServerId, contactName});
        _refreshVaultRecipientList();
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

QCoro::Task<> PersoSharedVaultOrchestrator::removeRecipientWithSync(int64_t idx) {
    const auto self = shared_from_this();
    const std::vector<PersoSharedVaultRecipient>& list = recipients();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [idx](const PersoSharedVaultRecipient& r) { return r.idx == idx; });
    if (found == list.end()) throw UnknownSharedVaultRecipientException();
    const QString recipientServerId = found->serverId;
    const bool leaving = myRecipientIndex && *myRecipientIndex == idx;
    if (!leaving) requireOwner(QStringLiteral("You must be owner to remove a recipient."));
    const std::shared_ptr<TessarynApi> api = recipientsApi();
    const PersoVaultServerAccess access{syncID, syncAuthCode, currentDeviceIndex};

    // The removal is recorded in the shared vault's log before the server is
    // told: an answer lost after the server applied the request still leaves
    // the member out of every member's list.
    addEvent(SharedVaultRecipientRemovalEvent{idx});
    try {
        auto syncing = synchronizeSharedVault();
        co_await std::move(syncing);
    } catch (const SynchronisationPostponedError& postponed) {
        // The server's removal needs the synchronisation through: without it
        // the change is not done, whatever stays queued.
        postponed.rethrowCause();
    }
    auto removing = api->removeRecipientFromSharedVault(access, serverId, recipientServerId);
    co_await std::move(removing);
}

QCoro::Task<> PersoSharedVaultOrchestrator::removeAllRecipients() {
    const auto self = shared_from_this();
    requireOwner(QStringLiteral("You must be owner to revoke recipients from a vault."));
    const std::shared_ptr<TessarynApi> api = recipientsApi();
    const PersoVaultServerAccess access{syncID, syncAuthCode, currentDeviceIndex};
    // A copy: the list may be rebuilt while a request runs.
    const std::vector<PersoSharedVaultRecipient> list = recipients();
    for (const PersoSharedVaultRecipient& recipient : list) {
        if (recipient.serverId == syncID) continue;
        auto removing = api->removeRecipientFromSharedVault(access, serverId, recipient.serverId);
        co_await std::move(removing);
    }
    for (const PersoSharedVaultRecipient& recipient : list) {
        if (recipient.serverId != syncID) continue;
        auto removing = api->removeRecipientFromSharedVault(access, serverId, recipient.serverId);
        co_await std::move(removing);
    }
}
