// Every operation of the personal server client against a local fake: the
// method and path it uses, the body it sends (key order, JSON types, null
// versus absent, "appVersion" first) and what it makes of a plain answer.

#include "business_logic/platform_and_web_services/api/PersonalApiTestFixture.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using personalapitest::apiPathOf;
using testsupport::FakeReply;

namespace {

using PersonalRequestCall = std::function<QCoro::Task<>(const TessarynApi&)>;

// One operation per row, so a new endpoint needs only a new row and a higher row count in the
// test. The row holds both halves of the exchange: what the client must send and what the fake
// server answers.
struct PersonalRequestRow {
    QString route;
    // Compared byte for byte, so a reordered key, an added space, a number sent as a string or a
    // null left out fails the row even when the JSON would mean the same.
    QByteArray expectedBody;  // compact JSON, exactly as sent
    FakeReply reply;
    // The lambdas stored here are coroutines and capture nothing, so their frames never depend on
    // the closure object. The api reference they take must stay valid until the task has finished.
    // Inside them only EXPECT macros work, because ASSERT expands to a plain return, which a
    // coroutine may not contain.
    PersonalRequestCall call;  // runs the operation and checks its result
};

// The body of a shared-vault or trusted-contact call: the three vault keys
// first, then rest (a compact JSON fragment starting with ",", or empty).
QByteArray requestTestAccessBody(const char* rest = "") {
    // The literal leaves the object open and the closing brace is added last, so rest must carry
    // its own leading comma. For example ,"sharedVaultId":"sv-1" gives
    // {"appVersion":"7.3.1","vaultId":"vault-9","vaultAuthCode":"auth-9","deviceIndex":2,"sharedVaultId":"sv-1"},
    // and an empty rest closes the object right after deviceIndex.
    return QByteArray(R"({"appVersion":"7.3.1","vaultId":"vault-9","vaultAuthCode":"auth-9","deviceIndex":2)") + rest +
           "}";
}

// Shared by the personal vault, shared vault and all-events answers. Its index and data are
// repeated as literals in expectRequestTestEvents, so change them together.
const char* const kRequestTestEvent = R"({"eventIndex":4,"encryptedData":"k002-a","createdAt":"2024-03-05T14:07:09.123Z"})";

// Wraps the event in the answer used for both the personal and the shared vault fetch, so one
// checker serves both rows.
FakeReply requestTestEventsReply() {
    // The concatenation has to start from a QByteArray, since two plain C strings cannot be added.
    return FakeReply::jsonText(200, QByteArray(R"({"events":[)") + kRequestTestEvent +
                                        R"(],"otherDevicesMissingEventIds":[1,3]})");
}

// Checks the decoded form of requestTestEventsReply. It is an ordinary function and not a
// coroutine, which is what allows the ASSERT below.
void expectRequestTestEvents(const PersoVaultEventsResponse& response) {
    // Stops here when the count is wrong, so events[0] is never read from an empty vector. Only
    // this function returns early; the calling row carries on, with the failure recorded.
    ASSERT_EQ(response.events.size(), 1u);
    EXPECT_EQ(response.events[0].eventIndex, 4);
    EXPECT_EQ(response.events[0].encryptedData, QStringLiteral("k002-a"));
    // The JSON key is otherDevicesMissingEventIds while the field says Indices, so this also pins
    // the mapping between the two names.
    EXPECT_EQ(response.otherDevicesMissingEventIndices, (std::vector<int64_t>{1, 3}));
}

// The same three values are written out in requestTestAccessBody; a change to one side without the
// other fails every row that uses the pair.
PersoVaultServerAccess requestTestAccess() {
    return PersoVaultServerAccess{QStringLiteral("vault-9"), QStringLiteral("auth-9"), 2};
}

// Operations on the personal vault. They identify themselves with vaultSyncId and syncAuthCode
// instead of the three keys of requestTestAccessBody, so each body is spelled out in full.
std::vector<PersonalRequestRow> vaultRows() {
    return {
        {"create-perso-vault", R"({"appVersion":"7.3.1","syncAuthCode":"code-1"})",
         FakeReply::jsonText(200, R"({"vaultSyncId":"vs-1"})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // The bare string result is taken from the vaultSyncId key of the answer.
             EXPECT_EQ(co_await api.getVaultSyncID(QStringLiteral("code-1")), QStringLiteral("vs-1"));
         }},
        {"get-perso-vault-events",
         R"({"appVersion":"7.3.1","vaultSyncId":"vs-1","syncAuthCode":"code-1","deviceIndex":2,"lastEventIndex":-1})",
         requestTestEventsReply(),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // The last index of -1 must reach the server as the number -1, neither dropped nor
             // turned into null.
             expectRequestTestEvents(
                 co_await api.getPersoVaultEvents(QStringLiteral("vs-1"), QStringLiteral("code-1"), 2, -1));
         }},
        {"update-perso-vault-events",
         R"({"appVersion":"7.3.1","vaultSyncId":"vs-1","syncAuthCode":"code-1","deviceIndex":2,)"
         R"("encryptedEventsQueue":[{"tempId":0,"encryptedData":"q0"},{"tempId":1,"encryptedData":"q1"}],)"
         R"("encryptedMissingEvents":[{"eventIndex":3,"encryptedData":"m3"}]})",
         FakeReply::jsonText(200, R"({"insertedEventIdsMap":{"0":41,"1":42}})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // Queue items are keyed by tempId and missing events by eventIndex. Both are lists of
             // number and text pairs, so the different keys in the expected body show that the two
             // lists were not swapped.
             std::vector<EncryptedEventQueueItem> queue = {{0, QStringLiteral("q0")}, {1, QStringLiteral("q1")}};
             std::vector<EncryptedEvent> missing = {{3, QStringLiteral("m3")}};
             // JSON object keys are always strings, so the client has to turn "0" and "1" back
             // into integers: {"0":41,"1":42} becomes 0 to 41 and 1 to 42, linking each tempId
             // sent to the index the server assigned.
             const std::map<int64_t, int64_t> inserted = co_await api.updatePersoVaultEvents(
                 QStringLiteral("vs-1"), QStringLiteral("code-1"), 2, std::move(queue), std::move(missing));
             EXPECT_EQ(inserted, (std::map<int64_t, int64_t>{{0, 41}, {1, 42}}));
         }},
        {"update-device-sync-status",
         R"({"appVersion":"7.3.1","vaultSyncId":"vs-1","syncAuthCode":"code-1","deviceIndex":2,"lastEventIndex":7,)"
         R"("missingEventIds":[5,6]})",
         FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // Sent under missingEventIds, whereas the device list in the next row reads
             // missingEventIndices. The two spellings belong to different endpoints and must not
             // be unified.
             std::vector<int64_t> missing = {5, 6};
             co_await api.updateDeviceSyncStatus(QStringLiteral("vs-1"), QStringLiteral("code-1"), 2, 7,
                                                 std::move(missing));
         }},
        {"get-device-sync-statuses",
         R"({"appVersion":"7.3.1","vaultSyncId":"vs-1","syncAuthCode":"code-1","deviceIndex":2})",
         FakeReply::jsonText(200, R"({"devices":[{"deviceIndex":1,"appVersion":"7.0.0","lastEventIndex":9,)"
                                  R"("missingEventIndices":[2],"createdAt":"2024-03-01T10:00:00.000Z",)"
                                  R"("activeAt":"2024-03-05T10:00:00.000Z"}]})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             const std::vector<DeviceSyncStatusResponse> devices =
                 co_await api.listDeviceSyncStatuses(QStringLiteral("vs-1"), QStringLiteral("code-1"), 2);
             // An EXPECT followed by an if replaces ASSERT, which cannot be used in a coroutine;
             // without the if, an empty list would be indexed out of range.
             EXPECT_EQ(devices.size(), 1u);
             if (!devices.empty()) {
                 EXPECT_EQ(devices[0].deviceIndex, 1);
                 // The device's own version, 7.0.0, differs from the 7.3.1 in the request, so a
                 // mix-up between the two would show.
                 EXPECT_EQ(devices[0].appVersion, QStringLiteral("7.0.0"));
                 EXPECT_EQ(devices[0].missingEventIndices, std::vector<int64_t>{2});
             }
         }},
        {"get-all-perso-vault-events", R"({"appVersion":"7.3.1","vaultSyncId":"vs-1","syncAuthCode":"code-1"})",
         FakeReply::jsonText(200, QByteArray(R"({"allEvents":[)") + kRequestTestEvent + "]}"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // This answer names its list allEvents, not events, and carries no list of missing
             // indices, so the result is a plain vector.
             const std::vector<ServerEventResponse> events =
                 co_await api.getAllPersoVaultEvents(QStringLiteral("vs-1"), QStringLiteral("code-1"));
             EXPECT_EQ(events.size(), 1u);
         }},
        {"revoke-device",
         R"({"appVersion":"7.3.1","vaultId":"vault-9","syncAuthCode":"code-1","deviceIndex":2,"deviceToRevokeIndex":5})",
         FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // Takes vaultId together with syncAuthCode, a pairing no other row here has. The
             // indices 2 and 5 differ so that swapping the acting device and the revoked one
             // changes the body.
             co_await api.revokeDevice(QStringLiteral("vault-9"), QStringLiteral("code-1"), 2, 5);
         }},
    };
}

