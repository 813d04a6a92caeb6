#pragma once

// Single sign-on with a company's OpenID Connect provider: the authorisation
// code flow with PKCE (method S256) in the user's default browser, answered
// through the app's own link "tessaryn://openidconnect/". The app never calls
// the provider's token endpoint: it hands the code, the verifier and the nonce
// to the company's Pro server, which redeems them and answers with a single
// sign-on session and the user's e-mail address.
//
// Each start draws a state (a UUID), a verifier and a nonce and keeps one
// pending sign-in under the state, with every callback of whoever started it.
// A sign-in has one outcome, after which it is no longer pending:
//   - the redirect with a code for its state: onRedirect(), the code redeemed
//     at its Pro server, then onAuthenticated(result); the server's refusal
//     gives onFailure("authentication_failed"), any other failure of the call
//     (reported under "SSO.onOpenidRedirect", loader hidden) onFailure(its text);
//   - an error redirect for its state: the error callback its value selects
//     (values outside the known ones leave the sign-in pending);
//   - kPendingLifetime after its start: onFailure("sign_in_expired").
// A link for no pending sign-in (an unknown or used state, none), a link with
// a parameter given twice, or a link longer than kMaxRedirectLinkLength is
// ignored with a log line that holds nothing of the link.
//
// Addresses: the configuration document and the authorisation endpoint must
// be https (http only for a loopback host), otherwise
// "openid_configuration_invalid" and nothing is fetched or opened.
//
// Codes, verifiers, nonces and sessions never reach a log line or a report.
// UI thread only.

#include "business_logic/platform_and_web_services/api/pro/SSOAuthenticatedResult.h"
#include "business_logic/services/foundation/Json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The two endpoints read from a provider's configuration document.
struct OpenIdConfiguration {
    QString authorizationEndpoint;  // "authorization_endpoint"
    QString tokenEndpoint;          // "token_endpoint"

    bool operator==(const OpenIdConfiguration&) const = default;

    // Both keys required texts (JsonTypeError otherwise); other keys ignored.
    static OpenIdConfiguration fromJson(const Json& json);
};

class SSO {
public:
    using OnAuthenticated = std::function<void(const SSOAuthenticatedResult& result)>;
    using OnFailure = std::function<void(const QString& error)>;
    using OnRedirect = std::function<void()>;
    // The provider's "error" and "error_description" (none when absent).
    using OnProviderError = std::function<void(const QString& error, const std::optional<QString>& errorDescription)>;

    static inline const QString kScope = QStringLiteral("openid email");
    static inline const QString kRedirectUri = QStringLiteral("tessaryn://openidconnect/");
    static constexpr std::chrono::minutes kPendingLifetime{10};
    static constexpr qsizetype kMaxRedirectLinkLength = 8192;
    static constexpr int kNonceLength = 32;
    static constexpr int kCodeVerifierLength = 64;

    // Deletes the object later from the event loop (an expiry timer may end
    // its own sign-in from its own signal).
    struct LaterDeleter {
        void operator()(QObject* object) const {
            if (object) object->deleteLater();
        }
    };

    struct PendingSSOConnection {
        QString serverUrl;
        QString openidConfigurationUrl;
        QString scope;
        QString redirectUri;
        QString codeVerifier;
        QString nonce;
        std::chrono::system_clock::time_point startedAt;
        OnAuthenticated onAuthenticated;
        OnFailure onFailure;
        OnRedirect onRedirect;
        OnProviderError onProgrammingError;
        OnProviderError onIdentityProviderConfigurationError;
        OnProviderError onTemporaryServerError;
        OnProviderError onUserActionError;
        // Ends the sign-in at kPendingLifetime.
        std::unique_ptr<QObject, LaterDeleter> expiry;
    };

    // The pending sign-ins by state; empty at start, in memory only.
    static std::map<QString, PendingSSOConnection>& inProgressRequestStates();

    // Reads the provider's configuration at openidConfigurationUrl, then
    // keeps a pending sign-in and opens the provider's authorisation page
    // ("prompt" "login" when forceLogin, else "select_account"). Completes once
    // the page was handed to the browser, or once an error callback was called:
    // onIdentityProviderConfigurationError("openid_configuration_fetch_failed",
    // "Cannot fetch OpenID Connect configuration.") when the document cannot be
    // read, ("openid_configuration_invalid", "OpenID Connect endpoints are
    // empty.") for a refused address or an empty or unreadable endpoint. Raises
    // when the page cannot be opened (nothing left pending then).
    static QCoro::Task<> startProtocol(QString clientId, bool forceLogin, QString openidConfigurationUrl,
                                       QString serverUrl, OnAuthenticated onAuthenticated, OnFailure onFailure,
                                       OnRedirect onRedirect, OnProviderError onProgrammingError,
                                       OnProviderError onIdentityProviderConfigurationError,
                                       OnProviderError onTemporaryServerError, OnProviderError onUserActionError);

    // Scheme "tessaryn" and host "openidconnect".
    static bool isOpenidRedirectLink(const QUrl& uri);
    // Handles the provider's answer (see above). Never raises.
    static QCoro::Task<> onOpenidRedirect(QUrl uri);

    // ---- parts of the flow ----

    // The document at url (GET, JSON): none for a status other than 200; none,
    // after the log line "Error fetching openid_configuration file: " and the
    // failure, when it cannot be fetched or read.
    static QCoro::Task<std::optional<OpenIdConfiguration>> _fetchOpenIdConfiguration(QString url);
    // length characters drawn uniformly, with libsodium's generator, from the
    // 66 characters A-Z a-z 0-9 "-" "." "_" "~".
    static QString _generateOpenIdCompliantRandomString(int length);
    static QString _generateNonce() { return _generateOpenIdCompliantRandomString(kNonceLength); }
    static QString _generateCodeVerifier() { return _generateOpenIdCompliantRandomString(kCodeVerifierLength); }
    // SHA-256 of the verifier's UTF-8 bytes in base64url, without "=".
    static QString _generateCodeChallenge(const QString& codeVerifier);
    // The endpoint with its own query parameters (one named like an added one
    // is replaced), then "client_id", "response_type" "code", "redirect_uri",
    // "response_mode" "query", "scope", "state", "code_challenge_method"
    // "S256", "code_challenge", "nonce" and "prompt", in that order.
    static QUrl authorizationUrl(const QString& authorizationEndpoint, const QString& clientId, const QString& state,
                                 const QString& codeChallenge, const QString& nonce, bool forceLogin);

    // ---- for tests ----

    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Arms a single-shot timer calling fire after delay; destroying the
    // returned object cancels it.
    using ExpiryTimerArm =
        std::function<std::unique_ptr<QObject>(std::chrono::milliseconds delay, std::function<void()> fire)>;
    // Empty functions restore the system clock and QTimer.
    static void setClockForTests(Clock clock);
    static void setExpiryTimerArmForTests(ExpiryTimerArm arm);
    // Forgets every pending sign-in and the test functions.
    static void resetForTests();
};
