// The field kinds that only later event kinds use (integers, fieldless kinds)
// are checked here on kinds declared for the test.
#include "business_logic/external_models/tessaryn_event/EventFields.h"

#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

namespace {

// Covers an integer, a required secret and an optional secret in one kind. The order in fields()
// is the order in which the codec writes the keys and shows them in text, with the tag last under
// "T".
struct IndexedKind {
    static constexpr std::string_view tag = "testIndexed";
    int64_t idx = 0;
    QString secretKey;
    std::optional<QString> cvv;
    static constexpr auto fields() {
        using E = IndexedKind;
        return std::tuple{field("idx", &E::idx), secretField("secretKey", &E::secretKey), secretField("cvv", &E::cvv)};
    }
    bool operator==(const IndexedKind&) const = default;
};

// The empty tuple is the edge case: the codec has no field to loop over and must still write the
// tag.
struct FieldlessKind {
    static constexpr std::string_view tag = "testFieldless";
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const FieldlessKind&) const = default;
};

}  // namespace

// Any JSON number is accepted and loses its fraction, so 2.9 gives 2 and -2.9 gives -2, not -3.
// INT64_MAX must come through exactly, which a detour through double would not allow. The next
// larger inputs, 2^64 - 1 and 1e300, are out of range and refused.
TEST(EventFields, IntegersAcceptAnyNumberCutTowardZero) {
    struct Case {
        const char* value;
        std::optional<int64_t> expected;  // nullopt: refused
    };
    const Case cases[] = {
        {"2", 2},          {"2.0", 2},          {"2.9", 2},           {"-2.9", -2},
        {"\"2\"", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt}, {"[2]", std::nullopt},
        {"1e300", std::nullopt}, {"9223372036854775807", INT64_MAX}, {"18446744073709551615", std::nullopt},
    };
    for (const auto& c : cases) {
        // The value is pasted in as raw JSON, so "\"2\"" is a text and "2" a number.
        const Json map = parseJson(std::string(R"({"idx":)") + c.value + R"(,"secretKey":"k","T":"testIndexed"})");
        if (c.expected) {
            EXPECT_EQ(EventCodec<IndexedKind>::read(map).idx, *c.expected) << c.value;
        } else {
            // Wrong types and numbers out of range are both covered by JsonError.
            EXPECT_THROW(EventCodec<IndexedKind>::read(map), JsonError) << c.value;
        }
    }
    const IndexedKind kind{2, "s3cr3t", std::nullopt};
    EXPECT_EQ(compactJson(EventCodec<IndexedKind>::write(kind)), R"({"idx":2,"secretKey":"s3cr3t","cvv":null,"T":"testIndexed"})");
    EXPECT_EQ(EventCodec<IndexedKind>::text(kind, "X.testIndexed"), "X.testIndexed(idx: 2, secretKey: ***, cvv: null)");
    // An empty secret is masked like any other; only an absent one shows, as null.
    EXPECT_EQ(EventCodec<IndexedKind>::text({2, "", QString("")}, "X"), "X(idx: 2, secretKey: ***, cvv: ***)");
}

TEST(EventFields, KindsWithoutFields) {
    EXPECT_EQ(compactJson(EventCodec<FieldlessKind>::write({})), R"({"T":"testFieldless"})");
    // Keys that the kind does not declare are ignored.
    EXPECT_EQ(EventCodec<FieldlessKind>::read(parseJson(R"({"name":"x","T":"testFieldless"})")), FieldlessKind{});
    EXPECT_EQ(EventCodec<FieldlessKind>::text({}, "TessarynEvent.testFieldless"), "TessarynEvent.testFieldless()");
    EXPECT_EQ(EventCodec<FieldlessKind>::hash({}, 7), EventCodec<FieldlessKind>::hash({}, 7));
}