// Operations on a shared vault. Each body starts with the access keys from requestTestAccessBody,
// and the fragment passed to it holds only what the operation adds.
std::vector<PersonalRequestRow> sharedVaultRows() {
    return {
        {"create-shared-vault", requestTestAccessBody(), FakeReply::jsonText(200, R"({"sharedVaultId":"sv-1"})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // Nothing but the access keys is sent; the new vault's id comes back from the server.
             EXPECT_EQ(co_await api.createSharedVault(requestTestAccess()), QStringLiteral("sv-1"));
         }},
        {"get-shared-vault-events", requestTestAccessBody(R"(,"lastSharedEventIndex":12,"sharedVaultId":"sv-1")"),
         requestTestEventsReply(),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // Here lastSharedEventIndex comes before sharedVaultId, while the other rows of this
             // group put sharedVaultId first. The byte comparison makes that order part of the
             // expectation.
             expectRequestTestEvents(co_await api.getSharedVaultEvents(requestTestAccess(), 12, QStringLiteral("sv-1")));
         }},
        {"update-shared-vault-events",
         requestTestAccessBody(R"(,"sharedVaultId":"sv-1","encryptedEventsQueue":[{"tempId":0,"encryptedData":"q0"}],)"
                               R"("encryptedMissingEvents":[])"),
         FakeReply::jsonText(200, R"({"insertedEventIdsMap":{"0":7}})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             std::vector<EncryptedEventQueueItem> queue = {{0, QStringLiteral("q0")}};
             // Left empty on purpose: the body must then contain "encryptedMissingEvents":[] and
             // not null or a missing key.
             std::vector<EncryptedEvent> missing;
             const std::map<int64_t, int64_t> inserted = co_await api.updateSharedVaultEvents(
                 requestTestAccess(), QStringLiteral("sv-1"), std::move(queue), std::move(missing));
             EXPECT_EQ(inserted, (std::map<int64_t, int64_t>{{0, 7}}));
         }},
        {"update-shared-vault-device-sync-status",
         requestTestAccessBody(R"(,"sharedVaultId":"sv-1","lastEventIndex":7,"missingEventIds":[])"),
         FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // As with the missing events above, an empty list is sent as [].
             std::vector<int64_t> missingEventIds;
             co_await api.updateSharedVaultDeviceSyncStatus(requestTestAccess(), QStringLiteral("sv-1"), 7,
                                                            std::move(missingEventIds));
         }},
        {"invite-contact-to-shared-vault",
         requestTestAccessBody(R"(,"sharedVaultId":"sv-1","contactRelationshipId":"rel-1",)"
                               R"("allVaultEvents":[{"eventIndex":0,"encryptedData":"e0"}])"),
         FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // Index 0 is a real event index and must be written out as 0, not treated as unset.
             std::vector<EncryptedEvent> events = {{0, QStringLiteral("e0")}};
             co_await api.inviteContactToSharedVault(requestTestAccess(), QStringLiteral("sv-1"),
                                                     QStringLiteral("rel-1"), std::move(events));
         }},
        {"remove-recipient-from-shared-vault",
         requestTestAccessBody(R"(,"sharedVaultId":"sv-1","recipientVaultId":"vault-5")"), FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // The recipient's vault-5 differs from the caller's vault-9, so sending the wrong one
             // of the two ids fails the comparison.
             co_await api.removeRecipientFromSharedVault(requestTestAccess(), QStringLiteral("sv-1"),
                                                         QStringLiteral("vault-5"));
         }},
        {"acknowledge-shared-vault-revocation", requestTestAccessBody(R"(,"sharedVaultId":"sv-1")"),
         FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // Succeeds on a bare 200 status; there is no result to compare, so the row checks
             // only the request and the success.
             co_await api.acknowledgeSharedVaultRevocation(requestTestAccess(), QStringLiteral("sv-1"));
         }},
    };
}

