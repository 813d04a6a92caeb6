// The client itself and its vault groups: a personal vault's events and the
// personal shared vaults.

#include "business_logic/platform_and_web_services/api/TessarynApi.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/ContactExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/TessarynApiReplies.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <QCoroFuture>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

using namespace tessaryn_api_replies;

namespace {

// Starts from an explicit array, so that no values give [] in the request rather than null.
Json integerArray(const std::vector<int64_t>& values) {
    Json array = Json::array();
    for (int64_t v : values) array.push_back(v);
    return array;
}

// Keeps the order of the items and, like integerArray, gives [] for an empty list. Item needs a
// toJson() whose result an array can hold.
template <class Item>
Json jsonArrayOf(const std::vector<Item>& items) {
    Json array = Json::array();
    for (const Item& item : items) array.push_back(item.toJson());
    return array;
}

// Below this many items, an upload's arrays are made on the calling thread.
constexpr std::size_t kUploadArraysInWorker = 256;

// The body with the two arrays of an upload put in it, in that order; those
// of a large upload (an import's megabytes of text) made in a worker.
QCoro::Task<Json> withUploadArrays(Json body, std::vector<EncryptedEventQueueItem> queue,
                                   std::vector<EncryptedEvent> missing) {
    // One lambda serves both paths below, so small and large uploads get the same keys. It
    // captures nothing and can be copied into the worker.
    const auto put = [](Json& into, const std::vector<EncryptedEventQueueItem>& queued,
                        const std::vector<EncryptedEvent>& missed) {
        into["encryptedEventsQueue"] = jsonArrayOf(queued);
        into["encryptedMissingEvents"] = jsonArrayOf(missed);
    };
    // The two lists are counted together: 200 queued and 56 missing events make 256 and stay on
    // this thread, one more goes to the worker.
    if (queue.size() + missing.size() <= kUploadArraysInWorker) {
        put(body, queue, missing);
        co_return body;
    }
    // The closure takes over the body and both lists, so nothing is shared with this coroutine
    // while it waits. It is mutable because it changes what it captured.
    auto making = QtConcurrent::run(
        [put, body = std::move(body), queue = std::move(queue), missing = std::move(missing)]() mutable {
            put(body, queue, missing);
            // The items now exist a second time as JSON, so the originals are released here, on
            // the worker, before the result is handed back.
            queue = {};
            missing = {};
            // Behind a shared pointer the finished body crosses threads without a deep copy; the
            // waiting side then moves the JSON out of it.
            return std::make_shared<Json>(std::move(body));
        });
    const std::shared_ptr<Json> made = co_await making;
    co_return std::move(*made);
}

// Collects the temporary ids in queue order. Callers run it before they move the queue into
// withUploadArrays, as the ids are needed again to read the reply.
std::vector<int64_t> tempIdsOf(const std::vector<EncryptedEventQueueItem>& queue) {
    std::vector<int64_t> ids;
    ids.reserve(queue.size());
    for (const EncryptedEventQueueItem& item : queue) ids.push_back(item.tempId);
    return ids;
}

// Each table pairs an error code of a reply with the function that raises its exception. One
// exception can stand under different codes: RevokedContactException is "revoked" here and
// "contact_relationship_revoked" for invitations.
constexpr OwnErrorCode kSharedVaultEventsCodes[] = {
    {"revoked", &raiseError<RevokedContactException>},
    {"shared_vault_access_revoked", &raiseError<SharedVaultAccessRevokedException>},
    {"shared_vault_missing_error", &raiseError<SharedVaultMissingException>},
};
constexpr OwnErrorCode kSharedVaultAccessCodes[] = {
    {"shared_vault_access_revoked", &raiseError<SharedVaultAccessRevokedException>},
};
constexpr OwnErrorCode kSharedVaultInvitationCodes[] = {
    {"contact_relationship_revoked", &raiseError<RevokedContactException>},
    {"pending_invitation", &raiseError<PendingInvitationException>},
    {"shared_vault_access_revoked", &raiseError<SharedVaultAccessRevokedException>},
};

// Readers of whole replies, run inline or in a worker (they hold copies only).
struct EventsReplyReader {
    std::vector<OwnErrorCode> own;
    PersoVaultEventsResponse operator()(const TessarynApiResponse& response) const {
        return PersoVaultEventsResponse::fromMap(checkAlways(response, own));
    }
};

struct AllEventsReader {
    std::vector<ServerEventResponse> operator()(const TessarynApiResponse& response) const {
        const Json object = checkAlways(response);
        // This may refer into object, so object has to stay a named local until the loop has
        // ended.
        const Json& all = jsonread::requiredArray(object, "allEvents");
        std::vector<ServerEventResponse> events;
        events.reserve(all.size());
        for (const Json& event : all) {
            events.push_back(ServerEventResponse::fromMap(jsonread::object(event, "allEvents")));
        }
        return events;
    }
};

// Carries the sent ids along to the reply, since readInsertedEventIdsMap takes both. It owns its
// lists, as the queue has been moved away by the time the reply arrives.
struct InsertedEventIdsReader {
    std::vector<int64_t> sentTempIds;
    std::vector<OwnErrorCode> own;
    std::map<int64_t, int64_t> operator()(const TessarynApiResponse& response) const {
        return readInsertedEventIdsMap(response, checkAlways(response, own), sentTempIds);
    }
};

}  // namespace

