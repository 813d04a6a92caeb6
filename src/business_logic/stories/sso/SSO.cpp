/*
 * Drives the browser part of a sign-in as two separate entries joined by a map of pending sign-ins
 * keyed by state. startProtocol checks the provider's configuration, stores an entry with its
 * secrets, callbacks and expiry timer, then opens the authorisation page. onOpenidRedirect later
 * finds that entry from the link's state, takes it out, and calls an error callback or has the Pro
 * server redeem the code. The timer removes the same entry when time runs out, so whichever takes
 * the entry out first decides the outcome. The map, the clock and the timer factory are
 * process-wide and unlocked, hence bound to one thread.
 */
#include "business_logic/stories/sso/SSO.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/platform_and_web_services/api/ProxiedRequest.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/platform/AppLinkScheme.h"
#include "business_logic/platform_and_web_services/platform/OpenUrl.h"
#include "business_logic/services/ServerAddress.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <sodium.h>

#include <array>
#include <string>
#include <utility>

namespace {

const QString kRedirectContext = QStringLiteral("SSO.onOpenidRedirect");
const QString kFetchFailed = QStringLiteral("openid_configuration_fetch_failed");
const QString kFetchFailedDescription = QStringLiteral("Cannot fetch OpenID Connect configuration.");
const QString kInvalid = QStringLiteral("openid_configuration_invalid");
const QString kInvalidDescription = QStringLiteral("OpenID Connect endpoints are empty.");
const QString kExpired = QStringLiteral("sign_in_expired");

// These are the characters a PKCE verifier may hold, none of which needs escaping in a URL. The
// declared size must equal the number of characters listed: a larger one would add zero characters
// that could then be drawn.
constexpr std::array<char, 66> kOpenIdAlphabet = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V',
    'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r',
    's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '.', '_', '~'};

SSO::Clock& ssoClock() {
    static SSO::Clock clock;
    return clock;
}

SSO::ExpiryTimerArm& ssoExpiryTimerArm() {
    static SSO::ExpiryTimerArm arm;
    return arm;
}

// startProtocol and onOpenidRedirect both read the time here, so a replaced clock governs both
// ends of the age check.
std::chrono::system_clock::time_point ssoNow() {
    return ssoClock() ? ssoClock()() : std::chrono::system_clock::now();
}

std::unique_ptr<QObject> armExpiryTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
    if (ssoExpiryTimerArm()) return ssoExpiryTimerArm()(delay, std::move(fire));
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // Whole-second accuracy is enough for a lifetime of ten minutes, and onOpenidRedirect checks
    // the age again by the clock.
    timer->setTimerType(Qt::VeryCoarseTimer);
    // The timer is its own context object, so destroying it drops the connection and the callback,
    // and fire cannot run afterwards.
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
    timer->start(delay);
    return timer;
}

// A sign-in whose time is up: no longer pending, its story told.
void expirePendingSignIn(const QString& state) {
    auto& pending = SSO::inProgressRequestStates();
    const auto found = pending.find(state);
    // The redirect may have taken the entry already while its timer was still alive; the sign-in
    // then has its outcome and nothing more is told.
    if (found == pending.end()) return;
    // Moved out before the erase so that onFailure survives it. The timer moves along, and its
    // deferred deletion lets this function return into the signal that called it.
    SSO::PendingSSOConnection connection = std::move(found->second);
    pending.erase(found);
    addLog(QStringLiteral("SSO sign-in expired"));
    if (connection.onFailure) connection.onFailure(kExpired);
}

// A usable endpoint: a text that reads as an address with a scheme and a host.
bool isReadableEndpoint(const QString& endpoint) {
    const QUrl url(endpoint, QUrl::TolerantMode);
    return !endpoint.isEmpty() && url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

// The callback of a pending sign-in that an error value of the provider selects; none for other values.
const SSO::OnProviderError* errorCallbackFor(const SSO::PendingSSOConnection& connection, const QString& error) {
    // The comparison is exact, letter case included. The pointer returned leads into the
    // connection, so it is valid only as long as the pending entry stays in place.
    if (error == u"invalid_request" || error == u"unsupported_response_type") return &connection.onProgrammingError;
    if (error == u"unauthorized_client" || error == u"invalid_resource") {
        return &connection.onIdentityProviderConfigurationError;
    }
    if (error == u"server_error" || error == u"temporarily_unavailable") return &connection.onTemporaryServerError;
    if (error == u"login_required" || error == u"interaction_required" || error == u"access_denied") {
        return &connection.onUserActionError;
    }
    // Null means an unknown value, which is not the same as a known value whose callback is empty:
    // the first leaves the sign-in pending, the second ends it silently.
    return nullptr;
}

// Pass fixed text only: the reason is logged as it stands, and nothing of the link may reach the
// log.
void ignoreRedirect(const char* why) { addLog(QStringLiteral("SSO.onOpenidRedirect ignored a link: ") + QLatin1StringView(why)); }

}  // namespace