// Operations on trusted contacts. Several of them send exactly the same body, access keys plus
// contactRelationshipId, so for those the route alone tells one operation from another.
std::vector<PersonalRequestRow> contactRows() {
    return {
        {"create-trusted-contact-relationship", requestTestAccessBody(),
         FakeReply::jsonText(200, R"({"contactRelationshipId":"rel-1"})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             EXPECT_EQ(co_await api.createTrustedContactRelationship(requestTestAccess()), QStringLiteral("rel-1"));
         }},
        {"revoke-contact-relationship", requestTestAccessBody(R"(,"contactRelationshipId":"rel-1")"),
         FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // Body and answer are identical to those of the clean-up row that follows; a client
             // that mixed up the two routes would be caught only by the path.
             co_await api.revokeContactRelationship(requestTestAccess(), QStringLiteral("rel-1"));
         }},
        {"clean-up-contact-relationship", requestTestAccessBody(R"(,"contactRelationshipId":"rel-1")"),
         FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             co_await api.cleanupContactRelationship(requestTestAccess(), QStringLiteral("rel-1"));
         }},
        {"generate-contact-invitation",
         requestTestAccessBody(
             R"(,"encryptedContactData":"enc","invitationAuthCode":"inv-code","contactRelationshipId":"rel-1")"),
         FakeReply::jsonText(200, R"({"invitationId":"inv-1","expirationDate":"2024-03-06T14:07:09.123Z"})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // All three texts are strings, so the compiler would accept them in any order.
             // Distinct values make a swapped argument visible in the body.
             const TrustedContactInvitationResponse invitation = co_await api.generateContactInvitation(
                 requestTestAccess(), QStringLiteral("enc"), QStringLiteral("inv-code"), QStringLiteral("rel-1"));
             EXPECT_EQ(invitation.invitationId, QStringLiteral("inv-1"));
             // Compared as a parsed date value, so the client must have decoded the text and not
             // just kept the string.
             EXPECT_EQ(invitation.expirationDate, DateTimeValue::fromIso8601("2024-03-06T14:07:09.123Z").value());
         }},
        {"get-contact-invitation-data",
         requestTestAccessBody(R"(,"invitationId":"inv-1","invitationAuthCode":"inv-code")"),
         FakeReply::jsonText(200, R"({"encryptedContactData":"enc"})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // The answer key is encryptedContactData, the same name the invitation row uses when
             // sending.
             EXPECT_EQ(co_await api.getContactInvitationData(requestTestAccess(), QStringLiteral("inv-1"),
                                                             QStringLiteral("inv-code")),
                       QStringLiteral("enc"));
         }},
        {"get-contact-vault-id", requestTestAccessBody(R"(,"contactRelationshipId":"rel-1")"),
         FakeReply::jsonText(200, R"({"contactVaultId":"vault-5"})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             EXPECT_EQ(co_await api.getContactVaultId(requestTestAccess(), QStringLiteral("rel-1")),
                       QStringLiteral("vault-5"));
         }},
        {"send-message-to-trusted-contact",
         requestTestAccessBody(R"(,"contactRelationshipId":"rel-1","encryptedMessage":"msg")"), FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             co_await api.sendMessageToTrustedContact(requestTestAccess(), QStringLiteral("rel-1"),
                                                      QStringLiteral("msg"));
         }},
        {"get-contact-messages", requestTestAccessBody(R"(,"contactRelationshipId":"rel-1")"),
         FakeReply::jsonText(200, R"({"messages":["m1","m2"]})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // The messages arrive as a plain array of strings, and comparing whole vectors checks
             // their order as well as their content.
             const std::vector<QString> messages =
                 co_await api.getContactMessages(requestTestAccess(), QStringLiteral("rel-1"));
             const std::vector<QString> expected = {QStringLiteral("m1"), QStringLiteral("m2")};
             EXPECT_EQ(messages, expected);
         }},
        {"clean-up-contact-messages", requestTestAccessBody(R"(,"contactRelationshipId":"rel-1")"),
         FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             co_await api.cleanUpContactMessages(requestTestAccess(), QStringLiteral("rel-1"));
         }},
        {"entrust-contact-with-data-backups",
         requestTestAccessBody(R"(,"contactRelationshipId":"rel-1","encryptedDeviceBackups":"backups")"),
         FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // The backups go out as encryptedDeviceBackups but come back under the key backups in
             // the next row.
             co_await api.entrustContactWithDataBackups(requestTestAccess(), QStringLiteral("rel-1"),
                                                        QStringLiteral("backups"));
         }},
        {"get-contact-data-backups", requestTestAccessBody(R"(,"contactRelationshipId":"rel-1")"),
         FakeReply::jsonText(200, R"({"backups":"k002-backups"})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // The operation returns an optional; comparing with a filled one makes an empty
             // result fail instead of passing as an empty string.
             EXPECT_EQ(co_await api.getContactDataBackups(requestTestAccess(), QStringLiteral("rel-1")),
                       std::optional<QString>(QStringLiteral("k002-backups")));
         }},
        {"stop-trusting-contact-with-data-backups", requestTestAccessBody(R"(,"contactRelationshipId":"rel-1")"),
         FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             co_await api.stopTrustingContactWithDataBackups(requestTestAccess(), QStringLiteral("rel-1"));
         }},
    };
}

