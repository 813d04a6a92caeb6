/*
 * Checks the models around recovering an account: what approvers of a configuration change see,
 * the requests a shareholder may approve, the shares sent in reply, the devices with a backup and
 * the state of a running recovery. Most tests read a complete JSON object and then spoil one part
 * of it, which shows which keys are required and whether a fault is a type or a format error.
 * Where a model carries shares, its toString is also checked for not showing them.
 */
#include "business_logic/external_models/shamir/DeviceWithBackup.h"
#include "business_logic/external_models/shamir/ShamirConfigChangeToApprove.h"
#include "business_logic/external_models/shamir/ShamirHolderShare.h"
#include "business_logic/external_models/shamir/ShamirRecoveryStatus.h"
#include "business_logic/external_models/shamir/ShamirRecoveryToApprove.h"

#include "business_logic/services/foundation/JsonRead.h"

#include "ShamirFixtures.h"

#include <gtest/gtest.h>

using namespace shamirfixtures;

namespace {

// The footprint names vault 12 at bankA and vault 13 at bankB, whatever emails the caller passes.
// This lets a test have a shareholder without an email and a bank without a name. The change omits
// previousShamirConfig, which reading allows.
Json approverEntry(Json shareholderEmails) {
    const Json change{{"thisShamirConfig", footprint(Json::array({shareholder(12), shareholder(13, "k", 1, "bankB")}))}};
    return Json{{"shareholderEmails", std::move(shareholderEmails)},
                {"id", 7},
                {"name", "Main"},
                {"minShares", 2},
                {"supportEmail", "help@bank.example"},
                {"creatorEmail", "admin@bank.example"},
                {"createdAt", "2024-03-05T10:00:00Z"},
                {"change", compactJson(change)},
                {"changeSignatures", Json::array()}};
}

// Holds required keys only. The test that removes each key in turn expects an error every time, so
// an optional key added here would make it fail.
Json recoveryRequest() {
    return Json{{"userVaultId", 44},           {"email", "user@bank.example"},
                {"deviceName", "Laptop"},       {"osFamily", "linux"},
                {"deviceType", "desktop"},      {"recoveryPublicKey", "cHVi"},
                {"bankName", "Bank A"},         {"shamirConfigId", 7},
                {"closedShares", Json::array({"c2gx", "c2gy"})},
                {"requestedAt", "2024-03-05T10:00:00Z"}, {"expiryDate", "2024-03-12T10:00:00Z"}};
}

}  // namespace

// JSON object keys are texts, so the vault ids have to be parsed. The whole key must be a decimal
// integer, with an optional minus sign, that fits in 64 bits.
TEST(ShamirConfigForChangeApprovers, ShareholderEmailKeysAreDecimalIntegers) {
    const auto entry = ShamirConfigForChangeApprovers::fromMap(
        approverEntry(Json{{"12", "alice@bank.example"}, {"-3", "neg@bank.example"}}));
    EXPECT_EQ(entry.shareholderEmails, (std::map<int64_t, QString>{{12, "alice@bank.example"}, {-3, "neg@bank.example"}}));
    EXPECT_EQ(entry.id, 7);
    EXPECT_EQ(entry.creatorEmail, "admin@bank.example");
    EXPECT_EQ(entry.change.thisShamirConfig.shareholders.size(), 2U);

    // Trailing letters, an empty key, a leading blank and a hex prefix are each refused, not read
    // in part: "12a" does not become 12. The last key is above INT64_MAX, about 9.2e18, and is
    // refused instead of wrapping.
    for (const char* badKey : {"12a", "", " 12", "0x12", "99999999999999999999"}) {
        EXPECT_THROW(ShamirConfigForChangeApprovers::fromMap(approverEntry(Json{{badKey, "x@bank.example"}})),
                     JsonFormatError)
            << badKey;
    }
    // A bad key is a format error, but an email that is not a text is a type error.
    EXPECT_THROW(ShamirConfigForChangeApprovers::fromMap(approverEntry(Json{{"12", 5}})), JsonTypeError);
}

// An empty shareholderEmails object is accepted, so the error in each round comes from the erased
// key alone.
TEST(ShamirConfigForChangeApprovers, CheckedKeysThatAreNotHeld) {
    for (const char* key : {"shareholderEmails", "id", "name", "minShares", "supportEmail", "creatorEmail", "createdAt",
                            "change", "changeSignatures"}) {
        Json m = approverEntry(Json::object());
        m.erase(key);
        EXPECT_THROW(ShamirConfigForChangeApprovers::fromMap(m), JsonTypeError) << key;
    }
    Json badSignature = approverEntry(Json::object());
    // The signature entries are read too: one that has only its holderVaultId makes the whole
    // entry unreadable, although the list itself is present.
    badSignature["changeSignatures"] = Json::array({Json{{"holderVaultId", 1}}});
    EXPECT_THROW(ShamirConfigForChangeApprovers::fromMap(badSignature), JsonTypeError);
}

