/*
 * Checks that secrets are hidden in texts built from server answers, in two ways. One masks the
 * values that follow known secret keys in a body, even one that is cut short or is not JSON. The
 * other collects the secret values of a request and masks them wherever an answer echoes them,
 * escaped or not. The remaining tests follow both through the exceptions and response texts that
 * show a body.
 */
#include "business_logic/services/foundation/SecretMasking.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/external_models/tessaryn_api_response/TessarynApiResponse.h"

#include <gtest/gtest.h>

namespace {

// A body as received and the exact text expected after masking.
struct SecretMaskingCase {
    const char* body;
    const char* shown;
};

TEST(SecretMaskingTest, masksTheValuesOfSecretKeysWhereverTheyAre) {
    // Whatever its kind, a secret value becomes the string "***": null, a number, an array or a
    // whole object. In the encryptedPasswordBackup case the "}" inside a string must not be taken
    // for the end of the object. Text around the value, such as the spaces beside the colon, is
    // kept.
    const std::vector<SecretMaskingCase> cases = {
        {R"({"deviceSession":"abc","userEmail":"a@b.c"})", R"({"deviceSession":"***","userEmail":"a@b.c"})"},
        {R"({"a":{"password" : "p\"w","x":1}})", R"({"a":{"password" : "***","x":1}})"},
        {R"([{"searchSession":null},{"syncAuthCode":12345}])", R"([{"searchSession":"***"},{"syncAuthCode":"***"}])"},
        {R"({"encryptedPasswordBackup":{"k":"v","n":[1,"}"]},"ok":true})", R"({"encryptedPasswordBackup":"***","ok":true})"},
        // A key's name as a value, and similar names, are left alone.
        {R"({"field":"password","masterPassword":"m","passwords":"p"})",
         R"({"field":"password","masterPassword":"m","passwords":"p"})"},
        // Cut short in the middle of a secret: masked to the end.
        {R"({"vaultAuthCode":"12345)", R"({"vaultAuthCode":"***")"},
        {R"(<html>"openidSession": "tok"</html>)", R"(<html>"openidSession": "***"</html>)"},
        {R"({"status":"ready","openShares":["s1","s2"]})", R"({"status":"ready","openShares":"***"})"},
        {R"(no quotes at all)", R"(no quotes at all)"},
        {R"({"unfinished)", R"({"unfinished)"},
    };
    for (const SecretMaskingCase& c : cases) {
        EXPECT_EQ(maskSecretValues(QString::fromUtf8(c.body)), QString::fromUtf8(c.shown)) << c.body;
    }
    // Goes through the key list itself, so a key added there is covered without a new row.
    for (const QString& key : secretBodyKeys()) {
        const QString body = QStringLiteral("{\"") + key + QStringLiteral("\":\"SECRET\"}");
        EXPECT_FALSE(maskSecretValues(body).contains(QStringLiteral("SECRET"))) << key.toStdString();
    }
}

TEST(SecretMaskingTest, shownBodiesAreMaskedBeforeBeingCut) {
    // Longer than the 500 characters shown. Cutting first would lose the closing quote and brace,
    // which the expected text still has.
    const QString longSecret = QString(600, u'x');
    const QString body = QStringLiteral("{\"connectionToken\":\"") + longSecret + QStringLiteral("\"}");
    EXPECT_EQ(shownServerBody(body), QStringLiteral("{\"connectionToken\":\"***\"}"));
    // With nothing to mask, 700 characters are cut to exactly 500.
    EXPECT_EQ(shownServerBody(QString(700, u'a')).size(), 500);

    // The same answer goes through two exceptions and a response, since each builds its own text.
    const QString answer = QStringLiteral(R"({"deviceOnlySession":"S3CR3T"})");
    EXPECT_FALSE(QString::fromUtf8(ServerInternalErrorException(500, answer, QStringLiteral("https://h")).what()).contains(QStringLiteral("S3CR3T")));
    EXPECT_FALSE(QString::fromUtf8(UnexpectedApiResult(QStringLiteral("https://h"), 400, QStringLiteral("Bad"), answer).what())
                     .contains(QStringLiteral("S3CR3T")));
    const TessarynApiResponse response{QStringLiteral("https://h"), answer, 200, QStringLiteral("OK")};
    EXPECT_FALSE(response.toString().contains(QStringLiteral("S3CR3T")));
    EXPECT_EQ(ServerInternalErrorException(500, answer, QStringLiteral("https://h")).body(), answer);  // the field keeps it
}

TEST(SecretMaskingTest, theSecretValuesOfARequestAreTheTextsUnderSecretKeysAtAnyDepth) {
    // The values cover what is collected and what is not: "pw" stands under two secret keys but is
    // listed once, the empty connectionToken and the numbers 3 and 1234 are left out, and "s2"
    // counts although it sits under "x", because openShares encloses it.
    const Json body = Json::parse(R"({"userId":"u-1","password":"pw","data":[{"key":"mail","value":"a@b.c"}],
        "nested":{"newPassword":"np","connectionToken":""},"openShares":["s1",{"x":"s2"},3],
        "syncAuthCode":1234,"deviceSession":"pw"})");
    EXPECT_EQ(secretValuesOf(body), (QStringList{"pw", "np", "s1", "s2"}));
    // The same text under no key at all is not a secret.
    EXPECT_TRUE(secretValuesOf(Json::array({"pw"})).isEmpty());
    EXPECT_TRUE(secretValuesOf(Json()).isEmpty());
}