// Expected body of the support row. Built at run time because appVersion here comes from
// getAppVersionWithBuildNumber and not from the fixed 7.3.1 of the other rows. Null organisation
// fields stay present as null. In the raw literal \n is a backslash and an n, the JSON escape for
// the real newline in the log text.
QByteArray requestTestSupportBody() {
    return QByteArray(R"({"appVersion":")") + getAppVersionWithBuildNumber().toUtf8() +
           R"(","isPro":false,"bankName":null,"serverUrl":null,"osFamily":"linux","osNameAndVersion":"Debian 12",)"
           R"("deviceType":"Linux","deviceName":"desk","installType":"store","deviceUUID":"uuid-1",)"
           R"("emailObject":"Subject","emailAddress":"me@example.com","emailMessage":"Hello",)"
           R"("logs":{"v6-local-2024-03-05.log":"line 1\nline 2","v6-local-2024-03-04.log":""}})";
}

// The remaining operations: one-time transfers, lookups, support and version or emergency
// information. They share no common keys apart from appVersion, and the answers range over 200,
// 201 and 204, all of which must count as success.
std::vector<PersonalRequestRow> serviceRows() {
    return {
        {"sendEncryptedDataForOneTimeSync",
         R"({"appVersion":"7.3.1","encryptedData":"payload","syncCode":"half","syncType":"DATA_RECOVERY",)"
         R"("vaultSyncId":"vs-1","vaultAuthCode":"auth-9","deviceIndex":2})",
         FakeReply::jsonText(201, R"({"syncId":"t-1","expirationDate":"2024-03-05T15:07:09.123Z"})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // The transfer type is an enum in the client and a fixed word on the wire:
             // dataRecovery becomes DATA_RECOVERY here and passwordRecovery becomes
             // PASSWORD_RECOVERY in the next row.
             const PhysicalDataTransferServerMetadata metadata = co_await api.sendPhysicalTransferEncryptedData(
                 QStringLiteral("payload"), QStringLiteral("half"), PhysicalDataTransferType::dataRecovery,
                 QStringLiteral("vs-1"), QStringLiteral("auth-9"), 2);
             EXPECT_EQ(metadata.syncId, QStringLiteral("t-1"));
         }},
        {"getEncryptedDataForOneTimeSync",
         R"({"appVersion":"7.3.1","syncId":"t-1","syncCode":"half","syncType":"PASSWORD_RECOVERY"})",
         FakeReply::jsonText(200, R"({"data":"payload"})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             EXPECT_EQ(co_await api.getPhysicalTransferEncryptedData(QStringLiteral("t-1"), QStringLiteral("half"),
                                                                     PhysicalDataTransferType::passwordRecovery),
                       QStringLiteral("payload"));
         }},
        {"getOneTimeSyncStatus", R"({"appVersion":"7.3.1","syncId":"t-1","syncCode":"half","syncType":"NEW_DEVICE"})",
         FakeReply::jsonText(200, R"({"syncStatus":"COMPLETE"})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // No transfer type is passed, yet the body must still contain syncType, with
             // NEW_DEVICE as its value. The cancel row relies on the same rule.
             EXPECT_EQ(co_await api.getPhysicalTransferStatus(QStringLiteral("t-1"), QStringLiteral("half")),
                       PhysicalDataTransferStatus::complete);
         }},
        {"cancelOneTimeSync", R"({"appVersion":"7.3.1","syncId":"t-1","syncCode":"half","syncType":"NEW_DEVICE"})",
         FakeReply::status(200),
         [](const TessarynApi& api) -> QCoro::Task<> {
             co_await api.cancelPhysicalTransfer(QStringLiteral("t-1"), QStringLiteral("half"));
         }},
        {"set-device-socket-port", R"({"appVersion":"7.3.1","deviceUuid":"uuid-1","socketPort":56789})",
         FakeReply::jsonText(200, "not even JSON: the body is not read"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // 56789 is above 32767, so it would not survive a signed 16-bit integer on the way
             // into the body. The reply is deliberately not JSON: a client that began parsing it
             // would fail this row.
             co_await api.setDeviceSocketPort(QStringLiteral("uuid-1"), 56789);
         }},
        {"get-pro-server-redirection", R"({"appVersion":"7.3.1","url":"https://corp.example/login"})",
         FakeReply::jsonText(200, R"({"redirectionUrl":"https://pro.corp.example"})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             EXPECT_EQ(co_await api.getProServerRedirection(QStringLiteral("https://corp.example/login")),
                       std::optional<QString>(QStringLiteral("https://pro.corp.example")));
         }},
        {"checkPartner", R"({"appVersion":"7.3.1","dataReceiverUrl":"https://shop.example","baseVersion":"7.3.1"})",
         FakeReply::status(204),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // A 204 has no body, so the status alone has to produce true. The app version appears
             // twice in this request, as appVersion and as baseVersion.
             EXPECT_TRUE(co_await api.checkIsPartner(QStringLiteral("https://shop.example")));
         }},
        {"contact-support", requestTestSupportBody(), FakeReply::status(204),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // Only some fields are set. The values for isPro, osFamily, deviceType and
             // installType in the expected body are therefore the ones used when the caller gives
             // none.
             ContactSupportRequest request;
             request.osNameAndVersion = QStringLiteral("Debian 12");
             request.deviceName = QStringLiteral("desk");
             request.deviceUUID = QStringLiteral("uuid-1");
             request.emailObject = QStringLiteral("Subject");
             request.emailAddress = QStringLiteral("me@example.com");
             request.emailMessage = QStringLiteral("Hello");
             // The newer log is listed first and must stay first, so the logs object keeps
             // insertion order; sorting by name would put 03-04 ahead of 03-05. The second text is
             // a null QString, which must be sent as "" and not as null.
             request.logs = {{QStringLiteral("v6-local-2024-03-05.log"), QStringLiteral("line 1\nline 2")},
                             {QStringLiteral("v6-local-2024-03-04.log"), QString()}};
             co_await api.contactSupport(std::move(request));
         }},
        {"get-app-versions", R"({"appVersion":"7.3.1"})",
         FakeReply::jsonText(200, R"({"minimumAllowedAppVersion":"7.0.0","mostRecentVersionByPlatform":)"
                                  R"({"linux":"7.4.0","iOS":null},"appVersionCheckIntervalInMinutes":360})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // The answer contains a null version for iOS, which must not make decoding of the
             // whole answer fail.
             const AppVersionInformationsDto versions = co_await api.fetchAppVersionInformations();
             EXPECT_EQ(versions.minimumAllowedAppVersion, QStringLiteral("7.0.0"));
             EXPECT_EQ(versions.mostRecentVersionFor(QStringLiteral("linux")), QStringLiteral("7.4.0"));
         }},
        {"get-emergency-message", R"({"appVersion":"7.3.1"})",
         FakeReply::jsonText(200, R"({"emergencyMessage":{"en":"Update now","fr":"Mettez à jour","hideLinux":false},)"
                                  R"("emergencyMessageCheckFrequencyMinutes":30})"),
         [](const TessarynApi& api) -> QCoro::Task<> {
             // The message object mixes texts per language with the boolean hideLinux, so the
             // decoder cannot assume that every member is a string.
             const EmergencyMessageResponseDto message = co_await api.getEmergencyMessage();
             EXPECT_TRUE(message.emergencyMessageDto.has_value());
             // Guards the access to the optional, since EXPECT_TRUE lets the row continue after a
             // failure.
             if (message.emergencyMessageDto) {
                 EXPECT_EQ(message.emergencyMessageDto->fr, QStringLiteral("Mettez à jour"));
             }
             // Compared as a floating-point number although the JSON holds the integer 30. The
             // JSON key lacks the In that the field name has.
             EXPECT_EQ(message.emergencyMessageCheckFrequencyInMinutes, 30.0);
         }},
    };
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class TessarynApiRequestTest : public personalapitest::PersonalApiTest {};

