/*
 * Checks how an event, held as one alternative of a variant, is written to JSON, read back,
 * compared, hashed, printed and dispatched by kind. A table with one sample per known kind feeds
 * the round trip, the silent reading, the hiding of secrets and the dispatch, so both its order
 * and its key lists are expectations. Other tests start from hand-written JSON. Strict reading
 * throws an error that names the key at fault, while safe reading turns an unreadable map into an
 * unknown event that keeps the map, and makes one report. Tests that expect or rule out reports
 * set up a scoped recorder before they read.
 */
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/JsonUnionTypeError.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The microseconds do not end in 000, so a round trip that kept only milliseconds would break
// equality. In text this date has six digits after the point.
const DateTimeValue kDate = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123456);
// One second after kDate, for events that differ in the date alone. It is computed from kDate,
// which must stay defined above it.
const DateTimeValue kLater = kDate.addMicroseconds(1'000'000);
const DateTimeValue kExpiry = *DateTimeValue::fromLocalFields(2027, 3, 1, 0, 0, 0, 0);

// Parses a literal and wraps it as opaque data, for partner data and for the content of unknown
// events. The text must be valid JSON.
OpaqueJson object(const char* text) { return OpaqueJson(parseJson(text)); }

// Gives the keys in the order the JSON object iterates them, without sorting, so a comparison with
// an expected list checks the written order as well as the names.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Expands the index pack over the variant: with I = 0, 1, 2 it collects the static tag of the
// first three alternatives. Each alternative must therefore have such a tag. As the result is a
// set, two kinds with the same tag would leave a single entry.
template <std::size_t... I>
std::set<std::string> allTags(std::index_sequence<I...>) {
    return {std::string(std::variant_alternative_t<I, TessarynEventVariant>::tag)...};
}

// An event with the keys its JSON must have, in the order they are written. The tag's key is left
// out because the round trip test appends it, which also fixes its place at the end.
struct Sample {
    TessarynEvent event;
    std::vector<std::string> keys;  // without "T"
};

// One event per kind, with every secret field holding a text that contains "s3cr3t".
std::vector<Sample> samples() {
    // Two of the optional parts are absent and the digits are set, so both cases show in one
    // descriptor. The creation and the TOTP edition of an internet account share it.
    const TotpUrlDescriptor totp{"s3cr3tTOTP", std::nullopt, 8, std::nullopt};
    // The order counts: the dispatch test numbers the kinds from 1 in this order, and several
    // tests take index 6 as the internet account creation. A new sample put in the middle shifts
    // both. A key is listed even when its value is absent or empty, since a missing note is still
    // written as null. The event without fields has an empty list and is written with its tag
    // alone.
    return {
        {SecureCodeCreationEvent{"3_12", "Door", "s3cr3t-code", "0_0", "s3cr3t-note"},
         {"elId", "name", "code", "parentID", "note"}},
        {SecureCodeDeletionEvent{"3_12"}, {"elId"}},
        {SecureCodeNameEditionEvent{"3_12", "Gate", kDate}, {"elId", "name", "date"}},
        {SecureCodeCodeEditionEvent{"3_12", "s3cr3t-code", kDate}, {"elId", "code", "date"}},
        {SecureCodeNoteEditionEvent{"3_12", "s3cr3t-note", kDate}, {"elId", "note", "date"}},
        {SecureCodeMoveEvent{"3_12", "3_2", kDate}, {"elId", "parentID", "date"}},
        {InternetAccountCreationEvent{"3_13", "Mail", {"https://a.example", "https://b.example"}, "me", "s3cr3t-pwd",
                                      std::nullopt, totp, "0_0", kDate},
         {"elId", "name", "urls", "login", "pwd", "note", "totp", "parentID", "date"}},
        {InternetAccountDeletionEvent{"3_13"}, {"elId"}},
        {InternetAccountNameEditionEvent{"3_13", "Post", kDate}, {"elId", "name", "date"}},
        {InternetAccountLoginEditionEvent{"3_13", "me2", kDate}, {"elId", "login", "date"}},
        {InternetAccountPasswordEditionEvent{"3_13", "s3cr3t-pwd", kDate}, {"elId", "pwd", "date"}},
        {InternetAccountUrlsEditionEvent{"3_13", {}, kDate}, {"elId", "urls", "date"}},
        {InternetAccountNoteEditionEvent{"3_13", std::nullopt, kDate}, {"elId", "note", "date"}},
        {InternetAccountTotpEditionEvent{"3_13", totp, kDate}, {"elId", "totp", "date"}},
        {InternetAccountMoveEvent{"3_13", "0_0", kDate}, {"elId", "parentID", "date"}},
        {ConnectorAccountCreationEvent{"3_14", "Shop", "https://shop.example", "me", "s3cr3t-pwd", "s3cr3t-note",
                                       "0_0", kDate,
                                       {object(R"({"type":"email","key":"mail","value":{"address":"s3cr3t@x"}})")}},
         {"elId", "name", "url", "login", "pwd", "note", "parentID", "date", "accountData"}},
        {ConnectorAccountDeletionEvent{"3_14"}, {"elId"}},
        {ConnectorAccountNameEditionEvent{"3_14", "Store", kDate}, {"elId", "name", "date"}},
        {ConnectorAccountNoteEditionEvent{"3_14", "s3cr3t-note", kDate}, {"elId", "note", "date"}},
        {ConnectorAccountDataEditionEvent{"3_14", {}, kDate}, {"elId", "accountData", "date"}},
        {ConnectorAccountMoveEvent{"3_14", "3_2", kDate}, {"elId", "parentID", "date"}},
        {FolderCreationEvent{"3_2", "Work", "0_0"}, {"elId", "name", "parentID"}},
        {FolderDeletionEvent{"3_2"}, {"elId"}},
        {FolderEditionEvent{"3_2", "Job", kDate}, {"elId", "name", "date"}},
        {FolderMoveEvent{"3_2", "0_0", kDate}, {"elId", "parentID", "date"}},
        {IbanCreationEvent{"3_20", "Bank", "FR76 s3cr3t", "BNPAFRPP", "Ann"},
         {"elId", "ibanTitle", "ibanNumber", "bic", "holderName"}},
        {IbanDeletionEvent{"3_20"}, {"elId"}},
        {IbanTitleEditionEvent{"3_20", "Savings", kDate}, {"elId", "ibanTitle", "date"}},
        {IbanNumberEditionEvent{"3_20", "fr76 s3cr3t", kDate}, {"elId", "ibanNumber", "date"}},
        {IbanBicEditionEvent{"3_20", "", kDate}, {"elId", "bic", "date"}},
        {IbanHolderNameEditionEvent{"3_20", "Ann B", kDate}, {"elId", "holderName", "date"}},
        {CreditCardCreationEvent{"3_21", "Visa", "4970s3cr3t", "ANN B", kExpiry, "75001", std::nullopt},
         {"elId", "cardTitle", "cardNumber", "nameOnCard", "expiryDate", "postalCode", "cvv"}},
        {CreditCardDeletionEvent{"3_21"}, {"elId"}},
        {CreditCardTitleEditionEvent{"3_21", "Blue", kDate}, {"elId", "cardTitle", "date"}},
        {CreditCardNumberEditionEvent{"3_21", "4970 s3cr3t", kDate}, {"elId", "cardNumber", "date"}},
        {CreditCardNameOnCardEditionEvent{"3_21", "A B", kDate}, {"elId", "nameOnCard", "date"}},
        {CreditCardExpiryDateEditionEvent{"3_21", kExpiry, kDate}, {"elId", "expiryDate", "date"}},
        {CreditCardCvvEditionEvent{"3_21", kDate, QString("s3cr3t")}, {"elId", "date", "cvv"}},
        {CreditCardPostalCodeEditionEvent{"3_21", "69001", kDate}, {"elId", "postalCode", "date"}},
        {PasswordBackupKeyGenerationEvent{"s3cr3t-backup-key"}, {"passwordBackupKey"}},
        {DeviceAdditionEvent{2, "laptop", "6.1.0", kDate}, {"deviceIndex", "name", "appVersion", "date"}},
        {MasterPasswordUpdate{2, "s3cr3t-master", kDate}, {"deviceIndex", "masterPwd", "date"}},
        {DeviceRemovalEvent{2}, {"index"}},
        {TrustedContactAdditionEvent{"rel-1", "Bob", "s3cr3t-contact-key"}, {"contactRelationshipID", "name", "secretKey"}},
        {TrustedContactNameEditionEvent{"rel-1", "Robert"}, {"contactRelationshipID", "name"}},
        {TrustedContactConfirmationEvent{"rel-1", "vault-77"}, {"contactRelationshipID", "serverId"}},
        {TrustedContactDropEvent{"rel-1"}, {"contactRelationshipID"}},
        {MyDataBackup{"rel-1"}, {"contactRelationshipID"}},
        {MyDataBackupCancellation{"rel-1"}, {"contactRelationshipID"}},
        {ContactDataBackup{"rel-1"}, {"contactRelationshipID"}},
        {ContactDataBackupCancellation{"rel-1"}, {"contactRelationshipID"}},
        {MyPasswordBackup{"rel-1"}, {"contactRelationshipID"}},
        {MyPasswordBackupCancellation{"rel-1"}, {"contactRelationshipID"}},
        {ContactPasswordBackup{"rel-1", "s3cr3t-their-key"}, {"contactRelationshipID", "passwordBackupKey"}},
        {ContactPasswordBackupCancellation{"rel-1"}, {"contactRelationshipID"}},
        {SharedVaultCreationEvent{"3_17", "sv-9", "s3cr3t-shared-key"}, {"elId", "serverId", "secretKey"}},
        {SharedVaultUniqueElementSet{}, {}},
        {SharedVaultNameEditionEvent{"Family"}, {"name"}},
        {SharedVaultRecipientAdditionEvent{1, "vault-1", "Ann"}, {"idx", "serverId", "name"}},
        {SharedVaultRecipientRemovalEvent{2}, {"idx"}},
        {SharedVaultDropEvent{"3_17"}, {"elId"}},
        {GiveSharedVaultOwnershipEvent{2}, {"idx"}},
        {RemoveSharedVaultOwnershipEvent{2}, {"idx"}},
        {SharedVaultMoveToFolder{"3_17", "3_2"}, {"sharedVaultId", "elId"}},
    };
}

