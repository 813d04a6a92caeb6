// The authentication calls of the Pro server client.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <stdexcept>

using proapi::bodyObject;
using proapi::errorCode;
using proapi::holds;
using proapi::raiseUnexpected;

// Runs the challenge-and-response log-in and ends the session. getAuthenticationChallenges returns
// the challenges to answer, or throws an exception that tells the caller why this device cannot
// log in yet. The answers go to authenticate, which keeps the result in m_deviceSession, or to
// authenticateDeviceOnly, which keeps it in m_deviceOnlySession. disconnect sends m_deviceSession
// to the server and then drops it with other local state. Each method holds a shared pointer to
// the object, so it stays alive while a request is suspended.
QCoro::Task<AuthenticationChallenges> TessarynProApi::getAuthenticationChallenges() {
    const auto self = shared_from_this();
    auto sending = _post(QStringLiteral("get-authentication-challenges"), plainBody());
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode == 400) raiseUnexpected(answer);
    if (answer.statusCode == 404) throw ProServerNotFoundException();
    const Json body = bodyObject(answer);
    if (const std::optional<QString> error = errorCode(body)) {
        if (*error == u"revoked") throw ProDeviceRevokedException();
        if (*error == u"revoked_by_admin") throw RevokedByAdminException();
        if (*error == u"other_authorization_status") throw PendingAuthorizationException();
        if (*error == u"pending_admin_authorization") throw PendingAdminAuthorizationException();
        // Unlike the other codes tested here, this one returns normally, with a device challenge
        // and no password challenge.
        if (*error == u"empty_data") co_return DeviceChallenge{jsonread::requiredString(body, "deviceChallenge")};
        raiseUnexpected(answer);
    }
    // Tested after the error codes and before the challenges, so a reply holding both a new
    // address and challenges still throws.
    if (const std::optional<QString> newEmail = jsonread::optionalString(body, "newEmailAddress")) {
        throw NewEmailAddressException(*newEmail);
    }
    // All three fields are needed; a reply with both challenges but no salt ends in
    // raiseUnexpected.
    if (holds(body, "deviceChallenge") && holds(body, "passwordChallenge") && holds(body, "passwordDerivationSalt")) {
        co_return DeviceAndPasswordChallenge::fromMap(body);
    }
    raiseUnexpected(answer);
}

// Returns nothing: success shows as a stored session, and failure as an exception.
QCoro::Task<> TessarynProApi::authenticate(QString deviceChallengeResponse, QString passwordChallengeResponse) {
    const auto self = shared_from_this();
    Json request = Json::object();
    request["deviceId"] = toStd(m_description.deviceId());
    request["userEmail"] = toStd(m_description.email());
    request["passwordChallengeResponse"] = toStd(passwordChallengeResponse);
    request["deviceChallengeResponse"] = toStd(deviceChallengeResponse);
    auto sending = _post(QStringLiteral("authenticate"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode == 400) raiseUnexpected(answer);
    // Handled before the body is parsed, so that the error can carry the email and device id.
    if (proapi::isEmptyBody(answer)) {
        raiseUnexpected(answer, QStringLiteral("when trying to authenticate ") + m_description.email() +
                                    QStringLiteral(" on device ") + m_description.deviceId());
    }
    const Json body = bodyObject(answer);
    // A code not listed below is logged and falls through; without a deviceSession in the reply it
    // ends in raiseUnexpected.
    if (const std::optional<QString> error = errorCode(body)) {
        addLog(QStringLiteral("authenticate error: ") + *error);
        if (*error == u"blocked") throw AuthBlockedException(jsonread::requiredDate(body, "nextRetryDate"));
        if (*error == u"expired") raiseUnexpected(answer);
        if (*error == u"bad_password") throw WrongMasterPasswordException();
        if (*error == u"bad_device_challenge_response") throw BadDeviceChallengeResponse();
    }
    if (const std::optional<QString> session = jsonread::optionalString(body, "deviceSession")) {
        // Written only on success, so a failed attempt leaves an earlier session as it was.
        m_deviceSession = *session;
        co_return;
    }
    raiseUnexpected(answer);
}

// Only status 200 with a deviceOnlySession succeeds; a 200 without that field is raised as
// unexpected. m_deviceSession is not touched.
QCoro::Task<> TessarynProApi::authenticateDeviceOnly(QString deviceChallengeResponse) {
    const auto self = shared_from_this();
    Json request = plainBody();
    request["deviceChallengeResponse"] = toStd(deviceChallengeResponse);
    auto sending = _post(QStringLiteral("authenticate-device-only"), std::move(request));
    const TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode == 200) {
        const Json body = bodyObject(answer);
        if (const std::optional<QString> session = jsonread::optionalString(body, "deviceOnlySession")) {
            m_deviceOnlySession = *session;
            co_return;
        }
    }
    raiseUnexpected(answer);
}

// Clears the local session even when the server cannot be reached, so the user is logged out on
// this side in either case.
QCoro::Task<> TessarynProApi::disconnect() {
    const auto self = shared_from_this();
    Json request = Json::object();
    // With no session held, the field is sent as an explicit null rather than left out.
    request["deviceSession"] = m_deviceSession ? Json(toStd(*m_deviceSession)) : Json(nullptr);
    std::exception_ptr programFault;
    try {
        auto sending = _post(QStringLiteral("disconnect"), std::move(request));
        co_await std::move(sending);
    } catch (const std::logic_error&) {
        // Kept rather than thrown at once, so that the resets below still run; other exceptions
        // are reported and go no further.
        programFault = std::current_exception();
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("TessarProApiAuthentication.disconnect"));
    }
    m_deviceSession.reset();
    m_searchSession.reset();
    m_masterPassword.reset();
    ++m_disconnectCount;
    // Must stay last, since rethrowing any earlier would leave the session and master password in
    // memory.
    if (programFault) std::rethrow_exception(programFault);
}
