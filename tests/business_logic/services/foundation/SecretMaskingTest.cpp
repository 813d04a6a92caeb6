#include "business_logic/services/foundation/SecretMasking.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/external_models/tessaryn_api_response/TessarynApiResponse.h"

#include <gtest/gtest.h>

namespace {

struct SecretMaskingCase {
    const char* body;
    const char* shown;
};

TEST(SecretMaskingTest, masksTheValuesOfSecretKeysWhereverTheyAre) {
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
    for (const QString& key : secretBodyKeys()) {
        const QString body = QStringLiteral("{\"") + key + QStringLiteral("\":\"SECRET\"}");
        EXPECT_FALSE(maskSecretValues(body).contains(QStringLiteral("SECRET"))) << key.toStdString();
    }
}

TEST(SecretMaskingTest, shownBodiesAreMaskedBeforeBeingCut) {
    const QString longSecret = QString(600, u'x');
    const QString body = QStringLiteral("{\"connectionToken\":\"") + longSecret + QStringLiteral("\"}");
    EXPECT_EQ(shownServerBody(body), QStringLiteral("{\"connectionToken\":\"***\"}"));
    EXPECT_EQ(shownServerBody(QString(700, u'a')).size(), 500);

    const QString answer = QStringLiteral(R"({"deviceOnlySession":"S3CR3T"})");
    EXPECT_FALSE(QString::fromUtf8(ServerInternalErrorException(500, answer, QStringLiteral("https://h")).what()).contains(QStringLiteral("S3CR3T")));
    EXPECT_FALSE(QString::fromUtf8(UnexpectedApiResult(QStringLiteral("https://h"), 400, QStringLiteral("Bad"), answer).what())
                     .contains(QStringLiteral("S3CR3T")));
    const TessarynApiResponse response{QStringLiteral("https://h"), answer, 200, QStringLiteral("OK")};
    EXPECT_FALSE(response.toString().contains(QStringLiteral("S3CR3T")));
    EXPECT_EQ(ServerInternalErrorException(500, answer, QStringLiteral("https://h")).body(), answer);  // the field keeps it
}

}  // namespace
