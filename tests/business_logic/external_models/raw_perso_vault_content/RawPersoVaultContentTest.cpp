#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"

#include "business_logic/external_models/encrypted_event/EncryptedEvent.h"
#include "business_logic/external_models/encrypted_event_queue_item/EncryptedEventQueueItem.h"
#include "business_logic/external_models/tessaryn_event/TessarynEventWriter.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

const DateTimeValue kDate = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123000);

const char* kVirginText =
    R"({"eventList":{},"eventQueue":[],"metadata":{"currentDeviceIndex":-1,"syncID":"","syncAuthCode":"","syncKey":"","lastElementIndex":-1}})";

// A vault holding a shared vault placed in a folder, an event of a newer
// version in its log and two queued events, one of them unreadable.
const char* kFullText =
    R"({"eventList":{)"
    R"("0":{"passwordBackupKey":"a2V5","T":"generatePasswordBackupKey"},)"
    R"("1":{"deviceIndex":1,"name":"desk","appVersion":"6.1.0","date":"2024-03-05T14:07:09.123","T":"addDevice"},)"
    R"("2":{"elId":"1_1","name":"Family","parentID":"0_0","T":"createFolder"},)"
    R"("3":{"elId":"1_2","serverId":"88","secretKey":"c2s=","T":"createSharedVault"},)"
    R"("4":{"sharedVaultId":"1_2","elId":"1_1","T":"moveSharedVaultIntoFolder"},)"
    R"("9":{"elId":"1_40","T":"rotateSomething","value":[1,2.5,null]}},)"
    R"("eventQueue":[{"elId":"2_7","cardTitle":"Visa","cardNumber":"4970","nameOnCard":"A","expiryDate":"2027-03-01T00:00:00.000","postalCode":"75001","cvv":null,"T":"createCreditCard"},)"
    R"({"elId":"2_8","T":"deleteIban"},{"T":"later","elId":"2_9/1_1_3","é":"ü\n"}],)"
    R"("metadata":{"currentDeviceIndex":2,"syncID":"vault-1","syncAuthCode":"c3luYw","syncKey":"a2V5a2V5","lastElementIndex":8}})";

}  // namespace

TEST(RawPersoVaultContent, VirginContentWritesAndReadsBackExactly) {
    const RawPersoVaultContent virgin = RawPersoVaultContent::virgin();
    EXPECT_EQ(virgin.toJsonString(), kVirginText);
    const RawPersoVaultContent back = RawPersoVaultContent::fromJsonString(kVirginText);
    EXPECT_EQ(back, virgin);
    ASSERT_TRUE(back.metadata.syncID.has_value());
    EXPECT_EQ(*back.metadata.syncID, "");
    EXPECT_EQ(back.toJsonString(), kVirginText);
}

TEST(RawPersoVaultContent, FullContentRoundTripsByteForByte) {
    ScopedRecordingReporter reporter;
    const RawPersoVaultContent content = RawPersoVaultContent::fromJsonString(kFullText);
    EXPECT_EQ(content.toJsonString(), kFullText);
    EXPECT_EQ(content.eventList.size(), 6u);
    EXPECT_TRUE(content.eventList.at(9).isUnknown());
    ASSERT_EQ(content.eventQueue.size(), 3u);
    EXPECT_TRUE(content.eventQueue[0].is<CreditCardCreationEvent>());
    EXPECT_TRUE(content.eventQueue[1].is<IbanDeletionEvent>());
    EXPECT_TRUE(content.eventQueue[2].isUnknown());
    EXPECT_EQ(content.metadata, (PersoVaultMetadata{2, QString("vault-1"), "c3luYw", "a2V5a2V5", 8}));
    EXPECT_EQ(reporter->reports.size(), 2u);  // the two events of a newer version
    EXPECT_EQ(content.nextDeviceIndex(), 2);

    // A content built by the engine writes what it reads back.
    RawPersoVaultContent built = content;
    built.eventQueue.push_back(SharedVaultNameEditionEvent{"x"});
    built.eventList.emplace(12, MasterPasswordUpdate{2, "pw", kDate});
    EXPECT_EQ(RawPersoVaultContent::fromJsonString(built.toJsonString()), built);
}