TessarynApi::TessarynApi(QString appVersion, QString personalServiceOrigin)
    : m_appVersion(std::move(appVersion)), m_origin(std::move(personalServiceOrigin)) {
    // post puts "/api2/" or "/api/" right after the origin, so a closing slash would be doubled.
    // One slash is removed, not several.
    if (m_origin.endsWith(u'/')) m_origin.chop(1);
}

// The common path of the calls below. A QCoro task starts running when it is called, and the
// members are read before the first wait, so post itself does not need the client while the answer
// is pending.
QCoro::Task<TessarynApiResponse> TessarynApi::post(QString route, Json body, ApiVersion version) const {
    Json request = Json::object();
    request["appVersion"] = toStd(m_appVersion);
    // Values are moved out of the by-value body, so large arrays are not copied. A body that had
    // its own "appVersion" would replace the one set above.
    for (auto& [key, value] : body.items()) request[key] = std::move(value);
    QUrl url(m_origin + (version == ApiVersion::v2 ? QStringLiteral("/api2/") : QStringLiteral("/api/")) + route);
    // Nothing of the client is used from here on.
    co_return co_await ProxiedRequest::postForJSON(std::move(url), std::move(request));
}

// Holds the three fields that the shared vault calls have in common. It finishes before any wait,
// so taking the access by reference is enough.
Json TessarynApi::accessBody(const PersoVaultServerAccess& access) {
    Json body = Json::object();
    body["vaultId"] = toStd(access.vaultId);
    body["vaultAuthCode"] = toStd(access.vaultAuthCode);
    body["deviceIndex"] = access.deviceIndex;
    return body;
}

// ---- PersoVaultSyncAPI ----

QCoro::Task<QString> TessarynApi::getVaultSyncID(QString syncAuthCode) const {
    Json body = Json::object();
    body["syncAuthCode"] = toStd(syncAuthCode);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("create-perso-vault"), std::move(body), ApiVersion::v2);
    co_return jsonread::requiredString(checkAlways(response), "vaultSyncId");
}

// Parameters are taken by value, here and in the other calls, because a coroutine's frame keeps
// copies of them, while references could dangle once the caller goes on.
QCoro::Task<PersoVaultEventsResponse> TessarynApi::getPersoVaultEvents(QString vaultSyncId, QString syncAuthCode,
                                                                       int64_t deviceIndex,
                                                                       int64_t lastEventIndex) const {
    Json body = Json::object();
    body["vaultSyncId"] = toStd(vaultSyncId);
    body["syncAuthCode"] = toStd(syncAuthCode);
    body["deviceIndex"] = deviceIndex;
    body["lastEventIndex"] = lastEventIndex;
    TessarynApiResponse response =
        co_await post(QStringLiteral("get-perso-vault-events"), std::move(body), ApiVersion::v2);
    // The reply goes to readReply with a reader instead of being decoded here, so that the
    // decoding can run in a worker. The default reader carries no error codes of its own.
    QCoro::Task<PersoVaultEventsResponse> reading =
        readReply<PersoVaultEventsResponse>(std::move(response), EventsReplyReader{});
    co_return co_await std::move(reading);
}

QCoro::Task<std::map<int64_t, int64_t>> TessarynApi::updatePersoVaultEvents(
    QString vaultSyncId, QString syncAuthCode, int64_t deviceIndex,
    std::vector<EncryptedEventQueueItem> encryptedEventsQueue, std::vector<EncryptedEvent> encryptedMissingEvents) const {
    Json body = Json::object();
    body["vaultSyncId"] = toStd(vaultSyncId);
    body["syncAuthCode"] = toStd(syncAuthCode);
    body["deviceIndex"] = deviceIndex;
    // Built before the queue is moved away by the next statement; afterwards the ids could no
    // longer be read from it. The second field is the empty list of own codes.
    InsertedEventIdsReader reader{tempIdsOf(encryptedEventsQueue), {}};
    // A large upload waits here before post has read the origin and the app version, so the client
    // has to stay alive at least until the arrays are made.
    Json sent = co_await withUploadArrays(std::move(body), std::move(encryptedEventsQueue),
                                          std::move(encryptedMissingEvents));
    TessarynApiResponse response =
        co_await post(QStringLiteral("update-perso-vault-events"), std::move(sent), ApiVersion::v2);
    QCoro::Task<std::map<int64_t, int64_t>> reading =
        readReply<std::map<int64_t, int64_t>>(std::move(response), std::move(reader));
    co_return co_await std::move(reading);
}

