// TessarynApi: one-time transfers between devices and the application-wide
// services (socket port, Pro server redirection, partner check, support
// requests, app versions, emergency messages).

#include "business_logic/platform_and_web_services/api/TessarynApi.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/PhysicalTransferExceptions.h"
#include "business_logic/platform_and_web_services/api/TessarynApiReplies.h"
#include "business_logic/services/ServerAddress.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/NotImplementedError.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

using namespace tessaryn_api_replies;

namespace {

// Searched in order once "deprecated_app" and "device_revoked" have been ruled out, so "error":
// "expired" raises PhysicalTransferExpired, while a code listed nowhere ends as
// UnexpectedApiResult. The table has static storage because OwnErrorCodes is a span: it points at
// these entries and does not copy them, and the check that uses it runs after a suspension.
constexpr OwnErrorCode kTransferDataCodes[] = {
    {"bad_sync_id", &raiseError<PhysicalTransferBadId>},
    {"expired", &raiseError<PhysicalTransferExpired>},
    {"already_consumed", &raiseError<PhysicalTransferAlreadyConsumed>},
    {"bad_sync_code", &raiseError<PhysicalTransferBadCode>},
};

// Shared by the calls that name an existing transfer: fetching, status and cancelling. Sending
// builds its own body, since no syncId exists until the server has answered it. Status and
// cancelling take no type from their caller and pass devicePairing.
Json transferBody(const QString& syncId, const QString& syncCode, PhysicalDataTransferType syncType) {
    Json body = Json::object();
    body["syncId"] = toStd(syncId);
    body["syncCode"] = toStd(syncCode);
    body["syncType"] = toStd(physicalDataTransferTypeServerText(syncType));
    return body;
}

// 404 and 408 have their own failures; any status but 200 is unexpected.
void checkServiceStatus(const TessarynApiResponse& response) {
    if (response.statusCode == 200) return;
    if (response.statusCode == 404) throw ProServerNotFoundException();
    if (response.statusCode == 408) throw TimeOutAPIException();
    throw UnexpectedApiResult::fromResponse(response);
}

}  // namespace

// ---- PhysicalDataTransfer ----

QCoro::Task<PhysicalDataTransferServerMetadata> TessarynApi::sendPhysicalTransferEncryptedData(
    QString encryptedData, QString syncCode, PhysicalDataTransferType syncType, QString vaultSyncId,
    QString vaultAuthCode, int64_t deviceIndex) const {
    // The texts come in by value because this is a coroutine: a reference to a caller's temporary
    // could dangle once the call is suspended in post.
    Json body = Json::object();
    body["encryptedData"] = toStd(encryptedData);
    body["syncCode"] = toStd(syncCode);
    body["syncType"] = toStd(physicalDataTransferTypeServerText(syncType));
    body["vaultSyncId"] = toStd(vaultSyncId);
    body["vaultAuthCode"] = toStd(vaultAuthCode);
    body["deviceIndex"] = deviceIndex;
    const TessarynApiResponse response =
        co_await post(QStringLiteral("sendEncryptedDataForOneTimeSync"), std::move(body), ApiVersion::v2);
    // 201 is the one status accepted, so even a 200 raises. The body is decoded only after this
    // test, which means that an "error" code in a refused reply is not turned into a failure of
    // its own as it is when fetching.
    if (response.statusCode != 201) throw UnexpectedApiResult::fromResponse(response);
    co_return PhysicalDataTransferServerMetadata::fromMap(decodeObject(response));
}

QCoro::Task<QString> TessarynApi::getPhysicalTransferEncryptedData(QString syncId, QString syncCode,
                                                                   PhysicalDataTransferType syncType) const {
    const TessarynApiResponse response = co_await post(QStringLiteral("getEncryptedDataForOneTimeSync"),
                                                       transferBody(syncId, syncCode, syncType), ApiVersion::v1);
    // The error chain runs before "data" is looked for, whatever the status. A reply of {"error":
    // "already_consumed"} therefore raises PhysicalTransferAlreadyConsumed and not a complaint
    // about a missing key.
    co_return jsonread::requiredString(checkAlways(response, kTransferDataCodes), "data");
}

QCoro::Task<PhysicalDataTransferStatus> TessarynApi::getPhysicalTransferStatus(QString syncId,
                                                                               QString syncCode) const {
    const TessarynApiResponse response =
        co_await post(QStringLiteral("getOneTimeSyncStatus"),
                      transferBody(syncId, syncCode, PhysicalDataTransferType::devicePairing), ApiVersion::v1);
    // No codes of its own are passed here: "expired" or "bad_sync_id" in this reply raises
    // UnexpectedApiResult, unlike in getPhysicalTransferEncryptedData. The state of a transfer is
    // expected in "syncStatus".
    const QString status = jsonread::requiredString(checkAlways(response), "syncStatus");
    if (const std::optional<PhysicalDataTransferStatus> known = physicalDataTransferStatusFromServerText(status)) {
        co_return *known;
    }
    // A status text without a counterpart in the enum fails the call and is quoted in the message,
    // so that a caller polling the transfer never takes an unknown state for one it knows.
    throw NotImplementedError(("Unknown TransferStatus " + status).toStdString());
}

QCoro::Task<> TessarynApi::cancelPhysicalTransfer(QString syncId, QString syncCode) const {
    const TessarynApiResponse response =
        co_await post(QStringLiteral("cancelOneTimeSync"),
                      transferBody(syncId, syncCode, PhysicalDataTransferType::devicePairing), ApiVersion::v1);
    // An empty reply ends the call as done. A reply with text goes through the error chain,
    // without codes of its own.
    checkIfNotEmpty(response);
}

