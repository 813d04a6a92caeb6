// The payment, device, shared-vault and trusted-contact kinds: their reading
// rules, key orders and the next device index. The round trip of every kind is
// in TessarynEventTest (samples()).
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/JsonUnionTypeError.h"
#include "business_logic/services/helpers/EventList.h"
#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// A local date without a fraction of a second. The expected texts show it as 2024-03-05
// 14:07:09.000, with no zone mark.
const DateTimeValue kDate = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 0);

// Type means a missing key or a wrong JSON type, Format a value of the right type that cannot be
// used, and Union a tag that names no known kind.
enum class Outcome { Ok, Type, Format, Union };

struct ReadCase {
    const char* input;
    Outcome outcome;
    const char* writtenOrKey;  // Ok: the text written back; otherwise: the key named by the error
};

// Parses, reads and writes the event again, and leaves in detail either the written text or the
// key named by the error. One string can thus be compared for success and failure alike. Handlers
// are tried from top to bottom, so the union error must stay ahead of any more general type error,
// or an unknown tag would be reported as Type.
Outcome readOutcome(const std::string& input, std::string& detail) {
    try {
        detail = compactJson(TessarynEvent::fromJson(parseJson(input)).toJson());
        return Outcome::Ok;
    } catch (const JsonUnionTypeError& e) {
        detail = e.key();
        return Outcome::Union;
    } catch (const JsonTypeError& e) {
        detail = e.key();
        return Outcome::Type;
    } catch (const JsonFormatError& e) {
        detail = e.key();
        return Outcome::Format;
    }
}

}  // namespace

