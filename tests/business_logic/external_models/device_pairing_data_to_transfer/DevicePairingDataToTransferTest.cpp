/*
 * Checks reading the data that one device hands to another when they are paired. The payload is
 * one JSON text holding the vault's sync credentials in its metadata and the event list keyed by
 * number. An event of an unfamiliar kind is kept as unknown, but a malformed member refuses the
 * whole payload. Events can then be fetched by kind with getIf and turned into device or recipient
 * records.
 */
#include "business_logic/external_models/device_pairing_data_to_transfer/DevicePairingDataToTransfer.h"

#include "business_logic/external_models/perso_device_dto/DeviceDTO.h"
#include "business_logic/external_models/perso_shared_vault_dto/SharedVaultDTO.h"
#include "business_logic/services/foundation/JsonRead.h"

#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

const char* kEvent = R"({"elId":"1_1","name":"n","code":"c","parentID":"0_0","note":null,"T":"createSecureCode"})";

// Both arguments are pasted in as raw JSON, so a case can also pass something of the wrong shape,
// such as an array for the events.
std::string payload(const std::string& metadata, const std::string& events) {
    return R"({"eventList":)" + events + R"(,"eventQueue":[],"metadata":)" + metadata + "}";
}

const std::string kMetadata =
    R"({"currentDeviceIndex":2,"syncID":"vault-1","syncAuthCode":"auth-secret","syncKey":"key-secret","lastElementIndex":4})";

}  // namespace

TEST(DevicePairingDataToTransfer, ReadsMetadataAndEveryEvent) {
    ScopedRecordingReporter reporter;
    // The keys are texts in the JSON but numbers in the map, so "10" is found with at(10). The
    // order 0, 10, 2 shows that keys needn't arrive sorted.
    const auto data = DevicePairingDataToTransfer::fromJsonText(
        payload(kMetadata, std::string(R"({"0":)") + kEvent + R"(,"10":)" + kEvent + R"(,"2":{"T":"notYetKnown"}})"));
    EXPECT_EQ(data.syncID, "vault-1");
    EXPECT_EQ(data.syncAuthCode, "auth-secret");
    EXPECT_EQ(data.syncKey, "key-secret");
    ASSERT_EQ(data.eventList.size(), 3u);
    EXPECT_FALSE(data.eventList.at(10).isUnknown());
    EXPECT_TRUE(data.eventList.at(2).isUnknown());
    // Both the auth code and the key contain this word, so one check covers the two of them.
    EXPECT_FALSE(data.toString().contains("secret"));
}

TEST(DevicePairingDataToTransfer, PersonalEventsAreReadByKind) {
    ScopedRecordingReporter reporter;
    const auto data = DevicePairingDataToTransfer::fromJsonText(payload(
        kMetadata,
        R"({"1":{"deviceIndex":1,"name":"desk","appVersion":"6.1.0","date":"2024-03-05T14:07:09.123","T":"addDevice"},)"
        R"("2":{"idx":3,"serverId":"v9","name":"Ann","T":"sharedVaultAddRecipient"}})"));
    ASSERT_EQ(data.eventList.size(), 2u);
    // getIf gives a null pointer when the event is of another kind, so the assertion must come
    // before the pointer is used.
    const auto* added = data.eventList.at(1).getIf<DeviceAdditionEvent>();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(DeviceDTO::fromEvent(*added),
              (DeviceDTO{1, "desk", "6.1.0", *DateTimeValue::fromIso8601("2024-03-05T14:07:09.123")}));
    const auto* recipient = data.eventList.at(2).getIf<SharedVaultRecipientAdditionEvent>();
    ASSERT_NE(recipient, nullptr);
    const auto r = PersoSharedVaultRecipient::fromEvent(*recipient);
    EXPECT_EQ(r.idx, 3);
    EXPECT_EQ(r.name, "Ann");
    EXPECT_EQ(r.serverId, "v9");
}

TEST(DevicePairingDataToTransfer, AnyBadMemberRefusesThePayload) {
    ScopedRecordingReporter reporter;
    struct Case {
        std::string text;
        bool typeError;
    };
    // Only the first row is a format error: its key "x" isn't a number though its event is well
    // formed. The others have a member of the wrong type or lack a required one, such as syncID or
    // the whole metadata.
    const Case cases[] = {
        {payload(kMetadata, std::string(R"({"x":)") + kEvent + "}"), false},
        {payload(kMetadata, R"({"1":5})"), true},
        {payload(kMetadata, R"({"1":null})"), true},
        {payload(R"({"syncAuthCode":"a","syncKey":"k"})", "{}"), true},
        {payload(R"({"syncID":null,"syncAuthCode":"a","syncKey":"k"})", "{}"), true},
        {payload(kMetadata, "[]"), true},
        {R"({"eventList":{}})", true},
    };
    for (const auto& c : cases) {
        if (c.typeError) EXPECT_THROW(DevicePairingDataToTransfer::fromJsonText(c.text), JsonTypeError) << c.text;
        else EXPECT_THROW(DevicePairingDataToTransfer::fromJsonText(c.text), JsonFormatError) << c.text;
    }
}
