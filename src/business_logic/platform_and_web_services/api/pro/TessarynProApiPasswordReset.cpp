// The Pro server calls of the master password backup and reset.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/BackupExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/JsonRead.h"

using proapi::bodyObject;
using proapi::errorCode;
using proapi::raiseUnexpected;

// Stores master password backups at the Pro server, fetches one back and asks for a reset. Storing
// needs the full session, while the other two start from the plain body and go through
// postProvingDevice, as they serve a user without the master password. Each method holds a shared
// pointer to its object across the co_await.
QCoro::Task<> TessarynProApi::backupPassword(std::vector<ProPasswordBackup> backups) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    Json list = Json::array();
    // An empty vector still sends a "backups" key with an empty list.
    for (const ProPasswordBackup& backup : backups) list.push_back(backup.toJson());
    request["backups"] = std::move(list);
    auto sending = _postWithReauth(QStringLiteral("backup-password"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode >= 400) raiseUnexpected(answer);
}

QCoro::Task<QString> TessarynProApi::getPasswordBackup(std::optional<QString> deviceChallengeResponse,
                                                       std::optional<QString> openidSession,
                                                       std::optional<QString> resetToken) {
    const auto self = shared_from_this();
    Json request = plainBody();
    // Each of the three proofs is added only when the caller has it, so an absent one leaves no
    // key in the request.
    if (resetToken) request["resetToken"] = toStd(*resetToken);
    if (openidSession) request["openidSession"] = toStd(*openidSession);
    if (deviceChallengeResponse) request["deviceChallengeResponse"] = toStd(*deviceChallengeResponse);
    auto sending = postProvingDevice(QStringLiteral("get-password-backup"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    const Json body = bodyObject(answer);
    // The body decides here, not the status code: the error comes first, and its known codes tell
    // the caller whether to wait for an administrator or to start a new request.
    if (const std::optional<QString> error = errorCode(body)) {
        if (*error == u"not_admin_authorized") throw PasswordResetRequestNotYetAuthorizedException();
        if (*error == u"no_request") throw PasswordResetRequestNotFoundException();
        if (*error == u"bad_token") throw PasswordResetRequestBadTokenException();
        if (*error == u"expired") throw PasswordResetRequestExpiredTokenException();
        raiseUnexpected(answer);
    }
    // A body with neither an error nor a backup falls through to raiseUnexpected instead of giving
    // an empty text.
    if (const std::optional<QString> backup = jsonread::optionalString(body, "encryptedPasswordBackup")) {
        co_return *backup;
    }
    raiseUnexpected(answer);
}

QCoro::Task<PasswordResetRequestStatus> TessarynProApi::requestPasswordReset(
    std::optional<QString> deviceChallengeResponse) {
    const auto self = shared_from_this();
    Json request = plainBody();
    if (deviceChallengeResponse) request["deviceChallengeResponse"] = toStd(*deviceChallengeResponse);
    auto sending = postProvingDevice(QStringLiteral("request-password-reset"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    const Json body = bodyObject(answer);
    // No error code is read here: an error object without "resetStatus" gives an empty optional,
    // matches neither text and ends in raiseUnexpected.
    const std::optional<QString> status = jsonread::optionalString(body, "resetStatus");
    if (status == QStringLiteral("mail_sent")) co_return PasswordResetRequestStatus::mailSent;
    if (status == QStringLiteral("pending_admin_check")) co_return PasswordResetRequestStatus::pendingAdminCheck;
    raiseUnexpected(answer);
}