// How a strict read ended: success, a value of the wrong type, a value of the right type with
// unusable text, or a tag that picks no kind.
enum class Outcome { Ok, Type, Format, Union };

// Turns the exception of a strict read into a value that a table of cases can hold. The key is set
// only on failure, so after Ok the caller's string is as it was. An exception of another type is
// not caught and fails the test that called.
Outcome strictOutcome(const Json& map, std::string* key = nullptr) {
    // Handlers are tried from top to bottom, so if one of these error types derives from another,
    // it has to stay above it.
    try {
        TessarynEvent::fromJson(map);
        return Outcome::Ok;
    } catch (const JsonUnionTypeError& e) {
        if (key) *key = e.key();
        return Outcome::Union;
    } catch (const JsonTypeError& e) {
        if (key) *key = e.key();
        return Outcome::Type;
    } catch (const JsonFormatError& e) {
        if (key) *key = e.key();
        return Outcome::Format;
    }
}

}  // namespace

// Takes each sample through compact text, not just through the tree, so that escapes, dates and
// numbers pass the parser too. After the loop it checks that the samples leave out no kind of the
// variant.
TEST(TessarynEvent, EveryKindRoundTripsWithItsKeysThenT) {
    std::set<std::string> covered;
    for (const auto& s : samples()) {
        const std::string tag(s.event.tag());
        covered.insert(tag);
        const Json written = s.event.toJson();
        auto expected = s.keys;
        expected.push_back("T");
        EXPECT_EQ(keysOf(written), expected) << tag;
        EXPECT_EQ(written["T"], tag);
        // For a known kind the safe form and the plain form are the same text; only an unknown
        // event is written in two ways.
        EXPECT_EQ(compactJson(s.event.toJsonSafe()), compactJson(written)) << tag;

        const TessarynEvent back = TessarynEvent::fromJson(parseJson(compactJson(written)));
        EXPECT_EQ(back, s.event) << tag;
        // Equal events must have equal hashes, or a hashed container would not find an event that
        // was read back.
        EXPECT_EQ(back.hash(), s.event.hash()) << tag;
        // Writing once more compares the texts themselves, so a change in key order or in the form
        // of a number shows up even if equality overlooks it.
        EXPECT_EQ(compactJson(back.toJson()), compactJson(written)) << tag;
    }
    // Every kind of the union, the unknown event apart, has its sample above.
    auto tags = allTags(std::make_index_sequence<std::variant_size_v<TessarynEventVariant>>{});
    // The unknown event has no fixed keys, and its safe form is the map it was made from, so it
    // does not fit the table and is tested apart.
    tags.erase("unknownEvent");
    // A kind added to the variant without a sample fails here, and the printed sets show which tag
    // is missing.
    EXPECT_EQ(covered, tags);
}