// Here values holds the secrets to look for, and shown the whole text expected back.
struct EchoMaskingCase {
    const char* name;
    QString text;
    QStringList values;
    QString shown;
};

TEST(SecretMaskingTest, echoedValuesAreMaskedAsTheyAreAndInTheFormsPagesEscapeThemIn) {
    // Mixes characters that HTML, JSON and URL encoding each write differently: & < > and quotes,
    // the backslash and slash, spaces, +, % and a non-ASCII letter.
    const QString pw = QStringLiteral("a&<b>\"c\\/d' é+e f%");
    // Matching sees through escapes, but text outside a match comes back exactly as written, so
    // "%41" is not turned into "A". Matches that overlap share one mask: ABCD and CDE in "xABCDEy"
    // give "x***y". In the form-encoded row "+" stands for a space while "%2b" is a real plus.
    const std::vector<EchoMaskingCase> cases = {
        {"plain", "error while handling " + pw + ", sorry", {pw}, "error while handling ***, sorry"},
        {"twice, and two values", pw + " / tok-1 / " + pw, {pw, "tok-1"}, "*** / *** / ***"},
        {"HTML-escaped", "<p>" + pw.toHtmlEscaped() + "</p>", {pw}, "<p>***</p>"},
        {"HTML numeric and named references",
         "x a&#38;&#x3c;b&gt;&quot;c\\/d&apos; &#233;+e f% y", {pw}, "x *** y"},
        {"JSON-escaped", R"({"error":"bad a&<b>\"c\\\/d' é+e f%"})", {pw}, R"({"error":"bad ***"})"},
        {"JSON with \\u escapes", R"("a\u0026<b>\"c\\/d' \u00E9+e f%")", {pw}, R"("***")"},
        {"JSON in an HTML page", R"(<pre>{"p":"a&amp;&lt;b&gt;\&quot;c\\/d' é+e f%"}</pre>)", {pw},
         R"(<pre>{"p":"***"}</pre>)"},
        {"percent-encoded", "p=a%26%3Cb%3E%22c%5C%2Fd%27%20%C3%A9%2Be%20f%25&x=1", {pw}, "p=***&x=1"},
        {"form-encoded, lower-case hexadecimal", "p=a%26%3cb%3e%22c%5c%2fd%27+%c3%a9%2be+f%25", {pw}, "p=***"},
        {"overlapping values are masked whole", "xABCDEy", {"ABCD", "CDE"}, "x***y"},
        {"a value inside a longer one", "secret-token-long", {"token", "secret-token-long"}, "***"},
        {"a one-character value is masked wherever it shows", "a-b-a", {"a"}, "***-b-***"},
        {"an empty value masks nothing", "nothing here", {""}, "nothing here"},
        {"not there", "a&amp;b %41 \\u0041", {"zz"}, "a&amp;b %41 \\u0041"},
        {"broken escapes stay as they are", "a\\u12 &#xZZ; %G1 &unknown; " + pw, {pw}, "a\\u12 &#xZZ; %G1 &unknown; ***"},
    };
    for (const EchoMaskingCase& c : cases) {
        EXPECT_EQ(maskEchoedValues(c.text, c.values), c.shown) << c.name;
    }

    // A long answer is searched in parts: a value is found across their limits too.
    for (const qsizetype at : {qsizetype{65536 - 9}, qsizetype{65536 * 2 - 40}, qsizetype{0}}) {
        // 33 characters long, so when it starts 9 before position 65536 it lies across that limit.
        const QString escaped = pw.toHtmlEscaped();
        QString page = QString(200000, u'.');
        // Replaces as many dots as it inserts, so the page stays 200,000 characters long and the
        // offsets hold.
        page.replace(at, escaped.size(), escaped);
        // A second, unescaped copy well after the first, so one call has to find both forms.
        page.replace(150000, pw.size(), pw);
        const QString shown = maskEchoedValues(page, {pw});
        // Each match shrinks to three characters, hence the 6: 200000 - 33 - 18 + 6 = 199955.
        EXPECT_EQ(shown.size(), page.size() - escaped.size() - pw.size() + 6) << at;
        EXPECT_EQ(shown.mid(at, 3), QStringLiteral("***")) << at;
    }
}

TEST(SecretMaskingTest, textsMadeFromAnAnswerMaskTheSecretValuesOfItsRequest) {
    // The last field lists the secret values sent with the request; here they come back in both
    // the body and the reason phrase, under no key that would give them away.
    TessarynApiResponse response{QStringLiteral("https://h"), QStringLiteral("Error handling tok-9 for pw-7"), 400,
                                 QStringLiteral("Bad pw-7"), {QStringLiteral("pw-7"), QStringLiteral("tok-9")}};
    EXPECT_EQ(response.masked(response.body), QStringLiteral("Error handling *** for ***"));
    EXPECT_FALSE(response.toString().contains(QStringLiteral("pw-7")));
    // The exception takes over texts that are already masked, so even body() no longer holds the
    // secrets, unlike that of a ServerInternalErrorException built directly from an answer.
    const UnexpectedApiResult unexpected = UnexpectedApiResult::fromResponse(response);
    EXPECT_EQ(unexpected.body(), QStringLiteral("Error handling *** for ***"));
    EXPECT_EQ(unexpected.reasonPhrase(), QStringLiteral("Bad ***"));
    EXPECT_FALSE(QString::fromUtf8(unexpected.what()).contains(QStringLiteral("tok-9")));
}

}  // namespace
