// The vault data calls: answer rules, bodies, and the first upload's challenge exchange.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/pro/ProApiTestFixture.h"

#include <gtest/gtest.h>

using proapitest::droppingValue;
using proapitest::ProApiTest;
using proapitest::proText;
using testsupport::FakeReply;

namespace {

class ProVaultDataTest : public ProApiTest {
protected:
    static QCoro::Task<> getData(TessarynProApi& a) { return droppingValue(a.getVaultData()); }
    static QCoro::Task<> update(TessarynProApi& a) {
        return droppingValue(a.updateVaultData(QStringLiteral("t0"), QStringLiteral("formatP003-new"), VaultStats{}));
    }
    static QCoro::Task<> addData(TessarynProApi& a) {
        return droppingValue(a.addProVaultData(QStringLiteral("c2lnbmVk"), QStringLiteral("formatP003-first"),
                                               QStringLiteral("sharing"), QStringLiteral("signing")));
    }
    static QCoro::Task<> checkKeys(TessarynProApi& a) {
        return droppingValue(a.checkMyPublicKeys(QStringLiteral("sharing"), QStringLiteral("signing")));
    }

    static Json vault() {
        return Json{{"encryptedData", "formatP003-x"}, {"lastUpdatedAt", "t1"},   {"sharedVaults", Json::array()},
                    {"allowedToExport", true},         {"allowedOffline", false}, {"needsPasswordBackup", false}};
    }
};

TEST_F(ProVaultDataTest, answerRules) {
    unlock();
    Json pending = vault();
    pending["authorizationStatus"] = "PENDING";
    Json broken = vault();
    broken.erase("allowedOffline");
    const Json added = Json{{"lastUpdatedAt", "t1"}, {"deviceSession", "s-new"}, {"allowedOffline", true},
                            {"allowedToExport", false}, {"maxAutolockDelay", 600}};
    Json exportNotBool = added;
    exportNotBool["allowedToExport"] = "no";
    Json delayNotInt = added;
    delayNotInt["maxAutolockDelay"] = 600.0;
    expectOutcomes({
        {"data: empty body", "get-vault-data", {FakeReply::status(200)}, getData, "UnexpectedApiResult"},
        {"data: revoked", "get-vault-data", {FakeReply::json(200, Json{{"error", "revoked"}})}, getData,
         "ProDeviceRevokedException"},
        {"data: revoked_by_admin", "get-vault-data", {FakeReply::json(200, Json{{"error", "revoked_by_admin"}})}, getData,
         "RevokedByAdminException"},
        {"data: other error", "get-vault-data", {FakeReply::json(200, Json{{"error", "x"}, {"newEmailAddress", "n@x"}})},
         getData, "UnexpectedApiResult"},
        {"data: new e-mail", "get-vault-data", {FakeReply::json(200, Json{{"newEmailAddress", "n@x"}})}, getData,
         "NewEmailAddressException"},
        {"data: pending even with a whole vault", "get-vault-data", {FakeReply::json(200, pending)}, getData,
         "PendingAuthorizationException"},
        {"data: unreadable vault", "get-vault-data", {FakeReply::json(200, broken)}, getData, "UnexpectedApiResult"},
        {"data: 404", "get-vault-data", {FakeReply::status(404)}, getData, "ProServerNotFoundException"},
        {"data: vault", "get-vault-data", {FakeReply::json(200, vault())}, getData, "ok"},
        {"update: empty body", "update-vault-data", {FakeReply::status(200)}, update, "UnexpectedApiResult"},
        {"update: outdated", "update-vault-data", {FakeReply::json(409, Json{{"error", "outdated"}})}, update,
         "OutdatedDataException"},
        {"update: date", "update-vault-data", {FakeReply::json(200, Json{{"lastUpdatedAt", "t2"}})}, update, "ok"},
        {"update: date not a text", "update-vault-data", {FakeReply::json(200, Json{{"lastUpdatedAt", 2}})}, update,
         "JsonTypeError"},
        {"update: other error", "update-vault-data", {FakeReply::json(200, Json{{"error", "quota"}})}, update,
         "UnexpectedApiResult"},
        {"add: 404", "add-new-data", {FakeReply::status(404)}, addData, "ProServerNotFoundException"},
        {"add: empty body", "add-new-data", {FakeReply::status(200)}, addData, "UnexpectedApiResult"},
        {"add: result", "add-new-data", {FakeReply::json(200, added)}, addData, "ok"},
        {"add: allowedToExport not a boolean", "add-new-data", {FakeReply::json(200, exportNotBool)}, addData,
         "JsonTypeError"},
        {"add: delay not an integer", "add-new-data", {FakeReply::json(200, delayNotInt)}, addData, "JsonTypeError"},
        {"add: no session", "add-new-data", {FakeReply::json(200, Json{{"lastUpdatedAt", "t1"}})}, addData,
         "UnexpectedApiResult"},
        {"keys: 301", "check-user-public-keys", {FakeReply::status(301)}, checkKeys, "ProServerNotFoundException"},
        {"keys: 404", "check-user-public-keys", {FakeReply::status(404)}, checkKeys, "ProServerNotFoundException"},
        {"keys: both", "check-user-public-keys",
         {FakeReply::json(200, Json{{"matchesSharingPublicKey", true}, {"matchesSigningPublicKey", false}})}, checkKeys,
         "ok"},
        {"keys: one", "check-user-public-keys", {FakeReply::json(200, Json{{"matchesSharingPublicKey", true}})},
         checkKeys, "UnexpectedApiResult"},
        {"keys: empty body", "check-user-public-keys", {FakeReply::status(200)}, checkKeys, "UnexpectedApiResult"},
    });
    // The unreadable vault was reported, naming only the key.
    ASSERT_EQ(m_reporter->reports.size(), 1u);
    EXPECT_EQ(m_reporter->reports[0].context, QStringLiteral("TessarProApiAuthentication.getVaultData"));
    EXPECT_TRUE(m_reporter->reports[0].message.contains(QStringLiteral("allowedOffline")));
}

TEST_F(ProVaultDataTest, addProVaultDataStoresTheSessionAndReturnsTheRules) {
    pro->reply(QStringLiteral("add-new-data"),
               FakeReply::json(200, Json{{"lastUpdatedAt", "t1"}, {"deviceSession", "s-new"}, {"allowedOffline", true},
                                         {"allowedToExport", false}, {"defaultAutolockDelay", 300}}));
    const AddProVaultDataResult result = wait(api->addProVaultData(
        QStringLiteral("c2lnbmVk"), QStringLiteral("formatP003-first"), QStringLiteral("sharing"), QStringLiteral("signing")));
    EXPECT_EQ(result, (AddProVaultDataResult{QStringLiteral("t1"), true, 300, std::nullopt}));
    EXPECT_EQ(api->deviceSession(), QStringLiteral("s-new"));
    EXPECT_EQ(pro->requestsTo(QStringLiteral("add-new-data"))[0].jsonKeys(),
              (QStringList{"newEncryptedData", "sharingPublicKey", "signingPublicKey", "deviceChallengeResponse",
                           "deviceId", "userEmail"}));
}

TEST_F(ProVaultDataTest, anExpiredChallengeIsReplacedAndTheDataSentAgain) {
    pro->state().hasVaultData = false;
    // The caller's signature is of a challenge the server no longer holds.
    const QString stale = TessarynCryptographyV2::signWithPrivateKey(testsupport::FakeProServer::randomBase64(32),
                                                                      keyPair().privateKey);
    const AddProVaultDataResult result = wait(api->addProVaultData(stale, QStringLiteral("formatP003-first"),
                                                                   QStringLiteral("sharing"), QStringLiteral("signing")));
    EXPECT_EQ(result.lastUpdatedAt, pro->state().lastUpdatedAt);
    EXPECT_EQ(pro->countOf(QStringLiteral("add-new-data")), 2u);
    EXPECT_EQ(pro->countOf(QStringLiteral("get-authentication-challenges")), 1u);
    EXPECT_EQ(pro->state().refusedDeviceSignatures, 1);
    EXPECT_EQ(pro->state().acceptedDeviceSignatures, 1);
    ASSERT_EQ(pro->state().grantedSessions.size(), 1u);
    EXPECT_EQ(api->deviceSession(), pro->state().grantedSessions[0]);
    EXPECT_EQ(pro->state().encryptedData, QStringLiteral("formatP003-first"));

    // With the new session the vault is readable at once.
    EXPECT_EQ(wait(api->getVaultData()).encryptedData, QStringLiteral("formatP003-first"));
    EXPECT_EQ(pro->countOf(QStringLiteral("authenticate")), 0u);
}

TEST_F(ProVaultDataTest, anExpiredChallengeAnsweredWithAPasswordChallengeIsATypeError) {
    pro->reply(QStringLiteral("add-new-data"), FakeReply::json(200, Json{{"error", "expired"}}));
    EXPECT_EQ(outcome(addData), "JsonTypeError");
    EXPECT_EQ(pro->countOf(QStringLiteral("add-new-data")), 1u);
}

TEST_F(ProVaultDataTest, updateVaultDataAgainstTheServersData) {
    unlock();
    const ProDataResponse data = wait(api->getVaultData());
    VaultStats stats;
    stats.nbAccounts = 4;
    const QString next = wait(api->updateVaultData(data.lastUpdatedAt, QStringLiteral("formatP003-v2"), stats));
    EXPECT_EQ(next, pro->state().lastUpdatedAt);
    EXPECT_NE(next, data.lastUpdatedAt);
    EXPECT_EQ(pro->state().lastVaultStats, stats.toMap());
    EXPECT_EQ(pro->requestsTo(QStringLiteral("update-vault-data"))[0].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion", "newEncryptedData", "lastUpdatedAt",
                           "vaultStats"}));
    // A second device's stale stamp.
    EXPECT_EQ(proapitest::outcomeOf(api->updateVaultData(data.lastUpdatedAt, QStringLiteral("formatP003-v3"), stats)),
              "OutdatedDataException");
    EXPECT_EQ(pro->state().encryptedData, QStringLiteral("formatP003-v2"));
}