// Four kinds hold the same single id, so only the tag can tell them apart in the text and only the
// variant's alternative can in memory.
TEST(TessarynEvent, KindsOfOneShapeDifferOnlyByTag) {
    const TessarynEvent deletions[] = {SecureCodeDeletionEvent{"1_1"}, InternetAccountDeletionEvent{"1_1"},
                                       ConnectorAccountDeletionEvent{"1_1"}, FolderDeletionEvent{"1_1"}};
    for (const auto& a : deletions) {
        // The raw string pieces close around the tag; for a folder the result is
        // {"elId":"1_1","T":"deleteFolder"}.
        EXPECT_EQ(compactJson(a.toJson()), R"({"elId":"1_1","T":")" + std::string(a.tag()) + R"("})");
        // Addresses serve as identity here: of the 16 pairs, only the 4 that pair an element with
        // itself may be equal.
        for (const auto& b : deletions) EXPECT_EQ(a == b, &a == &b);
    }
}

// Maps that differ from what the writer gives and are still readable. The output follows the
// model: its own key order with the tag last, null for what is absent, and no key that the kind
// does not have.
TEST(TessarynEvent, ValidEdgeCasesReadAndWriteBack) {
    struct Case {
        const char* input;
        const char* written;
    };
    // The position of the second case matters, since it is read again by index after the loop.
    const Case cases[] = {
        // note null or missing: absent, written as null
        {R"({"elId":"1_1","name":"n","code":"c","parentID":"0_0","note":null,"T":"createSecureCode"})",
         R"({"elId":"1_1","name":"n","code":"c","parentID":"0_0","note":null,"T":"createSecureCode"})"},
        {R"({"T":"createSecureCode","parentID":"0_0","code":"c","name":"n","elId":"1_1"})",
         R"({"elId":"1_1","name":"n","code":"c","parentID":"0_0","note":null,"T":"createSecureCode"})"},
        // empty list of addresses, no descriptor; extra keys ignored
        {R"({"elId":"1_1","name":"n","urls":[],"login":"l","pwd":"p","note":"x","totp":null,"parentID":"0_0","date":"2024-03-05T14:07:09.000","extra":[1],"T":"createInternetAccount"})",
         R"({"elId":"1_1","name":"n","urls":[],"login":"l","pwd":"p","note":"x","totp":null,"parentID":"0_0","date":"2024-03-05T14:07:09.000","T":"createInternetAccount"})"},
        // a descriptor holding only its secret
        {R"({"elId":"1_1","name":"n","urls":["u"],"login":"l","pwd":"p","totp":{"s":"K"},"parentID":"0_0","date":"2024-03-05T14:07:09.000","T":"createInternetAccount"})",
         R"({"elId":"1_1","name":"n","urls":["u"],"login":"l","pwd":"p","note":null,"totp":{"s":"K"},"parentID":"0_0","date":"2024-03-05T14:07:09.000","T":"createInternetAccount"})"},
        // removing an account's key
        {R"({"elId":"1_1","totp":null,"date":"2024-03-05T14:07:09.000","T":"editInternetAccountTotp"})",
         R"({"elId":"1_1","totp":null,"date":"2024-03-05T14:07:09.000","T":"editInternetAccountTotp"})"},
        // empty partner data
        {R"({"elId":"1_1","name":"n","url":"u","login":"l","pwd":"p","note":null,"parentID":"0_0","date":"2024-03-05T14:07:09.000","accountData":[],"T":"createConnectorAccount"})",
         R"({"elId":"1_1","name":"n","url":"u","login":"l","pwd":"p","note":null,"parentID":"0_0","date":"2024-03-05T14:07:09.000","accountData":[],"T":"createConnectorAccount"})"},
        // partner data objects kept as they are
        {R"({"elId":"1_1","accountData":[{"b":1,"a":{"z":[true,null]}}],"date":"2024-03-05T14:07:09.000","T":"editConnectorAccountData"})",
         R"({"elId":"1_1","accountData":[{"b":1,"a":{"z":[true,null]}}],"date":"2024-03-05T14:07:09.000","T":"editConnectorAccountData"})"},
        // a folder's creation carries no date: one given is not kept
        {R"({"elId":"1_2","name":"f","parentID":"0_0","date":"2024-03-05T14:07:09.000","T":"createFolder"})",
         R"({"elId":"1_2","name":"f","parentID":"0_0","T":"createFolder"})"},
        {R"({"elId":"1_2","parentID":"0_0","date":"2024-03-05T14:07:09.000","T":"moveFolder"})",
         R"({"elId":"1_2","parentID":"0_0","date":"2024-03-05T14:07:09.000","T":"moveFolder"})"},
        // empty texts are texts
        {R"({"elId":"","name":"","T":"createFolder","parentID":""})", R"({"elId":"","name":"","parentID":"","T":"createFolder"})"},
    };
    for (const auto& c : cases) {
        const TessarynEvent event = TessarynEvent::fromJson(parseJson(c.input));
        EXPECT_EQ(compactJson(event.toJson()), c.written) << c.input;
    }
    // That input has no note key at all. Its written form shows null, and here the field itself is
    // checked to be absent rather than an empty text. The pointer from getIf is used directly
    // because the tag already settles the kind.
    const auto code = TessarynEvent::fromJson(parseJson(cases[1].input));
    EXPECT_FALSE(code.getIf<SecureCodeCreationEvent>()->note.has_value());
}

