// How the personal server client reads answers: the four reply checks, the
// chain of error codes, each operation's own codes and status rules, strict
// JSON types, the "insertedEventIdsMap" check, and large answers.

#include "business_logic/platform_and_web_services/api/PersonalApiTestFixture.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/exceptions/ContactExceptions.h"
#include "business_logic/business_state/exceptions/PhysicalTransferExceptions.h"
#include "business_logic/business_state/exceptions/SharedVaultExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/NotImplementedError.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>
#include <vector>

using testsupport::FakeReply;

namespace {

using PersonalCheckCall = std::function<QCoro::Task<>(const TessarynApi&)>;

PersoVaultServerAccess checkTestAccess() {
    return PersoVaultServerAccess{QStringLiteral("vault-9"), QStringLiteral("auth-9"), 2};
}

// One call per operation used below (results are dropped: the rows check how they end).
const PersonalCheckCall checkPersoEvents = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.getPersoVaultEvents(QStringLiteral("vs-1"), QStringLiteral("code-1"), 2, -1);
    co_await std::move(task);
};
const PersonalCheckCall checkRevokeContact = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.revokeContactRelationship(checkTestAccess(), QStringLiteral("rel-1"));
    co_await std::move(task);
};
const PersonalCheckCall checkRevokeDevice = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.revokeDevice(QStringLiteral("vault-9"), QStringLiteral("code-1"), 2, 5);
    co_await std::move(task);
};
const PersonalCheckCall checkDeviceSyncStatus = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.updateDeviceSyncStatus(QStringLiteral("vs-1"), QStringLiteral("code-1"), 2, 7, {});
    co_await std::move(task);
};
const PersonalCheckCall checkCreateSharedVault = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.createSharedVault(checkTestAccess());
    co_await std::move(task);
};
const PersonalCheckCall checkSharedVaultEvents = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.getSharedVaultEvents(checkTestAccess(), 3, QStringLiteral("sv-1"));
    co_await std::move(task);
};
const PersonalCheckCall checkInviteToSharedVault = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.inviteContactToSharedVault(checkTestAccess(), QStringLiteral("sv-1"), QStringLiteral("rel-1"), {});
    co_await std::move(task);
};
const PersonalCheckCall checkRemoveRecipient = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.removeRecipientFromSharedVault(checkTestAccess(), QStringLiteral("sv-1"), QStringLiteral("vault-5"));
    co_await std::move(task);
};
const PersonalCheckCall checkInvitationData = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.getContactInvitationData(checkTestAccess(), QStringLiteral("inv-1"), QStringLiteral("code"));
    co_await std::move(task);
};
const PersonalCheckCall checkContactVaultId = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.getContactVaultId(checkTestAccess(), QStringLiteral("rel-1"));
    co_await std::move(task);
};
const PersonalCheckCall checkContactMessages = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.getContactMessages(checkTestAccess(), QStringLiteral("rel-1"));
    co_await std::move(task);
};
const PersonalCheckCall checkTransferData = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.getPhysicalTransferEncryptedData(QStringLiteral("t-1"), QStringLiteral("half"),
                                                  PhysicalDataTransferType::devicePairing);
    co_await std::move(task);
};
const PersonalCheckCall checkTransferStatus = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.getPhysicalTransferStatus(QStringLiteral("t-1"), QStringLiteral("half"));
    co_await std::move(task);
};
const PersonalCheckCall checkCancelTransfer = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.cancelPhysicalTransfer(QStringLiteral("t-1"), QStringLiteral("half"));
    co_await std::move(task);
};
const PersonalCheckCall checkSendTransfer = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.sendPhysicalTransferEncryptedData(QStringLiteral("payload"), QStringLiteral("half"),
                                                   PhysicalDataTransferType::devicePairing, QStringLiteral("vs-1"),
                                                   QStringLiteral("auth-9"), 2);
    co_await std::move(task);
};
const PersonalCheckCall checkSocketPort = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.setDeviceSocketPort(QStringLiteral("uuid-1"), 56789);
    co_await std::move(task);
};
const PersonalCheckCall checkRedirection = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.getProServerRedirection(QStringLiteral("https://corp.example"));
    co_await std::move(task);
};
const PersonalCheckCall checkSupport = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.contactSupport(ContactSupportRequest{});
    co_await std::move(task);
};
const PersonalCheckCall checkAppVersions = [](const TessarynApi& api) -> QCoro::Task<> {
    auto task = api.fetchAppVersionInformations();
    co_await std::move(task);
};

