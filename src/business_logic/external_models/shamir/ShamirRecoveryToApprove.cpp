/*
 * Reads the server's list of recovery requests waiting for this user, and writes one request as
 * log text. The response reader checks the outer object and passes each array element to the
 * request reader, which demands its own keys in turn. Errors are not caught at either level, so a
 * failed read ends the whole call.
 */
#include "business_logic/external_models/shamir/ShamirRecoveryToApprove.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/TextForm.h"

// Fills a local value and returns it only after the last read, so a caller never sees a
// half-filled request.
ShamirRecoveryToApprove ShamirRecoveryToApprove::fromJsonMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ShamirRecoveryToApprove");
    ShamirRecoveryToApprove r;
    r.userVaultId = jsonread::requiredStrictInt(obj, "userVaultId");
    r.email = jsonread::requiredString(obj, "email");
    r.deviceName = jsonread::requiredString(obj, "deviceName");
    r.osFamily = jsonread::requiredString(obj, "osFamily");
    r.deviceType = jsonread::requiredString(obj, "deviceType");
    r.recoveryPublicKey = jsonread::requiredString(obj, "recoveryPublicKey");
    r.bankName = jsonread::requiredString(obj, "bankName");
    r.shamirConfigId = jsonread::requiredStrictInt(obj, "shamirConfigId");
    const Json& shares = jsonread::requiredArray(obj, "closedShares");
    r.closedShares.reserve(shares.size());
    // Keeps the order of the array; an empty array gives an empty list.
    for (const Json& s : shares) r.closedShares.push_back(jsonread::asString(s, "closedShares"));
    r.requestedAt = jsonread::requiredDate(obj, "requestedAt");
    r.expiryDate = jsonread::requiredDate(obj, "expiryDate");
    return r;
}

// Only closedShares goes through secret(); the e-mail address, device data and public key appear
// in clear.
QString ShamirRecoveryToApprove::toString() const {
    return TextForm(QStringLiteral("ShamirRecoveryToApprove"))
        .field("userVaultId", userVaultId)
        .field("email", email)
        .field("deviceName", deviceName)
        .field("osFamily", osFamily)
        .field("deviceType", deviceType)
        .field("recoveryPublicKey", recoveryPublicKey)
        .field("bankName", bankName)
        .field("shamirConfigId", shamirConfigId)
        .secret("closedShares")
        .field("requestedAt", requestedAt)
        .field("expiryDate", expiryDate)
        .str();
}

// Both keys are needed even when nothing is pending: the list must then be present as an empty
// array.
ShamirRecoveryToApproveResponse ShamirRecoveryToApproveResponse::fromJsonMap(const Json& map) {
    const Json& obj = jsonread::object(map, "ShamirRecoveryToApproveResponse");
    ShamirRecoveryToApproveResponse r;
    r.isShamirTrustedPerson = jsonread::requiredBool(obj, "isShamirTrustedPerson");
    const Json& requests = jsonread::requiredArray(obj, "pendingRecoveryRequests");
    r.pendingRecoveryRequests.reserve(requests.size());
    // One malformed request makes the whole response fail; it is not skipped.
    for (const Json& q : requests) r.pendingRecoveryRequests.push_back(ShamirRecoveryToApprove::fromJsonMap(jsonread::object(q, "pendingRecoveryRequests")));
    return r;
}