// The unsharings not finished on this device: written only when there is
// one (a file without them reads and writes as before), read alike by both
// readers.
TEST(RawPersoVaultContent, PendingUnsharingsAreWrittenOnlyWhenThereIsOne) {
    EXPECT_TRUE(RawPersoVaultContent::fromJsonString(kFullText).pendingUnsharings.empty());
    RawPersoVaultContent content = RawPersoVaultContent::virgin();
    content.pendingUnsharings = {{QStringLiteral("1_2")}, {QStringLiteral("2_\"9\"")}};
    const std::string text = content.toJsonString();
    const std::string virgin = kVirginText;
    EXPECT_EQ(text, virgin.substr(0, virgin.size() - 1) +
                        R"(,"pendingUnsharings":[{"sharedVaultId":"1_2"},{"sharedVaultId":"2_\"9\""}]})");
    EXPECT_EQ(RawPersoVaultContent::fromJsonString(text), content);
    // The same text with a member the parsed reading does not take (given twice) goes the walked way.
    const std::string twice = text.substr(0, text.size() - 1) + R"(,"eventList":{}})";
    EXPECT_EQ(RawPersoVaultContent::fromJsonString(twice), content);

    // Each element copied and its copy, written after the shared vault's id
    // when known; an unsharing written without them reads without them.
    content.pendingUnsharings.front().copies =
        std::vector<SharedElementCopy>{{QStringLiteral("1_2/0_0"), QStringLiteral("1_5")},
                                       {QStringLiteral("1_2/3_1_1"), QStringLiteral("1_6")}};
    const std::string withCopies = content.toJsonString();
    EXPECT_EQ(withCopies, virgin.substr(0, virgin.size() - 1) +
                              R"(,"pendingUnsharings":[{"sharedVaultId":"1_2","copies":[)" +
                              R"({"elementId":"1_2/0_0","copyId":"1_5"},{"elementId":"1_2/3_1_1","copyId":"1_6"}]},)" +
                              R"({"sharedVaultId":"2_\"9\""}]})");
    EXPECT_EQ(RawPersoVaultContent::fromJsonString(withCopies), content);
    EXPECT_EQ(RawPersoVaultContent::fromJsonString(withCopies.substr(0, withCopies.size() - 1) + R"(,"eventList":{}})"),
              content);
    EXPECT_FALSE(RawPersoVaultContent::fromJsonString(withCopies).pendingUnsharings.back().copies.has_value());
}

// The sharings not finished are written only when there is one, after the
// unsharings; both readers agree on them.
TEST(RawPersoVaultContent, PendingSharingsAreWrittenOnlyWhenThereIsOne) {
    EXPECT_TRUE(RawPersoVaultContent::fromJsonString(kFullText).pendingSharings.empty());
    RawPersoVaultContent content = RawPersoVaultContent::virgin();
    content.pendingSharings = {
        {QStringLiteral("1_7"),
         {{QStringLiteral("1_3"), QStringLiteral("1_1_1")}, {QStringLiteral("1_\"4"), QStringLiteral("1_1_2")}}},
        {QStringLiteral("1_9"), {}}};
    const std::string virgin = kVirginText;
    const std::string sharings = std::string(R"("pendingSharings":[{"sharedVaultId":"1_7","copies":[)") +
                                 R"({"elementId":"1_3","copyId":"1_1_1"},{"elementId":"1_\"4","copyId":"1_1_2"}]},)" +
                                 R"({"sharedVaultId":"1_9","copies":[]}]})";
    EXPECT_EQ(content.toJsonString(), virgin.substr(0, virgin.size() - 1) + "," + sharings);
    content.pendingUnsharings = {{QStringLiteral("1_2")}};
    const std::string text = content.toJsonString();
    EXPECT_EQ(text, virgin.substr(0, virgin.size() - 1) + R"(,"pendingUnsharings":[{"sharedVaultId":"1_2"}],)" +
                        sharings);
    EXPECT_EQ(RawPersoVaultContent::fromJsonString(text), content);
    const std::string twice = text.substr(0, text.size() - 1) + R"(,"eventList":{}})";
    EXPECT_EQ(RawPersoVaultContent::fromJsonString(twice), content);
}