struct PersonalCheckRow {
    const char* name;
    QString route;
    FakeReply reply;
    const PersonalCheckCall& call;
    const std::type_info* raises;  // nullptr: completes
    const char* messagePart = "";
};

class TessarynApiReplyCheckTest : public personalapitest::PersonalApiTest {
protected:
    void runCheckRows(const std::vector<PersonalCheckRow>& rows) {
        for (const PersonalCheckRow& row : rows) {
            SCOPED_TRACE(row.name);
            answer(row.route, row.reply);
            const personalapitest::Outcome outcome = run(row.call(*api));
            if (!row.raises) {
                EXPECT_TRUE(outcome.succeeded()) << outcome.message;
                continue;
            }
            EXPECT_TRUE(outcome.failedWith(*row.raises))
                << "expected " << row.raises->name() << ", got "
                << (outcome.errorType ? outcome.errorType->name() : "success") << ": " << outcome.message;
            EXPECT_NE(outcome.message.find(row.messagePart), std::string::npos) << outcome.message;
        }
    }
};

TEST_F(TessarynApiReplyCheckTest, theFourChecksAndTheCommonErrorChain) {
    runCheckRows({
        // Always: the body is read whatever the status.
        {"device_revoked under 200", "get-perso-vault-events", FakeReply::jsonText(200, R"({"error":"device_revoked"})"),
         checkPersoEvents, &typeid(PersoDeviceRevokedException)},
        {"deprecated_app under 403", "get-perso-vault-events", FakeReply::jsonText(403, R"({"error":"deprecated_app"})"),
         checkPersoEvents, &typeid(DeprecatedAppException)},
        {"unknown code", "get-perso-vault-events", FakeReply::jsonText(200, R"({"error":"rate_limited"})"),
         checkPersoEvents, &typeid(UnexpectedApiResult), "rate_limited"},
        {"error that is not a text", "get-perso-vault-events", FakeReply::jsonText(200, R"({"error":5})"),
         checkPersoEvents, &typeid(UnexpectedApiResult)},
        {"another operation's code", "get-contact-vault-id",
         FakeReply::jsonText(200, R"({"error":"shared_vault_access_revoked"})"), checkContactVaultId,
         &typeid(UnexpectedApiResult)},
        {"an HTML page passes through", "get-perso-vault-events", FakeReply::html(200, "<!DOCTYPE html><p>portal</p>"),
         checkPersoEvents, &typeid(ServerInternalErrorException)},
        // On failure: only a status outside 200-299 is read.
        {"device_revoked under 400", "revoke-contact-relationship",
         FakeReply::jsonText(400, R"({"error":"device_revoked"})"), checkRevokeContact,
         &typeid(PersoDeviceRevokedException)},
        {"400 {} completes", "revoke-contact-relationship", FakeReply::jsonText(400, "{}"), checkRevokeContact,
         nullptr},
        {"an error under 200 is not read", "revoke-contact-relationship",
         FakeReply::jsonText(200, R"({"error":"device_revoked"})"), checkRevokeContact, nullptr},
        {"a failure status without JSON", "revoke-contact-relationship", FakeReply::status(400, "gateway"),
         checkRevokeContact, &typeid(JsonSyntaxError)},
        {"revoke-device: 300 is a failure", "revoke-device", FakeReply::jsonText(300, R"({"error":"device_revoked"})"),
         checkRevokeDevice, &typeid(PersoDeviceRevokedException)},
        {"revoke-device: 404 {} completes", "revoke-device", FakeReply::jsonText(404, "{}"), checkRevokeDevice, nullptr},
        // If not empty.
        {"empty body", "update-device-sync-status", FakeReply::status(200), checkDeviceSyncStatus, nullptr},
        {"empty body under 400", "update-device-sync-status", FakeReply::status(400), checkDeviceSyncStatus, nullptr},
        {"other error", "update-device-sync-status", FakeReply::jsonText(200, R"({"error":"anything"})"),
         checkDeviceSyncStatus, &typeid(UnexpectedApiResult)},
        {"deprecated_app", "update-device-sync-status", FakeReply::jsonText(400, R"({"error":"deprecated_app"})"),
         checkDeviceSyncStatus, &typeid(DeprecatedAppException)},
        {"object without error", "update-device-sync-status", FakeReply::jsonText(200, R"({"done":true})"),
         checkDeviceSyncStatus, nullptr},
    });
}

