/*
 * Pins down how a TOTP descriptor, a secret with optional algorithm, digits and period, is read
 * and written in its different forms: stored JSON, otpauth URLs, KeePass fields and log text. Most
 * tests walk a table of cases and add the input to the failure message. Bad numbers are treated in
 * two ways: stored JSON drops and reports them, while the URI and KeePass imports throw a format
 * error. Absent optional fields stay absent and are not filled with defaults.
 */
#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"

#include "business_logic/services/foundation/JsonRead.h"

#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

namespace {

// Type stands for JsonTypeError and Format for JsonFormatError, so a table row can name the
// expected failure.
enum class Outcome { Ok, Type, Format };

// Runs the callable, discards its result and turns the two JSON exceptions into a value that can
// be compared. Another exception type passes through and fails the calling test.
template <class F>
Outcome outcomeOf(F&& f) {
    try {
        f();
        return Outcome::Ok;
    } catch (const JsonTypeError&) {
        return Outcome::Type;
    } catch (const JsonFormatError&) {
        return Outcome::Format;
    }
}

}  // namespace

TEST(TotpUrlDescriptor, JsonFormLeavesAbsentKeysOut) {
    struct Case {
        TotpUrlDescriptor descriptor;
        const char* json;
    };
    // The output is compared as exact text, so key order (s, a, d, p) and spacing count, and an
    // unset field must leave out its key instead of writing null.
    const Case cases[] = {
        {TotpUrlDescriptor::fromSecret("JBSWY3DP"), R"({"s":"JBSWY3DP"})"},
        {{"JBSWY3DP", "SHA256", 8, 60}, R"({"s":"JBSWY3DP","a":"SHA256","d":8,"p":60})"},
        {{"JBSWY3DP", std::nullopt, 8, std::nullopt}, R"({"s":"JBSWY3DP","d":8})"},
        {{"K", "sha1", std::nullopt, 45}, R"({"s":"K","a":"sha1","p":45})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compactJson(c.descriptor.toJson()), c.json);
        EXPECT_EQ(TotpUrlDescriptor::fromJson(parseJson(c.json)), c.descriptor) << c.json;
    }
}

TEST(TotpUrlDescriptor, ReaderIsStrictAndBounded) {
    struct Case {
        const char* json;
        Outcome expected;
    };
    // Null optional keys and the unknown key "x" are accepted, but the secret must be a string.
    // Numbers are not coerced: "8" is refused, and so is 8.0 although its value is whole. Ok means
    // only that nothing was thrown.
    const Case cases[] = {
        {R"({"s":"K","a":null,"d":null,"p":null,"x":1})", Outcome::Ok},
        {R"({"s":"K","d":10,"p":1})", Outcome::Ok},
        {R"({"a":"SHA1"})", Outcome::Type},
        {R"({"s":null})", Outcome::Type},
        {R"({"s":7})", Outcome::Type},
        {R"({"s":"K","a":1})", Outcome::Type},
        {R"({"s":"K","d":"8"})", Outcome::Type},
        {R"({"s":"K","d":8.0})", Outcome::Type},
        {R"({"s":"K","p":30.5})", Outcome::Type},
        {R"(["s"])", Outcome::Type},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcomeOf([&] { TotpUrlDescriptor::fromJson(parseJson(c.json)); }), c.expected) << c.json;

    // Stored digits or periods outside the bounds are reported and read as absent: the
    // account stays readable and no later computation sees them.
    for (const char* json : {R"({"s":"K","d":0,"p":30})", R"({"s":"K","d":11,"p":30})", R"({"s":"K","d":-6,"p":30})",
                             R"({"s":"K","d":6,"p":0})", R"({"s":"K","d":6,"p":-30})",
                             R"({"s":"K","d":6,"p":9999999999})"}) {
        // A new reporter for each input keeps the count of one report from including earlier
        // cases.
        ScopedRecordingReporter reporter;
        const auto d = TotpUrlDescriptor::fromJson(parseJson(json));
        EXPECT_EQ(d.secret, "K");
        // The two booleans add up as integers, so a sum of 1 means exactly one field survived. For
        // d=11, p=30 the digits are dropped and the period kept: 0 + 1 = 1. The value_or checks
        // below then prove that the survivor is the valid one.
        EXPECT_EQ(d.digits.has_value() + d.period.has_value(), 1) << json;
        EXPECT_EQ(d.digits.value_or(6), 6) << json;
        EXPECT_EQ(d.period.value_or(30), 30) << json;
        EXPECT_EQ(reporter->reports.size(), 1u) << json;
    }

    // Where the descriptor is optional: null and missing give none, anything else must be an object.
    EXPECT_FALSE(TotpUrlDescriptor::readOptional(parseJson(R"({"totp":null})"), "totp"));
    EXPECT_FALSE(TotpUrlDescriptor::readOptional(parseJson(R"({})"), "totp"));
    EXPECT_EQ(outcomeOf([] { TotpUrlDescriptor::readOptional(parseJson(R"({"totp":"K"})"), "totp"); }), Outcome::Type);
    // An absent descriptor is written as an explicit JSON null, which readOptional reads back as
    // none.
    EXPECT_EQ(TotpUrlDescriptor::writeOptional(std::nullopt), Json(nullptr));
}

TEST(TotpUrlDescriptor, OtpauthUrl) {
    struct Case {
        TotpUrlDescriptor descriptor;
        const char* url;
    };
    // Set parameters follow the secret in the order algorithm, digits, period. Values are
    // form-encoded: a space becomes +, while = and & are escaped so they cannot split the query,
    // and é becomes its two UTF-8 bytes. An empty secret leaves the bare key without an equals
    // sign.
    const Case cases[] = {
        {TotpUrlDescriptor::fromSecret("JBSWY3DP"), "otpauth://totp/?secret=JBSWY3DP"},
        {{"JBSWY3DP", std::nullopt, 8, 60}, "otpauth://totp/?secret=JBSWY3DP&digits=8&period=60"},
        {{"JBSWY3DP", "SHA512", 6, 30}, "otpauth://totp/?secret=JBSWY3DP&algorithm=SHA512&digits=6&period=30"},
        {TotpUrlDescriptor::fromSecret(""), "otpauth://totp/?secret"},
        {TotpUrlDescriptor::fromSecret("a b=c&d~é"), "otpauth://totp/?secret=a+b%3Dc%26d~%C3%A9"},
        {{"K", "sha-1 x", std::nullopt, std::nullopt}, "otpauth://totp/?secret=K&algorithm=sha-1+x"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.descriptor.toOtpauthUrl(), QString::fromUtf8(c.url));
}

TEST(TotpUrlDescriptor, FromValidatedUri) {
    struct Case {
        const char* uri;
        std::optional<TotpUrlDescriptor> expected;  // nullopt: format error
    };
    // Label and issuer are ignored, parameter order does not matter, and the last of two secrets
    // wins (K then L gives L). A plus decodes to a space and %2B to a plus. A number must be valid
    // as a whole, so 8x is refused, as are out-of-range values and a missing secret.
    const Case cases[] = {
        {"otpauth://totp/Issuer:me?secret=JBSWY3DP&issuer=Issuer", TotpUrlDescriptor::fromSecret("JBSWY3DP")},
        {"otpauth://totp/x?secret=K&algorithm=sha1&digits=8&period=60",
         TotpUrlDescriptor{"K", "sha1", 8, 60}},
        {"otpauth://totp/?secret=a+b%2Bc%C3%A9", TotpUrlDescriptor::fromSecret("a b+cé")},
        {"otpauth://totp/?digits=7&secret=K&secret=L", TotpUrlDescriptor{"L", std::nullopt, 7, std::nullopt}},
        {"otpauth://totp/?secret=K&digits=eight", std::nullopt},
        {"otpauth://totp/?secret=K&digits=8x", std::nullopt},
        {"otpauth://totp/?secret=K&period=0", std::nullopt},
        {"otpauth://totp/?secret=K&digits=1000000", std::nullopt},
        {"otpauth://totp/?issuer=K", std::nullopt},
    };
    for (const auto& c : cases) {
        const QUrl uri(QString::fromUtf8(c.uri));
        if (c.expected) {
            EXPECT_EQ(TotpUrlDescriptor::fromValidatedUri(uri), *c.expected) << c.uri;
        } else {
            EXPECT_EQ(outcomeOf([&] { TotpUrlDescriptor::fromValidatedUri(uri); }), Outcome::Format) << c.uri;
        }
    }
}

TEST(TotpUrlDescriptor, FromKeepass) {
    const std::optional<QString> none;
    EXPECT_EQ(TotpUrlDescriptor::fromKeepass("HMAC-SHA-256", "8", none, "K"),
              (TotpUrlDescriptor{"K", "SHA256", 8, std::nullopt}));
    EXPECT_EQ(TotpUrlDescriptor::fromKeepass("HMAC-SHA-1", none, "30", "K"), (TotpUrlDescriptor{"K", "SHA1", std::nullopt, 30}));
    EXPECT_EQ(TotpUrlDescriptor::fromKeepass("HMAC-SHA-512", none, none, "K").algorithm, "SHA512");
    // Only the exact KeePass names are translated. Another spelling, even the already short
    // SHA256, gives no algorithm instead of an error.
    for (const char* other : {"hmac-sha-256", "SHA256", ""})
        EXPECT_FALSE(TotpUrlDescriptor::fromKeepass(QString::fromUtf8(other), none, none, "K").algorithm) << other;
    EXPECT_FALSE(TotpUrlDescriptor::fromKeepass(none, none, none, "K").algorithm);
    // Digits and period arrive as text here, so a word or a zero period throws, as does a missing
    // secret.
    EXPECT_EQ(outcomeOf([&] { TotpUrlDescriptor::fromKeepass(none, "six", none, "K"); }), Outcome::Format);
    EXPECT_EQ(outcomeOf([&] { TotpUrlDescriptor::fromKeepass(none, none, "0", "K"); }), Outcome::Format);
    EXPECT_EQ(outcomeOf([&] { TotpUrlDescriptor::fromKeepass(none, none, none, none); }), Outcome::Format);
}

TEST(TotpUrlDescriptor, ValueSemanticsAndRedactedTextForm) {
    const TotpUrlDescriptor a{"JBSWY3DPSECRET", "SHA1", 6, std::nullopt};
    TotpUrlDescriptor b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<TotpUrlDescriptor>{}(a), std::hash<TotpUrlDescriptor>{}(b));
    // Changing the copy must leave the original alone, and a difference in period alone must make
    // the two unequal.
    b.period = 30;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.toString(), "TotpUrlDescriptor(secret: ***, algorithm: SHA1, digits: 6, period: null)");
    EXPECT_FALSE(a.toString().contains("JBSWY"));
}