// ---- Application-wide services ----

QCoro::Task<> TessarynApi::setDeviceSocketPort(QString deviceUuid, int64_t socketPort) const {
    Json body = Json::object();
    body["deviceUuid"] = toStd(deviceUuid);
    body["socketPort"] = socketPort;
    const TessarynApiResponse response =
        co_await post(QStringLiteral("set-device-socket-port"), std::move(body), ApiVersion::v2);
    // The reply's body is not read; a status of 200 is the whole confirmation.
    checkServiceStatus(response);
}

QCoro::Task<std::optional<QString>> TessarynApi::getProServerRedirection(QString url) const {
    Json body = Json::object();
    body["url"] = toStd(url);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("get-pro-server-redirection"), std::move(body), ApiVersion::v2);
    checkServiceStatus(response);
    // None when the key is absent or null, meaning that the server names no redirection. Since the
    // status was checked first, an error page is not parsed here. The caller receives either none
    // or an address that has passed the test below.
    std::optional<QString> redirection = jsonread::optionalString(decodeObject(response), "redirectionUrl");
    // The answer becomes the address of a Pro server, which receives the
    // user's credentials: never over plain http to another machine.
    if (redirection && !isAcceptableServerAddress(*redirection)) {
        throw UnexpectedApiResult::fromResponse(response, QStringLiteral("redirectionUrl is not an https address"));
    }
    co_return redirection;
}

QCoro::Task<bool> TessarynApi::checkIsPartner(QString dataReceiverUrl) const {
    Json body = Json::object();
    body["dataReceiverUrl"] = toStd(dataReceiverUrl);
    body["baseVersion"] = toStd(m_appVersion);
    const TessarynApiResponse response = co_await post(QStringLiteral("checkPartner"), std::move(body), ApiVersion::v1);
    // The status alone carries the answer: 204 is true and everything else is false, so 200, 404
    // and 500 all read as "not a partner". The body is not looked at, and an exception out of post
    // goes on to the caller.
    co_return response.statusCode == 204;
}

QCoro::Task<> TessarynApi::contactSupport(ContactSupportRequest request) const {
    // Megabytes of log text: converted in a worker thread, the UI thread goes
    // on meanwhile.
    QFuture<Json> convertingLogs = QtConcurrent::run([files = std::move(request.logs)]() {
        // The worker owns the files, because the capture moved them out of the request; it shares
        // no data with the coroutine that waits for it.
        Json logs = Json::object();
        // The file name is the key, so of two files with the same name the later one's content
        // replaces the earlier one's.
        for (const LogFileContent& file : files) logs[toStd(file.name)] = toStd(file.content);
        return logs;
    });
    // From here on request.logs is moved from and must not be read again. The other fields of the
    // request are untouched and live in the coroutine's frame, so they can still be read after
    // this suspension.
    Json logs = co_await convertingLogs;
    Json body = Json::object();
    body["isPro"] = request.isPro;
    // Both optional keys are sent even without a value, as null, so the set of keys in the body
    // does not depend on the request.
    body["bankName"] = request.bankName ? Json(toStd(*request.bankName)) : Json(nullptr);
    body["serverUrl"] = request.serverUrl ? Json(toStd(*request.serverUrl)) : Json(nullptr);
    body["osFamily"] = "linux";
    body["osNameAndVersion"] = toStd(request.osNameAndVersion);
    body["deviceType"] = "Linux";
    body["deviceName"] = toStd(request.deviceName);
    body["installType"] = toStd(installTypeName(request.installType));
    body["appVersion"] = toStd(request.appVersionWithBuildNumber);
    body["deviceUUID"] = toStd(request.deviceUUID);
    body["emailObject"] = toStd(request.emailObject);
    body["emailAddress"] = toStd(request.emailAddress);
    body["emailMessage"] = toStd(request.emailMessage);
    // Moved, as the object may hold megabytes of text; a plain assignment would copy all of it on
    // the UI thread.
    body["logs"] = std::move(logs);
    const TessarynApiResponse response =
        co_await post(QStringLiteral("contact-support"), std::move(body), ApiVersion::v2);
    // The whole 2xx range counts as sent, so 201 or 204 will do here, while checkServiceStatus
    // insists on 200. The reply's body is not read.
    if (response.statusCode < 200 || response.statusCode > 299) throw UnexpectedApiResult::fromResponse(response);
}

QCoro::Task<AppVersionInformationsDto> TessarynApi::fetchAppVersionInformations() const {
    const TessarynApiResponse response =
        co_await post(QStringLiteral("get-app-versions"), Json::object(), ApiVersion::v2);
    // The status plays no part: the body must be a JSON object that the DTO can read, and a reply
    // that is not JSON fails in decodeObject with JsonFormatError.
    co_return AppVersionInformationsDto::fromJson(decodeObject(response));
}

QCoro::Task<EmergencyMessageResponseDto> TessarynApi::getEmergencyMessage() const {
    const TessarynApiResponse response =
        co_await post(QStringLiteral("get-emergency-message"), Json::object(), ApiVersion::v2);
    // Read by its body alone, like the app versions. The request is an empty object because the
    // call has no input.
    co_return EmergencyMessageResponseDto::fromJson(decodeObject(response));
}