TEST_F(TessarynApiReplyCheckTest, eachOperationsOwnCodesAndStatusRules) {
    runCheckRows({
        {"408 to create-shared-vault", "create-shared-vault", FakeReply::status(408), checkCreateSharedVault,
         &typeid(TimeOutAPIException)},
        {"408 comes before the error chain", "create-shared-vault",
         FakeReply::jsonText(408, R"({"error":"device_revoked"})"), checkCreateSharedVault, &typeid(TimeOutAPIException)},
        {"shared vault revoked contact", "get-shared-vault-events", FakeReply::jsonText(200, R"({"error":"revoked"})"),
         checkSharedVaultEvents, &typeid(RevokedContactException)},
        {"shared vault access revoked", "get-shared-vault-events",
         FakeReply::jsonText(200, R"({"error":"shared_vault_access_revoked"})"), checkSharedVaultEvents,
         &typeid(SharedVaultAccessRevokedException)},
        {"shared vault missing", "get-shared-vault-events",
         FakeReply::jsonText(200, R"({"error":"shared_vault_missing_error"})"), checkSharedVaultEvents,
         &typeid(SharedVaultMissingException)},
        {"invitation: relationship revoked", "invite-contact-to-shared-vault",
         FakeReply::jsonText(403, R"({"error":"contact_relationship_revoked"})"), checkInviteToSharedVault,
         &typeid(RevokedContactException)},
        {"invitation: pending", "invite-contact-to-shared-vault",
         FakeReply::jsonText(403, R"({"error":"pending_invitation"})"), checkInviteToSharedVault,
         &typeid(PendingInvitationException)},
        {"removal: the caller is no longer a member", "remove-recipient-from-shared-vault",
         FakeReply::jsonText(403, R"({"error":"shared_vault_access_revoked"})"), checkRemoveRecipient,
         &typeid(SharedVaultAccessRevokedException)},
        {"removal: another code", "remove-recipient-from-shared-vault",
         FakeReply::jsonText(403, R"({"error":"shared_vault_missing_error"})"), checkRemoveRecipient,
         &typeid(UnexpectedApiResult)},
        {"removal: a failure status without code", "remove-recipient-from-shared-vault",
         FakeReply::jsonText(404, R"({"done":false})"), checkRemoveRecipient, nullptr},
        {"self invitation", "get-contact-invitation-data",
         FakeReply::jsonText(200, R"({"error":"cannot_self_accept_invitation"})"), checkInvitationData,
         &typeid(SelfInvitationException)},
        {"invitation withdrawn", "get-contact-invitation-data", FakeReply::jsonText(200, R"({"error":"bad_sync_id"})"),
         checkInvitationData, &typeid(ContactInvitationRevokedException)},
        {"contact pending", "get-contact-vault-id", FakeReply::jsonText(200, R"({"error":"pending_invitation"})"),
         checkContactVaultId, &typeid(PendingInvitationException)},
        {"contact revoked", "get-contact-messages", FakeReply::jsonText(200, R"({"error":"revoked"})"),
         checkContactMessages, &typeid(RevokedContactException)},
        {"transfer: bad id", "getEncryptedDataForOneTimeSync", FakeReply::jsonText(200, R"({"error":"bad_sync_id"})"),
         checkTransferData, &typeid(PhysicalTransferBadId)},
        {"transfer: expired", "getEncryptedDataForOneTimeSync", FakeReply::jsonText(200, R"({"error":"expired"})"),
         checkTransferData, &typeid(PhysicalTransferExpired)},
        {"transfer: consumed", "getEncryptedDataForOneTimeSync",
         FakeReply::jsonText(200, R"({"error":"already_consumed"})"), checkTransferData,
         &typeid(PhysicalTransferAlreadyConsumed)},
        {"transfer: bad code", "getEncryptedDataForOneTimeSync",
         FakeReply::jsonText(200, R"({"error":"bad_sync_code"})"), checkTransferData, &typeid(PhysicalTransferBadCode)},
        {"transfer: deprecated app", "getEncryptedDataForOneTimeSync",
         FakeReply::jsonText(200, R"({"error":"deprecated_app"})"), checkTransferData, &typeid(DeprecatedAppException)},
        {"transfer: other code", "getEncryptedDataForOneTimeSync", FakeReply::jsonText(200, R"({"error":"nope"})"),
         checkTransferData, &typeid(UnexpectedApiResult)},
        {"unknown transfer status", "getOneTimeSyncStatus", FakeReply::jsonText(200, R"({"syncStatus":"LOST"})"),
         checkTransferStatus, &typeid(NotImplementedError), "Unknown TransferStatus LOST"},
        {"lower-case transfer status", "getOneTimeSyncStatus", FakeReply::jsonText(200, R"({"syncStatus":"pending"})"),
         checkTransferStatus, &typeid(NotImplementedError), "Unknown TransferStatus pending"},
        {"transfer status: any error", "getOneTimeSyncStatus", FakeReply::jsonText(200, R"({"error":"bad_sync_id"})"),
         checkTransferStatus, &typeid(UnexpectedApiResult)},
        {"cancel: any error", "cancelOneTimeSync", FakeReply::jsonText(200, R"({"error":"expired"})"),
         checkCancelTransfer, &typeid(UnexpectedApiResult)},
        {"send transfer: 200 is not 201", "sendEncryptedDataForOneTimeSync",
         FakeReply::jsonText(200, R"({"syncId":"t-1","expirationDate":"2024-03-05T15:07:09.123Z"})"), checkSendTransfer,
         &typeid(UnexpectedApiResult)},
        {"socket port: 404", "set-device-socket-port", FakeReply::status(404), checkSocketPort,
         &typeid(ProServerNotFoundException)},
        {"socket port: 408", "set-device-socket-port", FakeReply::status(408), checkSocketPort,
         &typeid(TimeOutAPIException)},
        {"socket port: 201", "set-device-socket-port", FakeReply::status(201), checkSocketPort,
         &typeid(UnexpectedApiResult)},
        {"socket port: 500", "set-device-socket-port", FakeReply::status(500), checkSocketPort,
         &typeid(ServerInternalErrorException)},
        {"redirection: null", "get-pro-server-redirection", FakeReply::jsonText(200, R"({"redirectionUrl":null})"),
         checkRedirection, nullptr},
        {"redirection: plain http elsewhere", "get-pro-server-redirection",
         FakeReply::jsonText(200, R"({"redirectionUrl":"http://pro.example"})"), checkRedirection,
         &typeid(UnexpectedApiResult)},
        {"redirection: 404", "get-pro-server-redirection", FakeReply::status(404), checkRedirection,
         &typeid(ProServerNotFoundException)},
        {"redirection: 408", "get-pro-server-redirection", FakeReply::status(408), checkRedirection,
         &typeid(TimeOutAPIException)},
        {"redirection: 302", "get-pro-server-redirection",
         FakeReply::status(302).withHeader("Location", "https://elsewhere.example"), checkRedirection,
         &typeid(UnexpectedApiResult)},
        {"support: 400", "contact-support", FakeReply::jsonText(400, "{}"), checkSupport, &typeid(UnexpectedApiResult)},
        {"app versions: no error check", "get-app-versions", FakeReply::jsonText(400, R"({"error":"deprecated_app"})"),
         checkAppVersions, &typeid(JsonTypeError), "minimumAllowedAppVersion"},
    });
}

TEST_F(TessarynApiReplyCheckTest, keysReadMustHaveTheirJsonType) {
    runCheckRows({
        {"event index as a float", "get-perso-vault-events",
         FakeReply::jsonText(200, R"({"events":[{"eventIndex":4.0,"encryptedData":"x","createdAt":"2024-03-05T14:07:09Z"}],)"
                                  R"("otherDevicesMissingEventIds":[]})"),
         checkPersoEvents, &typeid(JsonTypeError), "eventIndex"},
        {"event index as a text", "get-perso-vault-events",
         FakeReply::jsonText(200, R"({"events":[{"eventIndex":"4","encryptedData":"x","createdAt":"2024-03-05T14:07:09Z"}],)"
                                  R"("otherDevicesMissingEventIds":[]})"),
         checkPersoEvents, &typeid(JsonTypeError), "eventIndex"},
        {"bad date", "get-perso-vault-events",
         FakeReply::jsonText(200, R"({"events":[{"eventIndex":4,"encryptedData":"x","createdAt":"yesterday"}],)"
                                  R"("otherDevicesMissingEventIds":[]})"),
         checkPersoEvents, &typeid(JsonFormatError), "createdAt"},
        {"missing list", "get-perso-vault-events", FakeReply::jsonText(200, R"({"events":[]})"), checkPersoEvents,
         &typeid(JsonTypeError), "otherDevicesMissingEventIds"},
        {"body not JSON", "get-perso-vault-events", FakeReply::jsonText(200, "oops"), checkPersoEvents,
         &typeid(JsonSyntaxError)},
        {"body a JSON list", "get-perso-vault-events", FakeReply::jsonText(200, "[]"), checkPersoEvents,
         &typeid(JsonTypeError)},
        {"empty body", "get-perso-vault-events", FakeReply::status(200), checkPersoEvents, &typeid(JsonSyntaxError)},
        {"identifier as a number", "create-shared-vault", FakeReply::jsonText(200, R"({"sharedVaultId":12})"),
         checkCreateSharedVault, &typeid(JsonTypeError), "sharedVaultId"},
        {"identifier missing", "create-shared-vault", FakeReply::jsonText(200, "{}"), checkCreateSharedVault,
         &typeid(JsonTypeError), "sharedVaultId"},
        {"message not a text", "get-contact-messages", FakeReply::jsonText(200, R"({"messages":["m1",2]})"),
         checkContactMessages, &typeid(JsonTypeError), "messages"},
    });
}

TEST_F(TessarynApiReplyCheckTest, typeErrorsNameTheKeyNeverTheValue) {
    answer(QStringLiteral("create-shared-vault"), FakeReply::jsonText(200, R"({"sharedVaultId":["secret-xyz"]})"));
    const personalapitest::Outcome outcome = run(api->createSharedVault(checkTestAccess()));
    EXPECT_TRUE(outcome.failedWith(typeid(JsonTypeError)));
    EXPECT_NE(outcome.message.find("sharedVaultId"), std::string::npos);
    EXPECT_EQ(outcome.message.find("secret-xyz"), std::string::npos) << outcome.message;
}

TEST_F(TessarynApiReplyCheckTest, failureStatusWithoutErrorCodeLeavesOneLogLine) {
    answer(QStringLiteral("send-message-to-trusted-contact"), FakeReply::jsonText(403, R"({"message":"gateway"})"));
    m_reporter->logs.clear();
    EXPECT_TRUE(run(api->sendMessageToTrustedContact(checkTestAccess(), QStringLiteral("rel-1"), QStringLiteral("msg")))
                    .succeeded());
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral(
        "TessarynApi send-message-to-trusted-contact answered 403 without an error code: counted as done")))
        << m_reporter->logs.join(u'\n').toStdString();

    // A success status writes no such line.
    answer(QStringLiteral("send-message-to-trusted-contact"), FakeReply::status(200));
    m_reporter->logs.clear();
    EXPECT_TRUE(run(api->sendMessageToTrustedContact(checkTestAccess(), QStringLiteral("rel-1"), QStringLiteral("msg")))
                    .succeeded());
    for (const QString& line : m_reporter->logs) EXPECT_FALSE(line.startsWith(QStringLiteral("TessarynApi ")));
}

