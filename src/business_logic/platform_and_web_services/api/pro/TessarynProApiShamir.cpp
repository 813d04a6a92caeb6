// The Pro server calls of Shamir backup and recovery: the shareholders'
// approvals and the backup owner's configurations with the full session, and
// the steps of a recovery with the device-only session (the user who recovers
// no longer knows the master password). Signing, sealing, splitting and
// combining happen in the callers.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/ShamirExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <QVariantMap>

namespace {

// Every answer of these calls: 301 or 404 means the server is not (or no
// longer) there.
void shamirCheckServerFound(const TessarynApiResponse& answer) {
    // This is no test of success: a 500 or a 403 passes through, and the caller still has to judge
    // it. The calls in this file reach it either directly or through shamirRequireOk.
    if (answer.statusCode == 301 || answer.statusCode == 404) throw ProServerNotFoundException();
}

// The calls whose only good answer is 200.
void shamirRequireOk(const TessarynApiResponse& answer) {
    // The order matters: the general test below would otherwise turn a 404 into an unexpected
    // answer. So 404 gives ProServerNotFoundException, 204 and 500 are unexpected, and 200 passes.
    shamirCheckServerFound(answer);
    if (answer.statusCode != 200) proapi::raiseUnexpected(answer);
}

// The body as a JSON list (JsonTypeError at "<body>" otherwise, without quoting it).
std::map<QString, QString> shamirBankNames(const Json& body) {
    // Maps the keys of "allBanksMap" to their texts, for decoding the configuration changes of the
    // same answer.
    const Json& banks = jsonread::requiredObject(body, "allBanksMap");
    std::map<QString, QString> names;
    for (auto it = banks.begin(); it != banks.end(); ++it) {
        names[toQString(it.key())] = jsonread::asString(it.value(), "allBanksMap");
    }
    return names;
}

}  // namespace

// ---- shareholder and backup owner (full session) -------------------------------------

QCoro::Task<std::vector<ShamirConfigForEndUser>> TessarynProApi::getShamirConfigs() {
    // Keeps the object alive while the coroutine is suspended; the other calls of this file do the
    // same before they send.
    const auto self = shared_from_this();
    auto sending = _postWithReauth(QStringLiteral("get-shamir-configs"), fullSessionBody(false));
    const TessarynApiResponse answer = co_await std::move(sending);
    shamirCheckServerFound(answer);
    if (answer.statusCode == 400) proapi::raiseUnexpected(answer);
    const Json list = proapi::bodyList(answer);
    std::vector<ShamirConfigForEndUser> configs;
    configs.reserve(list.size());
    // The loop counts positions because the report of an unreadable entry names its place in the
    // list, not its content. With three entries and a bad date in the second, the report says
    // position 1 and the caller gets the first and third, so the result can be shorter than the
    // server's list.
    for (std::size_t position = 0; position < list.size(); ++position) {
        try {
            configs.push_back(ShamirConfigForEndUser::fromJson(list[position]));
        } catch (const JsonTypeError&) {
            // This handler has to stand before the catch-all, which would otherwise swallow the
            // type error and return a list with a silent gap.
            throw;  // not an object, or a field of the wrong type: the answer is unusable
        } catch (...) {
            // One unreadable configuration (a bad date, a change text that does not
            // decode, ...) does not hide the others. Its content stays out of the report.
            reportException(std::current_exception(), QStringLiteral("TessarynProApiShamir.getShamirConfigs"),
                            QVariantMap{{QStringLiteral("position"), QVariant::fromValue<qulonglong>(position)}});
        }
    }
    co_return configs;
}