// Both history entries give an email for vault 12, and the one from the last entry must win. Vault
// 13 is a shareholder in the footprint but has no email, so it shows as "--". Bank names come from
// the map passed as second argument, and bankB, which is not in it, also gives "--".
TEST(ShamirConfigChangeToApprove, NamesShareholdersWithFallbacks) {
    const Json map{{"bankPublicId", "bankA"},
                   {"bankName", "Bank A"},
                   {"shamirConfigHistory",
                    Json::array({approverEntry(Json{{"12", "old@bank.example"}}),
                                 approverEntry(Json{{"12", "alice@bank.example"}})})}};
    const auto change = ShamirConfigChangeToApprove::fromMap(map, {{"bankA", "Bank A"}});
    EXPECT_EQ(change.bankName, "Bank A");
    ASSERT_EQ(change.shamirConfigHistory.size(), 2U);
    EXPECT_EQ(change.shareholderEmail(12), "alice@bank.example");
    EXPECT_EQ(change.shareholderEmail(13), "--");
    EXPECT_EQ(change.bankNameOf("bankA"), "Bank A");
    EXPECT_EQ(change.bankNameOf("bankB"), "--");

    // The other keys are still there, so the error can only come from the missing bank id, not
    // from the empty map of names.
    Json withoutBankId = map;
    withoutBankId.erase("bankPublicId");
    EXPECT_THROW(ShamirConfigChangeToApprove::fromMap(withoutBankId, {}), JsonTypeError);
}

TEST(ShamirRecoveryToApprove, ReadsEveryRequiredKey) {
    const auto request = ShamirRecoveryToApprove::fromJsonMap(recoveryRequest());
    EXPECT_EQ(request.userVaultId, 44);
    EXPECT_EQ(request.closedShares, (std::vector<QString>{"c2gx", "c2gy"}));
    EXPECT_EQ(request.expiryDate, *DateTimeValue::fromIso8601("2024-03-12T10:00:00Z"));
    // A request may end up in a log through its text form, so the closed shares must not appear in
    // it.
    EXPECT_FALSE(request.toString().contains("c2gx"));

    // A named object is needed, because items() refers to the object it walks and does not keep it
    // alive. Keys are erased from a fresh copy, which leaves the object being walked untouched.
    const Json complete = recoveryRequest();
    for (const auto& [key, value] : complete.items()) {
        Json m = recoveryRequest();
        m.erase(key);
        EXPECT_THROW(ShamirRecoveryToApprove::fromJsonMap(m), JsonTypeError) << key;
    }
    Json badShare = recoveryRequest();
    // One entry that is not a text refuses the whole request; the good share beside it is not kept
    // on its own.
    badShare["closedShares"] = Json::array({"ok", 3});
    EXPECT_THROW(ShamirRecoveryToApprove::fromJsonMap(badShare), JsonTypeError);

    const auto response = ShamirRecoveryToApproveResponse::fromJsonMap(
        Json{{"isShamirTrustedPerson", true}, {"pendingRecoveryRequests", Json::array({recoveryRequest()})}});
    EXPECT_TRUE(response.isShamirTrustedPerson);
    EXPECT_EQ(response.pendingRecoveryRequests.size(), 1U);
    // The list of requests is required even when the user is not a trusted person; an empty list
    // has to be sent as such.
    EXPECT_THROW(ShamirRecoveryToApproveResponse::fromJsonMap(Json{{"isShamirTrustedPerson", false}}), JsonTypeError);
}

// The text comparison fixes the key order, holderId before closedShares, and the order of the
// shares. toString must leave the shares out.
TEST(ShamirHolderShare, WritesHolderThenShares) {
    const ShamirHolderShare share{12, {"YQ==", "Yg=="}};
    EXPECT_EQ(compactJson(share.toJson()), R"({"holderId":12,"closedShares":["YQ==","Yg=="]})");
    EXPECT_FALSE(share.toString().contains("YQ=="));
}

// A missing or null text is read as empty, so even an object without keys gives a device. A value
// of another type is refused. The id is not part of the result, yet its type is still checked:
// "d1" and null pass, 5 does not.
TEST(DeviceWithBackup, OptionalTextsAndIgnoredId) {
    struct Case {
        Json map;
        bool ok;
        DeviceWithBackup expected;
    };
    const Case cases[] = {
        {Json{{"name", "Laptop"}}, true, {"Laptop", "", ""}},
        {Json{{"name", "Laptop"}, {"type", "desktop"}, {"osFamily", "linux"}, {"id", "d1"}}, true,
         {"Laptop", "desktop", "linux"}},
        {Json{{"name", nullptr}, {"id", nullptr}}, true, {"", "", ""}},
        {Json::object(), true, {"", "", ""}},
        {Json{{"id", 5}}, false, {}},
        {Json{{"name", 5}}, false, {}},
    };
    for (const auto& c : cases) {
        if (c.ok)
            EXPECT_EQ(DeviceWithBackup::fromMap(c.map), c.expected) << compactJson(c.map);
        else
            EXPECT_THROW(DeviceWithBackup::fromMap(c.map), JsonTypeError) << compactJson(c.map);
    }
}

