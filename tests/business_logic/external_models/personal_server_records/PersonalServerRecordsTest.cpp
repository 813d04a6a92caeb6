/*
 * Pins down how JSON from the server and from other devices becomes typed records, and how those
 * records are written back, compared, hashed and printed. Bad input is sorted into two kinds:
 * JsonTypeError for a missing key or a value of the wrong JSON kind, and JsonFormatError for text
 * that has the right kind but cannot be read. Many tests run a table of small JSON texts through
 * one reader and print the failing text. Text forms are checked too, because several records must
 * mask their secret fields there. The last part feeds equal and unequal records to a shared
 * template, so that hash and equality cannot drift apart.
 */
#include "business_logic/external_models/app_version_informations_dto/AppVersionInformationsDto.h"
#include "business_logic/external_models/data_backup/DataBackupToEncrypt.h"
#include "business_logic/external_models/device_sync_status/DeviceSyncStatusResponse.h"
#include "business_logic/external_models/emergency_message/EmergencyMessage.h"
#include "business_logic/external_models/install_type/InstallType.h"
#include "business_logic/external_models/perso_device_dto/DeviceDTO.h"
#include "business_logic/external_models/perso_shared_vault_dto/SharedVaultDTO.h"
#include "business_logic/external_models/perso_vault_events_response/PersoVaultEventsResponse.h"
#include "business_logic/external_models/physical_data_transfer/PhysicalDataTransfer.h"
#include "business_logic/external_models/tessaryn_api_response/TessarynApiResponse.h"
#include "business_logic/external_models/trusted_contact_data/TrustedContactData.h"
#include "business_logic/external_models/trusted_contact_dto/TrustedContactDTO.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Keeps the two read failures apart, so a case table can say which one it expects: Type stands for
// JsonTypeError and Format for JsonFormatError.
enum class Outcome { Ok, Type, Format };

// Turns the exception thrown by f into a value that can sit in a table beside the input. Just the
// two JSON errors are caught; another exception leaves this function and fails the running test,
// so it cannot pass as one of the expected outcomes.
Outcome outcomeOf(const std::function<void()>& f) {
    try {
        f();
        return Outcome::Ok;
    } catch (const JsonTypeError&) {
        return Outcome::Type;
    } catch (const JsonFormatError&) {
        return Outcome::Format;
    }
}

// Carries no trailing Z and has exactly three fraction digits. The metadata test compares it with
// the output of toIso8601, so both details have to survive reading and writing.
const char* kDate = "2024-03-05T14:07:09.123";

}  // namespace

TEST(PersoVaultEventsResponse, ReadsEventsAndRefusesTheWholeReplyOnAnyBadPart) {
    // The first date is marked UTC with Z, while the second has neither Z nor a fraction; both are
    // valid. The unknown key "extra" must be ignored, and the key otherDevicesMissingEventIds
    // fills a field with a slightly different name.
    const auto r = PersoVaultEventsResponse::fromJson(
        R"({"events":[{"eventIndex":4,"encryptedData":"formatK002-a-b","createdAt":"2024-03-05T14:07:09.123Z"},)"
        R"({"eventIndex":5,"encryptedData":"formatK002-c-d","createdAt":"2024-03-05T14:07:09"}],)"
        R"("otherDevicesMissingEventIds":[1,2],"extra":true})");
    // ASSERT stops the test here on a wrong size, because the next lines index into the vector.
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[1].eventIndex, 5);
    EXPECT_EQ(r.events[0].encryptedData, "formatK002-a-b");
    EXPECT_EQ(r.otherDevicesMissingEventIndices, (std::vector<int64_t>{1, 2}));
    // The encrypted text is replaced by *** and createdAt is left out, so printing a reply does
    // not reveal event contents.
    EXPECT_EQ(r.toString(),
              "PersoVaultEventsResponse(events: [ServerEventResponse(eventIndex: 4, encryptedData: ***), "
              "ServerEventResponse(eventIndex: 5, encryptedData: ***)], otherDevicesMissingEventIndices: [1, 2])");

    // Empty lists are a valid answer. A missing list is not, as the first case of the table below
    // shows.
    const auto empty = PersoVaultEventsResponse::fromJson(R"({"events":[],"otherDevicesMissingEventIds":[]})");
    EXPECT_TRUE(empty.events.empty());
    EXPECT_TRUE(empty.otherDevicesMissingEventIndices.empty());

    struct Case {
        const char* json;
        Outcome outcome;
    };
    // One bad part spoils the whole reply, even when the rest is good. Integers are strict: 1.0 is
    // refused as an index although its value is whole. A missing createdAt is a Type failure, but
    // "yesterday" is text as required and fails later, as a Format failure. The same split holds
    // for the whole text: [] parses but is no object, while the unclosed last text does not parse
    // at all.
    const Case cases[] = {
        {R"({"events":[]})", Outcome::Type},
        {R"({"events":[3],"otherDevicesMissingEventIds":[]})", Outcome::Type},
        {R"({"events":[],"otherDevicesMissingEventIds":[1,2.5]})", Outcome::Type},
        {R"({"events":[],"otherDevicesMissingEventIds":[1.0]})", Outcome::Type},
        {R"({"events":[{"eventIndex":1,"encryptedData":"x","createdAt":"yesterday"}],"otherDevicesMissingEventIds":[]})",
         Outcome::Format},
        {R"({"events":[{"eventIndex":1,"encryptedData":"x"}],"otherDevicesMissingEventIds":[]})", Outcome::Type},
        {R"({"events":[{"eventIndex":1.0,"encryptedData":"x","createdAt":"2024-01-01T00:00:00"}],"otherDevicesMissingEventIds":[]})",
         Outcome::Type},
        {R"({"events":[{"eventIndex":1,"encryptedData":null,"createdAt":"2024-01-01T00:00:00"}],"otherDevicesMissingEventIds":[]})",
         Outcome::Type},
        {R"([])", Outcome::Type},
        {R"({"events":[)", Outcome::Format},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcomeOf([&] { PersoVaultEventsResponse::fromJson(c.json); }), c.outcome) << c.json;
}