TEST(RawPersoVaultContent, MissingPartsTakeTheirEmptyForms) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"{}", kVirginText},
        {R"({"metadata":{"currentDeviceIndex":3.9,"syncID":null,"syncAuthCode":"a","syncKey":"k","lastElementIndex":-1.5,"x":1}})",
         R"({"eventList":{},"eventQueue":[],"metadata":{"currentDeviceIndex":3,"syncID":null,"syncAuthCode":"a","syncKey":"k","lastElementIndex":-1}})"},
        {R"({"metadata":{"currentDeviceIndex":3.0,"syncAuthCode":"a","syncKey":"k","lastElementIndex":4}})",
         R"({"eventList":{},"eventQueue":[],"metadata":{"currentDeviceIndex":3,"syncID":null,"syncAuthCode":"a","syncKey":"k","lastElementIndex":4}})"},
        {R"({"eventQueue":[{"index":2,"T":"removeDevice"}],"extra":true})",
         R"({"eventList":{},"eventQueue":[{"index":2,"T":"removeDevice"}],"metadata":{"currentDeviceIndex":-1,"syncID":"","syncAuthCode":"","syncKey":"","lastElementIndex":-1}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(RawPersoVaultContent::fromJsonString(c.text).toJsonString(), c.written) << c.text;
    EXPECT_EQ(RawPersoVaultContent::fromJsonString("\xEF\xBB\xBF" + std::string(kVirginText)).toJsonString(), kVirginText);
    EXPECT_FALSE(RawPersoVaultContent::fromJsonString(cases[1].text).metadata.syncID.has_value());
}

