// The pieces of the single sign-on flow that need no server: random texts,
// the code challenge, the authorisation URL and the redirect links.

#include "business_logic/stories/sso/SSO.h"

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/JsonRead.h"

#include "support/QtPrinters.h"

#include <QSet>
#include <QUrlQuery>

#include <sodium.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// 26 capitals, 26 small letters, 10 digits and 4 signs make 66, the characters RFC 7636 allows in
// a code verifier.
const QString kOpenIdAlphabet =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");

// SHA-256 and base64url without padding, by libsodium alone.
QString independentChallenge(const QString& verifier) {
    const QByteArray bytes = verifier.toUtf8();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    // The libsodium macro counts the closing null: 32 digest bytes take 43 characters, so the
    // buffer holds 44. That null is what lets the conversion to QString stop at the right place.
    char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return QString::fromLatin1(text);
}

class SSOTest : public ::testing::Test {
protected:
    // The cryptography is initialised once, before the first test draws random texts or hashes.
    static void SetUpTestSuite() { TessarynCryptographyV2::initSync(); }
};

TEST_F(SSOTest, randomTextsHaveTheirLengthsAndUseTheWholeAlphabetOnly) {
    ASSERT_EQ(kOpenIdAlphabet.size(), 66);
    QSet<QChar> seen;
    // 200 rounds of 32 + 64 characters give the 19,200 draws. The chance of missing a given
    // character in all of them is (65/66)^19200, about e^-293, so the coverage check doesn't fail
    // by bad luck.
    for (int i = 0; i < 200; ++i) {
        const QString nonce = SSO::_generateNonce();
        const QString verifier = SSO::_generateCodeVerifier();
        ASSERT_EQ(nonce.size(), 32);
        ASSERT_EQ(verifier.size(), 64);
        for (const QChar c : nonce + verifier) {
            // An assertion rather than an expectation, so one wrong character ends the test
            // instead of repeating for thousands.
            ASSERT_TRUE(kOpenIdAlphabet.contains(c)) << QString(c).toStdString();
            seen.insert(c);
        }
    }
    // 19,200 draws: a character of the alphabet never drawn would be a fault.
    EXPECT_EQ(seen.size(), 66);
    EXPECT_NE(SSO::_generateCodeVerifier(), SSO::_generateCodeVerifier());
    // The nonce and the verifier have fixed lengths; here the length is the caller's.
    EXPECT_EQ(SSO::_generateOpenIdCompliantRandomString(5).size(), 5);
}

