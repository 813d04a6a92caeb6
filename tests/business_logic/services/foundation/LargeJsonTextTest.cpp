// The fast parse of large texts builds what parseJson builds and refuses what
// it refuses, whatever the root.
#include "business_logic/services/foundation/LargeJsonText.h"

#include "business_logic/services/foundation/JsonInput.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

namespace {

enum class LargeJsonOutcome { Parsed, Syntax, Format };

// Assigns tree only when the parse returns, so after a refusal it keeps what the caller passed in.
// The syntax handler comes first because the first matching handler wins, should an error fit
// both.
template <class Parse>
LargeJsonOutcome largeJsonOutcome(Parse parse, Json& tree) {
    try {
        tree = parse();
        return LargeJsonOutcome::Parsed;
    } catch (const JsonSyntaxError&) {
        return LargeJsonOutcome::Syntax;
    } catch (const JsonFormatError&) {
        return LargeJsonOutcome::Format;
    }
}

}  // namespace

TEST(LargeJsonText, ParsesAndRefusesAsParseJson) {
    std::string large = R"({"encryptedData":")";
    for (int i = 0; i < 200'000; ++i) large += static_cast<char>('A' + i % 26);
    large += "\xC3\xA9\xE6\xBC\xA2";
    // Adds escapes after the raw multi-byte characters: a surrogate pair, then a lone high
    // surrogate.
    large += R"(\"\\\n\u00e9\ud83d\ude00\ud83d end","lastUpdatedAt":"2024","sharedVaults":[{"id":7}],"n":1.5})";
    // No outcomes are listed, since parseJson supplies them. The texts probe limits: 2^64 - 1 and
    // 2^64, exponents too small and too large for a double, a raw control byte, a byte invalid in
    // UTF-8, and arrays at the depth cap inside an object, hence one level too deep.
    const std::vector<std::string> texts = {
        large,
        R"({})",
        R"(  {"a":[1,-0,18446744073709551615,18446744073709551616,1e-400],"b":{"c":null},"a":true} )",
        "\xEF\xBB\xBF{\"after a byte-order mark\":\"\xC3\xA9\"}",
        R"([{"list":1}])",
        R"("text")",
        "5",
        "",
        "   ",
        R"({"a":1,})",
        R"({"a":1} {})",
        R"({"a":"open)",
        "{\"a\":\"x\x01y\"}",
        "{\"a\":\"\xFF\"}",
        R"({"a":1e400})",
        R"({"x":)" + std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']') + "}",
        R"([1,)",
    };
    for (const std::string& text : texts) {
        // Cut to 80 bytes because the first text is over 200,000 long.
        SCOPED_TRACE(text.substr(0, 80));
        Json expected;
        Json fast;
        const LargeJsonOutcome expectedOutcome = largeJsonOutcome([&] { return parseJson(text); }, expected);
        EXPECT_EQ(largeJsonOutcome([&] { return parseLargeJsonText(std::string_view(text)); }, fast), expectedOutcome);
        // For a refused text both trees are still default-built, so this also holds then.
        EXPECT_EQ(fast, expected);  // same values and number types
        EXPECT_EQ(compactJson(fast), compactJson(expected));
        // The same from the decoded text, when the bytes are well-formed UTF-8.
        const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        // Decoding replaces invalid bytes with U+FFFD, so the text with \xFF does not come back
        // the same and is skipped.
        if (decoded.toStdString() == text) {
            Json fromDecoded;
            EXPECT_EQ(largeJsonOutcome([&] { return parseLargeJsonText(QStringView(decoded)); }, fromDecoded),
                      expectedOutcome);
            EXPECT_EQ(fromDecoded, expected);
        }
    }
}