// Late: behind the most advanced device of the answer and missing something.
TEST(DeviceSyncStatusResponse, LateFlagOfAnAnswer) {
    // Both dates are the same for every device built here, so differences between the cases come
    // from the event indexes alone.
    const auto at = *DateTimeValue::fromUtcFields(2024, 3, 5, 14);
    const auto device = [&](int64_t index, int64_t last, std::vector<int64_t> missing) {
        return DeviceSyncStatusResponse{index, QStringLiteral("6.1.0"), last, std::move(missing), at, at};
    };
    struct Case {
        const char* name;
        std::vector<DeviceSyncStatusResponse> answer;
        std::vector<bool> late;
    };
    // The highest last index in each answer is the yardstick. In the first case it is 40: the
    // third device stands at 37 and misses event 38, so both conditions hold and it is late. With
    // nothing missing, 37 alone is not enough. In the third case the device at 40 misses event 5
    // but is behind nobody, and the one at 39 misses nothing. A lone device is its own maximum, so
    // even -1 with a missing event is not late.
    const Case cases[] = {
        {"40, 40, 37 missing [38]: only the third", {device(1, 40, {}), device(2, 40, {}), device(3, 37, {38})},
         {false, false, true}},
        {"40, 40, 37 missing nothing: none", {device(1, 40, {}), device(2, 40, {}), device(3, 37, {})},
         {false, false, false}},
        {"the most advanced device missing events is not late", {device(1, 40, {5}), device(2, 39, {})},
         {false, false}},
        {"one device alone", {device(1, -1, {0})}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole answer has to be passed at once, since lateness depends on the highest index
        // among all its devices. The loop below also relies on the statuses coming back in the
        // order of the responses.
        const std::vector<DeviceStatus> statuses = DeviceStatus::fromResponses(c.answer);
        ASSERT_EQ(statuses.size(), c.late.size());
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            EXPECT_EQ(statuses[i].deviceIndex, c.answer[i].deviceIndex);
            EXPECT_EQ(statuses[i].late, c.late[i]) << i;
            EXPECT_FALSE(statuses[i].reservedFlag);
        }
    }
    // An empty answer has no highest index to compare with, so it is reported by its own exception
    // instead of giving an empty list.
    EXPECT_THROW(DeviceStatus::fromResponses({}), EmptyDeviceStatusListException);
    // The reserved flag does not take part in equality; the late flag does.
    DeviceStatus a = DeviceStatus::fromResponse(device(1, 3, {}));
    DeviceStatus b = a;
    b.reservedFlag = true;
    EXPECT_EQ(a, b);
    // The reserved flag still differs at this point and was just shown not to matter, so the
    // inequality below comes from the late flag alone.
    b.late = true;
    EXPECT_NE(a, b);
}