TEST_F(TessarynApiReplyCheckTest, partnerCheckIsTrueOnlyFor204) {
    const std::vector<std::pair<FakeReply, bool>> cases = {
        {FakeReply::status(204), true},
        {FakeReply::status(200), false},
        {FakeReply::jsonText(200, R"({"error":"device_revoked"})"), false},
        {FakeReply::status(404), false},
    };
    for (const auto& [reply, expected] : cases) {
        answer(QStringLiteral("checkPartner"), reply);
        EXPECT_EQ(wait(api->checkIsPartner(QStringLiteral("https://shop.example"))), expected) << reply.statusCode();
    }
}

TEST_F(TessarynApiReplyCheckTest, emergencyMessageMayBeAbsentOrNull) {
    for (const char* body : {R"({"emergencyMessageCheckFrequencyMinutes":30})",
                             R"({"emergencyMessage":null,"emergencyMessageCheckFrequencyMinutes":30})"}) {
        answer(QStringLiteral("get-emergency-message"), FakeReply::jsonText(200, body));
        const EmergencyMessageResponseDto response = wait(api->getEmergencyMessage());
        EXPECT_FALSE(response.emergencyMessageDto.has_value()) << body;
        EXPECT_EQ(response.emergencyMessageCheckFrequencyInMinutes, 30.0);
    }
}

