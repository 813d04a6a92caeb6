// TessarynApi: trusted contacts (relationships, invitations, messages and
// data backups).

#include "business_logic/platform_and_web_services/api/TessarynApi.h"

#include "business_logic/business_state/exceptions/ContactExceptions.h"
#include "business_logic/platform_and_web_services/api/TessarynApiReplies.h"
#include "business_logic/services/foundation/JsonRead.h"

using namespace tessaryn_api_replies;

namespace {

// Own codes for calls where "revoked" alone has a named exception. Each entry pairs a reply text
// with a pointer to a raising function, so nothing is thrown until raiseIfCodeMatches finds the
// text. A "pending_invitation" reply checked against this table ends as UnexpectedApiResult.
constexpr OwnErrorCode kContactRevokedCodes[] = {
    {"revoked", &raiseError<RevokedContactException>},
};
// "revoked" maps to the same exception as in the table above, so a caller can handle it in one way
// whichever table the call uses.
constexpr OwnErrorCode kContactRevokedOrPendingCodes[] = {
    {"revoked", &raiseError<RevokedContactException>},
    {"pending_invitation", &raiseError<PendingInvitationException>},
};
// Kept apart from the other tables because a code's meaning depends on the route: "bad_sync_id"
// means a revoked invitation here but a bad transfer identifier for the physical transfers.
constexpr OwnErrorCode kContactInvitationDataCodes[] = {
    {"cannot_self_accept_invitation", &raiseError<SelfInvitationException>},
    {"bad_sync_id", &raiseError<ContactInvitationRevokedException>},
};

}  // namespace

// ---- TrustedContactRelationshipAPI ----

QCoro::Task<QString> TessarynApi::createTrustedContactRelationship(PersoVaultServerAccess access) const {
    const TessarynApiResponse response =
        co_await post(QStringLiteral("create-trusted-contact-relationship"), accessBody(access), ApiVersion::v2);
    // No own codes are passed, so beyond the two common codes any "error" value, even "revoked",
    // raises UnexpectedApiResult. The error check runs before the identifier is read, so a refusal
    // is reported as such and not as a missing key.
    co_return jsonread::requiredString(checkAlways(response), "contactRelationshipId");
}

QCoro::Task<> TessarynApi::revokeContactRelationship(PersoVaultServerAccess access,
                                                     QString contactRelationshipId) const {
    Json body = accessBody(access);
    // Added after accessBody has filled the body, which keeps the three access keys ahead of the
    // call's own keys.
    body["contactRelationshipId"] = toStd(contactRelationshipId);
    // The client may be gone by the time this resumes, so nothing after the co_await may touch a
    // member. The check below needs only the response, which the coroutine owns.
    const TessarynApiResponse response =
        co_await post(QStringLiteral("revoke-contact-relationship"), std::move(body), ApiVersion::v2);
    // With status 200 this returns at once. With 404, a body of {"error":"revoked"} raises
    // UnexpectedApiResult, as no own codes are given, while {} is logged and counts as done.
    checkOnFailure(response, "revoke-contact-relationship");
}

QCoro::Task<> TessarynApi::cleanupContactRelationship(PersoVaultServerAccess access,
                                                      QString contactRelationshipId) const {
    Json body = accessBody(access);
    body["contactRelationshipId"] = toStd(contactRelationshipId);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("clean-up-contact-relationship"), std::move(body), ApiVersion::v2);
    // The route text is given a second time only for the log line; it must be kept equal to the
    // one posted above, or the log names the wrong call.
    checkOnFailure(response, "clean-up-contact-relationship");
}

// ---- TrustedContactInvitationAPI ----

QCoro::Task<TrustedContactInvitationResponse> TessarynApi::generateContactInvitation(
    PersoVaultServerAccess access, QString encryptedContactData, QString invitationAuthCode,
    QString contactRelationshipId) const {
    // The parameters are taken by value, so they live in the coroutine's frame and don't depend on
    // the caller's strings while the request is under way.
    Json body = accessBody(access);
    body["encryptedContactData"] = toStd(encryptedContactData);
    body["invitationAuthCode"] = toStd(invitationAuthCode);
    body["contactRelationshipId"] = toStd(contactRelationshipId);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("generate-contact-invitation"), std::move(body), ApiVersion::v2);
    // checkAlways throws on an "error" key before fromMap runs, so fromMap is handed only an
    // object without one.
    co_return TrustedContactInvitationResponse::fromMap(checkAlways(response));
}

QCoro::Task<QString> TessarynApi::getContactInvitationData(PersoVaultServerAccess access, QString invitationId,
                                                           QString invitationAuthCode) const {
    Json body = accessBody(access);
    body["invitationId"] = toStd(invitationId);
    body["invitationAuthCode"] = toStd(invitationAuthCode);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("get-contact-invitation-data"), std::move(body), ApiVersion::v2);
    // The own table decides the exception: {"error":"bad_sync_id"} raises
    // ContactInvitationRevokedException, while "revoked" isn't listed for this call and raises
    // UnexpectedApiResult.
    co_return jsonread::requiredString(checkAlways(response, kContactInvitationDataCodes), "encryptedContactData");
}