TEST(DeviceSyncStatusResponse, StrictIntegersAndDates) {
    // One date ends in Z and the other does not, so the test can see that isUtc follows the text
    // of each date separately.
    const auto r = DeviceSyncStatusResponse::fromMap(parseJson(
        R"({"deviceIndex":2,"appVersion":"6.1.0","lastEventIndex":12,"missingEventIndices":[3,7],)"
        R"("createdAt":"2024-03-05T14:07:09.123Z","activeAt":"2024-03-06T10:00:00.000"})"));
    EXPECT_EQ(r.deviceIndex, 2);
    EXPECT_EQ(r.lastEventIndex, 12);
    EXPECT_EQ(r.missingEventIndices, (std::vector<int64_t>{3, 7}));
    EXPECT_TRUE(r.createdAt.isUtc);
    EXPECT_FALSE(r.activeAt.isUtc);
    const auto status = DeviceStatus::fromResponse(r);
    // The status takes over the index, the version and both dates. The late flag of a single
    // converted response equals the default of a freshly built status, as there are no other
    // devices to compare with.
    EXPECT_EQ(status, (DeviceStatus{2, "6.1.0", r.createdAt, r.activeAt}));

    // The placeholders stand for raw JSON, not for text values, so a case that wants a JSON string
    // has to bring its own quotes. That lets one template produce numbers, lists, null and
    // strings.
    const char* base = R"({"deviceIndex":2,"appVersion":"6.1.0","lastEventIndex":%1,"missingEventIndices":%2,)"
                       R"("createdAt":"2024-03-05T14:07:09.123Z","activeAt":%3})";
    struct Case {
        const char* last;
        const char* missing;
        const char* active;
        Outcome outcome;
    };
    // The first case proves that the template itself is valid, so the later failures come from the
    // one part each of them changes. Month 13 is text of the right kind and gives Format, while a
    // date sent as a number is refused by its kind and gives Type.
    const Case cases[] = {
        {"12", "[]", "\"2024-03-06T10:00:00\"", Outcome::Ok},
        {"12.0", "[]", "\"2024-03-06T10:00:00\"", Outcome::Type},
        {"12", "[\"3\"]", "\"2024-03-06T10:00:00\"", Outcome::Type},
        {"12", "null", "\"2024-03-06T10:00:00\"", Outcome::Type},
        {"12", "[]", "\"2024-13-06T10:00:00\"", Outcome::Format},
        {"12", "[]", "1709719200000", Outcome::Type},
    };
    for (const auto& c : cases) {
        // The three-argument form of arg replaces all placeholders in one pass, so text that was
        // put in is not searched for placeholders again.
        const std::string json = QString::fromLatin1(base).arg(c.last, c.missing, c.active).toStdString();
        EXPECT_EQ(outcomeOf([&] { DeviceSyncStatusResponse::fromMap(parseJson(json)); }), c.outcome) << json;
    }
}

TEST(TrustedContactData, WritesFourKeysAndReadsBackTheThreeTexts) {
    const TrustedContactData d{"c2VjcmV0LWtleS1ieXRlcy0zMi1sb25nLWFhYWFhYWE=", "Alice", "rel-1", std::nullopt};
    const Json j = d.toJson();
    // The comparison is on text, so key names, key order and the null are all fixed. A missing
    // vault id is written as an explicit null and its key is not dropped.
    EXPECT_EQ(compactJson(j),
              R"({"secretKey":"c2VjcmV0LWtleS1ieXRlcy0zMi1sb25nLWFhYWFhYWE=","name":"Alice","contactRelationshipID":"rel-1","serverVaultId":null})");
    const auto back = TrustedContactData::fromJson(j);
    EXPECT_EQ(back.secretKey, d.secretKey);
    EXPECT_EQ(back.name, d.name);
    EXPECT_EQ(back.contactRelationshipID, d.contactRelationshipID);
    // The secret key must not show up in the text form, where it could end up in a log or an error
    // message.
    EXPECT_FALSE(back.toString().contains(d.secretKey));
    // The contactRelationshipID is absent here, and a missing text counts as a wrong type.
    EXPECT_THROW(TrustedContactData::fromJson(parseJson(R"({"secretKey":"k","name":"n"})")), JsonTypeError);

    const auto invitation = TrustedContactInvitationResponse::fromMap(
        parseJson(R"({"invitationId":"inv-9","expirationDate":"2024-03-05T14:07:09.000Z"})"));
    EXPECT_EQ(invitation.invitationId, "inv-9");
    EXPECT_TRUE(invitation.expirationDate.isUtc);
    // Both keys are present and hold text, so the type checks pass and it is the parsing of the
    // date that fails.
    EXPECT_EQ(outcomeOf([] { TrustedContactInvitationResponse::fromMap(parseJson(R"({"invitationId":"i","expirationDate":"x"})")); }),
              Outcome::Format);
}