TEST_F(TessarynApiReplyCheckTest, contactBackupsMayBeNullOrMissing) {
    for (const char* body : {R"({"backups":null})", "{}"}) {
        answer(QStringLiteral("get-contact-data-backups"), FakeReply::jsonText(200, body));
        EXPECT_EQ(wait(api->getContactDataBackups(checkTestAccess(), QStringLiteral("rel-1"))), std::nullopt) << body;
    }
}

struct PersonalInsertedMapRow {
    const char* name;
    const char* body;
    std::map<int64_t, int64_t> expected;  // when it is read
    const std::type_info* raises = nullptr;
};

TEST_F(TessarynApiReplyCheckTest, insertedEventIdsMapMustMatchTheQueueSent) {
    const std::vector<PersonalInsertedMapRow> rows = {
        {"one index per tempId", R"({"insertedEventIdsMap":{"0":41,"1":42}})", {{0, 41}, {1, 42}}},
        {"any order", R"({"insertedEventIdsMap":{"1":42,"0":41}})", {{0, 41}, {1, 42}}},
        {"a key that names no tempId sent", R"({"insertedEventIdsMap":{"0":41,"2":42}})", {}, &typeid(UnexpectedApiResult)},
        {"one index twice", R"({"insertedEventIdsMap":{"0":41,"1":41}})", {}, &typeid(UnexpectedApiResult)},
        {"a negative index", R"({"insertedEventIdsMap":{"0":-1,"1":42}})", {}, &typeid(UnexpectedApiResult)},
        {"a key with a leading zero", R"({"insertedEventIdsMap":{"00":41,"1":42}})", {}, &typeid(UnexpectedApiResult)},
        {"a key that is not a number", R"({"insertedEventIdsMap":{"zero":41,"1":42}})", {}, &typeid(UnexpectedApiResult)},
        {"one tempId left out", R"({"insertedEventIdsMap":{"0":41}})", {}, &typeid(IncompleteServerUpdateException)},
        {"an index as a float", R"({"insertedEventIdsMap":{"0":41.0,"1":42}})", {}, &typeid(JsonTypeError)},
        {"no map", R"({})", {}, &typeid(JsonTypeError)},
        {"the error chain first", R"({"error":"shared_vault_access_revoked"})", {}, &typeid(UnexpectedApiResult)},
    };
    const std::vector<EncryptedEventQueueItem> queue = {{0, QStringLiteral("q0")}, {1, QStringLiteral("q1")}};
    for (const PersonalInsertedMapRow& row : rows) {
        SCOPED_TRACE(row.name);
        answer(QStringLiteral("update-perso-vault-events"), FakeReply::jsonText(200, row.body));
        std::map<int64_t, int64_t> inserted;
        const personalapitest::Outcome outcome = run(
            [](const TessarynApi& api, std::vector<EncryptedEventQueueItem> sent,
               std::map<int64_t, int64_t>& out) -> QCoro::Task<> {
                std::vector<EncryptedEvent> missing;
                out = co_await api.updatePersoVaultEvents(QStringLiteral("vs-1"), QStringLiteral("code-1"), 2,
                                                          std::move(sent), std::move(missing));
            }(*api, queue, inserted));
        if (row.raises) {
            EXPECT_TRUE(outcome.failedWith(*row.raises)) << outcome.message;
            EXPECT_TRUE(inserted.empty());
        } else {
            EXPECT_TRUE(outcome.succeeded()) << outcome.message;
            EXPECT_EQ(inserted, row.expected);
        }
    }

    // Shared vaults: the same check, and their own code.
    answer(QStringLiteral("update-shared-vault-events"), FakeReply::jsonText(200, R"({"insertedEventIdsMap":{"0":5,"2":6}})"));
    EXPECT_TRUE(run(api->updateSharedVaultEvents(checkTestAccess(), QStringLiteral("sv-1"), queue, {}))
                    .failedWith(typeid(UnexpectedApiResult)));
    answer(QStringLiteral("update-shared-vault-events"),
           FakeReply::jsonText(200, R"({"error":"shared_vault_access_revoked"})"));
    EXPECT_TRUE(run(api->updateSharedVaultEvents(checkTestAccess(), QStringLiteral("sv-1"), queue, {}))
                    .failedWith(typeid(SharedVaultAccessRevokedException)));
}