// Each input goes through a full read and write. The written form shows what reading settled: keys
// return in the kind's own order with "T" last, undeclared keys are gone, and a date such as
// 2027-03-01 gains its time, 00:00:00.000. For refused inputs the error must name the key at
// fault, not just fail. Tags are matched by exact letter case, so editCreditCardCVV is unknown
// although editCreditCardCvv exists.
TEST(PersoEventKinds, ReadingRulesOfEachField) {
    const ReadCase cases[] = {
        // cvv: null and missing are absent, written as null before "T"; the empty text is kept
        {R"({"elId":"1_1","cardTitle":"t","cardNumber":"4970","nameOnCard":"n","expiryDate":"2027-03-01T00:00:00.000","postalCode":"p","cvv":null,"T":"createCreditCard"})",
         Outcome::Ok, R"({"elId":"1_1","cardTitle":"t","cardNumber":"4970","nameOnCard":"n","expiryDate":"2027-03-01T00:00:00.000","postalCode":"p","cvv":null,"T":"createCreditCard"})"},
        {R"({"T":"createCreditCard","postalCode":"p","expiryDate":"2027-03-01","nameOnCard":"n","cardNumber":"4970","cardTitle":"t","elId":"1_1"})",
         Outcome::Ok, R"({"elId":"1_1","cardTitle":"t","cardNumber":"4970","nameOnCard":"n","expiryDate":"2027-03-01T00:00:00.000","postalCode":"p","cvv":null,"T":"createCreditCard"})"},
        {R"({"elId":"1_1","cardTitle":"t","cardNumber":"4970","nameOnCard":"n","expiryDate":"2027-03-01","postalCode":"p","cvv":"","T":"createCreditCard"})",
         Outcome::Ok, R"({"elId":"1_1","cardTitle":"t","cardNumber":"4970","nameOnCard":"n","expiryDate":"2027-03-01T00:00:00.000","postalCode":"p","cvv":"","T":"createCreditCard"})"},
        {R"({"cvv":null,"date":"2024-03-05T14:07:09.000","elId":"1_1","T":"editCreditCardCvv"})", Outcome::Ok,
         R"({"elId":"1_1","date":"2024-03-05T14:07:09.000","cvv":null,"T":"editCreditCardCvv"})"},
        {R"({"elId":"1_1","cardTitle":"t","cardNumber":"4970","nameOnCard":"n","expiryDate":"03/27","postalCode":"p","T":"createCreditCard"})",
         Outcome::Format, "expiryDate"},
        {R"({"elId":"1_1","cardTitle":"t","cardNumber":"4970","nameOnCard":"n","postalCode":"p","T":"createCreditCard"})",
         Outcome::Type, "expiryDate"},
        {R"({"elId":"1_1","cardTitle":"t","cardNumber":"4970","nameOnCard":"n","expiryDate":"2027-03-01","postalCode":"p","cvv":123,"T":"createCreditCard"})",
         Outcome::Type, "cvv"},
        {R"({"elId":"1_1","date":"2024-03-05","cvv":"1","T":"editCreditCardCVV"})", Outcome::Union, "T"},
        // texts are kept exactly: spaces, letter case, nothing at all
        {R"({"elId":"1_2","ibanTitle":"","ibanNumber":"fr76 3000 6000","bic":"","holderName":" a ","T":"createIban"})",
         Outcome::Ok, R"({"elId":"1_2","ibanTitle":"","ibanNumber":"fr76 3000 6000","bic":"","holderName":" a ","T":"createIban"})"},
        {R"({"elId":"1_2","ibanTitle":"t","ibanNumber":"n","bic":null,"holderName":"h","T":"createIban"})", Outcome::Type, "bic"},
        {R"({"elId":"1_2","ibanNumber":true,"date":"2024-03-05","T":"editIbanNumber"})", Outcome::Type, "ibanNumber"},
        {R"({"elId":"1_2","T":"deleteIban","date":"2024-03-05"})", Outcome::Ok, R"({"elId":"1_2","T":"deleteIban"})"},
        // integers: any number, cut toward zero; texts, booleans and out-of-range numbers refused
        {R"({"index":2.0,"T":"removeDevice"})", Outcome::Ok, R"({"index":2,"T":"removeDevice"})"},
        {R"({"index":2.9,"T":"removeDevice"})", Outcome::Ok, R"({"index":2,"T":"removeDevice"})"},
        {R"({"index":-2.9,"T":"removeDevice"})", Outcome::Ok, R"({"index":-2,"T":"removeDevice"})"},
        {R"({"idx":"2","T":"sharedVaultRemoveRecipient"})", Outcome::Type, "idx"},
        {R"({"idx":true,"T":"giveSharedVaultOwnership"})", Outcome::Type, "idx"},
        {R"({"idx":null,"T":"removeSharedVaultOwnership"})", Outcome::Type, "idx"},
        {R"({"deviceIndex":1e300,"name":"n","appVersion":"v","date":"2024-03-05","T":"addDevice"})", Outcome::Format, "deviceIndex"},
        {R"({"deviceIndex":3,"name":"","appVersion":"","date":"2024-03-05T14:07:09.000","T":"addDevice"})", Outcome::Ok,
         R"({"deviceIndex":3,"name":"","appVersion":"","date":"2024-03-05T14:07:09.000","T":"addDevice"})"},
        {R"({"deviceIndex":3,"masterPwd":"m","date":"soon","T":"updateMasterPassword"})", Outcome::Format, "date"},
        {R"({"idx":1,"serverId":5,"name":"n","T":"sharedVaultAddRecipient"})", Outcome::Type, "serverId"},
        // the unique-element mark reads whatever else the object holds
        {R"({"name":"x","elId":3,"T":"sharedVaultSetUniqueElement"})", Outcome::Ok, R"({"T":"sharedVaultSetUniqueElement"})"},
        {R"({"elId":"0_0","sharedVaultId":"3_17","T":"moveSharedVaultIntoFolder"})", Outcome::Ok,
         R"({"sharedVaultId":"3_17","elId":"0_0","T":"moveSharedVaultIntoFolder"})"},
        {R"({"elId":"3_17","serverId":"9","T":"createSharedVault"})", Outcome::Type, "secretKey"},
        // contact events: every field a required text
        {R"({"contactRelationshipID":"r","name":"n","T":"addTrustedContact"})", Outcome::Type, "secretKey"},
        {R"({"contactRelationshipID":7,"T":"myDataBackup"})", Outcome::Type, "contactRelationshipID"},
        {R"({"contactRelationshipID":"r","passwordBackupKey":null,"T":"contactPasswordBackup"})", Outcome::Type, "passwordBackupKey"},
        {R"({"contactRelationshipID":"r","serverId":"s","x":1,"T":"confirmTrustedContact"})", Outcome::Ok,
         R"({"contactRelationshipID":"r","serverId":"s","T":"confirmTrustedContact"})"},
    };
    // The outcome and the detail are checked separately, so a failure shows whether the kind of
    // result or only its content is wrong.
    for (const auto& c : cases) {
        std::string detail;
        EXPECT_EQ(readOutcome(c.input, detail), c.outcome) << c.input;
        EXPECT_EQ(detail, c.writtenOrKey) << c.input;
    }
}