// Each input has one thing wrong, and the error must be of the right class and name the key where
// the trouble lies.
TEST(TessarynEvent, StrictReaderErrorsNameTheKey) {
    struct Case {
        const char* input;
        Outcome expected;
        const char* key;
    };
    // A tag that is missing, null, not a text, or in the wrong letter case gives a union error on
    // "T". A required field that is missing, null or of another type gives a type error. A date
    // that is a text but cannot be read gives a format error. A bad list element is blamed on the
    // list's key, a bad descriptor part on its own short key, such as "d" and not "totp", and a
    // root that is not an object on "<root>". The dates without a time are valid and are not the
    // cause.
    const Case cases[] = {
        {R"({"elId":"1_1"})", Outcome::Union, "T"},
        {R"({"elId":"1_1","T":null})", Outcome::Union, "T"},
        {R"({"elId":"1_1","T":5})", Outcome::Union, "T"},
        {R"({"elId":"1_1","T":"CreateSecureCode"})", Outcome::Union, "T"},
        {R"({"elId":"1_1","T":"deletesecurecode"})", Outcome::Union, "T"},
        {R"({"T":"deleteSecureCode"})", Outcome::Type, "elId"},
        {R"({"elId":3,"T":"deleteSecureCode"})", Outcome::Type, "elId"},
        {R"({"elId":"1_2","name":"f","parentID":null,"T":"createFolder"})", Outcome::Type, "parentID"},
        {R"({"elId":"1_1","name":"n","code":12,"parentID":"0_0","T":"createSecureCode"})", Outcome::Type, "code"},
        {R"({"elId":"1_1","name":"n","code":"c","parentID":"0_0","note":5,"T":"createSecureCode"})", Outcome::Type, "note"},
        {R"({"elId":"1_1","name":"n","login":"l","pwd":"p","parentID":"0_0","date":"2024-03-05","T":"createInternetAccount"})", Outcome::Type, "urls"},
        {R"({"elId":"1_1","name":"n","urls":"u","login":"l","pwd":"p","parentID":"0_0","date":"2024-03-05","T":"createInternetAccount"})", Outcome::Type, "urls"},
        {R"({"elId":"1_1","name":"n","urls":["u",1],"login":"l","pwd":"p","parentID":"0_0","date":"2024-03-05","T":"createInternetAccount"})", Outcome::Type, "urls"},
        {R"({"elId":"1_1","totp":"K","date":"2024-03-05","T":"editInternetAccountTotp"})", Outcome::Type, "totp"},
        {R"({"elId":"1_1","totp":{"s":"K","d":"8"},"date":"2024-03-05","T":"editInternetAccountTotp"})", Outcome::Type, "d"},
        {R"({"elId":"1_1","name":"n","url":"u","login":"l","pwd":"p","parentID":"0_0","date":"2024-03-05","T":"createConnectorAccount"})", Outcome::Type, "accountData"},
        {R"({"elId":"1_1","accountData":[1],"date":"2024-03-05","T":"editConnectorAccountData"})", Outcome::Type, "accountData"},
        {R"({"elId":"1_1","accountData":[[]],"date":"2024-03-05","T":"editConnectorAccountData"})", Outcome::Type, "accountData"},
        {R"({"elId":"1_1","name":"n","date":null,"T":"editFolder"})", Outcome::Type, "date"},
        {R"({"elId":"1_1","name":"n","date":20240305,"T":"editFolder"})", Outcome::Type, "date"},
        {R"({"elId":"1_1","name":"n","date":"yesterday","T":"editFolder"})", Outcome::Format, "date"},
        {R"({"content":[1],"T":"unknownEvent"})", Outcome::Type, "content"},
        {R"(["T","deleteFolder"])", Outcome::Type, "<root>"},
    };
    for (const auto& c : cases) {
        // Fresh for each case: if a read succeeds by mistake, the key stays empty and the second
        // check fails too, instead of passing on the key of the case before.
        std::string key;
        EXPECT_EQ(strictOutcome(parseJson(c.input), &key), c.expected) << c.input;
        EXPECT_EQ(key, c.key) << c.input;
    }
    // The same input as the first case above, where the throw itself is checked; here the details
    // of the error are read. A missing tag appears in the message as null.
    try {
        TessarynEvent::fromJson(parseJson(R"({"elId":"1_1"})"));
    } catch (const JsonUnionTypeError& e) {
        EXPECT_STREQ(e.what(), R"(Invalid union type "null"!)");
        EXPECT_EQ(e.className(), "TessarynEvent");
    }
}