OpenIdConfiguration OpenIdConfiguration::fromJson(const Json& json) {
    const Json& document = jsonread::object(json);
    // A reader that throws here is caught in _fetchOpenIdConfiguration and becomes a failed fetch;
    // the endpoints' contents are judged later, in startProtocol.
    return OpenIdConfiguration{jsonread::requiredString(document, "authorization_endpoint"),
                               jsonread::requiredString(document, "token_endpoint")};
}

std::map<QString, SSO::PendingSSOConnection>& SSO::inProgressRequestStates() {
    static std::map<QString, PendingSSOConnection> pending;
    return pending;
}

QCoro::Task<> SSO::startProtocol(QString clientId, bool forceLogin, QString openidConfigurationUrl, QString serverUrl,
                                 OnAuthenticated onAuthenticated, OnFailure onFailure, OnRedirect onRedirect,
                                 OnProviderError onProgrammingError,
                                 OnProviderError onIdentityProviderConfigurationError,
                                 OnProviderError onTemporaryServerError, OnProviderError onUserActionError) {
    // Captures the parameter by reference, so it may only be called before that callback is moved
    // into the pending connection below.
    const auto configurationError = [&onIdentityProviderConfigurationError](const QString& error,
                                                                            const QString& description) {
        if (onIdentityProviderConfigurationError) onIdentityProviderConfigurationError(error, description);
    };
    // The document's address comes from the Pro server's configuration: never fetched unless https.
    if (!isAcceptableServerAddress(openidConfigurationUrl)) {
        configurationError(kInvalid, kInvalidDescription);
        co_return;
    }
    auto fetching = _fetchOpenIdConfiguration(openidConfigurationUrl);
    const std::optional<OpenIdConfiguration> configuration = co_await std::move(fetching);
    if (!configuration) {
        // A status other than 200, a network failure and an unreadable document all arrive here as
        // none; only the log tells some of them apart.
        configurationError(kFetchFailed, kFetchFailedDescription);
        co_return;
    }
    // The token endpoint is only checked, never called; the page opened must be https.
    if (!isReadableEndpoint(configuration->authorizationEndpoint) ||
        !isAcceptableServerAddress(configuration->authorizationEndpoint) ||
        !isReadableEndpoint(configuration->tokenEndpoint)) {
        configurationError(kInvalid, kInvalidDescription);
        co_return;
    }

    // The state is both the key of the pending entry and the value the provider sends back, which
    // is how a redirect is matched to its start.
    const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The verifier stays in the pending entry and only its hash goes into the page's address. Its
    // 64 characters lie within the 43 to 128 that PKCE allows.
    const QString codeVerifier = _generateCodeVerifier();
    const QString codeChallenge = _generateCodeChallenge(codeVerifier);
    const QString nonce = _generateNonce();
    PendingSSOConnection connection;
    connection.serverUrl = std::move(serverUrl);
    connection.openidConfigurationUrl = std::move(openidConfigurationUrl);
    connection.scope = kScope;
    connection.redirectUri = kRedirectUri;
    connection.codeVerifier = codeVerifier;
    connection.nonce = nonce;
    connection.startedAt = ssoNow();
    connection.onAuthenticated = std::move(onAuthenticated);
    connection.onFailure = std::move(onFailure);
    connection.onRedirect = std::move(onRedirect);
    connection.onProgrammingError = std::move(onProgrammingError);
    connection.onIdentityProviderConfigurationError = std::move(onIdentityProviderConfigurationError);
    connection.onTemporaryServerError = std::move(onTemporaryServerError);
    connection.onUserActionError = std::move(onUserActionError);
    // The callback holds a copy of the state and looks the entry up again, so it does no harm when
    // the entry is gone. release() hands the timer over to the deleter that deletes it later.
    connection.expiry.reset(armExpiryTimer(kPendingLifetime, [state] { expirePendingSignIn(state); }).release());
    // Stored before the browser opens, so that an answer finds its entry however soon it comes.
    inProgressRequestStates().emplace(state, std::move(connection));

    const QUrl page =
        authorizationUrl(configuration->authorizationEndpoint, clientId, state, codeChallenge, nonce, forceLogin);
    try {
        serviceOpenUrl(page.toString(QUrl::FullyEncoded));
    } catch (...) {
        // Dropping the entry also drops its timer, so the caller gets the exception and no later
        // "sign_in_expired" for the same attempt.
        inProgressRequestStates().erase(state);
        throw;
    }
}

