/*
 * Builds the request bodies, sends them to the vault's server and renews the session when the
 * server refuses it. Sendings end in postRequest, which checks the address; the two
 * session-carrying ways add one renewal and one retry around it. Both renewals fetch challenges,
 * sign the device's one with the stored key and finish in an authenticate call, whose new session
 * later bodies read from the members. postProvingDevice works without a session and answers
 * challenges in a loop. A full renewal needs the master password to have been set beforehand.
 */
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApiErrors.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceAuthenticationKeyPairPersistor.h"
#include "business_logic/services/SafeUri.h"
#include "business_logic/services/ServerAddress.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace {

// Overwrites a transient copy of a secret text (best effort: copies that Qt
// shares with a finished worker are released with it).
void wipeProApiText(QString& text) {
    // The characters are overwritten before clear(), which by itself only lets go of the buffer
    // and leaves its content in memory.
    if (!text.isEmpty()) std::fill(text.data(), text.data() + text.size(), QChar(u'\0'));
    text.clear();
}

}  // namespace

TessarynProApi::TessarynProApi(ProVaultPublicDescription description) : m_description(std::move(description)) {}

TessarynProApi::~TessarynProApi() = default;

void TessarynProApi::setNewServerUrl(const QString& url) {
    if (!isAcceptableServerAddress(url)) throw UnsafeAddressError();
    m_description = m_description.copyWith(std::nullopt, std::nullopt, std::nullopt, url);
}

void TessarynProApi::setMasterPassword(const QString& password) {
    m_masterPassword.emplace(SecretBuffer::fromUtf8(password));
}

void TessarynProApi::setMasterPassword(SecretBuffer passwordUtf8) { m_masterPassword.emplace(std::move(passwordUtf8)); }

// ---- bodies -------------------------------------------------------------------

Json TessarynProApi::plainBody() const {
    Json body = Json::object();
    body["userEmail"] = toStd(m_description.email());
    body["deviceId"] = toStd(m_description.deviceId());
    return body;
}

Json TessarynProApi::fullSessionBody(bool withAppVersion) const {
    Json body = plainBody();
    // Written as null without a session rather than left out: _postWithReauth looks for this key
    // to decide whether to put the new session in.
    body["deviceSession"] = m_deviceSession ? Json(toStd(*m_deviceSession)) : Json(nullptr);
    if (withAppVersion) body["appVersion"] = toStd(cachedAppVersion());
    return body;
}

Json TessarynProApi::deviceDescriptionBody(const QString& deviceName, const QString& osNameAndVersion) const {
    Json body = plainBody();
    body["deviceName"] = toStd(deviceName);
    body["deviceType"] = "Linux";
    body["osFamily"] = "linux";
    body["osNameAndVersion"] = toStd(osNameAndVersion);
    body["installType"] = "store";
    body["appVersion"] = toStd(cachedAppVersion());
    return body;
}

QCoro::Task<QString> TessarynProApi::signDeviceChallenge(QString deviceChallenge) {
    // Held in the coroutine's frame, this reference keeps the members valid after each suspension
    // even if the owner lets go meanwhile. shared_from_this() throws std::bad_weak_ptr for a
    // client that no shared_ptr owns. The other coroutines here that use members do the same.
    const auto self = shared_from_this();
    auto reading = ProDeviceAuthenticationKeyPairPersistor::get(m_description.index());
    std::optional<Base64KeyPair> keyPair = co_await std::move(reading);
    if (!keyPair) throw MissingDeviceKeyPairError(m_description.index());
    QString signature = TessarynCryptographyV2::signWithPrivateKey(deviceChallenge, keyPair->privateKey);
    // The private key serves for one signature, so its text is wiped before the result is handed
    // back.
    wipeProApiText(keyPair->privateKey);
    co_return signature;
}

QCoro::Task<TessarynApiResponse> TessarynProApi::postProvingDevice(
    QString route, Json body, std::function<bool(const TessarynApiResponse&)> settles) {
    const auto self = shared_from_this();
    // With a limit of 3, the requests numbered 0, 1 and 2 may each be followed by a signature; if
    // request 3 is answered with yet another challenge, the call fails. That makes four requests
    // and three signatures at most.
    for (int repeats = 0;; ++repeats) {
        auto sending = _post(route, body);
        TessarynApiResponse answer = co_await std::move(sending);
        if (answer.statusCode == 404) throw ProServerNotFoundException();
        // settles is asked first, so it can accept an answer whose body is not JSON. The empty
        // body is let through here because bodyObject would refuse it.
        if ((settles && settles(answer)) || proapi::isEmptyBody(answer)) co_return answer;
        const Json decoded = proapi::bodyObject(answer);
        if (!proapi::holds(decoded, "deviceChallenge")) co_return answer;
        if (repeats >= kMaxChallengeRepeats) proapi::raiseUnexpected(answer);
        auto signing = signDeviceChallenge(jsonread::requiredString(decoded, "deviceChallenge"));
        const QString signature = co_await std::move(signing);
        // Replaces the signature of the previous round, which belonged to an older challenge. The
        // rest of the body stays as it was, which is why _post above is given a copy.
        body["deviceChallengeResponse"] = toStd(signature);
    }
}