TEST(RawPersoVaultContent, MalformedTextsRaiseWithoutReports) {
    struct Case {
        const char* text;
        bool typeError;  // else a format error
        const char* key;
    };
    const Case cases[] = {
        {"not json", false, "<root>"},
        {"[]", true, "<root>"},
        {R"({"eventList":null})", true, "eventList"},
        {R"({"eventList":[]})", true, "eventList"},
        {R"({"eventQueue":{}})", true, "eventQueue"},
        {R"({"eventQueue":null})", true, "eventQueue"},
        {R"({"eventQueue":[{"index":1,"T":"removeDevice"},5]})", true, "eventQueue"},
        {R"({"metadata":null})", true, "metadata"},
        {R"({"metadata":{"syncAuthCode":"a","syncKey":"k","lastElementIndex":1}})", true, "currentDeviceIndex"},
        {R"({"metadata":{"currentDeviceIndex":"1","syncAuthCode":"a","syncKey":"k","lastElementIndex":1}})", true, "currentDeviceIndex"},
        {R"({"metadata":{"currentDeviceIndex":1,"syncID":4,"syncAuthCode":"a","syncKey":"k","lastElementIndex":1}})", true, "syncID"},
        {R"({"metadata":{"currentDeviceIndex":1,"syncAuthCode":null,"syncKey":"k","lastElementIndex":1}})", true, "syncAuthCode"},
        {R"({"metadata":{"currentDeviceIndex":1,"syncAuthCode":"a","lastElementIndex":1}})", true, "syncKey"},
        {R"({"metadata":{"currentDeviceIndex":1,"syncAuthCode":"a","syncKey":"k","lastElementIndex":null}})", true, "lastElementIndex"},
        {R"({"metadata":{"currentDeviceIndex":1e300,"syncAuthCode":"a","syncKey":"k","lastElementIndex":1}})", false, "currentDeviceIndex"},
        {R"({"eventList":{"1":{"index":1,"T":"removeDevice"}},"metadata":5})", true, "metadata"},
        {"5", true, "<root>"},
        {R"("text")", true, "<root>"},
        {"", false, "<root>"},
        {R"({"eventList":{}} {})", false, "<root>"},
        {R"({"eventList":{"1":{"index":1,"T":"removeDevice"})", false, "<root>"},
        {R"({"eventList":{},"eventList":[]})", true, "eventList"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{}", false, "<root>"},  // one byte-order mark is skipped, not two
        {R"({"pendingUnsharings":{}})", true, "pendingUnsharings"},
        {R"({"pendingUnsharings":["3_2"]})", true, "pendingUnsharings"},
        {R"({"pendingUnsharings":[{"sharedVaultId":3}]})", true, "sharedVaultId"},
        {R"({"pendingUnsharings":[{"sharedVaultId":"1_2","copies":null}]})", true, "copies"},
        {R"({"pendingUnsharings":[{"sharedVaultId":"1_2","copies":[{"copyId":"1_3"}]}]})", true, "elementId"},
        {R"({"pendingSharings":{}})", true, "pendingSharings"},
        {R"({"pendingSharings":[null]})", true, "pendingSharings"},
        {R"({"pendingSharings":[{"copies":[]}]})", true, "sharedVaultId"},
        {R"({"pendingSharings":[{"sharedVaultId":"1_2"}]})", true, "copies"},
        {R"({"pendingSharings":[{"sharedVaultId":"1_2","copies":{}}]})", true, "copies"},
        {R"({"pendingSharings":[{"sharedVaultId":"1_2","copies":["1_3"]}]})", true, "copies"},
        {R"({"pendingSharings":[{"sharedVaultId":"1_2","copies":[{"elementId":"1_3"}]}]})", true, "copyId"},
        {R"({"pendingSharings":[{"sharedVaultId":"1_2","copies":[{"elementId":3,"copyId":"1_1_1"}]}]})", true,
         "elementId"},
    };
    for (const auto& c : cases) {
        ScopedRecordingReporter reporter;
        try {
            RawPersoVaultContent::fromJsonString(c.text);
            ADD_FAILURE() << c.text;
        } catch (const JsonTypeError& e) {
            EXPECT_TRUE(c.typeError) << c.text;
            EXPECT_EQ(e.key(), c.key) << c.text;
        } catch (const JsonFormatError& e) {
            EXPECT_FALSE(c.typeError) << c.text;
            EXPECT_EQ(e.key(), c.key) << c.text;
        }
        EXPECT_TRUE(reporter->reports.empty()) << c.text;
    }
}

namespace {

// A log read by the quick reader (inside a content text beginning with
// prefix) and by the serializer, each with the reports it made. The quick
// reader reads a text that parses as a whole document from that document; a
// member holding an unpaired surrogate escape (read as U+FFFD) keeps the same
// log from parsing so, which makes it read by the On-Demand walk.
struct LogReadBothWays {
    EventList streamed;
    EventList serialized;
    EventList walked;
    std::vector<QString> streamedReports;
    std::vector<QString> serializedReports;
    std::vector<QString> walkedReports;
};

LogReadBothWays readLogBothWays(const std::string& log, const std::string& prefix) {
    LogReadBothWays read;
    {
        ScopedRecordingReporter reporter;
        read.streamed = RawPersoVaultContent::fromJsonString(prefix + log + "}").eventList;
        for (const auto& r : reporter->reports) read.streamedReports.push_back(r.context + ": " + r.message);
    }
    {
        ScopedRecordingReporter reporter;
        read.walked = RawPersoVaultContent::fromJsonString(R"({"odd":"\ud800",)" + prefix.substr(1) + log + "}").eventList;
        for (const auto& r : reporter->reports) read.walkedReports.push_back(r.context + ": " + r.message);
    }
    {
        ScopedRecordingReporter reporter;
        read.serialized = EventListSerializer::fromJson(parseJson(log));
        for (const auto& r : reporter->reports) read.serializedReports.push_back(r.context + ": " + r.message);
    }
    return read;
}

}  // namespace

TEST(RawPersoVaultContent, LogIsReadMemberByMemberLikeTheSerializer) {
    const std::string log =
        R"({"1":{"elId":"1_1","T":"deleteFolder"},"x":{"elId":"1_2","T":"deleteFolder"},"2":5,)"
        R"("3":{"elId":"1_3","T":"later","pwd":"s3cr3t","deep":[[{"a":[1]}]]},"07":{"elId":"a","T":"deleteFolder"},)"
        R"("7":{"elId":"b","T":"deleteFolder"},"-4":[],"0":{"index":2.5,"T":"removeDevice"}})";
    {
        ScopedRecordingReporter reporter;
        EXPECT_THROW(RawPersoVaultContent::fromJsonString(R"({"metadata":null,"eventList":)" + log + "}"), JsonTypeError);
    }
    const LogReadBothWays read = readLogBothWays(log, R"({"eventQueue":[],"eventList":)");
    EXPECT_EQ(read.streamed, read.serialized);
    EXPECT_EQ(read.walked, read.serialized);
    EXPECT_EQ(read.streamedReports, read.serializedReports);
    EXPECT_EQ(read.walkedReports, read.serializedReports);
    EXPECT_EQ(read.streamedReports.size(), 4u);
    EXPECT_EQ(compactJson(EventListSerializer::toJson(read.streamed)),
              R"({"0":{"index":2,"T":"removeDevice"},"1":{"elId":"1_1","T":"deleteFolder"},"3":{"elId":"1_3","T":"later","pwd":"s3cr3t","deep":[[{"a":[1]}]]},"7":{"elId":"b","T":"deleteFolder"}})");

    // A later "eventList" replaces an earlier one, as in a parsed object.
    ScopedRecordingReporter reporter;
    EXPECT_EQ(RawPersoVaultContent::fromJsonString(R"({"eventList":{"1":{"elId":"a","T":"deleteFolder"}},"eventList":{}})").eventList.size(), 0u);

    // Nesting beyond the cap is refused, inside the log as elsewhere.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_THROW(RawPersoVaultContent::fromJsonString(R"({"eventList":{"1":{"T":"x","v":)" + nested(kMaxJsonDepth) + "}}}"),
                 JsonFormatError);
    EXPECT_THROW(RawPersoVaultContent::fromJsonString(R"({"x":)" + nested(kMaxJsonDepth) + "}"), JsonFormatError);
    EXPECT_NO_THROW(RawPersoVaultContent::fromJsonString(R"({"x":)" + nested(kMaxJsonDepth - 1) + "}"));
}

