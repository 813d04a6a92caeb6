// The quick event reader and writer give exactly what the tree reader and
// writer give: same events, same reports, same bytes.
#include "business_logic/external_models/tessaryn_event/TessarynEventReader.h"
#include "business_logic/external_models/tessaryn_event/TessarynEventWriter.h"

#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// The microseconds are not a whole number of milliseconds, so a date cut to three digits on one of
// the paths would compare unequal. The optional is dereferenced while the constants are set up, so
// the fields must name a real date.
const DateTimeValue kReaderTestDate = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123456);

// Texts that need escapes or conversions, as stored values.
QString awkwardText() {
    // For a JSON writer the quote, the backslash and the control characters below U+0020 need an
    // escape, while U+007F and the two non-ASCII letters may stand as they are. In UTF-8 these
    // last three take one, two and three bytes.
    QString text = QStringLiteral("q\"b\\s/ctl\x01\x1f\x7f\n\t é 漢 ");
    text += QString::fromUtf8("\xF0\x9F\x98\x80");  // a pair
    // UTF-8 has no form for a lone surrogate, so the written text holds "?" in its place and an
    // event with this text does not read back equal to itself. The U+FEFF added next is not a low
    // surrogate, so the two do not join into a pair.
    text += QChar(0xD83D);                             // an unpaired surrogate
    text += QChar(0xFEFF);
    return text;
}

// Chosen by the shape of the fields, not one per kind: lists that are filled and empty, a note
// that is absent and one that is empty, local and UTC dates, both ends of the 64-bit range, a kind
// with no fields, and opaque JSON with nested values.
std::vector<TessarynEvent> readerTestEvents() {
    const QString odd = awkwardText();
    // Here all four parts of the descriptor are set; the TOTP edition below has the secret alone,
    // so the two cover optional parts both present and absent.
    const TotpUrlDescriptor totp{"JBSW", QStringLiteral("SHA256"), 8, 60};
    return {
        InternetAccountCreationEvent{"1_1", odd, {"https://a.example", odd}, "me", odd, std::nullopt, totp, "0_0",
                                     kReaderTestDate},
        InternetAccountCreationEvent{"1_2", "Mail", {}, "", "", QString(""), std::nullopt, "0_0",
                                     kReaderTestDate.toUtc()},
        InternetAccountTotpEditionEvent{"1_1", TotpUrlDescriptor{"S", std::nullopt, std::nullopt, std::nullopt},
                                        kReaderTestDate},
        ConnectorAccountCreationEvent{"1_3", "Shop", "u", "l", "p", std::nullopt, "0_0", kReaderTestDate,
                                      {OpaqueJson(parseJson(R"({"k":[1,2.5,null,"é"],"z":{}})"))}},
        CreditCardCreationEvent{"1_4", "Visa", "4970", "A", kReaderTestDate, "75001", std::nullopt},
        CreditCardCvvEditionEvent{"1_4", kReaderTestDate, QString("123")},
        DeviceAdditionEvent{-3, "desk", "6.1", kReaderTestDate},
        MasterPasswordUpdate{std::numeric_limits<int64_t>::max(), odd, kReaderTestDate},
        SharedVaultUniqueElementSet{},
        SharedVaultRecipientAdditionEvent{std::numeric_limits<int64_t>::min(), "srv", odd},
        FolderCreationEvent{"1_5", "", "0_0"},
        UnknownEvent{OpaqueJson(parseJson(R"({"x":1})"))},
    };
}

// What the two ways of reading are compared on: the event written in its safe compact form, and
// the reports as "context: message" in the order they were made.
struct ReaderTestOutcome {
    std::string written;
    std::vector<QString> reports;
};

// The event of a text read from the parsed document (nullopt when the text
// does not parse as a document: then only the On-Demand walk reads it), with
// its reports.
std::optional<TessarynEvent> readFromDocument(const std::string& text, std::vector<QString>& reports) {
    // A recorder of its own keeps the reports of this read apart from those the caller is
    // collecting. It ends with the function, so its reports are copied out first.
    ScopedRecordingReporter reporter;
    JsonDom json(text, false);
    if (!json.parsed()) return std::nullopt;
    TessarynEvent event = TessarynEventReader::readSafe(json, json.root());
    for (const auto& r : reporter->reports) reports.push_back(r.context + ": " + r.message);
    return event;
}

