// The Pro server calls about the user's authorised devices.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"

using proapi::bodyObject;
using proapi::errorCode;
using proapi::holds;
using proapi::isEmptyBody;
using proapi::raiseUnexpected;

// Lists and renames the user's devices, and sends a device's name and system version to the
// server. The list and rename calls send a full session body through _postWithReauth. The metadata
// update uses plain _post and proves the device by signing a challenge instead:
// updateDeviceMetadata calls sendDeviceMetadata, which runs _updateDeviceMetadata once or twice.
// Failures reach the caller as exceptions, except in updateDeviceMetadata, which reports them and
// returns false.
QCoro::Task<std::vector<ProAuthorizedDevice>> TessarynProApi::getAuthorizedDevices() {
    const auto self = shared_from_this();
    auto sending = _postWithReauth(QStringLiteral("get-authorized-devices"), fullSessionBody());
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode > 400) raiseUnexpected(answer);
    const Json body = bodyObject(answer);
    const Json& devices = jsonread::requiredArray(body, "devices");
    std::vector<ProAuthorizedDevice> result;
    result.reserve(devices.size());
    // If one entry throws while being converted, the whole call fails and no partial list is
    // returned.
    for (const Json& device : devices) result.push_back(ProAuthorizedDevice::fromMap(device));
    co_return result;
}

// Any status below 400 counts as done, and the reply body is not read.
QCoro::Task<> TessarynProApi::renameDevice(QString deviceToRename, QString newName) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["deviceToRename"] = toStd(deviceToRename);
    request["newName"] = toStd(newName);
    auto sending = _postWithReauth(QStringLiteral("rename-device"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode >= 400) raiseUnexpected(answer);
}

// One round of the metadata exchange. An empty result means the server accepted the data; a string
// is the challenge to sign before sending the same data again.
QCoro::Task<std::optional<QString>> TessarynProApi::_updateDeviceMetadata(
    std::optional<QString> deviceChallengeResponse, QString deviceName, QString osNameAndVersion) {
    const auto self = shared_from_this();
    Json request = deviceDescriptionBody(deviceName, osNameAndVersion);
    // The first round has no signature yet and sends null here.
    request["deviceChallengeResponse"] =
        deviceChallengeResponse ? Json(toStd(*deviceChallengeResponse)) : Json(nullptr);
    auto sending = _post(QStringLiteral("update-device-metadata"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode == 404) throw ProServerNotFoundException();
    if (answer.statusCode == 200) co_return std::nullopt;
    // An empty body skips the parsing and goes straight to raiseUnexpected.
    if (!isEmptyBody(answer)) {
        const Json body = bodyObject(answer);
        // Looked for before the error code, so a reply holding both is treated as a challenge.
        if (holds(body, "deviceChallenge")) co_return jsonread::requiredString(body, "deviceChallenge");
        // A reply without an error code compares unequal here and falls through to
        // raiseUnexpected.
        if (errorCode(body) == QStringLiteral("device_deleted")) throw ProDeviceRevokedException();
    }
    raiseUnexpected(answer);
}

// Sends unsigned first, and signs only if the server answers with a challenge. For example, 200 on
// the first round returns true without any signing.
QCoro::Task<bool> TessarynProApi::sendDeviceMetadata(QString deviceName, QString osNameAndVersion) {
    const auto self = shared_from_this();
    // The names are copied, not moved, because the second round sends them again.
    auto first = _updateDeviceMetadata(std::nullopt, deviceName, osNameAndVersion);
    const std::optional<QString> challenge = co_await std::move(first);
    if (!challenge) co_return true;
    auto signing = signDeviceChallenge(*challenge);
    const QString deviceChallengeResponse = co_await std::move(signing);
    auto second = _updateDeviceMetadata(deviceChallengeResponse, deviceName, osNameAndVersion);
    const std::optional<QString> ignoredChallenge = co_await std::move(second);
    // There is no third round: another challenge after the signed request is logged and gives
    // false, which avoids looping.
    if (!ignoredChallenge) co_return true;
    addLog(QStringLiteral("updateDeviceMetadata: the signed request was answered with a new challenge"));
    co_return false;
}

// For callers that must not fail over metadata: false covers both a refused signature and any
// exception.
QCoro::Task<bool> TessarynProApi::updateDeviceMetadata(QString deviceName, QString osNameAndVersion) {
    const auto self = shared_from_this();
    try {
        auto sending = sendDeviceMetadata(std::move(deviceName), std::move(osNameAndVersion));
        // The await has to stay inside the try, because that is where an exception from the task
        // surfaces.
        co_return co_await std::move(sending);
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("TessarProApiAuthentication.updateDeviceMetadata"));
    }
    co_return false;
}