// Logs whose shape misleads the guesses of the quick read (a tag looked for in
// the text ahead, indexes read from their digits, events built at the log's
// end): same events and same reports as the serializer.
TEST(RawPersoVaultContent, MisleadingLogsReadLikeTheSerializer) {
    const std::vector<std::string> logs = {
        // no tag: the next event's tag is met first
        R"({"1":{"elId":"1_1","name":"n","parentID":"0_0"},"2":{"elId":"1_2","name":"m","parentID":"0_0","T":"createFolder"}})",
        // a nested tag before the event's own
        R"({"1":{"elId":"1_1","accountData":[{"T":"deleteFolder"}],"date":"2024-03-05T14:07:09.000","T":"editConnectorAccountData"}})",
        R"({"1":{"elId":"1_1","x":{"T":"createFolder"},"name":"n","parentID":"0_0","T":"deleteFolder"}})",
        // the tag of another kind ahead, then the same kind again
        R"({"1":{"elId":"1_1","name":"n","parentID":"0_0","T":"deleteFolder"},"2":{"elId":"1_2","T":"deleteFolder"}})",
        // spaces around the tag, escapes in names and tags
        "{\"1\" : { \"elId\" : \"1_1\" , \"T\" : \"deleteFolder\" } , \"2\":{\"elId\":\"1_2\",\"T\":\"delete\\u0046older\"}}",
        R"({"\u0031":{"elId":"1_1","T":"deleteFolder"},"2":{"el\u0049d":"1_2","T":"deleteFolder"}})",
        // indexes out of order, repeated, signed, with zeros, at int64's edges and beyond
        R"({"5":{"elId":"a","T":"deleteFolder"},"3":{"elId":"b","T":"deleteFolder"},"5":{"elId":"c","T":"deleteFolder"}})",
        R"({"+4":{"elId":"a","T":"deleteFolder"},"004":{"elId":"b","T":"deleteFolder"},"-0":{"elId":"c","T":"deleteFolder"}})",
        R"({"999999999999999999":{"elId":"a","T":"deleteFolder"},"9223372036854775807":{"elId":"b","T":"deleteFolder"}})",
        R"({"9223372036854775808":{"elId":"a","T":"deleteFolder"},"-9223372036854775808":{"elId":"b","T":"deleteFolder"},"":{"elId":"c","T":"deleteFolder"}})",
        // escaped texts, backslashes and texts met again (shared from their second sighting)
        R"({"1":{"elId":"a\\b","name":"\u00e9\ud83d\ude00\/","parentID":"0_0","T":"createFolder"},"2":{"elId":"a\\b","name":"x","parentID":"a\\b","T":"createFolder"},"3":{"elId":"a\\b","T":"deleteFolder"}})",
        // numbers of every form in payloads kept as they are, names given twice inside them
        R"({"1":{"elId":"1_1","accountData":[{"a":-0,"b":1.5,"c":1e2,"d":18446744073709551615,"e":-9223372036854775808,"a":[true,false,null]}],"date":"2024-03-05T14:07:09.000","T":"editConnectorAccountData"}})",
        R"({"1":{"T":"later","n":100000000000000000000,"m":-1e-400,"s":"\u0000"}})",
        // the tag given twice, not a text, or among more members than the quick reading takes
        R"({"1":{"elId":"1_1","T":"deleteFolder","T":"deleteFolder"},"2":{"elId":"1_2","T":5},"3":{"elId":"1_3","a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12,"m":13,"n":14,"o":15,"p":16,"q":17,"r":18,"s":19,"t":20,"u":21,"v":22,"w":23,"x":24,"T":"deleteFolder"}})",
        // one-time password descriptors at their edges
        R"({"1":{"elId":"1_1","totp":{"s":"S","a":"SHA1","d":6,"p":30,"s":"R"},"date":"2024-03-05T14:07:09.000","T":"editInternetAccountTotp"},"2":{"elId":"1_1","totp":{"s":"S","d":9223372036854775807},"date":"2024-03-05T14:07:09.000","T":"editInternetAccountTotp"},"3":{"elId":"1_1","totp":{"s":"S","p":-1},"date":"2024-03-05T14:07:09.000","T":"editInternetAccountTotp"}})",
        // numbers cut toward zero, or beyond int64
        R"({"1":{"deviceIndex":-0.5,"name":"n","appVersion":"v","date":"2024-03-05T14:07:09.000","T":"addDevice"},"2":{"deviceIndex":9223372036854775808,"name":"n","appVersion":"v","date":"2024-03-05T14:07:09.000","T":"addDevice"}})",
    };
    for (const std::string& log : logs) {
        SCOPED_TRACE(log);
        const LogReadBothWays read = readLogBothWays(log, R"({"eventList":)");
        EXPECT_EQ(read.streamed, read.serialized);
        EXPECT_EQ(read.walked, read.serialized);
        EXPECT_EQ(compactJson(EventListSerializer::toJson(read.streamed)),
                  compactJson(EventListSerializer::toJson(read.serialized)));
        EXPECT_EQ(read.streamedReports, read.serializedReports);
        EXPECT_EQ(read.walkedReports, read.serializedReports);
    }
}