// Reads the text on demand and also checks the result against the tree reader and the parsed
// document. The reports are copied before the tree reader runs, because that call happens under
// the same recorder and would add its own report of the same trouble.
ReaderTestOutcome readQuickly(const std::string& text) {
    ScopedRecordingReporter reporter;
    JsonOnDemand json(text);
    JsonOnDemand::Object root = json.rootObject();
    const TessarynEvent event = TessarynEventReader::readSafe(json, root, 1);
    json.finish();
    ReaderTestOutcome outcome;
    TessarynEventWriter::appendCompactSafe(event, outcome.written);
    for (const auto& r : reporter->reports) outcome.reports.push_back(r.context + ": " + r.message);
    // The quick result equals the tree reader's on the same text.
    EXPECT_EQ(event, TessarynEvent::fromJsonSafe(parseJson(text))) << text;
    // So does the parsed document's, with the same reports.
    std::vector<QString> documentReports;
    // A text that does not parse as a document skips this comparison without failing; the outcome
    // returned then rests on the on-demand read alone.
    if (const std::optional<TessarynEvent> fromDocument = readFromDocument(text, documentReports)) {
        EXPECT_EQ(*fromDocument, event) << text;
        EXPECT_EQ(documentReports, outcome.reports) << text;
    }
    return outcome;
}

// The reference result: text to tree, tree to event, and back to text. The event is written before
// the reports are copied, as in readQuickly, so a report made while writing would count on both
// sides.
ReaderTestOutcome readByTree(const std::string& text) {
    ScopedRecordingReporter reporter;
    const TessarynEvent event = TessarynEvent::fromJsonSafe(parseJson(text));
    ReaderTestOutcome outcome{compactJson(event.toJsonSafe()), {}};
    for (const auto& r : reporter->reports) outcome.reports.push_back(r.context + ": " + r.message);
    return outcome;
}

}  // namespace

// The two forms part ways on the unknown event: the safe one gives back its bare map, {"x":1},
// while the plain one wraps it as {"content":{"x":1},"T":"unknownEvent"}. Both are therefore
// compared for each event.
TEST(TessarynEventWriter, WritesTheBytesOfTheTreeWriter) {
    for (const TessarynEvent& event : readerTestEvents()) {
        SCOPED_TRACE(std::string(event.tag()));
        std::string safe, plain;
        TessarynEventWriter::appendCompactSafe(event, safe);
        TessarynEventWriter::appendCompact(event, plain);
        EXPECT_EQ(safe, compactJson(event.toJsonSafe()));
        EXPECT_EQ(plain, compactJson(event.toJson()));
    }
}

TEST(TessarynEventReader, ReadsWhatItWritesWithoutReports) {
    // One recorder spans the loop, so the single check at the end covers the quick reads and the
    // tree reads of all the events.
    ScopedRecordingReporter reporter;
    for (const TessarynEvent& event : readerTestEvents()) {
        SCOPED_TRACE(std::string(event.tag()));
        std::string text;
        TessarynEventWriter::appendCompact(event, text);
        JsonOnDemand json(text);
        JsonOnDemand::Object root = json.rootObject();
        const TessarynEvent back = TessarynEventReader::readSafe(json, root, 1);
        EXPECT_EQ(back, TessarynEvent::fromJsonSafe(parseJson(text)));
        std::vector<QString> documentReports;
        const std::optional<TessarynEvent> fromDocument = readFromDocument(text, documentReports);
        // The assertion also guards the dereference on the next line, which has no meaning on an
        // empty optional.
        ASSERT_TRUE(fromDocument.has_value());  // what this system writes parses
        EXPECT_EQ(*fromDocument, back);
        if (!event.isUnknown()) {
            // Lone surrogates were written as "?" (toStd): compare the written forms.
            std::string again;
            TessarynEventWriter::appendCompact(back, again);
            EXPECT_EQ(again, text);
        }
    }
    EXPECT_TRUE(reporter->reports.empty());
}

