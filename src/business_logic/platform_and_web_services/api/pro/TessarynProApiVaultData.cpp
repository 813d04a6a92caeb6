// The Pro server calls that carry the vault's own data.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <functional>
#include <variant>

using proapi::bodyObject;
using proapi::errorCode;
using proapi::holds;
using proapi::isEmptyBody;
using proapi::raiseUnexpected;

namespace {

// The UTF-8 form of a vault's encrypted text, which is plain ASCII: narrowed
// straight into the one buffer it needs (anything else as toStd makes it).
std::string proVaultDataUtf8(const QString& text) {
    const char16_t* const units = reinterpret_cast<const char16_t*>(text.constData());
    const auto size = static_cast<std::size_t>(text.size());
    for (std::size_t i = 0; i < size; ++i) {
        // From 0x80 up, a character needs more than one byte in UTF-8, so the narrowing below
        // would damage it; 0x7F is the last value that passes. The whole text is tested before a
        // buffer is made.
        if (units[i] >= 0x80) return toStd(text);
    }
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(units[i]);
    return out;
}

}  // namespace

// Sorts the answer in a fixed order: empty body, error code, new email address, pending
// authorization, and only then vault data. The special answers leave as exceptions of their own
// type, so a caller that gets a value has a parsed response.
QCoro::Task<ProDataResponse> TessarynProApi::getVaultData() {
    // Holds a share of this object until the coroutine ends, because the caller may drop its own
    // while the request is waiting.
    const auto self = shared_from_this();
    auto sending = _postWithReauth(QStringLiteral("get-vault-data"), fullSessionBody());
    const TessarynApiResponse answer = co_await std::move(sending);
    if (isEmptyBody(answer)) raiseUnexpected(answer);
    // The encrypted data is decoded once, straight into its text.
    std::optional<QString> encryptedData;
    const Json body = proapi::bodyObjectTakingText(answer, "encryptedData", encryptedData);
    if (const std::optional<QString> error = errorCode(body)) {
        if (*error == u"revoked") throw ProDeviceRevokedException();
        if (*error == u"revoked_by_admin") throw RevokedByAdminException();
        raiseUnexpected(answer);
    }
    if (const std::optional<QString> newEmail = jsonread::optionalString(body, "newEmailAddress")) {
        throw NewEmailAddressException(*newEmail);
    }
    if (holds(body, "authorizationStatus")) throw PendingAuthorizationException();
    // The checks above stay outside this try: within it, their exceptions would be caught,
    // reported as failures and replaced by the unexpected-answer error below.
    try {
        ProDataResponse response = ProDataResponse::fromMap(body);
        if (encryptedData) response.encryptedData = std::move(*encryptedData);
        co_return response;
    } catch (...) {
        // A body that does not parse is reported here and then falls through to raiseUnexpected,
        // so the caller does not see the parsing error itself.
        reportException(std::current_exception(), QStringLiteral("TessarProApiAuthentication.getVaultData"));
    }
    raiseUnexpected(answer);
}

QCoro::Task<QString> TessarynProApi::updateVaultData(QString lastUpdatedAt, QString newEncryptedData,
                                                     VaultStats vaultStats) {
    // Also keeps the object captured by makeBody valid while a request is under way.
    const auto self = shared_from_this();
    // Megabytes of encrypted data: the body is made for each sending, never copied.
    std::function<Json()> makeBody = [this, newEncryptedData, lastUpdatedAt, vaultStats] {
        // Runs anew for each body, so one made after a fresh login takes its session fields from
        // what fullSessionBody() returns then. The captured strings share their text with the
        // parameters, so the closure holds no second copy of the data.
        Json request = fullSessionBody();
        request["newEncryptedData"] = proVaultDataUtf8(newEncryptedData);
        request["lastUpdatedAt"] = toStd(lastUpdatedAt);
        request["vaultStats"] = vaultStats.toMap();
        return request;
    };
    auto sending = _postMadeWithReauth(QStringLiteral("update-vault-data"), std::move(makeBody));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (isEmptyBody(answer)) {
        raiseUnexpected(answer, QStringLiteral("when trying to update-vault-data for ") + m_description.email() +
                                    QStringLiteral(" on device ") + m_description.deviceId());
    }
    const Json body = bodyObject(answer);
    // A missing error code is an empty optional, which never equals the string, so an ordinary
    // answer passes on to the next line.
    if (errorCode(body) == QStringLiteral("outdated")) throw OutdatedDataException();
    if (const std::optional<QString> updatedAt = jsonread::optionalString(body, "lastUpdatedAt")) co_return *updatedAt;
    raiseUnexpected(answer);
}

