/*
 * Plays both ends of an OpenID Connect code sign-in for tests: the pages an app fetches over HTTP,
 * and the browser trip that ends in a link back to the app. The constructor registers the HTTP
 * routes. signIn then checks an opened authorisation URL and files a one-time code in m_codes, and
 * redeem later looks that code up and compares what was bound to it. attachTo routes the fake Pro
 * server's code redemption into redeem. The handlers capture this object and read its public
 * settings on each call, so a test can change them between requests.
 */
#include "support/FakeOidcProvider.h"

#include "support/FakeProBodies.h"
#include "support/FakeProServer.h"

#include <QCryptographicHash>
#include <QUrlQuery>

#include <sodium.h>

namespace testsupport {

namespace {

// 24 bytes are 192 bits, which base64 turns into exactly 32 characters, so there is no padding to
// drop. The URL alphabet keeps "+" and "/" out of the link's query.
QString oidcRandomCode() {
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The parameter when given exactly once; empty otherwise.
QString oidcSingle(const QUrlQuery& query, const QString& name) {
    // A repeated parameter counts as missing: "state=a&state=b" gives an empty text, and signIn
    // then refuses the request.
    const QStringList values = query.allQueryItemValues(name, QUrl::FullyDecoded);
    return values.size() == 1 ? values.front() : QString();
}

QUrl oidcLink(const QList<QPair<QString, QString>>& items) {
    QUrl link(QStringLiteral("tessaryn://openidconnect/"));
    QUrlQuery query;
    // Items keep their order, and an empty value is still written, so a request without a state
    // comes back with an empty "state" item.
    for (const auto& [name, value] : items) query.addQueryItem(name, value);
    link.setQuery(query);
    return link;
}

}  // namespace

FakeOidcProvider::FakeOidcProvider() {
    m_http.route("GET", QStringLiteral("/.well-known/openid-configuration"), [this](const RecordedRequest&) {
        Json document = Json{{"issuer", m_http.origin().toStdString()},
                             {"authorization_endpoint", authorizationEndpoint().toStdString()},
                             {"token_endpoint", (m_http.origin() + QStringLiteral("/token")).toStdString()},
                             {"response_types_supported", Json::array({"code"})}};
        // The valid document is built first and each fault changes one thing in it or replaces the
        // whole reply, so a failing test points at that one difference.
        switch (documentFault) {
        case DocumentFault::none:
            break;
        case DocumentFault::notFound:
            return FakeReply::status(404);
        case DocumentFault::notJson:
            return FakeReply::jsonText(200, "{\"authorization_endpoint\": ");
        case DocumentFault::missingTokenEndpoint:
            document.erase("token_endpoint");
            break;
        case DocumentFault::authorizationEndpointNotText:
            document["authorization_endpoint"] = 42;
            break;
        case DocumentFault::httpAuthorizationEndpoint:
            document["authorization_endpoint"] = "http://idp.company.example/authorize";
            break;
        }
        return FakeReply::json(200, document);
    });
    // The app never calls it: any request here shows up in the recorder.
    m_http.route("*", QStringLiteral("/token"), [](const RecordedRequest&) { return FakeReply::status(400); });
}

QString FakeOidcProvider::configurationUrl() const {
    return m_http.origin() + QStringLiteral("/.well-known/openid-configuration");
}

QString FakeOidcProvider::authorizationEndpoint() const {
    // The endpoint already has a query, so an app must append its parameters with "&". With a
    // second "?", "prompt=none?client_id=x" would parse as one "prompt" item, and signIn would
    // find no client id.
    return m_http.origin() + QStringLiteral("/authorize?tenant=company&prompt=none");
}

Json FakeOidcProvider::ssoConfig() const {
    return Json{{"openid_configuration_url", configurationUrl().toStdString()}, {"client_id", clientId.toStdString()}};
}

QUrl FakeOidcProvider::signIn(const QUrl& opened) {
    // Recorded before any check, so refused requests are listed too.
    authorizationRequests.push_back(opened);
    const QUrlQuery query(opened);
    // Read ahead of the checks because the error link has to carry the state back as well.
    const QString state = oidcSingle(query, QStringLiteral("state"));
    const QString challenge = oidcSingle(query, QStringLiteral("code_challenge"));
    const bool scopeHasOpenid =
        oidcSingle(query, QStringLiteral("scope")).split(u' ', Qt::SkipEmptyParts).contains(QStringLiteral("openid"));
    // port() is -1 when the URL names none, so the server's port must be written out. The nonce is
    // not among the conditions: a missing one is stored as an empty text, and redeem then matches
    // only an empty nonce.
    const bool good = opened.scheme() == u"http" && opened.host() == u"127.0.0.1" && opened.port() == m_http.port() &&
                      opened.path() == u"/authorize" && oidcSingle(query, QStringLiteral("client_id")) == clientId &&
                      oidcSingle(query, QStringLiteral("response_type")) == u"code" &&
                      oidcSingle(query, QStringLiteral("redirect_uri")) == redirectUri &&
                      oidcSingle(query, QStringLiteral("response_mode")) == u"query" && scopeHasOpenid &&
                      oidcSingle(query, QStringLiteral("code_challenge_method")) == u"S256" && !challenge.isEmpty() &&
                      !state.isEmpty();
    if (!good) {
        return oidcLink({{QStringLiteral("error"), QStringLiteral("invalid_request")}, {QStringLiteral("state"), state}});
    }
    const QString code = oidcRandomCode();
    // The e-mail address and redirect URI are stored with the code, so changing userEmail or
    // redirectUri afterwards affects later codes only.
    m_codes[code] = IssuedCode{challenge, oidcSingle(query, QStringLiteral("nonce")), redirectUri, userEmail, false};
    return oidcLink({{QStringLiteral("code"), code}, {QStringLiteral("state"), state}});
}

QUrl FakeOidcProvider::errorLink(const QUrl& opened, const QString& error,
                                 const std::optional<QString>& description) const {
    QList<QPair<QString, QString>> items{{QStringLiteral("error"), error}};
    if (description) items.append({QStringLiteral("error_description"), *description});
    // The opened URL is neither checked nor recorded here; only its state is copied, so that the
    // app can match the error to its request.
    items.append({QStringLiteral("state"), oidcSingle(QUrlQuery(opened), QStringLiteral("state"))});
    return oidcLink(items);
}

std::optional<QString> FakeOidcProvider::redeem(const QString& code, const QString& codeVerifier, const QString& nonce,
                                                const QString& redirect) {
    const auto found = m_codes.find(code);
    // Used codes stay in the map, so a replay is refused just like an unknown code.
    if (found == m_codes.end() || found->second.used) {
        ++refusedRedemptions;
        return std::nullopt;
    }
    IssuedCode& issued = found->second;
    // Marked before the comparison: a wrong verifier spends the code, and a second try with the
    // right one is refused.
    issued.used = true;
    // The same derivation the app made its challenge with: the 32 hash bytes become 43 base64url
    // characters without padding. Keeping the "=" would make every comparison fail.
    const QString challenge = QString::fromLatin1(
        QCryptographicHash::hash(codeVerifier.toUtf8(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (challenge != issued.challenge || nonce != issued.nonce || redirect != issued.redirectUri) {
        ++refusedRedemptions;
        return std::nullopt;
    }
    ++redeemedCodes;
    return issued.email;
}

void FakeOidcProvider::attachTo(FakeProServer& pro) {
    // The callback holds a pointer to this provider, so the provider must live as long as the Pro
    // server may call it.
    pro.state().openidCodeRedeemer = [this](const Json& body) -> std::optional<QString> {
        if (fakepro::stringOf(body, "openidConfigurationUrl") != configurationUrl() ||
            fakepro::stringOf(body, "scope") != u"openid email") {
            // This refusal comes before redeem, so it counts as refused but leaves the code
            // unspent.
            ++refusedRedemptions;
            return std::nullopt;
        }
        return redeem(fakepro::stringOf(body, "authCode"), fakepro::stringOf(body, "codeVerifier"),
                      fakepro::stringOf(body, "nonce"), fakepro::stringOf(body, "redirectUri"));
    };
}

}  // namespace testsupport
