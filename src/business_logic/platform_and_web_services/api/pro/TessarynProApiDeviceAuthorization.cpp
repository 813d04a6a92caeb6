// The Pro server calls that enrol, confirm and revoke devices.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/JsonRead.h"

using proapi::bodyObject;
using proapi::errorCode;
using proapi::holds;
using proapi::isEmptyBody;
using proapi::raiseUnexpected;

// Sends this device's enrolment, check and revocation requests to the Pro server and turns the
// answers into a result, a plain return or a typed exception. Each method first takes a shared
// pointer to its own object, so the object outlives the suspension at co_await, then builds a
// body, posts it and judges the answer. Revoking any device rests on the full session with
// re-authentication, while self-revocation starts from the plain body and goes through
// postProvingDevice. The raiseUnexpected that closes requestDeviceAccess must not return, since
// the coroutine has no value to give after it.
QCoro::Task<DeviceAccessRequestResult> TessarynProApi::requestDeviceAccess(QString deviceName,
                                                                           QString devicePublicKey,
                                                                           std::optional<QString> openidSession,
                                                                           QString osNameAndVersion) {
    const auto self = shared_from_this();
    Json request = deviceDescriptionBody(deviceName, osNameAndVersion);
    request["devicePublicKey"] = toStd(devicePublicKey);
    if (openidSession) request["openidSession"] = toStd(*openidSession);
    auto sending = _post(QStringLiteral("request-device-access"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode == 400) raiseUnexpected(answer);
    if (answer.statusCode == 404) throw ProServerNotFoundException();
    // With the 404 test placed before this one, a 404 without a body still gives
    // ProServerNotFoundException.
    if (isEmptyBody(answer)) raiseUnexpected(answer);
    const Json body = bodyObject(answer);
    // The error is read before the status, so a body that holds both is refused. An unknown error
    // code ends here too and never reaches the status comparisons.
    if (const std::optional<QString> error = errorCode(body)) {
        if (*error == u"email_address_not_allowed") throw UnauthorizedEmailAddressException();
        if (*error == u"user_deactivated") throw UserDeactivatedException();
        if (*error == u"os_not_allowed") throw UnauthorizedOSException();
        raiseUnexpected(answer);
    }
    // A missing status is an empty optional, which equals none of the three texts and so falls
    // through to raiseUnexpected.
    const std::optional<QString> status = jsonread::optionalString(body, "authorizationStatus");
    if (status == QStringLiteral("AUTHORIZED")) co_return DeviceAccessRequestResult::authorized;
    if (status == QStringLiteral("PENDING")) co_return DeviceAccessRequestResult::pending;
    if (status == QStringLiteral("MAIL_SENT")) co_return DeviceAccessRequestResult::mailSent;
    raiseUnexpected(answer);
}

QCoro::Task<> TessarynProApi::checkDevice(QString deviceValidationCode) {
    const auto self = shared_from_this();
    Json request = plainBody();
    request["deviceValidationCode"] = toStd(deviceValidationCode);
    // The body is copied here, not moved, because the second post sends the same fields again with
    // the signed challenge added.
    auto first = _post(QStringLiteral("check-device"), request);
    const TessarynApiResponse firstAnswer = co_await std::move(first);
    if (firstAnswer.statusCode == 200) co_return;
    if (isEmptyBody(firstAnswer)) raiseUnexpected(firstAnswer);
    const Json firstBody = bodyObject(firstAnswer);
    // An answer other than 200 is useful only if it brings a challenge to sign; without one there
    // is nothing to send in a second round.
    if (!holds(firstBody, "deviceChallenge")) raiseUnexpected(firstAnswer);
    auto signing = signDeviceChallenge(jsonread::requiredString(firstBody, "deviceChallenge"));
    const QString deviceChallengeResponse = co_await std::move(signing);
    request["deviceChallengeResponse"] = toStd(deviceChallengeResponse);

    auto second = _post(QStringLiteral("check-device"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(second);
    if (answer.statusCode == 400) raiseUnexpected(answer);
    if (answer.statusCode == 404) throw ProServerNotFoundException();
    if (answer.statusCode == 200) co_return;
    const Json body = bodyObject(answer);
    const std::optional<QString> error = errorCode(body);
    if (!error) co_return;
    if (*error == u"revoked") throw ProDeviceRevokedException();
    if (*error == u"bad_code") throw WrongValidationCodeException();
    if (*error == u"expired_code") throw ExpiredCodeException();
    raiseUnexpected(answer);
}

QCoro::Task<> TessarynProApi::revokeAnyDeviceWhithFullAuthentication(QString deviceToDelete) {
    const auto self = shared_from_this();
    Json request = fullSessionBody();
    request["deviceToDelete"] = toStd(deviceToDelete);
    auto sending = _postWithReauth(QStringLiteral("revoke-device"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    // Statuses below 400 count as done, so a 302 passes while a 403 raises.
    if (answer.statusCode >= 400) raiseUnexpected(answer);
}

QCoro::Task<> TessarynProApi::selfRevokeDeviceWhithoutFullAuthentication(
    QString deviceToDelete, std::optional<QString> deviceChallengeResponse) {
    const auto self = shared_from_this();
    Json request = plainBody();
    request["deviceToDelete"] = toStd(deviceToDelete);
    // The key is left out when the caller has no signed challenge yet, rather than sent as null.
    if (deviceChallengeResponse) request["deviceChallengeResponse"] = toStd(*deviceChallengeResponse);
    // 401 ends the revocation like a 2xx answer.
    const auto revoked = [](const TessarynApiResponse& a) {
        return (a.statusCode >= 200 && a.statusCode <= 299) || a.statusCode == 401;
    };
    // One predicate serves both the sending and the final test below, so the two agree on when the
    // revocation is over: 204 and 401 end it, 302 and 403 do not.
    auto sending = postProvingDevice(QStringLiteral("revoke-device"), std::move(request), revoked);
    const TessarynApiResponse answer = co_await std::move(sending);
    if (!revoked(answer)) raiseUnexpected(answer);
}
