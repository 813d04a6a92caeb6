/*
 * Checks how the stored item records turn into JSON and back, compare, hash and print. One table
 * of cases, built by a template that hides each record's type behind closures, feeds a single loop
 * that runs the same round trip on every case. The other tests build single records by hand for
 * what the loop cannot show: date suffixes, tolerated and refused input, the finer points of
 * equality, and history entries made from events. The two date constants serve both the table and
 * the hand-built records.
 */
#include "business_logic/external_models/item_records/ConnectorAccountDTO.h"
#include "business_logic/external_models/item_records/CreditCardDTO.h"
#include "business_logic/external_models/item_records/DevicePasswordBackupPublicKey.h"
#include "business_logic/external_models/item_records/FolderDTO.h"
#include "business_logic/external_models/item_records/IbanDTO.h"
#include "business_logic/external_models/item_records/InternetAccountDTO.h"
#include "business_logic/external_models/item_records/PasswordHistoryEntry.h"
#include "business_logic/external_models/item_records/SecureCodeDTO.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Both dates are dereferenced during static initialization, so their fields must form valid dates.
// The time fields left out here come out as midnight, which the test of written dates relies on.
const DateTimeValue kLocal = *DateTimeValue::fromLocalFields(2027, 3, 1);
const DateTimeValue kUtc = *DateTimeValue::fromUtcFields(2024, 3, 5, 14, 7, 9);

// Keys come back in the order the object iterates them. The expected lists are not alphabetical
// ("id", "parentID", "name"), so they match only while the JSON type keeps the order in which the
// keys were written.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// One record of each kind, every secret holding "s3cr3t".
struct Case {
    const char* name;
    std::function<Json()> write;
    std::function<bool(const Json&)> readsBackEqual;
    std::function<QString()> text;
    std::vector<std::string> keys;
};

// R needs toJson, a static fromJson, operator==, hash and toString. Each closure captures its own
// copy of the record, so a Case stays valid after the argument is gone and can sit in one vector
// with cases of other types.
template <class R>
Case makeCase(const char* name, R record, std::vector<std::string> keys) {
    return {name,
            [record] { return record.toJson(); },
            [record](const Json& j) {
                // Equality and hash are folded into one result: a record that reads back equal but
                // hashes differently fails as well.
                const R back = R::fromJson(j);
                return back == record && back.hash() == record.hash();
            },
            [record] { return record.toString(); },
            std::move(keys)};
}

std::vector<Case> cases() {
    // The secret sits in a nested descriptor, so the account's text must hide what its members
    // hold and not just its own password and note.
    const TotpUrlDescriptor totp{"s3cr3tTOTP", QStringLiteral("SHA256"), 8, std::nullopt};
    return {
        makeCase("folder", FolderDTO{"4", "Work", "0_0", true}, {"id", "name", "parentID", "isSharedVault"}),
        makeCase("code", SecureCodeDTO{"7", "0_0", "Door", "s3cr3t-code", std::nullopt},
                 {"id", "parentID", "name", "code", "note"}),
        makeCase("account",
                 InternetAccountDTO{"3", "4", "Mail", {"https://a.example", "https://b.example"}, "me",
                                    "s3cr3t-pwd", "s3cr3t-note", totp},
                 {"id", "parentID", "name", "urls", "login", "password", "note", "totpV2"}),
        makeCase("connector",
                 ConnectorAccountDTO{"5", "0_0", "Shop", "https://shop.example", "me", "s3cr3t-pwd", std::nullopt,
                                     {OpaqueJson(parseJson(R"({"type":"email","key":"k","value":"s3cr3t@x"})"))}},
                 {"id", "parentID", "name", "url", "login", "password", "note", "accountData"}),
        makeCase("iban", IbanDTO{"8", "Bank", "FR76s3cr3t", "BICXXX", "Ann"},
                 {"id", "ibanTitle", "ibanNumber", "bic", "holderName"}),
        makeCase("card local expiry", CreditCardDTO{"9", "Visa", "4111s3cr3t", "Ann", kLocal, "75001", "s3cr3t"},
                 {"id", "cardTitle", "cardNumber", "nameOnCard", "expiryDate", "postalCode", "cvv"}),
        makeCase("card utc expiry", CreditCardDTO{"9", "Visa", "4111s3cr3t", "Ann", kUtc, "75001", std::nullopt},
                 {"id", "cardTitle", "cardNumber", "nameOnCard", "expiryDate", "postalCode", "cvv"}),
        makeCase("history", PasswordHistoryEntry{"3", "s3cr3t-pwd", kUtc}, {"elementID", "password", "date"}),
        makeCase("device key", DevicePasswordBackupPublicKey{"dev-1", "PUBKEY"}, {"deviceId", "publicKey"}),
    };
}