QCoro::Task<std::vector<ShamirConfigChangeToApprove>> TessarynProApi::retrieveShamirConfigChangesToApprove() {
    const auto self = shared_from_this();
    auto sending = _postWithReauth(QStringLiteral("retrieve-shamir-config-changes-to-approve"), fullSessionBody(false));
    const TessarynApiResponse answer = co_await std::move(sending);
    shamirRequireOk(answer);
    const Json body = proapi::bodyObject(answer);
    // The names are read before the changes because each change is decoded with them.
    const std::map<QString, QString> allBanksMap = shamirBankNames(body);
    const Json& changes = jsonread::requiredArray(body, "changesToBeSigned");
    std::vector<ShamirConfigChangeToApprove> result;
    result.reserve(changes.size());
    // Nothing is caught here, unlike in getShamirConfigs: one change that cannot be decoded fails
    // the whole call.
    for (const Json& change : changes) result.push_back(ShamirConfigChangeToApprove::fromMap(change, allBanksMap));
    co_return result;
}

QCoro::Task<ShamirRecoveryToApproveResponse> TessarynProApi::retrieveShamirRecoveriesToApprove() {
    const auto self = shared_from_this();
    auto sending = _postWithReauth(QStringLiteral("retrieve-shamir-recoveries-to-approve"), fullSessionBody(false));
    const TessarynApiResponse answer = co_await std::move(sending);
    shamirRequireOk(answer);
    if (!proapi::isEmptyBody(answer)) {
        const Json body = proapi::bodyObject(answer);
        // The key has to be there. An answer without it is treated as unexpected, not as a list
        // with nothing to approve.
        if (proapi::holds(body, "pendingRecoveryRequests")) co_return ShamirRecoveryToApproveResponse::fromJsonMap(body);
    }
    proapi::raiseUnexpected(answer);
}