TEST(DataBackups, JsonFormsAndRedactedTextForms) {
    // The two values differ, so exchanging the fields while writing or reading would be noticed.
    const DataBackupToEncrypt backup{"sync-key-secret", "auth-code-secret"};
    EXPECT_EQ(compactJson(backup.toJson()), R"({"syncKey":"sync-key-secret","authCode":"auth-code-secret"})");
    EXPECT_EQ(DataBackupToEncrypt::fromJson(backup.toJson()), backup);
    EXPECT_EQ(backup.toString(), "DataBackupToEncrypt(syncKey: ***, authCode: ***)");
    EXPECT_THROW(DataBackupToEncrypt::fromJson(parseJson(R"({"syncKey":"k","authCode":1})")), JsonTypeError);

    // The backup is a single text that happens to contain a JSON list. It must stay text: the
    // expected output below has escaped quotes inside a string, not a nested list.
    const DataBackupToRestore restore{"vault-7", R"(["formatP003-a","formatP003-b"])"};
    EXPECT_EQ(compactJson(restore.toJson()),
              R"({"contactSyncID":"vault-7","encryptedDataBackup":"[\"formatP003-a\",\"formatP003-b\"]"})");
    const auto back = DataBackupToRestore::fromJson(restore.toJson());
    EXPECT_EQ(back.contactSyncID, restore.contactSyncID);
    EXPECT_EQ(back.encryptedDataBackup, restore.encryptedDataBackup);
    EXPECT_THROW(DataBackupToRestore::fromJson(parseJson(R"({"contactSyncID":"v"})")), JsonTypeError);
}

TEST(PhysicalDataTransfer, CodesServerTextsAndMetadata) {
    // The three parts are joined by hyphens in the order they are given, which yields
    // sync42-AbCd1234-ZyXw9876.
    const PhysicalDataTransferDTO dto("sync42", "AbCd1234", "ZyXw9876", DateTimeValue::fromMilliseconds(0, true));
    EXPECT_EQ(dto.physicalTransferCodes, "sync42-AbCd1234-ZyXw9876");
    EXPECT_FALSE(dto.toString().contains("AbCd1234"));

    EXPECT_EQ(physicalDataTransferTypeServerText(PhysicalDataTransferType::dataRecovery), "DATA_RECOVERY");
    EXPECT_EQ(physicalDataTransferTypeServerText(PhysicalDataTransferType::passwordRecovery), "PASSWORD_RECOVERY");
    // This is the one type whose server text does not follow from its enumerator name, so the text
    // cannot be derived by changing the case of the name.
    EXPECT_EQ(physicalDataTransferTypeServerText(PhysicalDataTransferType::devicePairing), "NEW_DEVICE");
    EXPECT_EQ(physicalDataTransferTypeTextForm(PhysicalDataTransferType::devicePairing),
              "PhysicalDataTransferType.devicePairing");
    EXPECT_EQ(physicalDataTransferStatusFromServerText("PENDING"), PhysicalDataTransferStatus::pending);
    EXPECT_EQ(physicalDataTransferStatusFromServerText("COMPLETE"), PhysicalDataTransferStatus::complete);
    EXPECT_EQ(physicalDataTransferStatusFromServerText("EXPIRED"), PhysicalDataTransferStatus::expired);
    // Matching is case-sensitive, and an unknown status gives an empty optional instead of an
    // exception, so callers have to handle that case.
    EXPECT_EQ(physicalDataTransferStatusFromServerText("pending"), std::nullopt);
    EXPECT_EQ(physicalDataTransferStatusTextForm(PhysicalDataTransferStatus::expired), "PhysicalDataTransferStatus.expired");

    // This reader takes the raw JSON text and parses it itself, unlike the readers that are handed
    // a parsed value.
    const auto m = PhysicalDataTransferServerMetadata::fromJson(R"({"syncId":"s1","expirationDate":"2024-03-05T14:07:09.123"})");
    EXPECT_EQ(m.syncId, "s1");
    EXPECT_EQ(m.expirationDate.toIso8601(), kDate);
    EXPECT_THROW(PhysicalDataTransferServerMetadata::fromJson(R"({"syncId":5,"expirationDate":"2024-03-05"})"), JsonTypeError);
    // A bare string is valid JSON, so parsing succeeds and the refusal comes from the check that
    // the top level is an object.
    EXPECT_THROW(PhysicalDataTransferServerMetadata::fromJson(R"("s1")"), JsonTypeError);
}