// Runs the whole table against one fixture, so all rows share a single fake server and client.
// Each row prepares its answer, runs the call and then inspects the recorded request.
TEST_F(TessarynApiRequestTest, everyOperationPostsItsRouteWithItsBodyAndReadsThePlainAnswer) {
    std::vector<PersonalRequestRow> rows = vaultRows();
    // Elements of a braced list are const, so group is taken by value: the copy can be modified
    // and its rows moved out. A const reference would not allow the inner loop's non-const row.
    for (auto group : {sharedVaultRows(), contactRows(), serviceRows()}) {
        for (PersonalRequestRow& row : group) rows.push_back(std::move(row));
    }
    // Guards against a row being lost unnoticed: 7 vault, 7 shared vault, 12 contact and 10
    // service rows make 36. Adjust it when adding an operation.
    ASSERT_EQ(rows.size(), 36u);
    int firstVersionRoutes = 0;
    for (const PersonalRequestRow& row : rows) {
        // Puts the route into each failure message, without which a failure in the loop would not
        // say which row it came from.
        SCOPED_TRACE(row.route.toStdString());
        const QString path = apiPathOf(row.route);
        // Counts the routes that resolve to a path under /api/; the total is checked after the
        // loop, so moving a route to or from that prefix needs a matching change there.
        if (path.startsWith(QStringLiteral("/api/"))) ++firstVersionRoutes;
        // The answer has to be registered before the call, or the server would have nothing to
        // give for this path.
        answer(row.route, row.reply);
        // Tells whether the operation itself finished without an error. Mismatches found by the
        // row's own EXPECT lines are recorded separately and do not change this value.
        EXPECT_TRUE(run(row.call(*api)).succeeded());
        const std::vector<testsupport::RecordedRequest> received = server.requestsTo(path);
        // Exactly one request also means no silent retry. It relies on each route having one row,
        // as the server is shared, and it protects received[0] below. A failure here ends the
        // whole test, leaving later rows unrun.
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].method, QByteArray("POST"));
        EXPECT_EQ(received[0].body, row.expectedBody);
        // Partly repeats the body comparison, but also catches a row whose handwritten expected
        // body has the wrong first key.
        EXPECT_EQ(received[0].jsonKeys().value(0), QStringLiteral("appVersion"));
    }
    EXPECT_EQ(firstVersionRoutes, 4);
    // Catches stray calls: a request to a path with no prepared answer would not show up in the
    // per-route counts above.
    EXPECT_TRUE(server.unmatchedRequests().empty());
}