// Reads a date through an event and writes it again, which shows both what the reader accepts and
// the form the writer settles on.
TEST(TessarynEvent, DatesKeepTheirZoneAndPrecision) {
    struct Case {
        const char* date;
        const char* written;  // nullptr: refused with a format error
    };
    // The fraction is written with three digits when the last three of the microseconds are zero,
    // and with six otherwise: .120000 becomes .120, and no fraction becomes .000. An offset is
    // turned into UTC, so 14:07:09+02:00 becomes 12:07:09.000Z. A date without a zone stays local,
    // and without a time it means midnight. The case in the gap holds only where the local zone
    // skips from 02:00 to 03:00 on that day, so the test depends on the time zone it runs in.
    const Case cases[] = {
        {"2024-03-05T14:07:09Z", "2024-03-05T14:07:09.000Z"},
        {"2024-03-05T14:07:09.123456", "2024-03-05T14:07:09.123456"},
        {"2024-03-05T14:07:09.123", "2024-03-05T14:07:09.123"},
        {"2024-03-05T14:07:09.120000", "2024-03-05T14:07:09.120"},
        {"2024-03-05T14:07:09+02:00", "2024-03-05T12:07:09.000Z"},
        {"2024-03-05", "2024-03-05T00:00:00.000"},
        {"2024-03-31T02:30:00", "2024-03-31T03:30:00.000"},  // inside the spring-forward gap of Paris
        {"03/27", nullptr},
        {"2024-13-01T00:00:00", nullptr},
        {"2024-02-30", nullptr},
        {"2024-03-05T25:00:00", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::string input =
            R"({"elId":"1_1","name":"n","date":")" + std::string(c.date) + R"(","T":"editFolder"})";
        if (!c.written) {
            // The value is a text, as it should be, so the refusal is a format error and not a
            // type error, the empty text included.
            EXPECT_EQ(strictOutcome(parseJson(input)), Outcome::Format) << c.date;
            continue;
        }
        const auto event = TessarynEvent::fromJson(parseJson(input));
        EXPECT_EQ(event.toJson()["date"], c.written) << c.date;
    }

    // The same instant held in UTC and in local time: not equal.
    const auto local = FolderEditionEvent{"1_1", "n", kDate};
    // Here 14:07:09 local becomes 13:07:09Z. Equality of dates also looks at whether they are held
    // in UTC, so code that looks up an event by value must not convert its date on the way.
    const auto utc = FolderEditionEvent{"1_1", "n", kDate.toUtc()};
    EXPECT_NE(TessarynEvent(local), TessarynEvent(utc));
    // A device writes local dates without "Z".
    EXPECT_EQ(TessarynEvent(local).toJson()["date"], "2024-03-05T14:07:09.123456");
}

// Changes one thing at a time from a base event, the date, the text or the kind, so a field left
// out of the comparison would make one of these checks fail.
TEST(TessarynEvent, EqualityAndHashFollowEveryField) {
    const auto a = InternetAccountPasswordEditionEvent{"1_1", "pw", kDate};
    EXPECT_EQ(TessarynEvent(a), TessarynEvent(InternetAccountPasswordEditionEvent{"1_1", "pw", kDate}));
    EXPECT_NE(TessarynEvent(a), TessarynEvent(InternetAccountPasswordEditionEvent{"1_1", "pw", kLater}));
    EXPECT_NE(TessarynEvent(a), TessarynEvent(InternetAccountPasswordEditionEvent{"1_1", "pw2", kDate}));
    // Same fields, another kind.
    EXPECT_NE(TessarynEvent(SecureCodeNameEditionEvent{"1_1", "n", kDate}),
              TessarynEvent(FolderEditionEvent{"1_1", "n", kDate}));
    // Different values may share a hash in general. For this fixed pair, where all the fields are
    // equal, a difference shows that the kind takes part in the hash.
    EXPECT_NE(TessarynEvent(SecureCodeNameEditionEvent{"1_1", "n", kDate}).hash(),
              TessarynEvent(FolderEditionEvent{"1_1", "n", kDate}).hash());

    // Partner data objects compare deeply, whatever their key order; lists keep their order.
    const auto d1 = ConnectorAccountDataEditionEvent{"1_1", {object(R"({"a":1,"b":{"c":2,"d":3}})")}, kDate};
    // The same data as d1 with the keys swapped on both levels and 1 written as 1.0, so numbers
    // have to compare by value and not by how they were spelled.
    const auto d2 = ConnectorAccountDataEditionEvent{"1_1", {object(R"({"b":{"d":3,"c":2},"a":1.0})")}, kDate};
    // Differs from d1 only in the inner d, 4 instead of 3, so a comparison that stopped at the
    // first level would wrongly find them equal.
    const auto d3 = ConnectorAccountDataEditionEvent{"1_1", {object(R"({"a":1,"b":{"c":2,"d":4}})")}, kDate};
    EXPECT_EQ(TessarynEvent(d1), TessarynEvent(d2));
    // As these two are equal, the hash must depend neither on the order of the keys nor on whether
    // a number was read as an integer or a real.
    EXPECT_EQ(TessarynEvent(d1).hash(), TessarynEvent(d2).hash());
    EXPECT_NE(TessarynEvent(d1), TessarynEvent(d3));
    EXPECT_NE(TessarynEvent(InternetAccountUrlsEditionEvent{"1_1", {"a", "b"}, kDate}),
              TessarynEvent(InternetAccountUrlsEditionEvent{"1_1", {"b", "a"}, kDate}));
    // Absent note and empty note differ.
    EXPECT_NE(TessarynEvent(SecureCodeNoteEditionEvent{"1_1", std::nullopt, kDate}),
              TessarynEvent(SecureCodeNoteEditionEvent{"1_1", QString(""), kDate}));
}

// An event that cannot be read must not be lost or altered. It becomes an unknown event whose safe
// form is the very text that came in, and neither the report nor the log text may show its values.
TEST(TessarynEvent, UnreadableMapsSurviveByteForByteWithOneReport) {
    struct Case {
        const char* name;
        const char* map;  // compact, as the system writes it
        const char* key;  // the key the report names
    };
    // The maps have to be compact already, since the output is compared byte for byte and a space
    // after a comma would fail. Secrets carry the marker "s3cr3t", but the last case has its
    // secret as a number, which is why those digits are searched for separately. In the first case
    // the escape \n stays two characters in the raw string and must be written as an escape again.
    const Case cases[] = {
        {"tag of a newer version", R"({"zeta":"s3cr3t-1","T":"rotateSecret","alpha":{"y":[1,2.5,null,true]},"é":"s3cr3t-ü\n"})", "T"},
        {"no tag", R"({"elId":"1_1","pwd":"s3cr3t-2"})", "T"},
        {"tag in other letter case", R"({"elId":"1_1","name":"n","code":"s3cr3t-3","parentID":"0_0","note":null,"T":"CreateSecureCode"})", "T"},
        {"urls missing", R"({"elId":"1_1","name":"n","login":"l","pwd":"s3cr3t-4","parentID":"0_0","date":"2024-03-05T14:07:09.000","T":"createInternetAccount"})", "urls"},
        {"number inside urls", R"({"elId":"1_1","name":"n","urls":["u",7],"login":"l","pwd":"s3cr3t-5","parentID":"0_0","date":"2024-03-05T14:07:09.000","T":"createInternetAccount"})", "urls"},
        {"accountData missing", R"({"elId":"1_1","name":"n","url":"u","login":"l","pwd":"s3cr3t-6","note":null,"parentID":"0_0","date":"2024-03-05T14:07:09.000","T":"createConnectorAccount"})", "accountData"},
        {"parentID null", R"({"elId":"1_2","name":"s3cr3t-7","parentID":null,"T":"createFolder"})", "parentID"},
        {"digits as text", R"({"elId":"1_1","totp":{"s":"s3cr3t-8","d":"8"},"date":"2024-03-05T14:07:09.000","T":"editInternetAccountTotp"})", "d"},
        {"bad date", R"({"elId":"1_1","pwd":"s3cr3t-9","date":"s3cr3t-date","T":"editInternetAccountPassword"})", "date"},
        {"code as number", R"({"elId":"1_1","code":123456789,"date":"2024-03-05T14:07:09.000","T":"editSecureCodeCode"})", "code"},
    };
    for (const auto& c : cases) {
        // A new recorder for each case, so that the count below must be exactly one and does not
        // include the reports of earlier cases.
        ScopedRecordingReporter reporter;
        const Json map = parseJson(c.map);
        const TessarynEvent event = TessarynEvent::fromJsonSafe(map);
        ASSERT_TRUE(event.isUnknown()) << c.name;
        EXPECT_EQ(compactJson(event.toJsonSafe()), c.map) << c.name;
        // The count comes after the event was written, so it also shows that writing an unknown
        // event adds no report. It is an assertion because front() on an empty list is undefined.
        ASSERT_EQ(reporter->reports.size(), 1u) << c.name;
        const auto& report = reporter->reports.front();
        EXPECT_EQ(report.context, "TessarynEvent.fromJsonSafe");
        // The quotes are part of the search, so a short key such as "d" or "T" is not found by
        // chance inside another word of the message.
        EXPECT_TRUE(report.message.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.key)))) << c.name << ": " << report.message.toStdString();
        EXPECT_FALSE(report.message.contains("s3cr3t")) << c.name;
        EXPECT_FALSE(report.message.contains("123456789")) << c.name;
        // An unknown tag is data from the map as well, so the report names the key "T" but not the
        // tag it held.
        EXPECT_FALSE(report.message.contains("rotateSecret")) << c.name;
        EXPECT_TRUE(report.hints.isEmpty());
        // The log text form shows the keys only.
        EXPECT_FALSE(event.toString().contains("s3cr3t")) << c.name;
        EXPECT_TRUE(event.toString().startsWith("TessarynEvent.unknownEvent(content: {")) << c.name;

        // Its own JSON form wraps the map and reads back as the same unknown event.
        const Json wrapped = event.toJson();
        // Here the map's own tag, if it has one, lies inside "content", and the outer tag marks
        // the event as unknown. The two do not collide.
        EXPECT_EQ(keysOf(wrapped), (std::vector<std::string>{"content", "T"}));
        EXPECT_EQ(wrapped["T"], "unknownEvent");
        // The strict reader accepts the wrapped form, so an unknown event can be stored and loaded
        // like the others.
        const TessarynEvent back = TessarynEvent::fromJson(parseJson(compactJson(wrapped)));
        EXPECT_EQ(back, event) << c.name;
        // After the trip through the wrapper the safe form is still the original map, without a
        // second layer of wrapping.
        EXPECT_EQ(compactJson(back.toJsonSafe()), c.map) << c.name;
    }
}