// fromJsonSafe does not throw on an object it cannot read. It reports the problem once and returns
// an unknown event holding the original JSON, which toJsonSafe gives back unchanged, so no data is
// lost when the log is written again.
TEST(PersoEventKinds, UnreadableObjectsAreKeptUnchanged) {
    // Each map has a known tag but breaks one rule: no holderName, no secretKey twice over, and a
    // deviceIndex sent as text. The second also has an undeclared key with nested values, which
    // reading a valid event would drop but which must survive here.
    const char* maps[] = {
        R"({"elId":"1_2","ibanTitle":"t","ibanNumber":"FR76s3cr3t","bic":"b","T":"createIban"})",
        R"({"elId":"3_17","serverId":"9","T":"createSharedVault","extra":[1,{"a":null}]})",
        R"({"contactRelationshipID":"r","name":"n","T":"addTrustedContact"})",
        R"({"deviceIndex":"1","name":"n","appVersion":"v","date":"2024-03-05T14:07:09.000","T":"addDevice"})",
    };
    for (const char* map : maps) {
        // Created anew in each round, so the count of one report below belongs to this map alone.
        ScopedRecordingReporter reporter;
        const TessarynEvent event = TessarynEvent::fromJsonSafe(parseJson(map));
        EXPECT_TRUE(event.isUnknown()) << map;
        // Compared as text, so that the order of the keys must survive along with the values.
        EXPECT_EQ(compactJson(event.toJsonSafe()), map);
        EXPECT_EQ(reporter->reports.size(), 1u) << map;
        // The first map has this marker in its ibanNumber. The report may say what went wrong but
        // must not carry the field values along.
        EXPECT_FALSE(reporter->reports.front().message.contains("s3cr3t"));
    }
}

// The two events of each pair hold the same fields with the same values, so an equality or a hash
// built from the fields alone would not see the difference. The kind has to take part in the
// comparison.
TEST(PersoEventKinds, KindsOfOneShapeAreToldApartByTheirTagOnly) {
    const TessarynEvent pairs[][2] = {
        {GiveSharedVaultOwnershipEvent{2}, RemoveSharedVaultOwnershipEvent{2}},
        {SharedVaultRecipientRemovalEvent{2}, GiveSharedVaultOwnershipEvent{2}},
        {MyDataBackup{"r"}, TrustedContactDropEvent{"r"}},
        {ContactDataBackup{"r"}, ContactDataBackupCancellation{"r"}},
        {IbanDeletionEvent{"1_1"}, CreditCardDeletionEvent{"1_1"}},
        {SharedVaultDropEvent{"1_1"}, FolderDeletionEvent{"1_1"}},
    };
    for (const auto& [a, b] : pairs) {
        // The events must differ although their data is the same; the tag is printed to name the
        // pair on failure.
        EXPECT_NE(a, b) << a.tag();
        Json ja = a.toJson(), jb = b.toJson();
        EXPECT_NE(ja["T"], jb["T"]);
        // With the tag removed the two texts must be identical, which proves that the pair really
        // has one shape and that "T" is the only difference.
        ja.erase("T");
        jb.erase("T");
        EXPECT_EQ(compactJson(ja), compactJson(jb)) << a.tag();
    }
    // A kind without fields: every value equal, one hash, a fixed text form.
    const TessarynEvent mark = SharedVaultUniqueElementSet{};
    EXPECT_EQ(mark, TessarynEvent(SharedVaultUniqueElementSet{}));
    EXPECT_EQ(mark.hash(), TessarynEvent(SharedVaultUniqueElementSet{}).hash());
    EXPECT_EQ(mark.toString(), "TessarynEvent.sharedVaultSetUniqueElement()");
    // An empty verification code is not an absent one.
    EXPECT_NE(TessarynEvent(CreditCardCvvEditionEvent{"1_1", kDate, QString()}),
              TessarynEvent(CreditCardCvvEditionEvent{"1_1", kDate, std::nullopt}));
}

