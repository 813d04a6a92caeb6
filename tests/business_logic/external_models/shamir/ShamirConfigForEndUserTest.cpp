/*
 * Checks the configuration an end user receives: its own header fields, its holders, and a change
 * that arrives as JSON text inside the JSON. Reading keeps that text unaltered in rawChange and
 * also decodes it into change, whose thisShamirConfig footprint isSelfMatching then compares with
 * the header and the holders. Inputs come from configForEndUser, and each test alters one part
 * before or after building it. The matching tests rely on the unaltered fixtures agreeing with
 * each other.
 */
#include "business_logic/external_models/shamir/ShamirConfigForEndUser.h"

#include "business_logic/services/foundation/JsonRead.h"

#include "ShamirFixtures.h"

#include <gtest/gtest.h>

using namespace shamirfixtures;

namespace {

// Must stay in step with twoShareholders: vault 1 has key k1 and 2 shares, vault 2 has key k2 and
// 1 share. If they drift apart, the cases expecting a match fail and those expecting a mismatch no
// longer prove anything.
Json twoHolders() { return Json::array({holder(1, "k1", 2), holder(2, "k2", 1)}); }
Json twoShareholders() { return Json::array({shareholder(1, "k1", 2), shareholder(2, "k2", 1)}); }

}  // namespace

// The text is built with extra blanks and with thisShamirConfig ahead of previousShamirConfig, so
// a version decoded and written again would differ from it. That makes the rawChange comparison
// fail if the original text is not carried over.
TEST(ShamirConfigForEndUser, ReadsChangeTextKeptExactlyAndDecoded) {
    // The signatures cover the text as sent: blanks and key order stay.
    const std::string changeText =
        R"({ "thisShamirConfig": )" + compactJson(footprint(twoShareholders())) + R"(, "previousShamirConfig": null })";
    Json map = configForEndUser(footprint(twoShareholders()), twoHolders());
    // Replaces the compact text made by the fixture, which has no blanks to lose.
    map["change"] = changeText;
    map["changeSignatures"] = Json::array(
        {Json{{"holderVaultId", 1}, {"signedAt", "2024-03-06T08:00:00Z"}, {"approved", true}, {"signature", "c2ln"}}});

    const auto config = ShamirConfigForEndUser::fromJson(map);
    EXPECT_EQ(config.rawChange, QString::fromStdString(changeText));
    EXPECT_FALSE(config.change.previousShamirConfig.has_value());
    EXPECT_EQ(config.change.thisShamirConfig, ShamirConfigFootprint::fromMap(footprint(twoShareholders())));
    ASSERT_EQ(config.changeSignatures.size(), 1U);
    EXPECT_TRUE(config.changeSignatures[0].approved);
    // The date text as received, which the signature covers, beside the date.
    EXPECT_EQ(config.changeSignatures[0].signedAtText, "2024-03-06T08:00:00Z");
    EXPECT_EQ(config.changeSignatures[0].signedAt, DateTimeValue::fromUtcFields(2024, 3, 6, 8));
    ASSERT_EQ(config.holders.size(), 2U);
    EXPECT_EQ(config.holders[1].signingPublicKey, "k2");
}

// The two lists may be missing or null and are then empty, while the remaining keys are required.
TEST(ShamirConfigForEndUser, OptionalListsAndRequiredKeys) {
    Json withoutLists = configForEndUser(footprint(twoShareholders()), twoHolders());
    // The fixture writes no changeSignatures at all, so erasing holders leaves both lists missing.
    withoutLists.erase("holders");
    const auto config = ShamirConfigForEndUser::fromJson(withoutLists);
    EXPECT_TRUE(config.holders.empty());
    EXPECT_TRUE(config.changeSignatures.empty());

    // nullptr becomes a JSON null under holders, so this covers the key being present without a
    // list.
    Json nullLists = configForEndUser(footprint(twoShareholders()), nullptr);
    nullLists["changeSignatures"] = nullptr;
    EXPECT_TRUE(ShamirConfigForEndUser::fromJson(nullLists).holders.empty());

    for (const char* key : {"needsUpdate", "id", "name", "minShares", "supportEmail", "bankPublicId", "createdAt",
                            "change"}) {
        Json map = configForEndUser(footprint(twoShareholders()), twoHolders());
        map.erase(key);
        EXPECT_THROW(ShamirConfigForEndUser::fromJson(map), JsonTypeError) << key;
    }

    // A text in the wrong form is a format error, while a missing key or a wrong JSON type is a
    // type error.
    Json badDate = configForEndUser(footprint(twoShareholders()), twoHolders(), "yesterday");
    EXPECT_THROW(ShamirConfigForEndUser::fromJson(badDate), JsonFormatError);
    Json changeNotJson = configForEndUser(footprint(twoShareholders()), twoHolders());
    // The outer JSON is valid here; the failure comes from parsing the text inside change, and it
    // is raised at reading time, not when the change is first used.
    changeNotJson["change"] = "{not json";
    EXPECT_THROW(ShamirConfigForEndUser::fromJson(changeNotJson), JsonError);
    Json changeAsObject = configForEndUser(footprint(twoShareholders()), twoHolders());
    // The same content as an object is refused: change has to be text, since otherwise there would
    // be no exact wording for the signatures to cover.
    changeAsObject["change"] = Json{{"thisShamirConfig", footprint(twoShareholders())}};
    EXPECT_THROW(ShamirConfigForEndUser::fromJson(changeAsObject), JsonTypeError);
    Json changeWithoutThis = configForEndUser(footprint(twoShareholders()), twoHolders());
    // previousShamirConfig may be null or left out, but a change without thisShamirConfig cannot
    // be read.
    changeWithoutThis["change"] = R"({"previousShamirConfig":null})";
    EXPECT_THROW(ShamirConfigForEndUser::fromJson(changeWithoutThis), JsonTypeError);
}

