/*
 * Checks how a Shamir footprint is read from JSON, compared, rated and written back, together with
 * the change that pairs a current footprint with an earlier one. The tests build JSON with the
 * fixture helpers, pass it through fromMap and look at the resulting value or at the exact text
 * toMap gives. Reading and writing are not mirror images: dates come in as ISO texts and go out as
 * whole milliseconds since the epoch. The tests share no mutable state and can run in any order.
 */
#include "business_logic/external_models/shamir/ShamirChange.h"

#include "business_logic/services/foundation/JsonRead.h"

#include "ShamirFixtures.h"

#include <gtest/gtest.h>

using namespace shamirfixtures;

namespace {

// Vault ids run from 1 to n with the fixture's default key, bank and single share. For n = 0 the
// loop does not run and the list is an empty array, which the last rating case uses.
Json shareholders(int n) {
    Json list = Json::array();
    for (int i = 1; i <= n; ++i) list.push_back(shareholder(i));
    return list;
}

}  // namespace

// The margin is the number of shareholders minus minShares, and the resilience follows from it: 0
// or less is none, 1 is low, 2 is good, 3 and 5 are verygood. The security depends on minShares
// alone: 1 or less is none, 2 is low, 3 is good, 4 is verygood, 5 and 7 are extreme. So 6
// shareholders with minShares 3 give margin 3, verygood and good. In the last case 0 - INT64_MIN
// does not fit in 64 bits, and the margin must stop at INT64_MAX instead of wrapping to a negative
// number.
TEST(ShamirConfigFootprint, DerivedValues) {
    struct Case {
        int shareholders;
        int64_t minShares;
        int64_t margin;
        ShamirConfigResilience resilience;
        ShamirConfigSecurity security;
    };
    const Case cases[] = {
        {3, 2, 1, ShamirConfigResilience::low, ShamirConfigSecurity::low},
        {2, 2, 0, ShamirConfigResilience::none, ShamirConfigSecurity::low},
        {6, 3, 3, ShamirConfigResilience::verygood, ShamirConfigSecurity::good},
        {5, 3, 2, ShamirConfigResilience::good, ShamirConfigSecurity::good},
        {9, 4, 5, ShamirConfigResilience::verygood, ShamirConfigSecurity::verygood},
        {5, 5, 0, ShamirConfigResilience::none, ShamirConfigSecurity::extreme},
        {9, 7, 2, ShamirConfigResilience::good, ShamirConfigSecurity::extreme},
        {3, 1, 2, ShamirConfigResilience::good, ShamirConfigSecurity::none},
        // Fewer shareholders than shares needed (shareholders holding several
        // shares each): the lowest resilience, never the highest.
        {2, 3, -1, ShamirConfigResilience::none, ShamirConfigSecurity::good},
        {1, 5, -4, ShamirConfigResilience::none, ShamirConfigSecurity::extreme},
        // No share needed at all is no security.
        {2, 0, 2, ShamirConfigResilience::good, ShamirConfigSecurity::none},
        {2, -3, 5, ShamirConfigResilience::verygood, ShamirConfigSecurity::none},
        {0, INT64_MIN, INT64_MAX, ShamirConfigResilience::verygood, ShamirConfigSecurity::none},
    };
    for (const auto& c : cases) {
        const auto f = ShamirConfigFootprint::fromMap(footprint(shareholders(c.shareholders), c.minShares));
        // Names the case in each failure below it; the trace ends with the loop body, so it does
        // not leak into the next case.
        SCOPED_TRACE(testing::Message() << c.shareholders << " shareholders, minShares " << c.minShares);
        EXPECT_EQ(f.margin(), c.margin);
        EXPECT_EQ(f.resilience(), c.resilience);
        EXPECT_EQ(f.security(), c.security);
    }
    EXPECT_EQ(toString(ShamirConfigResilience::good), "ShamirConfigResilience.good");
    EXPECT_EQ(toString(ShamirConfigSecurity::verygood), "ShamirConfigSecurity.verygood");
}

// A reference footprint is compared with variants that each differ from it in one respect.
// Shareholders are compared as a sequence, so the same two in swapped order make an unequal
// footprint.
TEST(ShamirConfigFootprint, Equality) {
    const Json base = footprint(Json::array({shareholder(1, "k1"), shareholder(2, "k2")}));
    const auto reference = ShamirConfigFootprint::fromMap(base);
    struct Case {
        const char* what;
        Json map;
        bool equal;
    };
    // Works on a copy of base, so that changes do not add up from one case to the next.
    auto with = [&](const char* key, Json value) {
        Json m = base;
        m[key] = std::move(value);
        return m;
    };
    // Dates are equal when both the instant and the UTC or local kind agree. 11:00 at +01:00 is
    // 10:00Z and matches. The text without a zone is read as local and must differ even on a
    // machine one hour ahead of UTC, where it names the same instant.
    const Case cases[] = {
        {"same content", base, true},
        {"same instant written with an offset", with("createdAt", "2024-03-05T11:00:00+01:00"), true},
        {"same instant without zone (local)", with("createdAt", "2024-03-05T11:00:00.000"), false},
        {"another instant", with("createdAt", "2024-03-05T10:00:00.001Z"), false},
        {"configId", with("configId", 8), false},
        {"configName", with("configName", "main"), false},
        {"bankPublicId", with("bankPublicId", "bankB"), false},
        {"minShares", with("minShares", 3), false},
        {"supportEmail", with("supportEmail", "x@bank.example"), false},
        {"creatorEmail", with("creatorEmail", "x@bank.example"), false},
        {"shareholders in another order", with("shareholders", Json::array({shareholder(2, "k2"), shareholder(1, "k1")})),
         false},
        {"one shareholder less", with("shareholders", Json::array({shareholder(1, "k1")})), false},
        {"shareholder's bank", with("shareholders", Json::array({shareholder(1, "k1", 1, "bankB"), shareholder(2, "k2")})),
         false},
        {"shareholder's share count", with("shareholders", Json::array({shareholder(1, "k1", 2), shareholder(2, "k2")})),
         false},
        {"shareholder's key", with("shareholders", Json::array({shareholder(1, "x"), shareholder(2, "k2")})), false},
    };
    for (const auto& c : cases) {
        const auto other = ShamirConfigFootprint::fromMap(c.map);
        EXPECT_EQ(other == reference, c.equal) << c.what;
        // Equal values must have equal hashes, or hashed containers would miss them. Unequal
        // values may collide, so nothing is asked of their hashes.
        if (c.equal) {
            EXPECT_EQ(std::hash<ShamirConfigFootprint>{}(other), std::hash<ShamirConfigFootprint>{}(reference));
        }
    }
}