TEST_F(ProVaultDataTest, anEmptyUpdateAnswerNamesTheUserAndDevice) {
    pro->reply(QStringLiteral("update-vault-data"), FakeReply::status(200));
    try {
        wait(api->updateVaultData(QStringLiteral("t0"), QStringLiteral("d"), VaultStats{}));
        ADD_FAILURE() << "no error";
    } catch (const UnexpectedApiResult& e) {
        EXPECT_EQ(e.context(),
                  QStringLiteral("when trying to update-vault-data for alice@company.example on device device-alice-1"));
    }
}

TEST_F(ProVaultDataTest, checkMyPublicKeysComparesWithTheServersKeys) {
    pro->state().sharingPublicKey = QStringLiteral("sharing");
    pro->state().signingPublicKey = QStringLiteral("other");
    unlock();
    const ProPublicKeysResponse keys = wait(api->checkMyPublicKeys(QStringLiteral("sharing"), QStringLiteral("signing")));
    EXPECT_TRUE(keys.matchesSharingPublicKey);
    EXPECT_FALSE(keys.matchesSigningPublicKey);
    EXPECT_EQ(pro->requestsTo(QStringLiteral("check-user-public-keys"))[0].jsonKeys(),
              (QStringList{"userEmail", "deviceId", "deviceSession", "appVersion", "sharingPublicKey", "signingPublicKey"}));
}

}  // namespace
