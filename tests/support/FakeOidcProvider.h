#pragma once

// A company's OpenID Connect identity provider for tests, over a
// FakeHttpServer:
//
// - it serves its configuration document at configurationUrl() (faults:
//   DocumentFault);
// - it plays the browser: signIn(url) takes the authorisation URL the app
//   opened (captured with setUrlOpener), checks what a provider checks
//   (client id, "response_type" "code", the registered redirect URI,
//   "response_mode" "query", a scope holding "openid", "code_challenge_method"
//   "S256", a challenge, a state) and gives back the link the browser hands to
//   the app: "tessaryn://openidconnect/?code=...&state=..." with a new
//   one-time code bound to the challenge, the nonce, the redirect URI and the
//   user signed in (`userEmail` at that moment), or, when a check fails,
//   "...?error=invalid_request&state=..."; errorLink gives any error link;
// - it redeems a code (redeem): known, unused, with the same redirect URI and
//   nonce, and a verifier whose SHA-256 in base64url is the challenge; each
//   code is used up by its first redemption, good or bad.
//
// attachTo(pro) makes the fake Pro server's "authenticate-with-openid-auth-code"
// redeem here (and check the configuration document's address), answering
// "authentication_failed" on any mismatch.
//
//     FakeOidcProvider idp;
//     idp.attachTo(pro);
//     pro.state().bankConfig = ...;                    // ssoConfigs: idp.ssoConfig()
//     setUrlOpener([&](const QUrl& url) { opened.push_back(url); return true; });
//     ... the app opens the page ...
//     const QUrl back = idp.signIn(opened.back());     // the link for SSO::onOpenidRedirect

#include "business_logic/services/foundation/Json.h"
#include "support/FakeHttpServer.h"

#include <QString>
#include <QUrl>

#include <map>
#include <optional>
#include <vector>

namespace testsupport {

class FakeProServer;

class FakeOidcProvider {
public:
    enum class DocumentFault {
        none,
        notFound,                      // 404
        notJson,                       // 200 with a text that is not JSON
        missingTokenEndpoint,          // no "token_endpoint"
        authorizationEndpointNotText,  // "authorization_endpoint" a number
        httpAuthorizationEndpoint,     // "http://idp.company.example/authorize": not a loopback host
    };

    FakeOidcProvider();
    FakeOidcProvider(const FakeOidcProvider&) = delete;
    FakeOidcProvider& operator=(const FakeOidcProvider&) = delete;

    FakeHttpServer& http() { return m_http; }
    QString configurationUrl() const;
    // The endpoint the document names unless faulted: this server's
    // "/authorize", with a query of its own ("tenant=company&prompt=none").
    QString authorizationEndpoint() const;
    // {"openid_configuration_url", "client_id"} for a Pro server's "ssoConfigs".
    Json ssoConfig() const;

    // The client id the company registered, and the redirect URI.
    QString clientId = QStringLiteral("tessaryn-desktop");
    QString redirectUri = QStringLiteral("tessaryn://openidconnect/");
    // The user who signs in at the next signIn.
    QString userEmail = QStringLiteral("alice@company.example");
    DocumentFault documentFault = DocumentFault::none;

    // The link the browser comes back with (see above).
    QUrl signIn(const QUrl& opened);
    // "tessaryn://openidconnect/?error=<error>[&error_description=<description>]&state=<the opened URL's state>".
    QUrl errorLink(const QUrl& opened, const QString& error,
                   const std::optional<QString>& description = std::nullopt) const;

    // The e-mail address of the code's user when everything matches; none otherwise.
    std::optional<QString> redeem(const QString& code, const QString& codeVerifier, const QString& nonce,
                                  const QString& redirectUri);
    void attachTo(FakeProServer& pro);

    // What the provider saw and did.
    std::vector<QUrl> authorizationRequests;
    int redeemedCodes = 0;
    int refusedRedemptions = 0;

private:
    struct IssuedCode {
        QString challenge;
        QString nonce;
        QString redirectUri;
        QString email;
        bool used = false;
    };

    FakeHttpServer m_http;
    std::map<QString, IssuedCode> m_codes;
};

}  // namespace testsupport