TEST(AppVersionInformationsDto, ReadsAnyNumberForTheIntervalAndComparesKnownPlatformsOnly) {
    // The interval is written as the integer 30 here and as 30.0 for the second record. Both are
    // accepted and stored as the same floating-point value.
    const auto a = AppVersionInformationsDto::fromJson(parseJson(
        R"({"minimumAllowedAppVersion":"6.0.0","mostRecentVersionByPlatform":{"linux":"6.2.0","iOS":null,"web":"1"},)"
        R"("appVersionCheckIntervalInMinutes":30})"));
    EXPECT_EQ(a.appVersionCheckIntervalInMinutes, 30.0);
    EXPECT_EQ(a.mostRecentVersionFor("linux"), QString("6.2.0"));
    EXPECT_EQ(a.mostRecentVersionFor("iOS"), std::nullopt);
    auto b = AppVersionInformationsDto::fromJson(parseJson(
        R"({"minimumAllowedAppVersion":"6.0.0","mostRecentVersionByPlatform":{"iOS":null,"linux":"6.2.0","web":"2"},)"
        R"("appVersionCheckIntervalInMinutes":30.0})"));
    // The platforms come in another order and "web" changes from 1 to 2, yet the records are
    // equal: values are compared per known platform, and "web" is not one of them. Adding
    // "windows" next does break equality, because that platform is known.
    EXPECT_EQ(a, b);
    b.mostRecentVersionByPlatform.push_back({"windows", "6.3"});
    EXPECT_NE(a, b);
    EXPECT_EQ(AppVersionInformationsDto::fromJson(parseJson(
                  R"({"minimumAllowedAppVersion":"1","mostRecentVersionByPlatform":{},"appVersionCheckIntervalInMinutes":30.5})"))
                  .appVersionCheckIntervalInMinutes,
              30.5);
    // The fallback names no platform versions and asks for a check every 360 minutes, which is six
    // hours.
    const auto fallback = AppVersionInformationsDto::fallback();
    EXPECT_EQ(fallback.minimumAllowedAppVersion, "0.0.0");
    EXPECT_TRUE(fallback.mostRecentVersionByPlatform.empty());
    EXPECT_EQ(fallback.appVersionCheckIntervalInMinutes, 360.0);

    // Each text breaks one rule: a version given as a number, a list where a map belongs, an
    // interval in quotes, and a missing minimum version. A null version is allowed, as iOS shows
    // above, but a number is not.
    const char* bad[] = {
        R"({"minimumAllowedAppVersion":"1","mostRecentVersionByPlatform":{"linux":6},"appVersionCheckIntervalInMinutes":30})",
        R"({"minimumAllowedAppVersion":"1","mostRecentVersionByPlatform":[],"appVersionCheckIntervalInMinutes":30})",
        R"({"minimumAllowedAppVersion":"1","mostRecentVersionByPlatform":{},"appVersionCheckIntervalInMinutes":"30"})",
        R"({"mostRecentVersionByPlatform":{},"appVersionCheckIntervalInMinutes":30})",
    };
    for (const char* json : bad) EXPECT_THROW(AppVersionInformationsDto::fromJson(parseJson(json)), JsonTypeError) << json;
}

TEST(EmergencyMessageDto, AllTwelveKeysRoundTripAndWrongTypesAreRefused) {
    // Written in exactly the order in which toJson emits its keys, because the result is compared
    // with this text character by character. The nulls are part of it as well.
    const char* full =
        R"({"publishDate":"2024-03-05T14:07:09.123","maxDate":null,"minVersion":"6.0","maxVersion":null,)"
        R"("hideAndroid":true,"hideWindows":null,"hideIOS":false,"hideMacOS":null,"hideLinux":true,)"
        R"("link":"https://example.com/info","fr":"Bonjour","en":"Hello"})";
    const auto dto = EmergencyMessageDto::fromJson(parseJson(full));
    EXPECT_EQ(compactJson(dto.toJson()), full);
    EXPECT_EQ(EmergencyMessageDto::fromJson(dto.toJson()), dto);
    // A record with nothing set still writes every key, each as null, so the shape of the object
    // does not depend on which fields are filled.
    EXPECT_EQ(compactJson(EmergencyMessageDto{}.toJson()),
              R"({"publishDate":null,"maxDate":null,"minVersion":null,"maxVersion":null,"hideAndroid":null,)"
              R"("hideWindows":null,"hideIOS":null,"hideMacOS":null,"hideLinux":null,"link":null,"fr":null,"en":null})");
    // Optional does not mean lenient: a key may be null or absent, but a value that is present
    // must have the right type. Quoted "true" is not taken for a boolean.
    for (const char* json : {R"({"hideLinux":"true"})", R"({"fr":1})", R"({"publishDate":false})"})
        EXPECT_THROW(EmergencyMessageDto::fromJson(parseJson(json)), JsonTypeError) << json;
}

