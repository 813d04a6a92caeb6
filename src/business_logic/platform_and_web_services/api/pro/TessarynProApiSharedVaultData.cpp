// The Pro server calls that create, read, write, rename and delete a shared
// vault. The texts handed in are already encrypted or sealed by the caller.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/SecretMasking.h"

// Carries a shared vault through its life at the Pro server: creation, reading, writing, renaming
// and deletion. The methods build on the full session body and send through _postWithReauth,
// holding a shared pointer to the object across the co_await. Creation gives the sharedVaultId
// that the later calls need, together with a lastUpdatedAt text; a write takes such a text and
// returns a new one, which is how an outdated write can be told apart. Calls that return data
// judge the body, while renaming and deleting look at the status alone.
QCoro::Task<CreatedProSharedVault> TessarynProApi::createProSharedVault(QString encryptedData,
                                                                        QString encryptedSharedVaultKey,
                                                                        QString sharedVaultName) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["encryptedData"] = toStd(encryptedData);
    request["sharedVaultName"] = toStd(sharedVaultName);
    request["encryptedSharedVaultKey"] = toStd(encryptedSharedVaultKey);
    auto sending = _postWithReauth(QStringLiteral("create-shared-vault"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (proapi::isEmptyBody(answer)) proapi::raiseUnexpected(answer);
    const Json body = proapi::bodyObject(answer);
    CreatedProSharedVault created;
    // Both fields are read as required, so a body without them does not produce a half-filled
    // result.
    created.sharedVaultId = jsonread::requiredStrictInt(body, "sharedVaultId");
    created.lastUpdatedAt = jsonread::requiredString(body, "lastUpdatedAt");
    co_return created;
}

QCoro::Task<ProSharedVaultRemoteData> TessarynProApi::getSharedVaultData(int64_t sharedVaultId) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["sharedVaultId"] = sharedVaultId;
    auto sending = _postWithReauth(QStringLiteral("get-shared-vault-data"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    // Still refused with the session just granted: the access was taken away.
    if (answer.statusCode == 401) throw SharedVaultAccessRevokedException();
    // An empty body and a body without "sharedVault" share one end: both fall through to
    // raiseUnexpected.
    if (!proapi::isEmptyBody(answer)) {
        const Json body = proapi::bodyObject(answer);
        if (proapi::holds(body, "sharedVault")) {
            co_return ProSharedVaultRemoteData::fromJson(jsonread::requiredObject(body, "sharedVault"));
        }
    }
    proapi::raiseUnexpected(answer);
}

// Replaces the encrypted content of a shared vault and returns the server's new lastUpdatedAt. The
// caller should keep that text, as an older one can make a later write fail with
// OutdatedDataException.
QCoro::Task<QString> TessarynProApi::updateSharedVaultData(SharedVaultContentDetails contentDetails,
                                                           std::optional<QString> lastUpdatedAt,
                                                           QString newEncryptedData, int64_t sharedVaultId,
                                                           VaultStats vaultStats) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["sharedVaultId"] = sharedVaultId;
    request["newEncryptedData"] = toStd(newEncryptedData);
    // The key is sent even without a value, as an explicit null, so the request keeps the same
    // shape in both cases.
    request["lastUpdatedAt"] = lastUpdatedAt ? Json(toStd(*lastUpdatedAt)) : Json(nullptr);
    request["vaultStats"] = vaultStats.toMap();
    request["contentDetails"] = contentDetails.toMap();
    auto sending = _postWithReauth(QStringLiteral("update-shared-vault-data"), std::move(request));
    // The log entry below is written before the answer is judged, so refused and outdated writes
    // appear in it as well.
    const TessarynApiResponse answer = co_await std::move(sending);
    // The answer is kept in the log (and the next crash report), cut and masked.
    addLog(QStringLiteral("updateSharedVaultData response: ") + shownServerBody(answer.masked(answer.body)));
    if (!proapi::isEmptyBody(answer)) {
        const Json body = proapi::bodyObject(answer);
        // The conflict is tested before the new text is read: a body with both "outdated" and
        // "lastUpdatedAt" counts as a refused write.
        if (proapi::errorCode(body) == QStringLiteral("outdated")) throw OutdatedDataException();
        // Without this text the write is not reported as successful, because the caller would have
        // nothing to send with the next one.
        if (const std::optional<QString> updatedAt = jsonread::optionalString(body, "lastUpdatedAt")) {
            co_return *updatedAt;
        }
    }
    proapi::raiseUnexpected(answer);
}

QCoro::Task<> TessarynProApi::renameSharedVaultData(QString newName, int64_t sharedVaultId) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["sharedVaultId"] = sharedVaultId;
    request["newName"] = toStd(newName);
    auto sending = _postWithReauth(QStringLiteral("rename-shared-vault"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    // Nothing is read from the body; a status below 400 counts as renamed.
    if (answer.statusCode >= 400) proapi::raiseUnexpected(answer);
}

QCoro::Task<> TessarynProApi::deleteSharedVaultData(int64_t sharedVaultId) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["sharedVaultId"] = sharedVaultId;
    auto sending = _postWithReauth(QStringLiteral("delete-shared-vault"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    // The same threshold as for renaming: 204 passes, 403 and 404 raise.
    if (answer.statusCode >= 400) proapi::raiseUnexpected(answer);
}