namespace {

// A generated content text: thousands of events of several kinds whose texts
// repeat (shared texts), escape, leave ASCII or run long, at indexes mostly
// ascending but sometimes repeated or going back, with members that are not
// events (some under the name of the event before them, which they replace)
// and events of a newer version; a queue; metadata.
std::string generatedContentText(unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const QString texts[] = {"", "0_0", "Mail", "me@example.org", QStringLiteral("é漢"), "a\"b\\c/d\n",
                             QString::fromUtf8("\xF0\x9F\x98\x80"), QString(60, QChar('x')), QString(46, QChar('y')),
                             QStringLiteral("1_%1").arg(seed)};
    const auto text = [&] { return texts[pick(10)]; };
    const DateTimeValue date = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123000);
    std::string log = "{";
    int64_t index = 0;
    std::string lastName = "n";
    for (int i = 0; i < 3000; ++i) {
        index += pick(10) == 0 ? -pick(5) : 1 + pick(2);
        if (i > 0) log += ',';
        const int kind = pick(8);
        if (kind == 5 && pick(2)) {
            // Not an event, under a name that is no index or under the last
            // member's name (whose value it replaces, as in a parsed object).
            log += '"' + (pick(2) ? "n" + std::to_string(i) : lastName) + "\":5";
            continue;
        }
        lastName = std::to_string(index);
        log += '"' + lastName + "\":";
        TessarynEvent event = FolderDeletionEvent{text()};
        switch (kind) {
            case 0:
                event = InternetAccountCreationEvent{text(), text(), {text(), text()}, text(), text(),
                                                     pick(2) ? std::optional<QString>(text()) : std::nullopt,
                                                     TotpUrlDescriptor{text(), std::nullopt, 6 + pick(3), std::nullopt},
                                                     text(), date};
                break;
            case 1: event = InternetAccountPasswordEditionEvent{text(), text(), date}; break;
            case 2: event = FolderCreationEvent{text(), text(), text()}; break;
            case 3: event = DeviceAdditionEvent{pick(100) - 50, text(), text(), date}; break;
            case 4: event = ConnectorAccountDataEditionEvent{text(), {OpaqueJson(parseJson(R"({"k":[1,-2,2.5,null,"é"]})"))}, date}; break;
            case 5: log += R"({"T":"later","v":[{"a":-7}]})"; continue;  // an event of a newer version
            default: break;
        }
        TessarynEventWriter::appendCompact(event, log);
    }
    log += '}';
    return R"({"eventList":)" + log +
           R"(,"eventQueue":[{"elId":"2_1","T":"deleteFolder"},{"T":"later"}],"metadata":{"currentDeviceIndex":1,"syncID":"s","syncAuthCode":"a","syncKey":"k","lastElementIndex":9}})";
}

struct ContentReadWithReports {
    RawPersoVaultContent content;
    std::vector<QString> reports;
};