// Every odd shape leaves the quick path for the tree reader: same event, same report.
TEST(TessarynEventReader, OddMapsGiveTheTreeReadersResultAndReport) {
    const std::vector<std::string> maps = {
        R"({"T":"createFolder","elId":"1_1","name":"n","parentID":"0_0"})",
        R"({"elId":"1_1","name":"first","parentID":"0_0","name":"last","T":"createFolder"})",
        R"({"elId":"1_1","name":"n","parentID":"0_0","extra":{"deep":[1,{"a":null}]},"T":"createFolder"})",
        R"({"elId":"1_1","name":"n","T":"createFolder"})",
        R"({"elId":"1_1","name":null,"parentID":"0_0","T":"createFolder"})",
        R"({"elId":"1_1","name":5,"parentID":"0_0","T":"createFolder"})",
        R"({"el\u0049d":"1_1","name":"n","parentID":"0_0","T":"createFolder"})",
        R"({"elId":"1_1","name":"n","parentID":"0_0","T":"deleteFolder","T":"createFolder"})",
        R"({"elId":"1_1","name":"n","parentID":"0_0","\u0054":"createFolder"})",
        R"({"elId":"1_1","name":"n","parentID":"0_0","T":"create\u0046older"})",
        R"({"elId":"1_1","name":"n","parentID":"0_0","T":7})",
        R"({"elId":"1_1","name":"n","parentID":"0_0"})",
        R"({"elId":"1_1","T":"rotateSomething","value":[1,2.5,null]})",
        R"({"content":{"a":1},"T":"unknownEvent"})",
        R"({"content":[1],"T":"unknownEvent"})",
        R"({"deviceIndex":2.9,"name":"n","appVersion":"v","date":"2024-03-05T14:07:09.000","T":"addDevice"})",
        R"({"deviceIndex":-2.9,"name":"n","appVersion":"v","date":"2024-03-05T14:07:09.000","T":"addDevice"})",
        R"({"deviceIndex":1e300,"name":"n","appVersion":"v","date":"2024-03-05T14:07:09.000","T":"addDevice"})",
        R"({"deviceIndex":18446744073709551615,"name":"n","appVersion":"v","date":"2024-03-05T14:07:09.000","T":"addDevice"})",
        R"({"deviceIndex":9223372036854775807,"name":"n","appVersion":"v","date":"2024-03-05T14:07:09Z","T":"addDevice"})",
        R"({"deviceIndex":1,"name":"n","appVersion":"v","date":"2024-02-30T14:07:09.000","T":"addDevice"})",
        R"({"deviceIndex":1,"name":"n","appVersion":"v","date":"2024-03-05\u005414:07:09.000","T":"addDevice"})",
        R"({"elId":"1_1","urls":["a",7],"date":"2024-03-05T14:07:09.000","T":"editInternetAccountUrls"})",
        R"({"elId":"1_1","urls":null,"date":"2024-03-05T14:07:09.000","T":"editInternetAccountUrls"})",
        R"({"elId":"1_1","totp":{"s":"S","d":0},"date":"2024-03-05T14:07:09.000","T":"editInternetAccountTotp"})",
        R"({"elId":"1_1","totp":{"s":"S","d":6.0},"date":"2024-03-05T14:07:09.000","T":"editInternetAccountTotp"})",
        R"({"elId":"1_1","totp":{"s":"S","p":99999999999},"date":"2024-03-05T14:07:09.000","T":"editInternetAccountTotp"})",
        R"({"elId":"1_1","totp":{"d":6},"date":"2024-03-05T14:07:09.000","T":"editInternetAccountTotp"})",
        R"({"elId":"1_1","totp":{"s":"S","a":null,"d":null,"x":[]},"date":"2024-03-05T14:07:09.000","T":"editInternetAccountTotp"})",
        R"({"elId":"1_1","totp":"S","date":"2024-03-05T14:07:09.000","T":"editInternetAccountTotp"})",
        R"({"elId":"1_1","accountData":[{"a":1},2],"date":"2024-03-05T14:07:09.000","T":"editConnectorAccountData"})",
        R"({"elId":"1_1","note":"\ud83d","date":"2024-03-05T14:07:09.000","T":"editSecureCodeNote"})",
        R"({"elId":"1_1","note":"\ufeffn","date":"2024-03-05T14:07:09.000","T":"editSecureCodeNote"})",
        // Tags found from the end of the text, or not.
        " { \"elId\" : \"1_1\" , \"name\":\"n\",\"parentID\":\"0_0\" ,\n \"T\" \t: \"createFolder\" \r\n} ",
        R"({"elId":"1_1","name":"n\",\"T\":\"deleteFolder","parentID":"0_0","T":"createFolder"})",
        R"({"elId":"1_1","parentID":"0_0","name":"\",\"T\":\"createFolder"})",
        R"({"elId":"1_1","name":"n","parentID":"0_0","x":{"T":"createFolder"}})",
        R"({"elId":"1_1","name":"n","T":"createFolder","parentID":"T"})",
        R"({"T":"createFolder","elId":"1_1","name":"n","parentID":"0_0","T":"createFolder"})",
        R"({"elId":"1_1","name":"n","parentID":"0_0","T":"createFolderX"})",
        R"({"elId":"1_1","name":"n","parentID":"0_0","T":""})",
        R"({"elId":"1_1","name":"n","parentID":"0_0","TT":"createFolder"})",
    };
    for (const std::string& map : maps) {
        SCOPED_TRACE(map);
        // Each helper sets up its own recorder, so the two lists of reports do not mix and can be
        // compared whole, order included.
        const ReaderTestOutcome quick = readQuickly(map);
        const ReaderTestOutcome tree = readByTree(map);
        EXPECT_EQ(quick.written, tree.written);
        EXPECT_EQ(quick.reports, tree.reports);
    }
}