QCoro::Task<> TessarynApi::updateDeviceSyncStatus(QString vaultSyncId, QString syncAuthCode, int64_t deviceIndex,
                                                  int64_t lastEventIndex, std::vector<int64_t> missingEventIds) const {
    Json body = Json::object();
    body["vaultSyncId"] = toStd(vaultSyncId);
    body["syncAuthCode"] = toStd(syncAuthCode);
    body["deviceIndex"] = deviceIndex;
    body["lastEventIndex"] = lastEventIndex;
    body["missingEventIds"] = integerArray(missingEventIds);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("update-device-sync-status"), std::move(body), ApiVersion::v2);
    checkIfNotEmpty(response);
}

QCoro::Task<std::vector<DeviceSyncStatusResponse>> TessarynApi::listDeviceSyncStatuses(QString vaultSyncId,
                                                                                        QString syncAuthCode,
                                                                                        int64_t deviceIndex) const {
    Json body = Json::object();
    body["vaultSyncId"] = toStd(vaultSyncId);
    body["syncAuthCode"] = toStd(syncAuthCode);
    body["deviceIndex"] = deviceIndex;
    const TessarynApiResponse response =
        co_await post(QStringLiteral("get-device-sync-statuses"), std::move(body), ApiVersion::v2);
    // Kept in a local because the loop runs over an array that may lie inside it; a temporary made
    // in the loop's header could be gone before the first pass.
    const Json object = checkAlways(response);
    std::vector<DeviceSyncStatusResponse> devices;
    for (const Json& device : jsonread::requiredArray(object, "devices")) {
        devices.push_back(DeviceSyncStatusResponse::fromMap(jsonread::object(device, "devices")));
    }
    co_return devices;
}

// Unlike getPersoVaultEvents, this sends neither a device index nor a last event index, so the
// request names no starting point.
QCoro::Task<std::vector<ServerEventResponse>> TessarynApi::getAllPersoVaultEvents(QString vaultSyncId,
                                                                                  QString syncAuthCode) const {
    Json body = Json::object();
    body["vaultSyncId"] = toStd(vaultSyncId);
    body["syncAuthCode"] = toStd(syncAuthCode);
    TessarynApiResponse response =
        co_await post(QStringLiteral("get-all-perso-vault-events"), std::move(body), ApiVersion::v2);
    QCoro::Task<std::vector<ServerEventResponse>> reading =
        readReply<std::vector<ServerEventResponse>>(std::move(response), AllEventsReader{});
    co_return co_await std::move(reading);
}

// The vault goes under the key "vaultId" here, where the other calls of this group that name a
// vault use "vaultSyncId".
QCoro::Task<> TessarynApi::revokeDevice(QString vaultId, QString syncAuthCode, int64_t deviceIndex,
                                        int64_t deviceToRevokeIndex) const {
    Json body = Json::object();
    body["vaultId"] = toStd(vaultId);
    body["syncAuthCode"] = toStd(syncAuthCode);
    body["deviceIndex"] = deviceIndex;
    body["deviceToRevokeIndex"] = deviceToRevokeIndex;
    const TessarynApiResponse response = co_await post(QStringLiteral("revoke-device"), std::move(body), ApiVersion::v2);
    // The empty table means no codes of its own for this route; it is written out to reach the
    // parameter after it, the failure threshold.
    checkOnFailure(response, "revoke-device", {}, FailureStatus::above299);
}

// ---- PersoSharedVaultAPI ----

QCoro::Task<QString> TessarynApi::createSharedVault(PersoVaultServerAccess access) const {
    const TessarynApiResponse response =
        co_await post(QStringLiteral("create-shared-vault"), accessBody(access), ApiVersion::v2);
    // Has to come before checkAlways, so that this status reaches the caller as
    // TimeOutAPIException. ProxiedRequest does not raise for a 408 by itself, as it is below 500.
    if (response.statusCode == 408) throw TimeOutAPIException();
    co_return jsonread::requiredString(checkAlways(response), "sharedVaultId");
}