// The safe reader must agree with the strict one and stay silent on maps it can read. The trees go
// straight from writer to reader here, without passing through text.
TEST(TessarynEvent, ReadableMapsMakeNoReport) {
    ScopedRecordingReporter reporter;
    for (const auto& s : samples()) EXPECT_EQ(TessarynEvent::fromJsonSafe(s.event.toJson()), s.event);
    EXPECT_TRUE(reporter->reports.empty());
}

// First a search for the marker in the text of each sample, then exact texts for a few kinds. The
// search works only because the samples put the marker in their secret fields, so a new kind with
// a secret needs it there too.
TEST(TessarynEvent, TextFormsHideSecrets) {
    for (const auto& s : samples()) {
        const QString text = s.event.toString();
        // The tag is handed over with its length, so the conversion does not rely on a terminating
        // zero.
        EXPECT_TRUE(text.startsWith(QStringLiteral("TessarynEvent.") + QString::fromUtf8(s.event.tag().data(), s.event.tag().size()) + "("));
        EXPECT_FALSE(text.contains("s3cr3t")) << text.toStdString();
    }
    EXPECT_EQ(TessarynEvent(SecureCodeDeletionEvent{"3_12"}).toString(), "TessarynEvent.deleteSecureCode(elId: 3_12)");
    // Shows the whole layout: texts without quotes, lists in brackets, null for absent values, ***
    // for the password, and the nested descriptor hiding its secret but showing its digits.
    EXPECT_EQ(samples()[6].event.toString(),
              "TessarynEvent.createInternetAccount(elId: 3_13, name: Mail, urls: [https://a.example, "
              "https://b.example], login: me, pwd: ***, note: null, totp: TotpUrlDescriptor(secret: ***, "
              "algorithm: null, digits: 8, period: null), parentID: 0_0, date: 2024-03-05 14:07:09.123456)");
    // Partner data is hidden as a whole, so not even its keys or the number of objects can be
    // read. The date was 14:07 local and is shown as 13:07 with a Z, which expects a local time
    // one hour ahead of UTC on that day.
    EXPECT_EQ(TessarynEvent(ConnectorAccountDataEditionEvent{"1_1", {object(R"({"k":"v"})")}, kDate.toUtc()}).toString(),
              "TessarynEvent.editConnectorAccountData(elId: 1_1, accountData: ***, date: 2024-03-05 13:07:09.123456Z)");
    // An unknown map shows its keys in their own order and hides each value, the tag included,
    // because nothing tells which of them are secret.
    EXPECT_EQ(TessarynEvent(UnknownEvent{object(R"({"pwd":"x","T":"later"})")}).toString(),
              "TessarynEvent.unknownEvent(content: {pwd: ***, T: ***})");
}