QCoro::Task<QString> TessarynApi::getContactVaultId(PersoVaultServerAccess access,
                                                    QString contactRelationshipId) const {
    Json body = accessBody(access);
    body["contactRelationshipId"] = toStd(contactRelationshipId);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("get-contact-vault-id"), std::move(body), ApiVersion::v2);
    // The two own codes let the caller tell a relationship that has ended from one whose
    // invitation is still pending; neither yields an empty identifier.
    co_return jsonread::requiredString(checkAlways(response, kContactRevokedOrPendingCodes), "contactVaultId");
}

// ---- TrustedContactSyncAPI ----

QCoro::Task<> TessarynApi::sendMessageToTrustedContact(PersoVaultServerAccess access, QString contactRelationshipId,
                                                       QString encryptedMessage) const {
    Json body = accessBody(access);
    body["contactRelationshipId"] = toStd(contactRelationshipId);
    body["encryptedMessage"] = toStd(encryptedMessage);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("send-message-to-trusted-contact"), std::move(body), ApiVersion::v2);
    // Only "revoked" is named here, unlike in getContactMessages: a failing reply with
    // "pending_invitation" raises UnexpectedApiResult.
    checkOnFailure(response, "send-message-to-trusted-contact", kContactRevokedCodes);
}

QCoro::Task<std::vector<QString>> TessarynApi::getContactMessages(PersoVaultServerAccess access,
                                                                  QString contactRelationshipId) const {
    Json body = accessBody(access);
    body["contactRelationshipId"] = toStd(contactRelationshipId);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("get-contact-messages"), std::move(body), ApiVersion::v2);
    // Held in a named variable because the loop below walks an array inside it. Before C++23, a
    // temporary nested in a range-for expression is destroyed before the first pass.
    const Json object = checkAlways(response, kContactRevokedOrPendingCodes);
    std::vector<QString> messages;
    for (const Json& message : jsonread::requiredArray(object, "messages")) {
        // One entry that isn't text makes the whole call fail: for ["a", 5] the second pass throws
        // and "a" is not returned either. The key is passed so that the error can name it without
        // showing the message.
        messages.push_back(jsonread::asString(message, "messages"));
    }
    co_return messages;
}

QCoro::Task<> TessarynApi::cleanUpContactMessages(PersoVaultServerAccess access, QString contactRelationshipId) const {
    Json body = accessBody(access);
    body["contactRelationshipId"] = toStd(contactRelationshipId);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("clean-up-contact-messages"), std::move(body), ApiVersion::v2);
    // Nothing is returned, so a caller learns of a refusal only through an exception; a normal
    // return also covers a failing status whose object has no "error" key.
    checkOnFailure(response, "clean-up-contact-messages", kContactRevokedCodes);
}

// ---- TrustedContactDataBackupAPI ----

QCoro::Task<> TessarynApi::entrustContactWithDataBackups(PersoVaultServerAccess access,
                                                         QString contactRelationshipId,
                                                         QString encryptedDeviceBackups) const {
    Json body = accessBody(access);
    body["contactRelationshipId"] = toStd(contactRelationshipId);
    body["encryptedDeviceBackups"] = toStd(encryptedDeviceBackups);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("entrust-contact-with-data-backups"), std::move(body), ApiVersion::v2);
    // For example, status 403 with {"error":"pending_invitation"} raises
    // PendingInvitationException, and 403 with an empty body raises a JSON error, since the body
    // must parse before it can count as done.
    checkOnFailure(response, "entrust-contact-with-data-backups", kContactRevokedOrPendingCodes);
}

QCoro::Task<std::optional<QString>> TessarynApi::getContactDataBackups(PersoVaultServerAccess access,
                                                                       QString contactRelationshipId) const {
    Json body = accessBody(access);
    body["contactRelationshipId"] = toStd(contactRelationshipId);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("get-contact-data-backups"), std::move(body), ApiVersion::v2);
    // An "error" key has already raised by the time "backups" is read, so an empty optional means
    // that the server named no backups, not that it refused the call.
    co_return jsonread::optionalString(checkAlways(response, kContactRevokedOrPendingCodes), "backups");
}

QCoro::Task<> TessarynApi::stopTrustingContactWithDataBackups(PersoVaultServerAccess access,
                                                              QString contactRelationshipId) const {
    Json body = accessBody(access);
    body["contactRelationshipId"] = toStd(contactRelationshipId);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("stop-trusting-contact-with-data-backups"), std::move(body), ApiVersion::v2);
    // Uses the same table as entrustContactWithDataBackups, so starting and stopping the backups
    // report a revoked or pending relationship with the same exceptions.
    checkOnFailure(response, "stop-trusting-contact-with-data-backups", kContactRevokedOrPendingCodes);
}
