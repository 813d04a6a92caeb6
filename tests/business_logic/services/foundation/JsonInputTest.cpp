// The rules every reader of outside JSON keeps (a leading byte-order mark is a
// character, an unpaired surrogate escape reads as U+FFFD, a parser failure is
// a typed error that never quotes the text), checked through the public
// readers so that they hold whatever parser a reader runs on.
#include "business_logic/external_models/connector/ButtonFieldDeclaration.h"
#include "business_logic/external_models/data_backup/DataBackupToEncrypt.h"
#include "business_logic/external_models/device_pairing_data_to_transfer/DevicePairingDataToTransfer.h"
#include "business_logic/external_models/emergency_message/EmergencyMessage.h"
#include "business_logic/external_models/item_records/FolderDTO.h"
#include "business_logic/external_models/persistable_vault_list/VaultListFileRules.h"
#include "business_logic/external_models/perso_vault_events_response/PersoVaultEventsResponse.h"
#include "business_logic/external_models/raw_perso_vault_content/RawPersoVaultContent.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/ProSharedVaultRemoteData.h"
#include "business_logic/external_models/raw_pro_shared_vault_content/RawProSharedVaultContent.h"
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/external_models/shamir/ShamirShareholderFootprint.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"
#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"
#include "business_logic/external_models/trusted_contact_message/TrustedContactMessage.h"
#include "business_logic/services/cryptography/Base64KeyPair.h"
#include "business_logic/services/foundation/JsonInput.h"

#include "support/QtPrinters.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// `text` (a JSON string literal's content, escapes allowed) placed where the
// reader takes a text, read back.
using TextReader = std::function<QString(const std::string& text)>;

// One reader under test: the family name labels failures through SCOPED_TRACE, and read carries a
// text through that reader's own path.
struct ReaderFamily {
    const char* family;
    TextReader read;
};

// The name is spliced in as it stands, without escaping, so that escapes and raw bytes reach the
// parser unchanged. A name holding a bare quote would break the JSON.
std::string folderEventJson(const std::string& name) {
    return R"({"elId":"1_1","name":")" + name + R"(","parentID":"0_0","T":"createFolder"})";
}

// A whole personal vault content holding a single event, under key "0", which the tests read back
// as eventList.at(0).
std::string persoContentJson(const std::string& name) {
    return R"({"eventList":{"0":)" + folderEventJson(name) +
           R"(},"eventQueue":[],"metadata":{"currentDeviceIndex":1,"syncID":"s","syncAuthCode":"a","syncKey":"k",)"
           R"("lastElementIndex":1}})";
}

QString folderEventName(const TessarynEvent& event) {
    const auto* folder = event.getIf<FolderCreationEvent>();
    // The fallback equals none of the expected names, so an event read as another type fails the
    // comparison instead of dereferencing null.
    return folder ? folder->name : QStringLiteral("<not a folder creation>");
}

// Serves both Pro content types. It starts from the JSON of an empty content, so the other fields
// take the form toJson gives them and only folderList is replaced.
template <class Content>
QString proFolderName(Content empty, const std::string& name) {
    Json json = empty.toJson();
    json["folderList"] = parseJson(R"([{"id":"1","name":")" + name + R"(","parentID":"0_0","isSharedVault":false}])");
    // The tree is written out and parsed again before reading, so the name also has to survive
    // compactJson.
    return Content::fromJson(parseJson(compactJson(json))).folderList.at(0).name;
}