ContentReadWithReports readContentWithReports(const std::string& text) {
    ScopedRecordingReporter reporter;
    ContentReadWithReports read{RawPersoVaultContent::fromJsonString(text), {}};
    for (const auto& r : reporter->reports) read.reports.push_back(r.context + ": " + r.message);
    return read;
}

}  // namespace

// A generated content read from its parsed document, by the On-Demand walk (a
// member with an unpaired surrogate escape keeps it from parsing as a
// document) and by the serializer: same log, queue, metadata and reports (the
// same reports as the serializer's too, one per member of the parsed log).
TEST(RawPersoVaultContent, GeneratedContentsReadAlikeEveryWay) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const std::string text = generatedContentText(seed);
        const ContentReadWithReports fromDocument = readContentWithReports(text);
        const ContentReadWithReports walked = readContentWithReports(R"({"odd":"\ud800",)" + text.substr(1));
        EXPECT_EQ(fromDocument.content, walked.content);
        EXPECT_EQ(fromDocument.reports, walked.reports);
        EXPECT_GT(fromDocument.content.eventList.size(), 1000u);

        ScopedRecordingReporter reporter;
        const Json tree = parseJson(text);
        EXPECT_EQ(fromDocument.content.eventList, EventListSerializer::fromJson(tree.at("eventList")));
        (void)readEventQueue(tree.at("eventQueue"));
        EXPECT_EQ(fromDocument.content.toJsonString(), walked.content.toJsonString());
        // A name given twice keeps its first place in the tree: the reports are compared as sets.
        std::vector<QString> serializedReports;
        for (const auto& r : reporter->reports) serializedReports.push_back(r.context + ": " + r.message);
        std::vector<QString> documentReports = fromDocument.reports;
        std::sort(serializedReports.begin(), serializedReports.end());
        std::sort(documentReports.begin(), documentReports.end());
        EXPECT_EQ(documentReports, serializedReports);
        EXPECT_GT(serializedReports.size(), 100u);
    }
}