TEST(TessarynEvent, WhenCallsTheHandlerOfTheKindOnly) {
    // Gives each kind its own number, in the order of the samples, so that a handler called for
    // the wrong kind shows as a wrong number.
    auto kindOf = [](const TessarynEvent& event) {
        return event.when(
            [](const SecureCodeCreationEvent&) { return 1; }, [](const SecureCodeDeletionEvent&) { return 2; },
            [](const SecureCodeNameEditionEvent&) { return 3; }, [](const SecureCodeCodeEditionEvent&) { return 4; },
            [](const SecureCodeNoteEditionEvent&) { return 5; }, [](const SecureCodeMoveEvent&) { return 6; },
            [](const InternetAccountCreationEvent&) { return 7; },
            [](const InternetAccountDeletionEvent&) { return 8; },
            [](const InternetAccountNameEditionEvent&) { return 9; },
            [](const InternetAccountLoginEditionEvent&) { return 10; },
            [](const InternetAccountPasswordEditionEvent&) { return 11; },
            [](const InternetAccountUrlsEditionEvent&) { return 12; },
            [](const InternetAccountNoteEditionEvent&) { return 13; },
            [](const InternetAccountTotpEditionEvent&) { return 14; },
            [](const InternetAccountMoveEvent&) { return 15; },
            [](const ConnectorAccountCreationEvent&) { return 16; },
            [](const ConnectorAccountDeletionEvent&) { return 17; },
            [](const ConnectorAccountNameEditionEvent&) { return 18; },
            [](const ConnectorAccountNoteEditionEvent&) { return 19; },
            [](const ConnectorAccountDataEditionEvent&) { return 20; },
            [](const ConnectorAccountMoveEvent&) { return 21; }, [](const FolderCreationEvent&) { return 22; },
            [](const FolderDeletionEvent&) { return 23; }, [](const FolderEditionEvent&) { return 24; },
            [](const FolderMoveEvent&) { return 25; },
            [](const IbanCreationEvent&) { return 26; },
            [](const IbanDeletionEvent&) { return 27; },
            [](const IbanTitleEditionEvent&) { return 28; },
            [](const IbanNumberEditionEvent&) { return 29; },
            [](const IbanBicEditionEvent&) { return 30; },
            [](const IbanHolderNameEditionEvent&) { return 31; },
            [](const CreditCardCreationEvent&) { return 32; },
            [](const CreditCardDeletionEvent&) { return 33; },
            [](const CreditCardTitleEditionEvent&) { return 34; },
            [](const CreditCardNumberEditionEvent&) { return 35; },
            [](const CreditCardNameOnCardEditionEvent&) { return 36; },
            [](const CreditCardExpiryDateEditionEvent&) { return 37; },
            [](const CreditCardCvvEditionEvent&) { return 38; },
            [](const CreditCardPostalCodeEditionEvent&) { return 39; },
            [](const PasswordBackupKeyGenerationEvent&) { return 40; },
            [](const DeviceAdditionEvent&) { return 41; },
            [](const MasterPasswordUpdate&) { return 42; },
            [](const DeviceRemovalEvent&) { return 43; },
            [](const TrustedContactAdditionEvent&) { return 44; },
            [](const TrustedContactNameEditionEvent&) { return 45; },
            [](const TrustedContactConfirmationEvent&) { return 46; },
            [](const TrustedContactDropEvent&) { return 47; },
            [](const MyDataBackup&) { return 48; },
            [](const MyDataBackupCancellation&) { return 49; },
            [](const ContactDataBackup&) { return 50; },
            [](const ContactDataBackupCancellation&) { return 51; },
            [](const MyPasswordBackup&) { return 52; },
            [](const MyPasswordBackupCancellation&) { return 53; },
            [](const ContactPasswordBackup&) { return 54; },
            [](const ContactPasswordBackupCancellation&) { return 55; },
            [](const SharedVaultCreationEvent&) { return 56; },
            [](const SharedVaultUniqueElementSet&) { return 57; },
            [](const SharedVaultNameEditionEvent&) { return 58; },
            [](const SharedVaultRecipientAdditionEvent&) { return 59; },
            [](const SharedVaultRecipientRemovalEvent&) { return 60; },
            [](const SharedVaultDropEvent&) { return 61; },
            [](const GiveSharedVaultOwnershipEvent&) { return 62; },
            [](const RemoveSharedVaultOwnershipEvent&) { return 63; },
            [](const SharedVaultMoveToFolder&) { return 64; },
            [](const UnknownEvent&) { return 65; });
    };
    int expected = 1;
    // The 64 samples must give 1 to 64 in turn; 65 is left for the unknown event, which is made
    // below.
    for (const auto& s : samples()) EXPECT_EQ(kindOf(s.event), expected++) << s.event.tag();

    // Takes the report that the safe read of the tag "later" makes; its content is checked in
    // another test.
    ScopedRecordingReporter reporter;
    const Json map = parseJson(R"({"T":"later","x":1})");
    const auto unknown = TessarynEvent::fromJsonSafe(map);
    EXPECT_EQ(kindOf(unknown), 65);
    // The unknown handler comes first here and last in the call above, so handlers are found by
    // the type of their parameter and not by position. It receives the whole map, the tag
    // included. These handlers return nothing, which FAIL() requires, as it leaves the function
    // with a plain return.
    unknown.when([](const UnknownEvent& e) { EXPECT_EQ(e.content.json(), parseJson(R"({"T":"later","x":1})")); },
                 [](const SecureCodeCreationEvent&) { FAIL(); }, [](const SecureCodeDeletionEvent&) { FAIL(); },
                 [](const SecureCodeNameEditionEvent&) { FAIL(); }, [](const SecureCodeCodeEditionEvent&) { FAIL(); },
                 [](const SecureCodeNoteEditionEvent&) { FAIL(); }, [](const SecureCodeMoveEvent&) { FAIL(); },
                 [](const InternetAccountCreationEvent&) { FAIL(); }, [](const InternetAccountDeletionEvent&) { FAIL(); },
                 [](const InternetAccountNameEditionEvent&) { FAIL(); },
                 [](const InternetAccountLoginEditionEvent&) { FAIL(); },
                 [](const InternetAccountPasswordEditionEvent&) { FAIL(); },
                 [](const InternetAccountUrlsEditionEvent&) { FAIL(); },
                 [](const InternetAccountNoteEditionEvent&) { FAIL(); },
                 [](const InternetAccountTotpEditionEvent&) { FAIL(); }, [](const InternetAccountMoveEvent&) { FAIL(); },
                 [](const ConnectorAccountCreationEvent&) { FAIL(); },
                 [](const ConnectorAccountDeletionEvent&) { FAIL(); },
                 [](const ConnectorAccountNameEditionEvent&) { FAIL(); },
                 [](const ConnectorAccountNoteEditionEvent&) { FAIL(); },
                 [](const ConnectorAccountDataEditionEvent&) { FAIL(); }, [](const ConnectorAccountMoveEvent&) { FAIL(); },
                 [](const FolderCreationEvent&) { FAIL(); }, [](const FolderDeletionEvent&) { FAIL(); },
                 [](const FolderEditionEvent&) { FAIL(); }, [](const FolderMoveEvent&) { FAIL(); },
                 [](const IbanCreationEvent&) { FAIL(); },
                 [](const IbanDeletionEvent&) { FAIL(); },
                 [](const IbanTitleEditionEvent&) { FAIL(); },
                 [](const IbanNumberEditionEvent&) { FAIL(); },
                 [](const IbanBicEditionEvent&) { FAIL(); },
                 [](const IbanHolderNameEditionEvent&) { FAIL(); },
                 [](const CreditCardCreationEvent&) { FAIL(); },
                 [](const CreditCardDeletionEvent&) { FAIL(); },
                 [](const CreditCardTitleEditionEvent&) { FAIL(); },
                 [](const CreditCardNumberEditionEvent&) { FAIL(); },
                 [](const CreditCardNameOnCardEditionEvent&) { FAIL(); },
                 [](const CreditCardExpiryDateEditionEvent&) { FAIL(); },
                 [](const CreditCardCvvEditionEvent&) { FAIL(); },
                 [](const CreditCardPostalCodeEditionEvent&) { FAIL(); },
                 [](const PasswordBackupKeyGenerationEvent&) { FAIL(); },
                 [](const DeviceAdditionEvent&) { FAIL(); },
                 [](const MasterPasswordUpdate&) { FAIL(); },
                 [](const DeviceRemovalEvent&) { FAIL(); },
                 [](const TrustedContactAdditionEvent&) { FAIL(); },
                 [](const TrustedContactNameEditionEvent&) { FAIL(); },
                 [](const TrustedContactConfirmationEvent&) { FAIL(); },
                 [](const TrustedContactDropEvent&) { FAIL(); },
                 [](const MyDataBackup&) { FAIL(); },
                 [](const MyDataBackupCancellation&) { FAIL(); },
                 [](const ContactDataBackup&) { FAIL(); },
                 [](const ContactDataBackupCancellation&) { FAIL(); },
                 [](const MyPasswordBackup&) { FAIL(); },
                 [](const MyPasswordBackupCancellation&) { FAIL(); },
                 [](const ContactPasswordBackup&) { FAIL(); },
                 [](const ContactPasswordBackupCancellation&) { FAIL(); },
                 [](const SharedVaultCreationEvent&) { FAIL(); },
                 [](const SharedVaultUniqueElementSet&) { FAIL(); },
                 [](const SharedVaultNameEditionEvent&) { FAIL(); },
                 [](const SharedVaultRecipientAdditionEvent&) { FAIL(); },
                 [](const SharedVaultRecipientRemovalEvent&) { FAIL(); },
                 [](const SharedVaultDropEvent&) { FAIL(); },
                 [](const GiveSharedVaultOwnershipEvent&) { FAIL(); },
                 [](const RemoveSharedVaultOwnershipEvent&) { FAIL(); },
                 [](const SharedVaultMoveToFolder&) { FAIL(); });
}