// Counterpart to the support row in the table, where the organisation fields are null and isPro is
// false.
TEST_F(TessarynApiRequestTest, supportRequestSendsTheVaultsOrganisationWhenGiven) {
    // Answers 200 where the table's support row answers 204, so both are covered as success.
    answer(QStringLiteral("contact-support"), FakeReply::status(200));
    ContactSupportRequest request;
    request.isPro = true;
    request.bankName = QStringLiteral("Acme");
    request.serverUrl = QStringLiteral("https://pro.acme.example");
    EXPECT_TRUE(run(api->contactSupport(request)).succeeded());
    // Each test gets a fresh fixture, so the first recorded request is the one just sent. The body
    // is read by key here, because only a few fields matter and their order is covered by the
    // table.
    const Json body = server.requests().at(0).json();
    // Comparing Json values checks the type too: the text "true" would not equal the boolean.
    EXPECT_EQ(body.at("isPro"), Json(true));
    EXPECT_EQ(body.at("bankName"), Json("Acme"));
    EXPECT_EQ(body.at("serverUrl"), Json("https://pro.acme.example"));
    EXPECT_EQ(body.at("appVersion"), Json(getAppVersionWithBuildNumber().toStdString()));
    // Makes sure the two version sources really differ; if they were equal, the line above could
    // not tell which one the client had used.
    EXPECT_NE(body.at("appVersion"), Json(personalapitest::kTestAppVersion.toStdString()));
}

}  // namespace