// Sends the data and both public keys without the session body: the signed device challenge goes
// in its place, and the session arrives in the answer. If the server calls the challenge expired,
// a new one is fetched, signed and sent.
QCoro::Task<AddProVaultDataResult> TessarynProApi::addProVaultData(QString deviceChallengeResponse,
                                                                   QString newEncryptedData, QString sharingPublicKey,
                                                                   QString signingPublicKey) {
    const auto self = shared_from_this();
    // With kMaxChallengeRepeats at 2, for example, sendings happen at repeats 0, 1 and 2, and an
    // expired answer to the third raises the error.
    for (int repeats = 0;; ++repeats) {
        // Built again on each turn, since the previous body was moved away and its challenge
        // response has expired.
        Json request = Json::object();
        request["newEncryptedData"] = toStd(newEncryptedData);
        request["sharingPublicKey"] = toStd(sharingPublicKey);
        request["signingPublicKey"] = toStd(signingPublicKey);
        request["deviceChallengeResponse"] = toStd(deviceChallengeResponse);
        request["deviceId"] = toStd(m_description.deviceId());
        request["userEmail"] = toStd(m_description.email());
        auto sending = _post(QStringLiteral("add-new-data"), std::move(request));
        const TessarynApiResponse answer = co_await std::move(sending);
        // Tested before the body, so that a 404 with an empty body still gives this exception.
        if (answer.statusCode == 404) throw ProServerNotFoundException();
        if (isEmptyBody(answer)) raiseUnexpected(answer);
        const Json body = bodyObject(answer);
        if (errorCode(body) == QStringLiteral("expired")) {
            if (repeats == kMaxChallengeRepeats) raiseUnexpected(answer);
            auto asking = getAuthenticationChallenges();
            const AuthenticationChallenges challenges = co_await std::move(asking);
            // Only the alternative with a device challenge alone can be answered here, as this
            // method is given no password.
            const auto* alone = std::get_if<DeviceChallenge>(&challenges);
            if (!alone) throw JsonTypeError("<body>", "a device challenge alone", "a password challenge too");
            auto signing = signDeviceChallenge(alone->deviceChallenge);
            deviceChallengeResponse = co_await std::move(signing);
            continue;
        }
        if (holds(body, "lastUpdatedAt") && holds(body, "deviceSession")) {
            AddProVaultDataResult result;
            result.lastUpdatedAt = jsonread::requiredString(body, "lastUpdatedAt");
            result.allowedOffline = jsonread::requiredBool(body, "allowedOffline");
            result.defaultAutolockDelay = jsonread::optionalStrictInt(body, "defaultAutolockDelay");
            result.maxAutolockDelay = jsonread::optionalStrictInt(body, "maxAutolockDelay");
            jsonread::requiredBool(body, "allowedToExport");
            // Stored after the other fields have been read: if one of those reads throws, the
            // previous session stays in place.
            m_deviceSession = jsonread::requiredString(body, "deviceSession");
            co_return result;
        }
        raiseUnexpected(answer);
    }
}

QCoro::Task<ProPublicKeysResponse> TessarynProApi::checkMyPublicKeys(QString sharingPublicKey,
                                                                     QString signingPublicKey) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["sharingPublicKey"] = toStd(sharingPublicKey);
    request["signingPublicKey"] = toStd(signingPublicKey);
    auto sending = _postWithReauth(QStringLiteral("check-user-public-keys"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode == 404 || answer.statusCode == 301) throw ProServerNotFoundException();
    if (!isEmptyBody(answer)) {
        const Json body = bodyObject(answer);
        // Both results must be there; an answer with just one of them ends in raiseUnexpected
        // below, as an empty one does.
        if (holds(body, "matchesSharingPublicKey") && holds(body, "matchesSigningPublicKey")) {
            co_return ProPublicKeysResponse::fromMap(body);
        }
    }
    raiseUnexpected(answer);
}