bool SSO::isOpenidRedirectLink(const QUrl& uri) {
    // Only scheme and host are compared; path and query play no part, so a link without any
    // parameter matches too and is sorted out by onOpenidRedirect.
    return uri.scheme().compare(kAppLinkScheme, Qt::CaseInsensitive) == 0 &&
           uri.host().compare(QLatin1StringView("openidconnect"), Qt::CaseInsensitive) == 0;
}

QCoro::Task<> SSO::onOpenidRedirect(QUrl uri) {
    // Measured on the encoded form and before the query is parsed; a link of exactly 8192
    // characters still passes.
    if (uri.toString(QUrl::FullyEncoded).size() > kMaxRedirectLinkLength) {
        ignoreRedirect("too long");
        co_return;
    }
    const QUrlQuery query(uri);
    for (const QString& name : {QStringLiteral("error"), QStringLiteral("error_description"), QStringLiteral("code"),
                                QStringLiteral("state")}) {
        // With "state=a&state=b" it would be unclear which value counts, so a repeat is refused
        // even when both values are equal. No entry has been touched yet, and the sign-in stays
        // pending.
        if (query.allQueryItemValues(name).size() > 1) {
            ignoreRedirect("a parameter is repeated");
            co_return;
        }
    }
    const auto value = [&query](const QString& name) -> std::optional<QString> {
        // Keeps an absent parameter apart from an empty one: "error=" counts as an error with an
        // unknown value, whereas no "error" at all leads on to the code.
        if (!query.hasQueryItem(name)) return std::nullopt;
        return query.queryItemValue(name, QUrl::FullyDecoded);
    };
    const std::optional<QString> error = value(QStringLiteral("error"));
    const std::optional<QString> code = value(QStringLiteral("code"));
    const std::optional<QString> state = value(QStringLiteral("state"));
    auto& pending = inProgressRequestStates();
    // The state is looked up before error or code is acted on, so a link that answers no pending
    // sign-in cannot reach a callback.
    const auto found = state ? pending.find(*state) : pending.end();
    if (found == pending.end()) {
        ignoreRedirect("no pending sign-in has its state");
        co_return;
    }

    if (error) {
        const OnProviderError* callback = errorCallbackFor(found->second, *error);
        if (!callback) {
            ignoreRedirect("unknown provider error");
            co_return;
        }
        // Copied because callback points into the entry, which the next line destroys. Erasing
        // before the call lets the handler start another sign-in without meeting this one.
        const OnProviderError handler = *callback;
        pending.erase(found);
        if (handler) handler(*error, value(QStringLiteral("error_description")));
        co_return;
    }
    // The entry is left in place, so a later complete link with the same state can still finish
    // the sign-in.
    if (!code) {
        ignoreRedirect("no code");
        co_return;
    }

    // Taken out before the server is asked: the same link handled again finds nothing.
    PendingSSOConnection connection = std::move(found->second);
    pending.erase(found);
    // Covers a timer that has not fired in time, for instance because the event loop was held up.
    // The limit itself is too late: started at 12:00:00, a link at 12:09:59 goes on and one at
    // 12:10:00 is expired.
    if (ssoNow() - connection.startedAt >= kPendingLifetime) {
        addLog(QStringLiteral("SSO sign-in expired"));
        if (connection.onFailure) connection.onFailure(kExpired);
        co_return;
    }
    // Reached only with a code and within the lifetime; error redirects never get here, so a
    // loader shown by this callback belongs to the server call that follows.
    if (connection.onRedirect) connection.onRedirect();

    std::optional<SSOAuthenticatedResult> result;
    std::exception_ptr failure;
    try {
        auto redeeming = TessarynProApi::authenticateWithOpenidAuthCode(
            *code, connection.serverUrl, connection.codeVerifier, connection.nonce, connection.onFailure,
            connection.openidConfigurationUrl);
        result = co_await std::move(redeeming);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Takes down the loader that onRedirect may have shown before the failure is told.
        hideLoader();
        reportException(failure, kRedirectContext);
        if (connection.onFailure) connection.onFailure(describeException(failure));
        co_return;
    }
    // None: the server refused the code, and onFailure("authentication_failed") was called.
    if (result && connection.onAuthenticated) connection.onAuthenticated(*result);
}