// The list the tests loop over. Each entry puts the text in one string field of an otherwise
// minimal record and returns that field, so a new reader of outside JSON is covered by adding an
// entry.
const std::vector<ReaderFamily>& readerFamilies() {
    // Built once and shared by the tests. Some entries call parseJson first and hand over a tree;
    // others, such as the streamed log, the pairing payload and the connector record, give the
    // text itself to the reader, which exercises its own way of parsing.
    static const std::vector<ReaderFamily> families = {
        {"key pair",
         [](const std::string& t) {
             return Base64KeyPair::fromJson(parseJson(R"({"public":")" + t + R"(","private":"b"})")).publicKey;
         }},
        {"vault event",
         [](const std::string& t) { return folderEventName(TessarynEvent::fromJson(parseJson(folderEventJson(t)))); }},
        {"item record",
         [](const std::string& t) {
             return FolderDTO::fromJson(parseJson(R"({"id":"1","name":")" + t + R"(","parentID":"0_0"})")).name;
         }},
        {"personal vault content (streamed log)",
         [](const std::string& t) {
             return folderEventName(RawPersoVaultContent::fromJsonString(persoContentJson(t)).eventList.at(0));
         }},
        {"Pro vault content",
         [](const std::string& t) {
             return proFolderName(RawProVaultContent::empty("d", "p", {"SP", "SK"}, {"GP", "GK"}), t);
         }},
        {"Pro shared vault content",
         [](const std::string& t) { return proFolderName(RawProSharedVaultContent::empty(false), t); }},
        {"vault list file",
         [](const std::string& t) {
             const std::string text =
                 R"({"nextVaultIndex":2,"persoVaultList":[{"index":1,"name":")" + t + R"("}],"proVaultList":[]})";
             return VaultListFileRules::readText(text, {}).list.persoVaultList.at(0).name;
         }},
        {"trusted-contact message",
         [](const std::string& t) {
             const auto m = TrustedContactMessage::readDecryptedText(
                 R"({"serverSharedVaultID":"1","sharedVaultSecret":")" + t + R"(","T":"sharedVault"})");
             // An unread message yields a marker text, so the comparison fails with a readable
             // value.
             return m ? m->getIf<SharedVaultMessage>()->sharedVaultSecret : QStringLiteral("<unread>");
         }},
        {"personal server record",
         [](const std::string& t) {
             return DataBackupToEncrypt::fromJson(parseJson(R"({"syncKey":")" + t + R"(","authCode":"a"})")).syncKey;
         }},
        {"device pairing payload",
         [](const std::string& t) {
             return DevicePairingDataToTransfer::fromJsonText(
                        R"({"metadata":{"syncID":")" + t + R"(","syncAuthCode":"a","syncKey":"k"},"eventList":{}})")
                 .syncID;
         }},
        {"Pro server record",
         [](const std::string& t) {
             return ProSharedVaultRemoteData::fromJson(
                        parseJson(R"({"id":3,"name":")" + t +
                                  R"(","encryptedData":"d","encryptedKey":"k","lastUpdatedAt":"l"})"))
                 .name;
         }},
        {"Shamir record",
         [](const std::string& t) {
             return ShamirShareholderFootprint::fromMap(
                        parseJson(R"({"vaultId":1,"vaultBankPublicId":")" + t +
                                  R"(","vaultSigningPubKey":"k","nbShares":1})"))
                 .vaultBankPublicId;
         }},
        {"connector record",
         [](const std::string& t) {
             return ButtonConfig::fromJson(R"({"fields":[],"generalConfigVersion":")" + t + R"("})")
                 .generalConfigVersion;
         }},
        {"emergency message",
         [](const std::string& t) {
             // A missing "en" text becomes a marker that matches no expected value.
             return EmergencyMessageDto::fromJson(parseJson(R"({"en":")" + t + R"("})")).en.value_or("<none>");
         }},
    };
    return families;
}

TEST(JsonInput, LeadingByteOrderMarkIsKeptByEveryReaderFamily) {
    // The mark stands at the start of the string value, not of the document, and has to survive as
    // the first of four characters.
    const QString expected = QString(QChar(0xFEFF)) + QStringLiteral("abc");
    for (const ReaderFamily& f : readerFamilies()) {
        SCOPED_TRACE(f.family);
        EXPECT_EQ(f.read("\\ufeffabc"), expected);       // escaped
        // The literal is split because a C++ hex escape takes as many hex digits as follow, and a,
        // b and c are hex digits.
        EXPECT_EQ(f.read("\xEF\xBB\xBF" "abc"), expected);  // as UTF-8 bytes
    }
    // A one-time-password key read from its URI.
    EXPECT_EQ(TotpUrlDescriptor::fromValidatedUri(QUrl(QStringLiteral("otpauth://totp/x?secret=%EF%BB%BFJBSW")))
                  .secret,
              QString(QChar(0xFEFF)) + QStringLiteral("JBSW"));
}

TEST(JsonInput, UnpairedSurrogateEscapeReadsAsReplacementCharacter) {
    const QString replacement(QChar(0xFFFD));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600, "\ud83d\ude00"
    struct Case {
        const char* escaped;
        QString expected;
    };
    // The C++ literals double each backslash; the reader sees half as many. A half counts as
    // unpaired unless a high one is directly followed by a low one, so in the fourth case the
    // first half is replaced and the next two form the emoji. An escape also needs a backslash
    // that is not itself escaped: two before "ud83d" are a literal backslash and plain letters,
    // three are a literal backslash and then an escape.
    const std::vector<Case> cases = {
        {"\\ud83d", replacement},                                  // a text cut inside an emoji
        {"ab\\ud83d", QStringLiteral("ab") + replacement},
        {"\\ude00x", replacement + QStringLiteral("x")},           // the second half alone
        {"\\ud83d\\ud83d\\ude00", replacement + emoji},            // a half, then a whole pair
        {"\\uD83D\\uDE00", emoji},                                 // a pair, upper-case hex, untouched
        {"\\\\ud83d", QStringLiteral("\\ud83d")},                   // an escaped backslash, not an escape
        {"\\\\\\ud83d", QStringLiteral("\\") + replacement},
    };
    // Installed before the readers run, so that a reader which reports the text as an error is
    // noticed.
    ScopedRecordingReporter reporter;
    for (const ReaderFamily& f : readerFamilies()) {
        SCOPED_TRACE(f.family);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.escaped);
            EXPECT_EQ(f.read(c.escaped), c.expected);
        }
    }
    // The replacement is silent: an unpaired half is not treated as an error.
    EXPECT_TRUE(reporter->reports.empty());

    // Same length, so the parser's byte positions do not move.
    const std::string text = R"({"a":"\ud83d","b":"\ud83d\ude00"})";
    const auto replaced = jsoninput::withLoneSurrogatesReplaced(text);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(*replaced, R"({"a":"\ufffd","b":"\ud83d\ude00"})");
    // Nothing to replace gives no value rather than a copy of the text. The escaped backslash in
    // "c" must not be taken for an escape.
    EXPECT_FALSE(jsoninput::withLoneSurrogatesReplaced(R"({"b":"\ud83d\ude00","c":"\\ud83d"})").has_value());
}