// Checks that the union hands out its event for reading only, and that changing a copy does not
// reach back into it.
TEST(TessarynEvent, EventsAreReadOnlyThroughTheUnion) {
    // The vector from samples() is a temporary that ends with this statement, so the event is
    // copied out and not held by reference.
    const TessarynEvent event = samples()[6].event;
    // Checked when compiling: getIf has to return a pointer to const, or this file does not build.
    static_assert(std::is_const_v<std::remove_pointer_t<decltype(event.getIf<InternetAccountCreationEvent>())>>);
    // Copies are values: changing a copy's list leaves the event as it was.
    InternetAccountCreationEvent copy = *event.getIf<InternetAccountCreationEvent>();
    // The copy now has three addresses and the event must still have two, so the list may not be
    // shared between them once it is changed.
    copy.urls.append("https://c.example");
    EXPECT_EQ(event.getIf<InternetAccountCreationEvent>()->urls.size(), 2);
    EXPECT_NE(TessarynEvent(copy), event);
}

// The view gives the id, password and date of events that set a password: the creation of an
// internet account and the edition of its password.
TEST(TessarynEvent, PasswordHistoryView) {
    // The samples are gone after this statement and the view is read further down, so it has to
    // hold its own copies of the fields.
    const auto creation = InternetAccountHistoryEvent::of(samples()[6].event);
    ASSERT_TRUE(creation);
    EXPECT_EQ(creation->elId, "3_13");
    EXPECT_EQ(creation->pwd, "s3cr3t-pwd");
    EXPECT_EQ(creation->date, kDate);
    EXPECT_TRUE(InternetAccountHistoryEvent::of(InternetAccountPasswordEditionEvent{"1_1", "p", kDate}));
    // A login edition has the same shape, an id, a text and a date, and still gives no view: the
    // kind decides, not the fields.
    EXPECT_FALSE(InternetAccountHistoryEvent::of(InternetAccountLoginEditionEvent{"1_1", "p", kDate}));
}

// The limit is enforced while parsing, before there is an event, so even the safe reader gets no
// map to keep beyond it.
TEST(TessarynEvent, NestingBeyondTheCapIsRefusedWhenParsing) {
    // Builds an event with an unknown tag around the given number of nested arrays: nested(2) is
    // {"T":"later","x":[[]]}, which has three levels with the outer object.
    auto nested = [](int depth) {
        return R"({"T":"later","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    EXPECT_THROW(parseJson(nested(kMaxJsonDepth)), JsonFormatError);  // one more level for the event object
    ScopedRecordingReporter reporter;
    // One array fewer makes the total, event object included, exactly kMaxJsonDepth, the deepest
    // text that is accepted.
    const std::string deepButAllowed = nested(kMaxJsonDepth - 1);
    const auto event = TessarynEvent::fromJsonSafe(parseJson(deepButAllowed));
    // A map at the limit must also pass through reading and writing unchanged; the one report
    // expected below comes from its unknown tag and not from its depth.
    EXPECT_EQ(compactJson(event.toJsonSafe()), deepButAllowed);
    EXPECT_EQ(reporter->reports.size(), 1u);
}
