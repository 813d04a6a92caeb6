/*
 * These tests compare the output of the appending writer with that of compactJson, which serves as
 * the reference. One test passes UTF-16 texts straight to appendString, one passes byte strings as
 * values and as object keys, and one covers the remaining kinds of value. Special characters move
 * through every position of a run of plain letters, because a scan in steps may go wrong only at
 * certain offsets.
 */
#include "business_logic/services/foundation/CompactJsonAppender.h"
#include "business_logic/services/foundation/CompactJsonWriter.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The buffer starts with six characters that are cut off again with substr(6). An appender that
// cleared or overwrote existing text would therefore fail the comparison.
std::string appendedText(const Json& value) {
    std::string out = "prefix";
    CompactJsonAppender appender(out);
    appender.value(value);
    return out.substr(6);
}

// Bytes that need an escape, that are not ASCII or that are not valid UTF-8,
// placed at every position of texts around the 8-byte steps of the scan.
// Texts (UTF-16) written straight: as compactJson writes their UTF-8 form.
TEST(CompactJsonAppender, TextsAreWrittenAsCompactJsonWritesTheirUtf8) {
    // QChar(0) makes a text of length one, and 0xD800 is a surrogate without its partner. The text
    // read from four UTF-8 bytes takes two UTF-16 units.
    const std::vector<QString> specials = {QString(QChar(0)), QStringLiteral("\x01"), QStringLiteral("\n"),
                                           QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("\x7f"),
                                           QStringLiteral("\u00e9"), QStringLiteral("\u20ac"),
                                           QString::fromUtf8("\xf0\x9f\x94\x91"), QString(QChar(0xD800))};
    // The length counts the plain letters before the insertion. At length 8 and position 8, for
    // example, the special follows eight letters, and position 0 puts it in front.
    for (int length = 0; length <= 10; ++length) {
        for (const QString& special : specials) {
            for (int at = 0; at <= length; ++at) {
                QString text(length, QLatin1Char('a'));
                text.insert(at, special);
                SCOPED_TRACE(testing::Message() << "length " << length << " at " << at);
                std::string out = "prefix";
                compactjson::appendString(out, text);
                // ASSERT stops at the first difference, so one mistake doesn't produce a report
                // for each combination.
                ASSERT_EQ(out, "prefix" + compactJson(Json(toStd(text))));
            }
        }
    }
}

TEST(CompactJsonAppender, StringsAreWrittenAsCompactJsonWritesThem) {
    // The zero byte needs the counted constructor, since a literal would end at it and give an
    // empty text.
    const std::vector<std::string> specials = {
        std::string(1, '\0'), "\x01", "\b", "\t", "\n", "\f", "\r", "\x1f", "\"", "\\", "/", " ", "~", "\x7f",
        "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x94\x91", "\xff", "\xc3", "\xe2\x82", "\xed\xa0\x80", "\x80"};
    // Each special is tried at 1 + 2 + ... + 20 = 210 places. The longest text has 19 letters and
    // a four-byte special, 23 bytes, so it spans two full steps and a rest.
    for (std::size_t length = 0; length <= 19; ++length) {
        for (const std::string& special : specials) {
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, 'a');
                text.insert(at, special);
                SCOPED_TRACE(testing::Message() << "length " << length << " at " << at);
                ASSERT_EQ(appendedText(Json(text)), compactJson(Json(text)));
                Json object = Json::object();
                // The same text is key and value, so both ways of writing a string are compared.
                object[text] = text;
                ASSERT_EQ(appendedText(object), compactJson(object));
            }
        }
        // Here the expected text is put together by hand, so this check doesn't depend on
        // compactJson; length 0 gives just the two quotes.
        const std::string plain(length, 'z');
        EXPECT_EQ(appendedText(Json(plain)), '"' + plain + '"');
    }
}

TEST(CompactJsonAppender, EveryKindOfValue) {
    Json zoo = Json::object();
    // Both ends of the signed range are included, as the smallest value has no positive
    // counterpart in 64 bits.
    zoo["ints"] = Json::array({0, -1, 1, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max()});
    zoo["unsigned"] = Json::array({std::numeric_limits<std::uint64_t>::max(), std::uint64_t{0}, std::uint64_t{42}});
    // NaN and infinity have no JSON form; the test asks only that both writers treat them alike.
    zoo["floats"] = Json::array({0.0, -0.0, 1.5, 3.0, 1e300, -2.5e-7, 0.1, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity()});
    zoo["literals"] = Json::array({true, false, nullptr});
    zoo["empty"] = Json::array({Json::object(), Json::array(), ""});
    zoo["nested"] = parseJson(R"({"a":[{"b":{"c":[[],{}]}}],"caf\u00e9":"x\"y","\u0001":null})");
    // Numbers read from text get their kind from the parser, not from a C++ type as above.
    const Json parsed = parseJson(R"({"from text":[1,-2,3.25,1e2,18446744073709551615,-9223372036854775808]})");
    zoo["parsed"] = parsed;
    EXPECT_EQ(appendedText(zoo), compactJson(zoo));
    // Repeating the check for each member shows which kind differs, and it also puts arrays and
    // not only objects at the top level.
    for (const auto& member : zoo.items()) {
        SCOPED_TRACE(member.key());
        EXPECT_EQ(appendedText(member.value()), compactJson(member.value()));
    }
}

}  // namespace