// The output has both rawChange, the text as received, and change, the decoded object with its
// dates as milliseconds. As fromJson wants text under change, this output is not something it can
// read again.
TEST(ShamirConfigForEndUser, WritesKeysInOrderWithDatesAsMilliseconds) {
    const auto config = ShamirConfigForEndUser::fromJson(configForEndUser(footprint(twoShareholders()), twoHolders()));
    const Json written = config.toMap();
    std::vector<std::string> keys;
    // Collects the keys in the order the object yields them, so the comparison below fixes their
    // order as well as their presence.
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "minShares", "supportEmail", "bankPublicId", "createdAt",
                                              "rawChange", "change", "changeSignatures", "holders", "needsUpdate"}));
    EXPECT_EQ(written["createdAt"], Json(1709632800000));
    EXPECT_EQ(written["rawChange"], Json(toStd(config.rawChange)));
    EXPECT_EQ(written["change"]["previousShamirConfig"], Json());
    EXPECT_EQ(written["change"]["thisShamirConfig"]["createdAt"], Json(1709632800000));
    EXPECT_EQ(config.toJson(), compactJson(written));
}

// Only the footprint and the holders vary here; the header keeps its fixture values. Holders and
// shareholders must pair off one to one by vault id, signing key and share count, in any order.
TEST(ShamirConfigForEndUser, IsSelfMatching) {
    struct Case {
        const char* what;
        Json shareholders;
        Json holders;
        const char* footprintDate;
        bool expected;
    };
    // Equal list lengths are not enough. With holders 1 and 1 against shareholders 1 and 2, both
    // lists have two entries and each holder is found, yet shareholder 2 is left out. The same
    // vault twice in both lists is refused as well, so an id may not repeat. Two empty lists
    // match, because nothing is left unpaired.
    const Case cases[] = {
        {"same holders in order", twoShareholders(), twoHolders(), "2024-03-05T10:00:00.000Z", true},
        {"holders listed in another order", Json::array({shareholder(2, "k2", 1), shareholder(1, "k1", 2)}),
         twoHolders(), "2024-03-05T10:00:00.000Z", true},
        {"same instant with another zone designator",
         twoShareholders(), twoHolders(), "2024-03-05T11:00:00+01:00", true},
        {"footprint names a shareholder without shares",
         Json::array({shareholder(1, "k1", 2), shareholder(2, "k2", 1), shareholder(3, "k3", 1)}), twoHolders(),
         "2024-03-05T10:00:00.000Z", false},
        {"share count differs", Json::array({shareholder(1, "k1", 3), shareholder(2, "k2", 1)}), twoHolders(),
         "2024-03-05T10:00:00.000Z", false},
        {"signing key differs", Json::array({shareholder(1, "k1", 2), shareholder(2, "other", 1)}), twoHolders(),
         "2024-03-05T10:00:00.000Z", false},
        {"holder unknown to the footprint", Json::array({shareholder(1, "k1", 2), shareholder(3, "k2", 1)}),
         twoHolders(), "2024-03-05T10:00:00.000Z", false},
        {"footprint date local while the configuration's is UTC", twoShareholders(), twoHolders(),
         "2024-03-05T11:00:00.000", false},
        {"one holder listed twice", Json::array({shareholder(1, "k1", 2), shareholder(2, "k2", 1)}),
         Json::array({holder(1, "k1", 2), holder(1, "k1", 2)}), "2024-03-05T10:00:00.000Z", false},
        {"holder listed twice in place of an unpaid shareholder",
         Json::array({shareholder(1, "k1", 2), shareholder(1, "k1", 2)}),
         Json::array({holder(1, "k1", 2), holder(1, "k1", 2)}), "2024-03-05T10:00:00.000Z", false},
        {"fewer shareholders than holders", Json::array({shareholder(1, "k1", 2)}), twoHolders(),
         "2024-03-05T10:00:00.000Z", false},
        {"no holders and no shareholders", Json::array(), Json::array(), "2024-03-05T10:00:00.000Z", true},
    };
    for (const auto& c : cases) {
        // The date varies only inside the footprint; the header keeps 10:00Z. 11:00 at +01:00 is
        // the same UTC instant and matches, while a date without a zone is local and does not.
        const auto config = ShamirConfigForEndUser::fromJson(
            configForEndUser(footprint(c.shareholders, 2, c.footprintDate), c.holders));
        EXPECT_EQ(config.isSelfMatching(), c.expected) << c.what;
    }
}

// Changes one header field at a time and leaves the footprint alone, so each field by itself must
// be enough to break the match. The footprint's creatorEmail has no counterpart among the
// configuration's keys and is not tried.
TEST(ShamirConfigForEndUser, IsSelfMatchingComparesEveryHeaderField) {
    const char* fields[] = {"id", "name", "minShares", "supportEmail", "bankPublicId"};
    for (const char* field : fields) {
        Json map = configForEndUser(footprint(twoShareholders()), twoHolders());
        // The replacement keeps the JSON type. A text in a numeric field would make fromJson throw
        // before the comparison is reached.
        if (map[field].is_string())
            map[field] = "changed";
        else
            map[field] = 99;
        EXPECT_FALSE(ShamirConfigForEndUser::fromJson(map).isSelfMatching()) << field;
    }
    // One millisecond is enough: the dates are compared in full, not by day or second.
    Json laterDate = configForEndUser(footprint(twoShareholders()), twoHolders(), "2024-03-05T10:00:00.001Z");
    EXPECT_FALSE(ShamirConfigForEndUser::fromJson(laterDate).isSelfMatching());
}