// Dates are lenient only about their content: "not a date" leaves the expiry absent, while the
// number 17 is a type error. Without an expiry the recovery does not count as expired. status is
// required, and "refused" sets isRefused.
TEST(ShamirRecoveryStatus, MissingSharesReadsLenientDatesAndRefusal) {
    const auto pending = MissingShares::fromJson(Json{{"status", "pending"},
                                                      {"supportEmail", "help@bank.example"},
                                                      {"createdAt", "2024-03-05T10:00:00Z"},
                                                      {"expiryDate", "not a date"}});
    EXPECT_FALSE(pending.isRefused);
    EXPECT_EQ(pending.supportEmail, QString("help@bank.example"));
    EXPECT_EQ(pending.createdAt, DateTimeValue::fromIso8601("2024-03-05T10:00:00Z"));
    EXPECT_FALSE(pending.expiryDate.has_value());
    EXPECT_FALSE(pending.isExpired());

    // A null date and a missing email are both read as absent.
    const auto refused = MissingShares::fromJson(Json{{"status", "refused"}, {"createdAt", nullptr}});
    EXPECT_TRUE(refused.isRefused);
    EXPECT_FALSE(refused.supportEmail.has_value());
    EXPECT_FALSE(refused.createdAt.has_value());

    // The date is valid, so the missing status is what is refused.
    EXPECT_THROW(MissingShares::fromJson(Json{{"expiryDate", "2024-03-05T10:00:00Z"}}), JsonTypeError);
    EXPECT_THROW(MissingShares::fromJson(Json{{"status", "pending"}, {"expiryDate", 17}}), JsonTypeError);
    EXPECT_THROW(MissingShares::fromJson(Json{{"status", "pending"}, {"supportEmail", true}}), JsonTypeError);
}

// isExpired goes by the current clock, so it is tested with a full minute of distance, which the
// running time of the test cannot upset. isExpiredAt takes the moment as an argument and can be
// tested exactly.
TEST(ShamirRecoveryStatus, IsExpired) {
    const DateTimeValue now = DateTimeValue::nowUtc();
    const DateTimeValue minuteAgo = now.addMicroseconds(-60'000'000);
    const DateTimeValue inAMinute = now.addMicroseconds(60'000'000);
    MissingShares status;
    EXPECT_FALSE(status.isExpired());
    status.expiryDate = minuteAgo;
    EXPECT_TRUE(status.isExpired());
    EXPECT_TRUE(status.isExpiredAt(now));
    status.expiryDate = inAMinute;
    EXPECT_FALSE(status.isExpiredAt(now));
    // The bound is strict: at the very instant of the expiry the recovery is still valid, and it
    // expires only after it.
    status.expiryDate = now;
    EXPECT_FALSE(status.isExpiredAt(now));

    // Passes the date through its ISO text, so that an expiry read from JSON is shown to lead to
    // the same answer as one set directly.
    const auto read = MissingShares::fromJson(
        Json{{"status", "pending"}, {"expiryDate", toStd(minuteAgo.toIso8601())}});
    EXPECT_TRUE(read.isExpired());
}

// openShares is required and may hold texts only. A status of "refused" beside the shares has no
// effect: isRefused stays false.
TEST(ShamirRecoveryStatus, RecoveryReadyNeedsTextShares) {
    const auto ready = RecoveryReady::fromJson(
        Json{{"openShares", Json::array({"s1", "s2"})}, {"expiryDate", "2024-03-12T10:00:00Z"}, {"status", "refused"}});
    EXPECT_EQ(ready.openShares, (std::vector<QString>{"s1", "s2"}));
    EXPECT_FALSE(ready.isRefused);
    EXPECT_TRUE(ready.expiryDate.has_value());
    EXPECT_FALSE(ready.toString().contains("s1"));

    EXPECT_THROW(RecoveryReady::fromJson(Json::object()), JsonTypeError);
    // A null among the shares refuses the whole list instead of being dropped, which would leave
    // fewer shares than were sent.
    EXPECT_THROW(RecoveryReady::fromJson(Json{{"openShares", Json::array({"s1", nullptr})}}), JsonTypeError);

    // ShamirRecoveryStatus is a variant, and the state is recognised by the alternative it holds.
    const ShamirRecoveryStatus status = ready;
    EXPECT_TRUE(std::holds_alternative<RecoveryReady>(status));
}