// Nothing is filled in or converted while reading: each key must be present, in the footprint and
// in its shareholders, and must hold the expected JSON type.
TEST(ShamirConfigFootprint, ReadingIsStrict) {
    const Json base = footprint(Json::array({shareholder(1)}));
    for (const char* key : {"configId", "configName", "bankPublicId", "createdAt", "minShares", "supportEmail",
                            "creatorEmail", "shareholders"}) {
        Json m = base;
        m.erase(key);
        EXPECT_THROW(ShamirConfigFootprint::fromMap(m), JsonTypeError) << key;
    }
    // A fault inside a single list entry refuses the whole footprint; the entry is not skipped.
    for (const char* key : {"vaultId", "vaultBankPublicId", "vaultSigningPubKey", "nbShares"}) {
        Json m = base;
        m["shareholders"][0].erase(key);
        EXPECT_THROW(ShamirConfigFootprint::fromMap(m), JsonTypeError) << key;
    }
    // 2.0 is a floating-point value in JSON terms, and it is refused although it has no fraction.
    Json fractional = base;
    fractional["minShares"] = 2.0;
    EXPECT_THROW(ShamirConfigFootprint::fromMap(fractional), JsonTypeError);
    // This number is the very instant of the fixture's date, in the form toMap writes. Since it is
    // refused here, the output of toMap cannot be fed back into fromMap.
    Json numericDate = base;
    numericDate["createdAt"] = 1709632800000;
    EXPECT_THROW(ShamirConfigFootprint::fromMap(numericDate), JsonTypeError);
}

// The comparison is on text, so key order counts as much as the values. The fixture's createdAt of
// 2024-03-05T10:00:00.000Z comes out as 1709632800000.
TEST(ShamirConfigFootprint, WritesKeysInOrder) {
    const auto f = ShamirConfigFootprint::fromMap(footprint(Json::array({shareholder(4, "k4", 3)})));
    EXPECT_EQ(compactJson(f.toMap()),
              R"({"configId":7,"configName":"Main","bankPublicId":"bankA","createdAt":1709632800000,"minShares":2,)"
              R"("supportEmail":"help@bank.example","creatorEmail":"admin@bank.example","shareholders":)"
              R"([{"vaultId":4,"vaultBankPublicId":"bankA","vaultSigningPubKey":"k4","nbShares":3}]})");
}

// Rounding goes toward the earlier millisecond, also before the epoch. Plain integer division cuts
// toward zero and would turn -1 µs into 0 and -1001 µs into -1, where -1 and -2 are expected.
TEST(ShamirDates, WrittenAsMillisecondsRoundedDown) {
    struct Case {
        int64_t us;
        int64_t ms;
    };
    const Case cases[] = {
        {0, 0}, {999, 0}, {1000, 1}, {1709632800123456, 1709632800123}, {-1, -1}, {-999, -1}, {-1000, -1},
        {-1001, -2}, {-86400000000LL - 500, -86400001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shamirDateToJson(DateTimeValue::fromMicroseconds(c.us, true)), Json(c.ms)) << c.us;
    // A local value is written by its instant too.
    EXPECT_EQ(shamirDateToJson(DateTimeValue::fromMicroseconds(-1500, false)), Json(-2));
}

// A missing key and an explicit null mean the same when read, and both are written as null. The
// distinction is therefore lost after one round trip.
TEST(ShamirChange, PreviousFootprintMayBeMissingOrNull) {
    const Json thisFootprint = footprint(Json::array({shareholder(1)}));
    for (const Json& change : {Json{{"thisShamirConfig", thisFootprint}},
                               Json{{"previousShamirConfig", nullptr}, {"thisShamirConfig", thisFootprint}}}) {
        const auto read = ShamirChange::fromMap(change);
        EXPECT_FALSE(read.previousShamirConfig.has_value());
        EXPECT_EQ(compactJson(read.toMap()),
                  R"({"previousShamirConfig":null,"thisShamirConfig":)" + compactJson(read.thisShamirConfig.toMap()) + "}");
    }
    // The previous footprint has no shareholders, which is accepted: the list is required but may
    // be empty. Its id 6 tells it apart from the current footprint, which has the default 7.
    const auto chained = ShamirChange::fromMap(
        Json{{"previousShamirConfig", footprint(Json::array(), 2, "2023-01-01T00:00:00Z", 6)}, {"thisShamirConfig", thisFootprint}});
    ASSERT_TRUE(chained.previousShamirConfig.has_value());
    EXPECT_EQ(chained.previousShamirConfig->configId, 6);
    // Only null or a missing key stands for absence; a value of another type is an error.
    EXPECT_THROW(ShamirChange::fromMap(Json{{"previousShamirConfig", "text"}, {"thisShamirConfig", thisFootprint}}),
                 JsonTypeError);
}
