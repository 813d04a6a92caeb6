// The Pro server calls that find, add, remove and re-rank the recipients of a
// shared vault.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/JsonRead.h"

namespace {

// Manages who can open a shared vault: it lists the recipients, searches email addresses, fetches
// a public key, then adds, removes or re-ranks recipients. To share with someone new, a caller
// searches an address, fetches that recipient's public key, seals the vault key outside this code
// and passes the result to addRecipientToSharedVault. The requests carry the full session and go
// through _postWithReauth. The address search also keeps state in the object, a search session
// reused by the next search. Removal and re-ranking take lists of ids, which this helper turns
// into a JSON array, empty for an empty vector.
Json sharedVaultRecipientIdList(const std::vector<int64_t>& recipientIds) {
    Json list = Json::array();
    for (const int64_t id : recipientIds) list.push_back(id);
    return list;
}

}  // namespace

QCoro::Task<std::vector<ProSharedVaultRecipientWithEmail>> TessarynProApi::getRecipientsForSharedVaults(
    int64_t sharedVaultId) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["sharedVaultId"] = sharedVaultId;
    auto sending = _postWithReauth(QStringLiteral("get-recipients-for-shared-vault"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    // The status is tested before the parsing, so an error answer is reported as such and not as a
    // missing list.
    if (answer.statusCode > 399) proapi::raiseUnexpected(answer);
    const Json body = proapi::bodyObject(answer);
    const Json& recipients = jsonread::requiredArray(body, "recipients");
    std::vector<ProSharedVaultRecipientWithEmail> result;
    result.reserve(recipients.size());
    // One entry that cannot be decoded fails the whole call, so the caller never takes a partial
    // list for the full set of recipients.
    for (const Json& recipient : recipients) result.push_back(ProSharedVaultRecipientWithEmail::fromMap(recipient));
    co_return result;
}

QCoro::Task<std::vector<QString>> TessarynProApi::getMatchingEmailAddressesForSharing(QString emailAddressSearch) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["emailAddressSearch"] = toStd(emailAddressSearch);
    // The first search has no session and sends an explicit null; later ones send the text kept
    // from an earlier answer.
    request["searchSession"] = m_searchSession ? Json(toStd(*m_searchSession)) : Json(nullptr);
    // A session granted after the vault was locked belongs to no one: it is not kept.
    const std::uint64_t disconnectsBefore = m_disconnectCount;
    // The counter has to be copied before this point. Read after the co_await, it would match
    // itself and the test below could not notice a disconnect during the wait.
    auto sending = _postWithReauth(QStringLiteral("get-matching-email-addresses-for-sharing"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (proapi::isEmptyBody(answer)) proapi::raiseUnexpected(answer);
    const Json body = proapi::bodyObject(answer);
    std::optional<QString> searchSession = jsonread::optionalString(body, "searchSession");
    // With a count of 3 before and 4 after, the new session is dropped, yet the addresses found
    // are still returned. An answer without a session leaves the stored one as it was.
    if (searchSession && disconnectsBefore == m_disconnectCount) {
        m_searchSession = std::move(searchSession);
    }
    // The session is stored by now, so it is kept even if reading the addresses fails.
    const Json& emails = jsonread::requiredArray(body, "emails");
    std::vector<QString> result;
    result.reserve(emails.size());
    for (const Json& email : emails) result.push_back(jsonread::asString(email, "emails"));
    co_return result;
}

QCoro::Task<ProSharedVaultRecipientWithPublicKey> TessarynProApi::getRecipientPublicKey(QString emailAddress) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["emailAddress"] = toStd(emailAddress);
    auto sending = _postWithReauth(QStringLiteral("get-recipient-public-key"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    // An address the company does not know is an error answer, not a recipient.
    if (answer.statusCode > 399 || proapi::isEmptyBody(answer)) proapi::raiseUnexpected(answer);
    // The recipient is decoded from the top level of the body, not from a nested object.
    co_return ProSharedVaultRecipientWithPublicKey::fromMap(proapi::bodyObject(answer));
}

QCoro::Task<> TessarynProApi::addRecipientToSharedVault(AccessLevel accessLevel, QString encryptedSharedVaultKey,
                                                        int64_t recipientId, int64_t sharedVaultId) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["sharedVaultId"] = sharedVaultId;
    request["recipientId"] = recipientId;
    // The vault key arrives already encrypted for this recipient; nothing here checks that it
    // matches recipientId, so the caller must pair them correctly.
    request["encryptedSharedVaultKey"] = toStd(encryptedSharedVaultKey);
    request["accessLevel"] = toStd(accessLevel.toString());
    auto sending = _postWithReauth(QStringLiteral("add-recipient-to-shared-vault"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode >= 400) proapi::raiseUnexpected(answer);
}

QCoro::Task<> TessarynProApi::removeRecipientsFromSharedVault(std::vector<int64_t> recipientIds,
                                                              int64_t sharedVaultId) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["sharedVaultId"] = sharedVaultId;
    // The ids go out in one request, in the given order and with any duplicates kept.
    request["recipientIds"] = sharedVaultRecipientIdList(recipientIds);
    auto sending = _postWithReauth(QStringLiteral("remove-recipients-from-shared-vault"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode >= 400) proapi::raiseUnexpected(answer);
}

// Gives all listed recipients the same new access level in one request. The refusal that concerns
// the last owner gets its own exception, so callers can explain it to the user.
QCoro::Task<> TessarynProApi::updateRecipientsRightsOnSharedVault(std::vector<int64_t> recipientIds,
                                                                  int64_t sharedVaultId,
                                                                  AccessLevel updatedAccessLevel) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["sharedVaultId"] = sharedVaultId;
    request["recipientIds"] = sharedVaultRecipientIdList(recipientIds);
    request["updatedAccessLevel"] = toStd(updatedAccessLevel.toString());
    auto sending = _postWithReauth(QStringLiteral("update-recipients-rights-on-shared-vault"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    // Success returns before the body is looked at, so a 2xx answer may be empty or hold something
    // other than an object.
    if (answer.statusCode >= 200 && answer.statusCode <= 299) co_return;
    // The body is searched for the code whatever the remaining status is. A 403 with
    // "last_owner_error" gives LastOwnerException, a 403 with another code or no body is
    // unexpected, and a 302 without a body returns normally.
    if (!proapi::isEmptyBody(answer) &&
        proapi::errorCode(proapi::bodyObject(answer)) == QStringLiteral("last_owner_error")) {
        throw LastOwnerException();
    }
    // Other answers below 400 (informational, redirections) count as done.
    if (answer.statusCode > 399) proapi::raiseUnexpected(answer);
}