QCoro::Task<PersoVaultEventsResponse> TessarynApi::getSharedVaultEvents(PersoVaultServerAccess access,
                                                                        int64_t lastSharedEventIndex,
                                                                        QString sharedVaultId) const {
    Json body = accessBody(access);
    body["lastSharedEventIndex"] = lastSharedEventIndex;
    body["sharedVaultId"] = toStd(sharedVaultId);
    TessarynApiResponse response =
        co_await post(QStringLiteral("get-shared-vault-events"), std::move(body), ApiVersion::v2);
    // The fixed table is copied into the reader, which is then self-contained if it runs in a
    // worker. Its codes tell apart a revoked contact, lost access and a missing shared vault.
    EventsReplyReader reader{{std::begin(kSharedVaultEventsCodes), std::end(kSharedVaultEventsCodes)}};
    QCoro::Task<PersoVaultEventsResponse> reading =
        readReply<PersoVaultEventsResponse>(std::move(response), std::move(reader));
    co_return co_await std::move(reading);
}

// Works like updatePersoVaultEvents, with the access fields in place of the sync id and code, plus
// one own error code for lost access.
QCoro::Task<std::map<int64_t, int64_t>> TessarynApi::updateSharedVaultEvents(
    PersoVaultServerAccess access, QString sharedVaultId, std::vector<EncryptedEventQueueItem> encryptedEventsQueue,
    std::vector<EncryptedEvent> encryptedMissingEvents) const {
    Json body = accessBody(access);
    body["sharedVaultId"] = toStd(sharedVaultId);
    InsertedEventIdsReader reader{tempIdsOf(encryptedEventsQueue),
                                  {std::begin(kSharedVaultAccessCodes), std::end(kSharedVaultAccessCodes)}};
    // As in the personal upload, post runs after this possible wait and still needs the client.
    Json sent = co_await withUploadArrays(std::move(body), std::move(encryptedEventsQueue),
                                          std::move(encryptedMissingEvents));
    TessarynApiResponse response =
        co_await post(QStringLiteral("update-shared-vault-events"), std::move(sent), ApiVersion::v2);
    QCoro::Task<std::map<int64_t, int64_t>> reading =
        readReply<std::map<int64_t, int64_t>>(std::move(response), std::move(reader));
    co_return co_await std::move(reading);
}

QCoro::Task<> TessarynApi::updateSharedVaultDeviceSyncStatus(PersoVaultServerAccess access, QString sharedVaultId,
                                                             int64_t lastEventIndex,
                                                             std::vector<int64_t> missingEventIds) const {
    Json body = accessBody(access);
    body["sharedVaultId"] = toStd(sharedVaultId);
    body["lastEventIndex"] = lastEventIndex;
    body["missingEventIds"] = integerArray(missingEventIds);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("update-shared-vault-device-sync-status"), std::move(body), ApiVersion::v2);
    // The table pairs "shared_vault_access_revoked" with SharedVaultAccessRevokedException, so
    // that a caller can tell lost access from other failures.
    checkOnFailure(response, "update-shared-vault-device-sync-status", kSharedVaultAccessCodes);
}

QCoro::Task<> TessarynApi::inviteContactToSharedVault(PersoVaultServerAccess access, QString sharedVaultId,
                                                      QString contactRelationshipId,
                                                      std::vector<EncryptedEvent> allVaultEvents) const {
    Json body = accessBody(access);
    body["sharedVaultId"] = toStd(sharedVaultId);
    body["contactRelationshipId"] = toStd(contactRelationshipId);
    // The events are converted on the calling thread whatever their number; the worker path of
    // withUploadArrays serves the two update calls.
    body["allVaultEvents"] = jsonArrayOf(allVaultEvents);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("invite-contact-to-shared-vault"), std::move(body), ApiVersion::v2);
    checkOnFailure(response, "invite-contact-to-shared-vault", kSharedVaultInvitationCodes);
}

QCoro::Task<> TessarynApi::removeRecipientFromSharedVault(PersoVaultServerAccess access, QString sharedVaultId,
                                                          QString recipientVaultId) const {
    Json body = accessBody(access);
    body["sharedVaultId"] = toStd(sharedVaultId);
    body["recipientVaultId"] = toStd(recipientVaultId);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("remove-recipient-from-shared-vault"), std::move(body), ApiVersion::v2);
    // "shared_vault_access_revoked": the caller itself is no longer a member
    // (its own removal applied earlier, its answer lost).
    checkOnFailure(response, "remove-recipient-from-shared-vault", kSharedVaultAccessCodes);
}

QCoro::Task<> TessarynApi::acknowledgeSharedVaultRevocation(PersoVaultServerAccess access,
                                                            QString sharedVaultId) const {
    Json body = accessBody(access);
    body["sharedVaultId"] = toStd(sharedVaultId);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("acknowledge-shared-vault-revocation"), std::move(body), ApiVersion::v2);
    // No table is passed, so unlike its neighbours this call names no exception for
    // "shared_vault_access_revoked".
    checkOnFailure(response, "acknowledge-shared-vault-revocation");
}