TEST(ItemRecords, WriteEveryKeyInOrderReadBackEqualAndHideSecrets) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Json written = c.write();
        // The vectors compare element by element, so a missing, extra or moved key fails. Unset
        // optionals keep their key: the code case has no note, yet "note" is in its list.
        EXPECT_EQ(keysOf(written), c.keys);
        // Through text as well, as they are stored.
        EXPECT_TRUE(c.readsBackEqual(parseJson(compactJson(written))));
        // One shared marker spares the loop from knowing which fields are secret in each type. A
        // new secret field is covered only if its value in the table contains the marker.
        EXPECT_FALSE(c.text().contains(QStringLiteral("s3cr3t"))) << c.text().toStdString();
    }
}

TEST(ItemRecords, DatesKeepTheirZoneFlag) {
    const Json local = CreditCardDTO{"9", "t", "n", "a", kLocal, "p", std::nullopt}.toJson();
    // A local date is written without a suffix and a UTC one with "Z". Both carry three digits of
    // milliseconds even when these are zero.
    EXPECT_EQ(local["expiryDate"], "2027-03-01T00:00:00.000");
    const Json utc = PasswordHistoryEntry{"3", "p", kUtc}.toJson();
    EXPECT_EQ(utc["date"], "2024-03-05T14:07:09.000Z");
}

TEST(ItemRecords, TolerantAndDefaultedFields) {
    // A missing flag and an explicit null both read as false, and writing the record puts the key
    // back as false. A value of another type is refused, as the strict reader test shows.
    const FolderDTO missing = FolderDTO::fromJson(parseJson(R"({"id":"4","name":"W","parentID":"0_0"})"));
    const FolderDTO null = FolderDTO::fromJson(parseJson(R"({"id":"4","name":"W","parentID":"0_0","isSharedVault":null})"));
    EXPECT_FALSE(missing.isSharedVault);
    EXPECT_EQ(missing, null);
    EXPECT_EQ(missing.toJson()["isSharedVault"], false);

    // This text leaves out note and totpV2, has an empty password and carries a key that the
    // record does not know.
    const InternetAccountDTO account = InternetAccountDTO::fromJson(parseJson(
        R"({"id":"3","parentID":"0_0","name":"n","urls":[],"login":"l","password":"","unknown":1})"));
    EXPECT_FALSE(account.note.has_value());
    EXPECT_FALSE(account.totpV2.has_value());
    // An empty password is accepted by the reader but counts as having none.
    EXPECT_FALSE(account.hasPassword());
    // Absent optionals are written as null, not dropped, so a text that lacked the keys gains them
    // once it is rewritten.
    EXPECT_TRUE(account.toJson()["totpV2"].is_null());
    EXPECT_TRUE(account.toJson()["note"].is_null());
    // Unknown keys do not survive a read followed by a write.
    EXPECT_FALSE(account.toJson().contains("unknown"));
}