TEST_F(SSOTest, theChallengeIsTheVerifiersSha256InBase64UrlWithoutPadding) {
    // RFC 7636, appendix B.
    EXPECT_EQ(SSO::_generateCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // The published pair checks one value; these compare random verifiers with a second
    // computation that shares no code with SSO.
    for (int i = 0; i < 50; ++i) {
        const QString verifier = SSO::_generateCodeVerifier();
        const QString challenge = SSO::_generateCodeChallenge(verifier);
        EXPECT_EQ(challenge, independentChallenge(verifier));
        // 256 bits at 6 bits per character need 42.67, so 43 characters; padding would make it 44
        // with one "=".
        EXPECT_EQ(challenge.size(), 43);
        EXPECT_FALSE(challenge.contains(u'='));
    }
}

TEST_F(SSOTest, theAuthorisationUrlKeepsTheEndpointsParametersThenAddsTheTenInOrder) {
    // The endpoint brings its own prompt and client_id, which have to be replaced, and tenant and
    // x, which have to stay. The new client id holds the characters that have a meaning in a
    // query, and a literal "%41" that must not turn into "A".
    const QUrl url = SSO::authorizationUrl(
        QStringLiteral("https://idp.company.example/oauth2/authorize?tenant=company&prompt=none&client_id=old&x=a%26b"),
        QStringLiteral("desktop&app=1 +%41#"), QStringLiteral("state-1"), QStringLiteral("challenge-1"),
        QStringLiteral("nonce-1"), false);
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.host(), QStringLiteral("idp.company.example"));
    EXPECT_EQ(url.path(), QStringLiteral("/oauth2/authorize"));
    // Two kept parameters come first, then the ten. The kept x was written as a%26b and must still
    // be one value, "a&b", not two parameters.
    const QList<QPair<QString, QString>> expected = {
        {"tenant", "company"},
        {"x", "a&b"},
        {"client_id", "desktop&app=1 +%41#"},
        {"response_type", "code"},
        {"redirect_uri", "tessaryn://openidconnect/"},
        {"response_mode", "query"},
        {"scope", "openid email"},
        {"state", "state-1"},
        {"code_challenge_method", "S256"},
        {"code_challenge", "challenge-1"},
        {"nonce", "nonce-1"},
        {"prompt", "select_account"},
    };
    // Read back as a provider reads it.
    EXPECT_EQ(QUrlQuery(QUrl(url.toString(QUrl::FullyEncoded))).queryItems(QUrl::FullyDecoded), expected);
    EXPECT_FALSE(url.toString(QUrl::FullyEncoded).contains(u' '));
    // "+" escaped: a provider reading the query as a form would take it for a space.
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded).contains(QStringLiteral("client_id=desktop%26app%3D1%20%2B%2541%23")));

    // With true as the last argument the prompt is "login" instead of "select_account". This
    // endpoint has no query of its own, so exactly the ten parameters remain.
    const QUrl reset = SSO::authorizationUrl(QStringLiteral("https://idp.company.example/authorize"), QStringLiteral("c"),
                                             QStringLiteral("s"), QStringLiteral("h"), QStringLiteral("n"), true);
    EXPECT_EQ(QUrlQuery(reset).queryItemValue(QStringLiteral("prompt")), QStringLiteral("login"));
    EXPECT_EQ(QUrlQuery(reset).queryItems().size(), 10);
}

TEST_F(SSOTest, redirectLinksAreTheOwnSchemesOpenIdConnectHost) {
    struct Row {
        const char* link;
        bool isRedirect;
    };
    // QUrl puts scheme and host in lower case, so the capitals in the third row still match. In
    // the last row there is no "//", so "openidconnect" is a path and the host is empty.
    const std::vector<Row> rows = {
        {"tessaryn://openidconnect/?code=c&state=s", true},
        {"tessaryn://openidconnect", true},
        {"TESSARYN://OpenIdConnect/", true},
        {"tessaryn://pro-setup?url=x", false},
        {"https://openidconnect/?code=c", false},
        {"tessaryn:openidconnect", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        EXPECT_EQ(SSO::isOpenidRedirectLink(QUrl(QString::fromUtf8(row.link))), row.isRedirect);
    }
}

TEST_F(SSOTest, theConfigurationDocumentNeedsBothEndpointsAsTexts) {
    // The extra issuer field is there to show that other members of the document are ignored.
    const Json good = Json{{"authorization_endpoint", "https://idp.example/a"}, {"token_endpoint", "https://idp.example/t"},
                           {"issuer", "https://idp.example"}};
    EXPECT_EQ(OpenIdConfiguration::fromJson(good),
              (OpenIdConfiguration{QStringLiteral("https://idp.example/a"), QStringLiteral("https://idp.example/t")}));
    // One endpoint missing, a number, a null, and an array in place of the object. The token
    // endpoint in the middle two is a proper text, so the authorisation endpoint alone is at
    // fault.
    for (const Json& bad : {Json{{"authorization_endpoint", "https://idp.example/a"}},
                            Json{{"authorization_endpoint", 3}, {"token_endpoint", "t"}},
                            Json{{"authorization_endpoint", nullptr}, {"token_endpoint", "t"}}, Json::array()}) {
        EXPECT_THROW((void)OpenIdConfiguration::fromJson(bad), JsonTypeError) << bad.dump();
    }
}

}  // namespace