TEST(EmergencyMessageResponseDto, FrequencyMustBeAnInteger) {
    // The frequency arrives as an integer but is held as a floating-point number, hence 60 against
    // 60.0. A null message is a normal reply and leaves the optional empty.
    const auto none = EmergencyMessageResponseDto::fromJson(
        parseJson(R"({"emergencyMessage":null,"emergencyMessageCheckFrequencyMinutes":60})"));
    EXPECT_FALSE(none.emergencyMessageDto.has_value());
    EXPECT_EQ(none.emergencyMessageCheckFrequencyInMinutes, 60.0);
    const auto some = EmergencyMessageResponseDto::fromJson(
        parseJson(R"({"emergencyMessage":{"en":"Hi"},"emergencyMessageCheckFrequencyMinutes":5})"));
    ASSERT_TRUE(some.emergencyMessageDto.has_value());
    EXPECT_EQ(some.emergencyMessageDto->en, QString("Hi"));
    const auto withInterval = EmergencyMessageWithCheckInterval::fromDTO(some);
    ASSERT_TRUE(withInterval.message.has_value());
    EXPECT_EQ(withInterval.checkIntervalInMinutes, 5.0);
    EXPECT_FALSE(EmergencyMessageWithCheckInterval::fromDTO(none).message.has_value());

    // Stricter than the interval of the app version record, which accepts 30.0 and 30.5. The last
    // text has a valid frequency, so its refusal comes from the message being text instead of an
    // object.
    for (const char* json : {R"({"emergencyMessageCheckFrequencyMinutes":30.0})",
                             R"({"emergencyMessageCheckFrequencyMinutes":30.5})", R"({})",
                             R"({"emergencyMessage":"text","emergencyMessageCheckFrequencyMinutes":30})"})
        EXPECT_THROW(EmergencyMessageResponseDto::fromJson(parseJson(json)), JsonTypeError) << json;
}

TEST(EmergencyMessage, FromDtoDefaultsAndEquality) {
    EmergencyMessageDto onlyEn;
    onlyEn.en = "Hello";
    const auto m = EmergencyMessage::fromDTO(onlyEn);
    // The list holds both languages, French first, even when a text is missing; the missing one
    // becomes an empty string. In the same way, hide flags that were not set become false.
    EXPECT_EQ(m.texts, (std::vector<std::pair<QString, QString>>{{"fr", ""}, {"en", "Hello"}}));
    EXPECT_FALSE(m.hideAndroid || m.hideIOS || m.hideMacOS || m.hideWindows || m.hideLinux);
    EXPECT_FALSE(m.publishDate.has_value());
    EXPECT_FALSE(m.maxDate.has_value());

    const auto dto = EmergencyMessageDto::fromJson(parseJson(
        R"({"publishDate":"2024-03-05T14:07:09.123Z","maxDate":"2024-04-01T00:00:00","hideIOS":true,"hideMacOS":false,"fr":"Salut","link":"https://x"})"));
    const auto a = EmergencyMessage::fromDTO(dto);
    // The second message takes a detour through JSON. Equality and equal hashes afterwards show
    // that nothing the message depends on is lost in writing and reading.
    const auto b = EmergencyMessage::fromDTO(EmergencyMessageDto::fromJson(dto.toJson()));
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<EmergencyMessage>{}(a), std::hash<EmergencyMessage>{}(b));
    EXPECT_TRUE(a.hideIOS);
    EXPECT_FALSE(a.hideMacOS);
    ASSERT_TRUE(a.publishDate.has_value());
    EXPECT_TRUE(a.publishDate->isUtc);
    // Copied from the same source and changed in one flag, so the inequality can come from nowhere
    // else.
    auto hidden = dto;
    hidden.hideLinux = true;
    EXPECT_NE(EmergencyMessage::fromDTO(hidden), a);
    // Each flag goes to its own field.
    EmergencyMessageDto windowsOnly;
    windowsOnly.hideWindows = true;
    const auto w = EmergencyMessage::fromDTO(windowsOnly);
    EXPECT_TRUE(w.hideWindows);
    EXPECT_FALSE(w.hideLinux || w.hideAndroid || w.hideIOS || w.hideMacOS);

    EmergencyMessageDto badDate;
    // The DTO keeps dates as plain text, so this assignment is accepted and the failure appears
    // only when fromDTO parses it.
    badDate.maxDate = "soon";
    // Written as try and catch because the key inside the error is checked, not just its type.
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        EmergencyMessage::fromDTO(badDate);
        ADD_FAILURE();
    } catch (const JsonFormatError& e) {
        EXPECT_EQ(e.key(), "maxDate");
    }
}