// ---- ways of sending --------------------------------------------------------------

QCoro::Task<TessarynApiResponse> TessarynProApi::postRequest(QString serverUrl, QString route, Json body) {
    // Cleaned before the check, so the address that is checked is the very text the URL is built
    // from.
    const QString base = urlWithCleanEnd(serverUrl);
    if (!isAcceptableServerAddress(base)) throw UnsafeAddressError();
    const QUrl url(base + QStringLiteral("/api2/") + route);
    auto sending = ProxiedRequest::postForJSON(url, std::move(body));
    co_return co_await std::move(sending);
}

QCoro::Task<TessarynApiResponse> TessarynProApi::_post(QString route, Json body) {
    const auto self = shared_from_this();
    auto sending = postRequest(m_description.serverUrl(), std::move(route), std::move(body));
    co_return co_await std::move(sending);
}

QCoro::Task<TessarynApiResponse> TessarynProApi::_postWithReauth(QString route, Json body) {
    // A copy goes first; the body itself, its session replaced, goes second.
    auto kept = std::make_shared<Json>(std::move(body));
    // The counter and the body sit behind shared pointers because std::function may copy the
    // lambda; all copies then count the same sendings.
    auto sendings = std::make_shared<int>(0);
    std::function<Json()> makeBody = [this, kept, sendings]() -> Json {
        // Made for two calls at most: the first returns a copy, the second moves the kept body
        // out, and a third would find it moved from.
        if ((*sendings)++ == 0) return *kept;
        if (kept->contains("deviceSession")) {
            (*kept)["deviceSession"] = m_deviceSession ? Json(toStd(*m_deviceSession)) : Json(nullptr);
        }
        return std::move(*kept);
    };
    // The lambda holds a bare this. That suffices because the coroutine it is handed to takes its
    // own shared reference to the client.
    return _postMadeWithReauth(std::move(route), std::move(makeBody));
}

QCoro::Task<TessarynApiResponse> TessarynProApi::_postMadeWithReauth(QString route, std::function<Json()> makeBody) {
    const auto self = shared_from_this();
    auto first = _post(route, makeBody());
    TessarynApiResponse answer = co_await std::move(first);
    if (answer.statusCode == 404) throw ProServerNotFoundException();
    if (answer.statusCode != 401) co_return answer;

    // One renewal and one retry, no loop. Answers 401 then 200 give the caller the 200; 401 twice
    // gives it the second 401. If the renewal fails, its exception leaves here and nothing is sent
    // again.
    auto reauth = fullReauth();
    co_await std::move(reauth);
    auto retry = _post(std::move(route), makeBody());
    co_return co_await std::move(retry);
}

QCoro::Task<TessarynApiResponse> TessarynProApi::_postWithDeviceOnlyAuth(QString route, Json body, bool isRetry) {
    const auto self = shared_from_this();
    // A session already held is used without asking whether it is still valid; the 401 branch
    // below finds out when it is not.
    if (!m_deviceOnlySession) {
        auto reauth = _deviceOnlyReauth();
        co_await std::move(reauth);
    }
    // On a retry the body still carries the refused session, and this assignment replaces it. The
    // sending below copies route and body because the retry needs them again.
    body["deviceOnlySession"] = m_deviceOnlySession ? Json(toStd(*m_deviceOnlySession)) : Json(nullptr);
    auto sending = _post(route, body);
    TessarynApiResponse answer = co_await std::move(sending);
    if (answer.statusCode == 404) throw ProServerNotFoundException();
    // isRetry ends the recursion after one renewal: a second 401 is returned to the caller, as is
    // a 401 with an empty body.
    if (answer.statusCode == 401 && !isRetry && !proapi::isEmptyBody(answer)) {
        Json decoded;
        try {
            decoded = proapi::bodyObject(answer);
        } catch (const JsonError&) {
            proapi::raiseUnexpected(answer);
        }
        // Looked up without errorCode, which would throw for an "error" that is not a text. Such
        // an answer, like one with a different code, is returned to the caller unchanged.
        const Json* error = jsonread::member(decoded, "error");
        if (error && error->is_string() && error->get_ref<const std::string&>() == "badDeviceSession") {
            auto renewal = _deviceOnlyReauth();
            co_await std::move(renewal);
            auto retry = _postWithDeviceOnlyAuth(std::move(route), std::move(body), true);
            co_return co_await std::move(retry);
        }
    }
    co_return answer;
}