// Long logs of well-formed events are read by several threads: the same log as
// the On-Demand walk and the serializer give, whether the indexes ascend, go
// back once (the log is then ordered) or repeat; one unusual event anywhere
// sends the whole log back to the one-thread read, with its one report.
TEST(RawPersoVaultContent, LongLogsReadByThreadsAsByOne) {
    struct Case {
        const char* name;
        int backAt;     // the member whose index is `backTo`, or -1
        int backTo;
        int laterAt;    // the member that is an event of a newer version, or -1
    };
    const Case cases[] = {{"ascending", -1, 0, -1},
                          {"one index going back", 4100, 7, -1},
                          {"a repeated index", 1, 0, -1},
                          {"a newer event in the last range", -1, 0, 9990},
                          {"a newer event first", -1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log = "{";
        for (int i = 0; i < 10'000; ++i) {
            if (i > 0) log += ',';
            log += '"' + std::to_string(i == c.backAt ? c.backTo : i) + "\":";
            if (i == c.laterAt) {
                log += R"({"T":"later","v":[1]})";
                continue;
            }
            const QString id = QStringLiteral("1_%1").arg(i);
            const TessarynEvent event =
                i % 3 == 0 ? TessarynEvent(FolderCreationEvent{id, QStringLiteral("F%1").arg(i % 7), QStringLiteral("0_0")})
                : i % 3 == 1 ? TessarynEvent(InternetAccountPasswordEditionEvent{id, QStringLiteral("pw%1").arg(i), kDate})
                             : TessarynEvent(FolderDeletionEvent{id});
            TessarynEventWriter::appendCompact(event, log);
        }
        log += '}';
        const std::string text = R"({"eventList":)" + log + R"(,"eventQueue":[]})";
        const ContentReadWithReports fromDocument = readContentWithReports(text);
        const ContentReadWithReports walked = readContentWithReports(R"({"odd":"\ud800",)" + text.substr(1));
        EXPECT_EQ(fromDocument.content, walked.content);
        EXPECT_EQ(fromDocument.reports, walked.reports);
        EXPECT_EQ(fromDocument.reports.size(), c.laterAt >= 0 ? 1u : 0u);
        ScopedRecordingReporter reporter;
        EXPECT_EQ(fromDocument.content.eventList, EventListSerializer::fromJson(parseJson(text).at("eventList")));
        EXPECT_EQ(fromDocument.content.eventList.size(), c.backAt >= 0 ? 9'999u : 10'000u);
    }
}

TEST(RawPersoVaultContent, ElementCounterIsRaisedToTheVaultsOwnIdentifiers) {
    ScopedRecordingReporter reporter;
    RawPersoVaultContent content = RawPersoVaultContent::virgin();
    EXPECT_EQ(content.highestOwnElementCounter(), -1);
    EXPECT_FALSE(content.raiseElementCounterToOwnIdentifiers());
    EXPECT_EQ(content.metadata.lastElementIndex, -1);

    content = RawPersoVaultContent::fromJsonString(kFullText);
    // 1_40 of the unreadable log event counts; 2_9/1_1_3 (inside a shared vault) does not.
    EXPECT_EQ(content.highestOwnElementCounter(), 40);
    EXPECT_TRUE(content.raiseElementCounterToOwnIdentifiers());
    EXPECT_EQ(content.metadata.lastElementIndex, 40);
    EXPECT_FALSE(content.raiseElementCounterToOwnIdentifiers());
    // Never lowered.
    content.metadata = content.metadata.withLastElementIndex(100);
    EXPECT_FALSE(content.raiseElementCounterToOwnIdentifiers());
    EXPECT_EQ(content.metadata.lastElementIndex, 100);

    // Every identifier field of every kind counts: parent folders, shared-vault keys, queued events.
    struct Case {
        TessarynEvent event;
        int64_t highest;
    };
    const Case cases[] = {
        {InternetAccountMoveEvent{"1_3", "2_51", kDate}, 51},
        {SharedVaultMoveToFolder{"4_60", "0_0"}, 60},
        {SharedVaultDropEvent{"3_17"}, 17},
        {CreditCardCvvEditionEvent{"1_70", kDate, std::nullopt}, 70},
        {TrustedContactConfirmationEvent{"5_99", "7_98"}, -1},  // server identifiers, not elements
        {DeviceRemovalEvent{4}, -1},
        {FolderCreationEvent{"sv3/9", "x", "3_17/0_0"}, -1},
        {SecureCodeNameEditionEvent{"1_2", "7_80", kDate}, 2},  // a name is not an identifier
    };
    for (const auto& c : cases) {
        const RawPersoVaultContent queued({}, {c.event}, PersoVaultMetadata::virgin());
        EXPECT_EQ(queued.highestOwnElementCounter(), c.highest) << c.event.toString().toStdString();
        const RawPersoVaultContent logged({{0, c.event}}, {}, PersoVaultMetadata::virgin());
        EXPECT_EQ(logged.highestOwnElementCounter(), c.highest) << c.event.toString().toStdString();
    }
}

TEST(PersoVaultMetadata, CopiesTextFormAndEquality) {
    const PersoVaultMetadata& virgin = PersoVaultMetadata::virgin();
    EXPECT_EQ(&virgin, &PersoVaultMetadata::virgin());
    const PersoVaultMetadata m = virgin.withCurrentDeviceIndex(2).withSyncAuthCode("auth-s3cr3t").withSyncKey("key-s3cr3t");
    EXPECT_EQ(m.withSyncID(std::nullopt).syncID, std::nullopt);
    EXPECT_EQ(m.withSyncID(QString("v")).withLastElementIndex(5),
              (PersoVaultMetadata{2, QString("v"), "auth-s3cr3t", "key-s3cr3t", 5}));
    EXPECT_EQ(virgin.currentDeviceIndex, -1);  // the shared value is unchanged
    EXPECT_NE(m, m.withSyncID(std::nullopt));
    EXPECT_NE(m.hash(), m.withSyncID(std::nullopt).hash());
    EXPECT_EQ(m.toString(),
              "PersoVaultMetadata(currentDeviceIndex: 2, syncID: , syncAuthCode: ***, syncKey: ***, lastElementIndex: -1)");
    EXPECT_EQ(m.withSyncID(std::nullopt).toString(),
              "PersoVaultMetadata(currentDeviceIndex: 2, syncID: null, syncAuthCode: ***, syncKey: ***, lastElementIndex: -1)");
}

TEST(EncryptedEvents, KeysInOrder) {
    EXPECT_EQ(compactJson(EncryptedEventQueueItem{2, "formatK002-abc"}.toJson()),
              R"({"tempId":2,"encryptedData":"formatK002-abc"})");
    EXPECT_EQ(compactJson(EncryptedEvent{17, "formatK002-def"}.toJson()),
              R"({"eventIndex":17,"encryptedData":"formatK002-def"})");
}