QCoro::Task<> TessarynProApi::sendSecurityAlertForBrokenChainIntegrity(QString brokenShamirChain) {
    const auto self = shared_from_this();
    Json request = fullSessionBody(false);
    request["brokenShamirChain"] = toStd(brokenShamirChain);
    // Name and address come from this object's own description, so the caller supplies only the
    // broken chain.
    request["bankName"] = toStd(m_description.config().bankName);
    request["bankUrl"] = toStd(m_description.serverUrl());
    auto sending = _postWithReauth(QStringLiteral("shamir-security-alert"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    shamirRequireOk(answer);
}

QCoro::Task<> TessarynProApi::updateShamirBackup(std::vector<ShamirHolderShare> holderShares, int64_t shamirConfigId) {
    const auto self = shared_from_this();
    Json request = fullSessionBody(false);
    request["shamirConfigId"] = shamirConfigId;
    // Starting from an array rather than a default value makes an empty vector go out as an empty
    // list, not as null.
    Json shares = Json::array();
    for (const ShamirHolderShare& share : holderShares) shares.push_back(share.toJson());
    request["holderShares"] = std::move(shares);
    auto sending = _postWithReauth(QStringLiteral("update-shamir-backup"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    shamirRequireOk(answer);
}

// Sends a shareholder's decision, approval or refusal, with the signature made by the caller.
// signedAt travels as it was given and is not taken from the clock here, so it stays the caller's
// task to keep it in step with the signature.
QCoro::Task<> TessarynProApi::signShamirConfigChange(bool approved, int64_t shamirConfigId, QString signature,
                                                     QString signedAt) {
    const auto self = shared_from_this();
    Json request = fullSessionBody(false);
    request["shamirConfigId"] = shamirConfigId;
    request["signedAt"] = toStd(signedAt);
    request["approved"] = approved;
    request["signature"] = toStd(signature);
    auto sending = _postWithReauth(QStringLiteral("sign-shamir-config-change"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    // shamirRequireOk would be too strict here, since a 403 can carry an answer that has its own
    // exception.
    shamirCheckServerFound(answer);
    if (answer.statusCode == 200) co_return;
    // The empty body is ruled out before the parsing, which the order of the && terms guarantees.
    // A 403 with "already_signed" gives AlreadySignedException; a 403 with another code, or with
    // no body, goes on to raiseUnexpected.
    if (answer.statusCode == 403 && !proapi::isEmptyBody(answer) &&
        proapi::errorCode(proapi::bodyObject(answer)) == QStringLiteral("already_signed")) {
        throw AlreadySignedException();
    }
    proapi::raiseUnexpected(answer);
}

QCoro::Task<> TessarynProApi::denyShamirRequestApproval(int64_t shamirConfigId, int64_t targetVaultId) {
    const auto self = shared_from_this();
    Json request = fullSessionBody(false);
    // The pair of target vault and configuration names the request being denied, as it does in
    // openShamirShares.
    request["targetVaultId"] = targetVaultId;
    request["shamirConfigId"] = shamirConfigId;
    auto sending = _postWithReauth(QStringLiteral("deny-shamir-request-approval"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    shamirRequireOk(answer);
}

QCoro::Task<> TessarynProApi::openShamirShares(std::vector<QString> openShares, int64_t shamirConfigId,
                                               int64_t targetVaultId) {
    const auto self = shared_from_this();
    Json request = fullSessionBody(false);
    request["targetVaultId"] = targetVaultId;
    request["shamirConfigId"] = shamirConfigId;
    Json shares = Json::array();
    // The shares go out in the caller's order and unchanged; opening them is done before this
    // call.
    for (const QString& share : openShares) shares.push_back(toStd(share));
    request["openShares"] = std::move(shares);
    auto sending = _postWithReauth(QStringLiteral("open-shamir-shares"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    shamirRequireOk(answer);
}

QCoro::Task<> TessarynProApi::finishShamirRecovery() {
    const auto self = shared_from_this();
    auto sending = _postWithReauth(QStringLiteral("finish-shamir-recovery"), fullSessionBody(false));
    const TessarynApiResponse answer = co_await std::move(sending);
    shamirRequireOk(answer);
}

// ---- the user who recovers (device-only session) --------------------------------------

QCoro::Task<std::vector<DeviceWithBackup>> TessarynProApi::getDevicesWithStandardBackup() {
    const auto self = shared_from_this();
    // Here begin the calls that send the plain body through _postWithDeviceOnlyAuth, so they work
    // for a user who cannot open a full session.
    auto sending = _postWithDeviceOnlyAuth(QStringLiteral("get-devices-with-backup"), plainBody());
    const TessarynApiResponse answer = co_await std::move(sending);
    shamirCheckServerFound(answer);
    if (!proapi::isEmptyBody(answer)) {
        const Json body = proapi::bodyObject(answer);
        // Beyond the 301 and 404 test, this key decides: an error object without "devices" ends in
        // raiseUnexpected, whatever its status.
        if (proapi::holds(body, "devices")) {
            const Json& devices = jsonread::requiredArray(body, "devices");
            std::vector<DeviceWithBackup> result;
            result.reserve(devices.size());
            // The devices are decoded without a catch, so one bad entry fails the call.
            for (const Json& device : devices) result.push_back(DeviceWithBackup::fromMap(device));
            co_return result;
        }
    }
    proapi::raiseUnexpected(answer);
}

// Opens a recovery with the public key and the already protected key pair of the user. Two
// refusals have exceptions of their own, since the caller can act on them: a recovery already
// under way, and no configuration to recover with.
QCoro::Task<> TessarynProApi::requestShamirRecovery(QString protectedKeyPair, QString publicKey) {
    const auto self = shared_from_this();
    Json request = plainBody();
    request["publicKey"] = toStd(publicKey);
    request["protectedKeyPair"] = toStd(protectedKeyPair);
    auto sending = _postWithDeviceOnlyAuth(QStringLiteral("request-shamir-recovery"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    shamirCheckServerFound(answer);
    if (answer.statusCode == 200) co_return;
    // The codes are looked at only under 403. The same text under a 500 stays an unexpected
    // answer.
    if (answer.statusCode == 403 && !proapi::isEmptyBody(answer)) {
        // The optional is compared directly, so a 403 body without an error code matches neither
        // text and falls through.
        const std::optional<QString> error = proapi::errorCode(proapi::bodyObject(answer));
        if (error == QStringLiteral("shamir_recovery_already_pending")) throw ShamirRecoveryAlreadyPendingException();
        if (error == QStringLiteral("shamir_config_not_found")) throw ShamirConfigNotFoundException();
    }
    proapi::raiseUnexpected(answer);
}

// Turns the server's status text into one of four alternatives. Those for a missing setup and for
// no request carry no data; the other two are decoded from the same body.
QCoro::Task<ShamirRecoveryStatus> TessarynProApi::getShamirRecoveryStatus() {
    const auto self = shared_from_this();
    auto sending = _postWithDeviceOnlyAuth(QStringLiteral("get-shamir-recovery-status"), plainBody());
    const TessarynApiResponse answer = co_await std::move(sending);
    shamirRequireOk(answer);
    if (!proapi::isEmptyBody(answer)) {
        const Json body = proapi::bodyObject(answer);
        const std::optional<QString> status = jsonread::optionalString(body, "status");
        if (status == QStringLiteral("not_setup")) co_return ShamirRecoveryStatus{RecoveryNotAvailable{}};
        if (status == QStringLiteral("no_pending_recovery_request")) co_return ShamirRecoveryStatus{RecoveryNotStarted{}};
        // Both texts give the same alternative. The whole body is handed over, so the decoding can
        // still see which of the two it was.
        if (status == QStringLiteral("pending") || status == QStringLiteral("refused")) {
            co_return ShamirRecoveryStatus{MissingShares::fromJson(body)};
        }
        // An unknown or missing status matches no branch and ends in raiseUnexpected, so a new
        // server state has to be added here before callers can meet it.
        if (status == QStringLiteral("ready")) co_return ShamirRecoveryStatus{RecoveryReady::fromJson(body)};
    }
    proapi::raiseUnexpected(answer);
}

// Fetches the challenge from which the caller works out the response that getRecoveryKeyPair
// expects, so this call comes first.
QCoro::Task<PasswordChallenge> TessarynProApi::getRecoveryPasswordChallenge() {
    const auto self = shared_from_this();
    auto sending = _postWithDeviceOnlyAuth(QStringLiteral("get-shamir-recovery-challenge"), plainBody());
    const TessarynApiResponse answer = co_await std::move(sending);
    shamirRequireOk(answer);
    // shamirRequireOk looks at the status alone, so a 200 without a body has to be stopped before
    // the parsing.
    if (proapi::isEmptyBody(answer)) proapi::raiseUnexpected(answer);
    // The server chooses the Argon2 costs: the reading refuses them outside the bounds.
    co_return PasswordChallenge::fromMap(proapi::bodyObject(answer));
}

QCoro::Task<QString> TessarynProApi::getRecoveryKeyPair(QString passwordChallengeResponse) {
    const auto self = shared_from_this();
    Json request = plainBody();
    request["passwordChallengeResponse"] = toStd(passwordChallengeResponse);
    auto sending = _postWithDeviceOnlyAuth(QStringLiteral("get-recovery-key-pair"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    // shamirRequireOk would hide the 401 that means a wrong password, so only the missing server
    // is tested here.
    shamirCheckServerFound(answer);
    // A 200 with an empty body fails this test and the 401 test below, and so ends as unexpected.
    if (answer.statusCode == 200 && !proapi::isEmptyBody(answer)) {
        co_return jsonread::requiredString(proapi::bodyObject(answer), "protectedRecoveryKey");
    }
    // A "badDeviceSession" was already renewed by the way of sending: this is the response refused.
    if (answer.statusCode == 401) throw WrongMasterPasswordException();
    proapi::raiseUnexpected(answer);
}

QCoro::Task<> TessarynProApi::abortShamirRecovery() {
    const auto self = shared_from_this();
    auto sending = _postWithDeviceOnlyAuth(QStringLiteral("abort-shamir-recovery"), plainBody());
    const TessarynApiResponse answer = co_await std::move(sending);
    // The abort counts as done only on 200; with another status the caller must assume that the
    // recovery may still be pending.
    shamirRequireOk(answer);
}