// ---- re-authentication ------------------------------------------------------------

QCoro::Task<> TessarynProApi::fullReauth() {
    const auto self = shared_from_this();
    std::function<QCoro::Task<>()> work = [this] { return runFullReauth(); };
    auto flight = m_fullReauth.run(std::move(work));
    co_await std::move(flight);
}

QCoro::Task<> TessarynProApi::runFullReauth() {
    const auto self = shared_from_this();
    // Checked before the first request, because _getPasswordChallengeResponse gives an empty text
    // instead of failing when no password is held.
    if (!m_masterPassword) throw WrongMasterPasswordException();
    auto asking = getAuthenticationChallenges();
    const AuthenticationChallenges challenges = co_await std::move(asking);
    // full points into challenges, which therefore has to stay in the frame until both responses
    // have been made.
    const auto* full = std::get_if<DeviceAndPasswordChallenge>(&challenges);
    if (!full) throw ReauthenticationWithDeviceChallengeError();
    auto computing = _getPasswordChallengeResponse(full->passwordChallenge);
    const QString passwordChallengeResponse = co_await std::move(computing);
    auto signing = signDeviceChallenge(full->deviceChallenge);
    const QString deviceChallengeResponse = co_await std::move(signing);
    auto authenticating = authenticate(deviceChallengeResponse, passwordChallengeResponse);
    co_await std::move(authenticating);
}

QCoro::Task<> TessarynProApi::_deviceOnlyReauth() {
    const auto self = shared_from_this();
    std::function<QCoro::Task<>()> work = [this] { return runDeviceOnlyReauth(); };
    auto flight = m_deviceOnlyReauth.run(std::move(work));
    co_await std::move(flight);
}

QCoro::Task<> TessarynProApi::runDeviceOnlyReauth() {
    const auto self = shared_from_this();
    if (m_fullReauth.isInFlight()) {
        auto waiting = m_fullReauth.waitForCurrent();
        co_await std::move(waiting);
        // The full session also serves as the device-only one. It is read after the wait, since
        // m_deviceSession holds the earlier session, or none, until then.
        m_deviceOnlySession = m_deviceSession;
        co_return;
    }
    auto asking = getAuthenticationChallenges();
    const AuthenticationChallenges challenges = co_await std::move(asking);
    // Both kinds of answer carry a device challenge. Taking it from either lets this renewal work
    // when the server also asks for the password, which is not needed here.
    const QString deviceChallenge = std::visit([](const auto& c) { return c.deviceChallenge; }, challenges);
    auto signing = signDeviceChallenge(deviceChallenge);
    const QString deviceChallengeResponse = co_await std::move(signing);
    auto authenticating = authenticateDeviceOnly(deviceChallengeResponse);
    co_await std::move(authenticating);
}

QCoro::Task<QString> TessarynProApi::_getPasswordChallengeResponse(PasswordChallenge passwordChallenge) {
    const auto self = shared_from_this();
    // Checked again although runFullReauth has done so: the password can be dropped by
    // clearMasterPassword() while the challenges are being fetched.
    if (!m_masterPassword) co_return QString();
    // The computation takes a QString, so the password leaves guarded memory for as long as it
    // runs; this copy is wiped below.
    QString password = QString::fromUtf8(m_masterPassword->view());
    auto computing = TessarynCryptographyV2::computePasswordChallengeResponse(
        passwordChallenge.cpuCost, passwordChallenge.dataFormat, passwordChallenge.derivationAlgorithm,
        passwordChallenge.memoryCost, passwordChallenge.passwordChallenge, passwordChallenge.passwordDerivationSalt,
        password);
    // The exception is put aside so that the wipe runs on both paths, and is raised again
    // afterwards. Without the catch, a failed computation would skip the wipe.
    std::exception_ptr failure;
    QString response;
    try {
        response = co_await std::move(computing);
    } catch (...) {
        failure = std::current_exception();
    }
    wipeProApiText(password);
    if (failure) std::rethrow_exception(failure);
    co_return response;
}
