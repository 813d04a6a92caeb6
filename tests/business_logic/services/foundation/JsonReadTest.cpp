/*
 * Runs typed readers over one shared parsed record and checks which error type each bad read
 * raises. A table pairs a read with its expected outcome, and the loop turns whatever the read
 * throws into that outcome; rows that should succeed also check the value inside their lambda. A
 * separate test checks what the type error reveals: the key, but not the value.
 */
#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Rows depend on details here: "zz" must stay absent, "whole" is integral in value but written as
// a floating number, and "big" is 2^64 - 1, past the signed 64-bit range.
const Json kRecord = parseJson(R"({
  "s": "text", "n": null, "i": 42, "f": 3.7, "whole": 3.0, "neg": -3.7, "huge": 1e300,
  "b": true, "arr": [1], "obj": {}, "big": 18446744073709551615, "d": "2026-01-02T03:04:05.006"
})");

// Type stands for a missing key, a null or the wrong kind of value; Format for the right kind with
// an unusable value, such as 1e300 as an integer.
enum class Outcome { Ok, Type, Format };

struct Case {
    const char* name;
    // An EXPECT failing inside the lambda does not throw, so it is reported on its own and the
    // outcome still counts as Ok.
    std::function<void()> read;
    Outcome expected;
};

}  // namespace

TEST(JsonRead, ReaderErrorsAreTyped) {
    using namespace jsonread;
    const Case cases[] = {
        {"string ok", [] { EXPECT_EQ(requiredString(kRecord, "s"), "text"); }, Outcome::Ok},
        {"string missing", [] { requiredString(kRecord, "zz"); }, Outcome::Type},
        {"string null", [] { requiredString(kRecord, "n"); }, Outcome::Type},
        {"string wrong type", [] { requiredString(kRecord, "i"); }, Outcome::Type},
        {"optional string null", [] { EXPECT_FALSE(optionalString(kRecord, "n")); }, Outcome::Ok},
        {"optional string missing", [] { EXPECT_FALSE(optionalString(kRecord, "zz")); }, Outcome::Ok},
        {"optional string wrong type", [] { optionalString(kRecord, "b"); }, Outcome::Type},
        {"strict int", [] { EXPECT_EQ(requiredStrictInt(kRecord, "i"), 42); }, Outcome::Ok},
        {"strict int refuses 3.0", [] { requiredStrictInt(kRecord, "whole"); }, Outcome::Type},
        {"strict int refuses 3.7", [] { requiredStrictInt(kRecord, "f"); }, Outcome::Type},
        {"strict int out of range", [] { requiredStrictInt(kRecord, "big"); }, Outcome::Format},
        {"truncating 3.7", [] { EXPECT_EQ(requiredTruncatingInt(kRecord, "f"), 3); }, Outcome::Ok},
        {"truncating -3.7", [] { EXPECT_EQ(requiredTruncatingInt(kRecord, "neg"), -3); }, Outcome::Ok},
        {"truncating 1e300", [] { requiredTruncatingInt(kRecord, "huge"); }, Outcome::Format},
        {"truncating string", [] { requiredTruncatingInt(kRecord, "s"); }, Outcome::Type},
        {"bool ok", [] { EXPECT_TRUE(requiredBool(kRecord, "b")); }, Outcome::Ok},
        {"bool from int", [] { requiredBool(kRecord, "i"); }, Outcome::Type},
        {"array ok", [] { EXPECT_EQ(requiredArray(kRecord, "arr").size(), 1u); }, Outcome::Ok},
        {"array from object", [] { requiredArray(kRecord, "obj"); }, Outcome::Type},
        {"object from array", [] { requiredObject(kRecord, "arr"); }, Outcome::Type},
        {"date ok", [] { EXPECT_EQ(requiredDate(kRecord, "d").toIso8601(), "2026-01-02T03:04:05.006"); }, Outcome::Ok},
        {"date bad text", [] { requiredDate(kRecord, "s"); }, Outcome::Format},
        {"root not object", [] { requiredString(parseJson("[1]"), "s"); }, Outcome::Type},
    };
    for (const auto& c : cases) {
        // Only a throw changes this, so a read that should fail but returns shows up as Ok against
        // Type or Format.
        Outcome got = Outcome::Ok;
        try {
            c.read();
        } catch (const JsonTypeError&) {
            got = Outcome::Type;
        } catch (const JsonFormatError&) {
            got = Outcome::Format;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(JsonRead, ErrorsNameTheKeyNotTheValue) {
    // The value is a number so that reading it as a string fails, and its digits are easy to look
    // for in the message.
    const Json secret = parseJson(R"({"password": 12345678})");
    try {
        jsonread::requiredString(secret, "password");
        // Without this the test would pass unchecked if the read returned.
        FAIL();
    } catch (const JsonTypeError& e) {
        EXPECT_EQ(e.key(), "password");
        EXPECT_EQ(std::string(e.what()).find("12345678"), std::string::npos);
    }
}