QCoro::Task<std::optional<OpenIdConfiguration>> SSO::_fetchOpenIdConfiguration(QString url) {
    try {
        auto getting = ProxiedRequest::getForJSON(QUrl(url));
        const TessarynApiResponse answer = co_await std::move(getting);
        // Checked before parsing, so the body of an error page is never read as a configuration.
        if (answer.statusCode != 200) co_return std::nullopt;
        const std::string text = answer.body.toStdString();
        co_return OpenIdConfiguration::fromJson(parseJson(text));
    } catch (...) {
        addLog(QStringLiteral("Error fetching openid_configuration file: ") + describeException(std::current_exception()));
    }
    co_return std::nullopt;
}

QString SSO::_generateOpenIdCompliantRandomString(int length) {
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        // randombytes_uniform avoids the bias of a plain remainder: 256 = 3 * 66 + 58, so a random
        // byte modulo 66 would favour the first 58 characters. Each character carries about 6
        // bits, which gives a nonce of 32 some 193 bits.
        text.append(QLatin1Char(kOpenIdAlphabet[randombytes_uniform(static_cast<uint32_t>(kOpenIdAlphabet.size()))]));
    }
    return text;
}

QString SSO::_generateCodeChallenge(const QString& codeVerifier) {
    // The digest has 32 bytes, which make 44 base64 characters with one "=" at the end, so the
    // challenge is 43 characters long.
    const QByteArray digest = QCryptographicHash::hash(codeVerifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QUrl SSO::authorizationUrl(const QString& authorizationEndpoint, const QString& clientId, const QString& state,
                           const QString& codeChallenge, const QString& nonce, bool forceLogin) {
    QUrl url(authorizationEndpoint, QUrl::TolerantMode);
    QUrlQuery query(url);
    const std::array<std::pair<QString, QString>, 10> added = {{
        {QStringLiteral("client_id"), clientId},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("redirect_uri"), kRedirectUri},
        {QStringLiteral("response_mode"), QStringLiteral("query")},
        {QStringLiteral("scope"), kScope},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("code_challenge"), codeChallenge},
        {QStringLiteral("nonce"), nonce},
        {QStringLiteral("prompt"), forceLogin ? QStringLiteral("login") : QStringLiteral("select_account")},
    }};
    // Removed first, since adding alone would leave two values for one name: an endpoint ending in
    // "?tenant=a&prompt=none" keeps tenant and gets only the new prompt.
    for (const auto& [name, value] : added) query.removeAllQueryItems(name);
    // QUrlQuery writes "+" as it is, which form decoders read as a space, and
    // takes "%" as the start of an escape: both are escaped first.
    for (const auto& [name, value] : added) {
        QString escaped = value;
        // "%" must go first, or the "%" of a fresh "%2B" would be escaped again: "a+b%" becomes
        // "a%2Bb%25".
        escaped.replace(u'%', QStringLiteral("%25")).replace(u'+', QStringLiteral("%2B"));
        query.addQueryItem(name, escaped);
    }
    url.setQuery(query);
    return url;
}

void SSO::setClockForTests(Clock clock) { ssoClock() = std::move(clock); }

void SSO::setExpiryTimerArmForTests(ExpiryTimerArm arm) { ssoExpiryTimerArm() = std::move(arm); }

void SSO::resetForTests() {
    // Entries are dropped without calling their callbacks, so a sign-in still pending here gets no
    // outcome; their timers are deleted from the event loop.
    inProgressRequestStates().clear();
    ssoClock() = nullptr;
    ssoExpiryTimerArm() = nullptr;
}