// One event with a cut emoji in its name leaves the whole vault readable.
TEST(JsonInput, UnpairedSurrogateInOneEventKeepsTheContentReadable) {
    const std::string text = persoContentJson("Photos \\ud83d");
    const RawPersoVaultContent content = RawPersoVaultContent::fromJsonString(text);
    // The event must still be there: skipping it would also avoid an error, but would lose the
    // folder.
    ASSERT_EQ(content.eventList.size(), 1u);
    EXPECT_EQ(folderEventName(content.eventList.at(0)), QStringLiteral("Photos ") + QChar(0xFFFD));
}

// A number beyond the range of a double is a typed format error that names no
// part of the text, wherever it stands (even under a key nothing reads).
TEST(JsonInput, NumberOutOfRangeIsATypedErrorThatNeverQuotesTheText) {
    struct Case {
        const char* name;
        std::function<void()> read;
    };
    // The numbers differ in place and spelling: bare, negative, with an upper-case exponent, in a
    // field the reader uses and in nested or unknown keys. Each exceeds the largest double, about
    // 1.8e308.
    const std::vector<Case> cases = {
        {"bare number", [] { (void)parseJson("3e313"); }},
        {"event", [] { (void)TessarynEvent::fromJson(parseJson(R"({"elId":"3_1","x":1e400,"T":"deleteFolder"})")); }},
        {"events reply",
         [] {
             (void)PersoVaultEventsResponse::fromJson(
                 R"({"events":[],"otherDevicesMissingEventIds":[],"lastEventIndex":-1e999})");
         }},
        {"device pairing payload",
         [] {
             (void)DevicePairingDataToTransfer::fromJsonText(
                 R"({"metadata":{"syncID":"s","syncAuthCode":"a","syncKey":"k"},"eventList":{"1":{"x":1e400}}})");
         }},
        {"connector configuration (unknown key)",
         [] { (void)ButtonConfig::fromJson(R"({"fields":[],"generalConfigVersion":"1","unknown":9e9999})"); }},
        {"streamed personal vault content",
         [] { (void)RawPersoVaultContent::fromJsonString(R"({"eventList":{"0":{"x":1E+400}},"eventQueue":[]})"); }},
        {"vault list file", [] { (void)VaultListFileRules::readText(R"({"nextVaultIndex":1e400})", {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.read();
            // ADD_FAILURE records the failure and lets the loop go on to the remaining readers.
            ADD_FAILURE() << "read without error";
        } catch (const JsonSyntaxError&) {
            // This handler stands before the one for JsonFormatError, so a syntax error fails the
            // test even where it is a kind of format error.
            ADD_FAILURE() << "reported as malformed JSON";
        } catch (const JsonFormatError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("number out of range"), std::string::npos) << message;
            // These are the exponents used in the cases above; a new case with another spelling
            // needs its own entry here to be checked.
            for (const char* quoted : {"e313", "e400", "e999", "e9999", "E+400"})
                EXPECT_EQ(message.find(quoted), std::string::npos) << message;
        }
    }
}

// The safe readers report the typed error and skip the text.
TEST(JsonInput, SafeReaderReportsAndSkipsANumberOutOfRange) {
    ScopedRecordingReporter reporter;
    // The same kind of number that makes the other readers throw gives an empty result here, and
    // the error goes to the reporter.
    EXPECT_FALSE(TrustedContactMessage::readDecryptedText(R"({"T":"dataBackup","x":1e400})").has_value());
    // Fatal on purpose: the next lines index the first report.
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, "TrustedContactMessage.read");
    EXPECT_TRUE(reporter->reports[0].message.contains(QStringLiteral("number out of range")))
        << reporter->reports[0].message.toStdString();
    EXPECT_FALSE(reporter->reports[0].message.contains(QStringLiteral("1e400")));
}

TEST(JsonInput, MalformedJsonIsASyntaxErrorAtAByte) {
    try {
        (void)parseJson(R"({"secret":"hunter2",})");
        ADD_FAILURE() << "parsed";
    } catch (const JsonSyntaxError& e) {
        // The position counts from one: the closing brace after the trailing comma is the 21st
        // byte, where another key was due.
        EXPECT_EQ(e.byte(), 21u);
        // The position is enough to locate the error, so the message must not carry the string
        // value that precedes it.
        EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
    }
}

}  // namespace