// An answer of all events, padded past the size read in a worker thread.
QByteArray checkTestLargeEventsBody(int count, const char* error = nullptr) {
    QByteArray body = error ? QByteArray(R"({"error":")") + error + R"(","allEvents":[)" : QByteArray(R"({"allEvents":[)");
    const QByteArray data(1200, 'x');
    for (int i = 0; i < count; ++i) {
        if (i) body += ',';
        body += R"({"eventIndex":)" + QByteArray::number(i) + R"(,"encryptedData":")" + data +
                R"(","createdAt":"2024-03-05T14:07:09.123Z"})";
    }
    return body + "]}";
}

TEST_F(TessarynApiReplyCheckTest, largeAnswersAreReadWithTheSameChecks) {
    answer(QStringLiteral("get-all-perso-vault-events"), FakeReply::jsonText(200, checkTestLargeEventsBody(1000)));
    const std::vector<ServerEventResponse> events =
        wait(api->getAllPersoVaultEvents(QStringLiteral("vs-1"), QStringLiteral("code-1")));
    ASSERT_EQ(events.size(), 1000u);
    EXPECT_EQ(events.back().eventIndex, 999);

    answer(QStringLiteral("get-all-perso-vault-events"),
           FakeReply::jsonText(200, checkTestLargeEventsBody(1000, "device_revoked")));
    EXPECT_TRUE(run(api->getAllPersoVaultEvents(QStringLiteral("vs-1"), QStringLiteral("code-1")))
                    .failedWith(typeid(PersoDeviceRevokedException)));

    // Checked and decoded off the UI thread: a cut UTF-8 sequence still fails.
    QByteArray notUtf8 = checkTestLargeEventsBody(1000);
    notUtf8.replace(R"("eventIndex":700,"encryptedData":"x)", "\"eventIndex\":700,\"encryptedData\":\"\xC3");
    answer(QStringLiteral("get-all-perso-vault-events"), FakeReply::jsonText(200, notUtf8));
    EXPECT_TRUE(run(api->getAllPersoVaultEvents(QStringLiteral("vs-1"), QStringLiteral("code-1")))
                    .failedWith(typeid(BodyNotUtf8Error)));

    QByteArray broken = checkTestLargeEventsBody(1000);
    broken.replace(R"("eventIndex":500,)", R"("eventIndex":"500",)");
    answer(QStringLiteral("get-all-perso-vault-events"), FakeReply::jsonText(200, broken));
    EXPECT_TRUE(run(api->getAllPersoVaultEvents(QStringLiteral("vs-1"), QStringLiteral("code-1")))
                    .failedWith(typeid(JsonTypeError)));
}

TEST_F(TessarynApiReplyCheckTest, aVersionRouteGoesUnderApiAndTheOthersUnderApi2) {
    TessarynApi trailing(personalapitest::kTestAppVersion, server.origin() + u'/');
    answer(QStringLiteral("checkPartner"), FakeReply::status(204));
    answer(QStringLiteral("get-app-versions"), FakeReply::jsonText(200, R"({"minimumAllowedAppVersion":"1",)"
                                                                         R"("mostRecentVersionByPlatform":{},)"
                                                                         R"("appVersionCheckIntervalInMinutes":1.5})"));
    EXPECT_TRUE(wait(trailing.checkIsPartner(QStringLiteral("https://shop.example"))));
    EXPECT_EQ(wait(trailing.fetchAppVersionInformations()).appVersionCheckIntervalInMinutes, 1.5);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/api/checkPartner")).size(), 1u);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/api2/get-app-versions")).size(), 1u);
    EXPECT_TRUE(server.unmatchedRequests().empty());
}

}  // namespace