TEST(InstallType, ReadingAndTextForms) {
    // An absent value means store, and so does the exact text "store". The other texts tried,
    // including "Store" and the empty one, come out as msi, so an empty text is not treated like
    // an absent one.
    EXPECT_EQ(installTypeFromJson(std::nullopt), InstallType::store);
    EXPECT_EQ(installTypeFromJson(QString("store")), InstallType::store);
    EXPECT_EQ(installTypeFromJson(QString("Store")), InstallType::msi);
    EXPECT_EQ(installTypeFromJson(QString("msi")), InstallType::msi);
    EXPECT_EQ(installTypeFromJson(QString("")), InstallType::msi);
    EXPECT_EQ(installTypeName(InstallType::msi), "msi");
    EXPECT_EQ(installTypeTextForm(InstallType::msi), "InstallType.msi");
}

TEST(VaultStateRecords, EqualityTextFormsAndCopy) {
    const DeviceDTO device{1, "Laptop", "6.1.0", DateTimeValue::fromMilliseconds(0, true)};
    EXPECT_EQ(device, (DeviceDTO{1, "Laptop", "6.1.0", DateTimeValue::fromMilliseconds(0, true)}));
    // Both dates stand for millisecond 0 and differ only in the UTC mark, which is enough to make
    // the records unequal.
    EXPECT_NE(device, (DeviceDTO{1, "Laptop", "6.1.0", DateTimeValue::fromMilliseconds(0, false)}));
    EXPECT_EQ(device.toString(), "DeviceDTO(index: 1, name: Laptop, appVersion: 6.1.0, creationDate: 1970-01-01 00:00:00.000Z)");

    TrustedContactDTO contact{"rel", "Bob", std::nullopt, true, false, false, false, false};
    // Copying first and then changing the copy leaves contact as it was, which the text form below
    // depends on.
    auto confirmed = contact;
    confirmed.serverVaultID = "v9";
    confirmed.invitationPending = false;
    EXPECT_NE(contact, confirmed);
    EXPECT_EQ(contact.toString(),
              "TrustedContactDTO(id: rel, name: Bob, serverVaultID: null, invitationPending: true, hasMyDataBackup: false, "
              "iHaveHisDataBackup: false, hasMyMasterPasswordBackup: false, iHaveHisMasterPasswordBackup: false)");

    const SharedVaultDTO shared{"Team", {{1, "Ann", "v1"}}};
    // An argument that is left out or empty keeps the old value: here the recipients stay, and in
    // the next call the name stays. The final text check shows that the source record was not
    // altered.
    const auto renamed = shared.copyWith(QString("Team 2"));
    EXPECT_EQ(renamed.name, "Team 2");
    ASSERT_EQ(renamed.recipients.size(), 1u);
    EXPECT_EQ(renamed.recipients[0].serverId, "v1");
    const auto more = shared.copyWith(std::nullopt, std::vector<PersoSharedVaultRecipient>{{1, "Ann", "v1"}, {2, "Ben", "v2"}});
    EXPECT_EQ(more.name, "Team");
    EXPECT_EQ(more.recipients.size(), 2u);
    EXPECT_EQ(shared.toString(),
              "SharedVaultDTO(name: Team, recipients: [PersoSharedVaultRecipient(idx: 1, name: Ann, serverId: v1)])");

    // The body is 600 characters long. A run of 500 must appear in the text form and a run of 501
    // must not, which together fix the cut at exactly 500.
    const TessarynApiResponse response{"https://x/api", QString(600, 'b'), 200, "OK"};
    EXPECT_TRUE(response.toString().contains(QString(500, 'b')));
    EXPECT_FALSE(response.toString().contains(QString(501, 'b')));
}

namespace {

// Equal records hash alike; each listed change makes an unequal record that
// (with these values) hashes apart.
template <class Record>
void expectHashFollowsEquality(const Record& base, const std::vector<Record>& equalOnes,
                               const std::vector<Record>& differentOnes) {
    const std::hash<Record> hash;
    for (const Record& same : equalOnes) {
        EXPECT_TRUE(same == base);
        EXPECT_EQ(hash(same), hash(base));
    }
    for (const Record& other : differentOnes) {
        EXPECT_FALSE(other == base);
        // Stricter than what a hash has to guarantee, since unequal values may collide. If new
        // values fail here while the equality check passes, a chance collision is possible;
        // otherwise a field is likely missing from the hash.
        EXPECT_NE(hash(other), hash(base));
    }
}

}  // namespace