TEST(ItemRecords, StrictReadersRefuseWrongTypes) {
    // The readers return different types, so each call is wrapped in a closure that drops the
    // result. Each text breaks one rule and is otherwise readable; a second defect could raise the
    // error first and hide the one named.
    const std::vector<std::pair<const char*, std::function<void()>>> bad = {
        {"number id", [] { FolderDTO::fromJson(parseJson(R"({"id":4,"name":"W","parentID":"0_0"})")); }},
        {"text isSharedVault",
         [] { FolderDTO::fromJson(parseJson(R"({"id":"4","name":"W","parentID":"0_0","isSharedVault":"no"})")); }},
        {"missing code", [] { SecureCodeDTO::fromJson(parseJson(R"({"id":"7","parentID":"0_0","name":"n"})")); }},
        {"number in urls",
         [] {
             InternetAccountDTO::fromJson(
                 parseJson(R"({"id":"3","parentID":"0_0","name":"n","urls":[1],"login":"l","password":"p"})"));
         }},
        {"urls an object",
         [] {
             InternetAccountDTO::fromJson(
                 parseJson(R"({"id":"3","parentID":"0_0","name":"n","urls":{},"login":"l","password":"p"})"));
         }},
        {"text in accountData",
         [] {
             ConnectorAccountDTO::fromJson(parseJson(
                 R"({"id":"5","parentID":"0_0","name":"n","url":"u","login":"l","password":"p","accountData":["x"]})"));
         }},
        {"null password", [] { PasswordHistoryEntry::fromJson(parseJson(R"({"elementID":"3","password":null,"date":"2024-03-05T14:07:09.000"})")); }},
    };
    for (const auto& [name, read] : bad) {
        SCOPED_TRACE(name);
        EXPECT_THROW(read(), JsonTypeError);
    }
    // The expiry has the right JSON type, a string, but does not parse as a date. That is a format
    // error, where a wrong type or a missing key gives a type error.
    EXPECT_THROW(CreditCardDTO::fromJson(parseJson(
                     R"({"id":"9","cardTitle":"t","cardNumber":"n","nameOnCard":"a","expiryDate":"03/27","postalCode":"p"})")),
                 JsonFormatError);
}

TEST(ItemRecords, EqualityFollowsTheRules) {
    InternetAccountDTO a{"3", "0_0", "n", {"https://a", "https://b"}, "l", "p", std::nullopt, std::nullopt};
    InternetAccountDTO b = a;
    b.urls = {"https://b", "https://a"};
    EXPECT_NE(a, b);  // URL order matters for records

    // The two connectors differ only in the member order inside the opaque JSON. They must be
    // equal, and so their hashes must not depend on that order either, or equal records would land
    // in different hash buckets.
    const ConnectorAccountDTO c1{"5", "0_0", "n", "u", "l", "p", std::nullopt,
                                 {OpaqueJson(parseJson(R"({"type":"text","key":"k","value":1})"))}};
    const ConnectorAccountDTO c2{"5", "0_0", "n", "u", "l", "p", std::nullopt,
                                 {OpaqueJson(parseJson(R"({"value":1,"key":"k","type":"text"})"))}};
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(c1.hash(), c2.hash());

    // Converting the date to local changes its zone flag, and that alone makes the entries
    // unequal: equality does not look at the instant only.
    const PasswordHistoryEntry local{"3", "p", kUtc.toLocal()};
    EXPECT_NE(local, (PasswordHistoryEntry{"3", "p", kUtc}));
}

TEST(ItemRecords, HistoryEntryFromPasswordEvents) {
    // The entry takes the element identifier, the password and the date from the event and ignores
    // the rest, here the name, login and parent.
    const auto created = PasswordHistoryEntry::fromEvent(
        InternetAccountCreationEvent{"3", "n", {}, "l", "pw", std::nullopt, std::nullopt, "0_0", kUtc});
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(*created, (PasswordHistoryEntry{"3", "pw", kUtc}));
    const auto edited = PasswordHistoryEntry::fromEvent(InternetAccountPasswordEditionEvent{"4", "pw2", kLocal});
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(*edited, (PasswordHistoryEntry{"4", "pw2", kLocal}));
    // A deletion carries no password, so there is no entry to make, and the result is empty
    // instead of an error.
    EXPECT_FALSE(PasswordHistoryEntry::fromEvent(InternetAccountDeletionEvent{"3"}).has_value());
}

}  // namespace