// An IBAN's bic is shown in full, while the master password is replaced by ***. An absent cvv
// appears as null, so the text tells whether there is a code without giving it. Dates are shown
// with a blank between day and time, unlike the "T" in the JSON form.
TEST(PersoEventKinds, TextFormsShowPlainFieldsAndHideSecrets) {
    EXPECT_EQ(TessarynEvent(IbanBicEditionEvent{"1_1", "BNPAFRPP", kDate}).toString(),
              "TessarynEvent.editIbanBic(elId: 1_1, bic: BNPAFRPP, date: 2024-03-05 14:07:09.000)");
    EXPECT_EQ(TessarynEvent(CreditCardCvvEditionEvent{"1_1", kDate, std::nullopt}).toString(),
              "TessarynEvent.editCreditCardCvv(elId: 1_1, date: 2024-03-05 14:07:09.000, cvv: null)");
    EXPECT_EQ(TessarynEvent(MasterPasswordUpdate{2, "hunter2", kDate}).toString(),
              "TessarynEvent.updateMasterPassword(deviceIndex: 2, masterPwd: ***, date: 2024-03-05 14:07:09.000)");
    EXPECT_EQ(TessarynEvent(SharedVaultRecipientAdditionEvent{1, "v1", "Ann"}).toString(),
              "TessarynEvent.sharedVaultAddRecipient(idx: 1, serverId: v1, name: Ann)");
}

// The next index is one above the highest index of any readable device addition, and at least 1.
// Removals do not lower it: after adding 1 and 2 and removing 2 the result is 3, so an index is
// never handed out a second time. The sum stops at the largest 64-bit value instead of
// overflowing.
TEST(PersoEventKinds, NextDeviceIndex) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // Only the index varies, as the name, version and date have no part in the result.
    auto add = [](int64_t index) { return TessarynEvent(DeviceAdditionEvent{index, "d", "v", kDate}); };
    struct Case {
        const char* name;
        std::vector<TessarynEvent> events;
        int64_t expected;
    };
    // Has to exist before the unreadable addition is built, since fromJsonSafe reports it at that
    // moment.
    ScopedRecordingReporter reporter;
    // Its deviceIndex is the text "9", so it becomes an unknown event. Were it counted, the case
    // using it would give 10 instead of 2.
    const TessarynEvent refusedAddition = TessarynEvent::fromJsonSafe(
        parseJson(R"({"deviceIndex":"9","name":"n","appVersion":"v","date":"2024-03-05","T":"addDevice"})"));
    // The lower bound matters for additions of 0 and below: -5 would lead to -4, but the result is
    // 1. Removal 8 and password update 7 carry higher indexes than addition 2 and still leave the
    // result at 3. kMax - 1 gives kMax by plain addition, while kMax itself has no successor and
    // stays as it is.
    const Case cases[] = {
        {"no events", {}, 1},
        {"a new vault", {PasswordBackupKeyGenerationEvent{"k"}, add(1)}, 2},
        {"a removed index is not given again", {add(1), add(2), DeviceRemovalEvent{2}}, 3},
        {"order does not count", {add(3), add(1)}, 4},
        {"index 0 only", {add(0)}, 1},
        {"negative index only", {add(-5)}, 1},
        {"other kinds with indexes do not count", {MasterPasswordUpdate{7, "m", kDate}, DeviceRemovalEvent{8}, add(2)}, 3},
        {"an unreadable addition does not count", {add(1), refusedAddition}, 2},
        {"the highest index saturates", {add(kMax), add(4)}, kMax},
        {"just below the highest", {add(kMax - 1)}, kMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextDeviceIndex(c.events), c.expected) << c.name;
        // The same events are put into a log under the positions 0, 1, 2 and so on. Both overloads
        // must agree, whether they are given a plain list or a log.
        EventList log;
        int64_t i = 0;
        for (const auto& e : c.events) log.emplace(i++, e);
        EXPECT_EQ(nextDeviceIndex(log), c.expected) << c.name;
    }
    // Log and queue together.
    EXPECT_EQ(nextDeviceIndex(EventList{{0, add(1)}}, {add(5)}), 6);
    // The highest index counts wherever it stands: 7 in the log outranks 5 in the queue, so the
    // result is 8.
    EXPECT_EQ(nextDeviceIndex(EventList{{0, add(7)}}, {add(5)}), 8);
}