TEST(PersonalServerRecordHashes, AgreeWithEquality) {
    // The two times are one millisecond apart, so the hash and the comparison have to use the full
    // precision of a date.
    const DateTimeValue t1 = DateTimeValue::fromMilliseconds(1'700'000'000'000);
    const DateTimeValue t2 = DateTimeValue::fromMilliseconds(1'700'000'000'001);
    {
        SCOPED_TRACE("DeviceStatus");
        const DeviceStatus base{3, "6.1.0", t1, t2};
        // Each unequal record changes one field of the base, so a field left out of the comparison
        // or the hash shows up as its own failure.
        expectHashFollowsEquality(base, {DeviceStatus{3, "6.1.0", t1, t2}},
                                  {DeviceStatus{4, "6.1.0", t1, t2}, DeviceStatus{3, "6.1.1", t1, t2},
                                   DeviceStatus{3, "6.1.0", t2, t2}, DeviceStatus{3, "6.1.0", t1, t1}});
    }
    {
        SCOPED_TRACE("DeviceDTO");
        const DeviceDTO base{2, "Laptop", "6.1.0", t1};
        expectHashFollowsEquality(base, {DeviceDTO{2, "Laptop", "6.1.0", t1}},
                                  {DeviceDTO{1, "Laptop", "6.1.0", t1}, DeviceDTO{2, "Desk", "6.1.0", t1},
                                   DeviceDTO{2, "Laptop", "6.0.0", t1}, DeviceDTO{2, "Laptop", "6.1.0", t2}});
    }
    {
        SCOPED_TRACE("TrustedContactDTO");
        const TrustedContactDTO base{"rel", "Ann", std::nullopt};
        TrustedContactDTO confirmed = base;
        confirmed.serverVaultID = "12";
        TrustedContactDTO backedUp = base;
        backedUp.iHaveHisDataBackup = true;
        // Setting the flag to false has to make a difference, so this also relies on
        // invitationPending being true by default.
        TrustedContactDTO accepted = base;
        accepted.invitationPending = false;
        expectHashFollowsEquality(base, {TrustedContactDTO{"rel", "Ann", std::nullopt}},
                                  {confirmed, backedUp, accepted, TrustedContactDTO{"rel2", "Ann", std::nullopt}});
    }
    {
        SCOPED_TRACE("DataBackupToEncrypt");
        // The first unequal record holds the same two texts in swapped places, so the hash must
        // depend on position and not just on the set of values.
        expectHashFollowsEquality(DataBackupToEncrypt{"k", "c"}, {DataBackupToEncrypt{"k", "c"}},
                                  {DataBackupToEncrypt{"c", "k"}, DataBackupToEncrypt{"k", "d"}});
    }
    {
        SCOPED_TRACE("AppVersionInformationsDto");
        const AppVersionInformationsDto base{"5.0.0", {{"linux", "6.2.0"}, {"android", std::nullopt}}, 360.0};
        // Other platform names, an absent platform and null compare equal; so must they hash.
        const AppVersionInformationsDto sameKnown{"5.0.0", {{"tvOS", "9"}, {"linux", "6.2.0"}}, 360.0};
        // The base lists android with no value and the other record lists tvOS instead. Only linux
        // 6.2.0 counts in both, so they are equal; moving linux to 6.3.0 is a real change.
        expectHashFollowsEquality(base, {sameKnown},
                                  {AppVersionInformationsDto{"5.0.0", {{"linux", "6.3.0"}}, 360.0},
                                   AppVersionInformationsDto{"5.0.1", {{"linux", "6.2.0"}}, 360.0},
                                   AppVersionInformationsDto{"5.0.0", {{"linux", "6.2.0"}}, 60.0}});
    }
    {
        SCOPED_TRACE("EmergencyMessageDto and its response");
        EmergencyMessageDto base;
        base.en = "Update now";
        base.hideLinux = false;
        EmergencyMessageDto other = base;
        other.hideLinux = true;
        EmergencyMessageDto unset = base;
        // In the DTO, unset and false are different values and must hash apart. The difference
        // disappears only in EmergencyMessage::fromDTO, where unset becomes false.
        unset.hideLinux.reset();
        expectHashFollowsEquality(base, {EmergencyMessageDto(base)}, {other, unset});
        // The response adds its frequency and the presence of a message to the comparison, so each
        // of them is varied on its own.
        expectHashFollowsEquality(EmergencyMessageResponseDto{base, 30.0}, {EmergencyMessageResponseDto{base, 30.0}},
                                  {EmergencyMessageResponseDto{other, 30.0}, EmergencyMessageResponseDto{base, 60.0},
                                   EmergencyMessageResponseDto{std::nullopt, 30.0}});
    }
}
