/*
 * Checks the exact bytes written for exported rows as CSV and as JSON, and how JSON text is read
 * back into import rows. The rows of threeRows go through toCsvRows and encodeCSV, through the
 * JSON text writer and through the JSON tree, and both JSON paths must agree byte for byte. Two
 * parameter tables then feed fromJson: one with texts that must give exact rows, the other with
 * texts that must raise a given error without quoting the input. The last tests cover the limits
 * on size and row count, and the file extensions.
 */
#include "business_logic/services/export/ExportFormat.h"
#include "business_logic/services/export/ExportStructure.h"

#include "business_logic/business_state/exceptions/ImportExceptions.h"
#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/import/ImportTestPrinting.h"

#include <gtest/gtest.h>

namespace exportformatstest {

// Three rows: quoting of a comma, a double quote, a carriage return and a line
// feed; several addresses; a code.
std::vector<ExportStructure> threeRows() {
    // The third row has neither address nor username, which makes it come back from JSON as a
    // secure code. Its password 0000 would show a lost leading zero, and =1+1 in the second row
    // would show any change made to a value that looks like a formula.
    return {
        ExportStructure{"Bank, main", {"https://a.example", "https://b.example"}, "ann", "pa\"ss", "two\nlines",
                        "Money\\Old/Bank", "otpauth://totp/?secret=JBSWY3DP"},
        ExportStructure{"Mail", {"https://m.example"}, "bob", "=1+1", "cr\rhere", "", ""},
        ExportStructure{"PIN", {}, "", "0000", "", "Home", ""},
    };
}

TEST(EncodeCSV, WritesTheExactBytes) {
    const QByteArray bytes = encodeCSV(ExportStructure::toCsvRows(threeRows())).toUtf8();
    // The byte order mark stands in a literal of its own because a hex escape takes in every hex
    // digit that follows it: joined to "folder", the last escape would swallow the f. CRLF
    // separates the records and none follows the last one. The url column repeats the first
    // address, while urls joins them all with " - ".
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "folder,name,username,password,url,urls,note,totp\r\n"
        "Money\\Old/Bank,\"Bank, main\",ann,\"pa\"\"ss\",https://a.example,https://a.example - https://b.example,"
        "\"two\nlines\",otpauth://totp/?secret=JBSWY3DP\r\n"
        ",Mail,bob,=1+1,https://m.example,https://m.example,\"cr\rhere\",\r\n"
        "Home,PIN,,0000,,,,";
    EXPECT_EQ(bytes, expected);
}

TEST(ExportStructureJson, WritesTheExactBytesAsTheTreeWouldBe) {
    const std::vector<ExportStructure> rows = threeRows();
    const QByteArray expected =
        R"([{"folder":"Money\\Old/Bank","name":"Bank, main","username":"ann","password":"pa\"ss",)"
        R"("urls":["https://a.example","https://b.example"],"note":"two\nlines","totp":"otpauth://totp/?secret=JBSWY3DP"},)"
        R"({"folder":"","name":"Mail","username":"bob","password":"=1+1","urls":["https://m.example"],"note":"cr\rhere","totp":""},)"
        R"({"folder":"Home","name":"PIN","username":"","password":"0000","urls":[],"note":"","totp":""}])";
    EXPECT_EQ(ExportStructure::toJsonText(rows), expected);
    // The same expected bytes serve for the tree, so a change of key order or escaping in just one
    // of the two writers fails here.
    const std::string tree = compactJson(ExportStructure::toJson(rows));
    EXPECT_EQ(QByteArray::fromStdString(tree), expected);
    EXPECT_EQ(ExportStructure::toJsonText({}), QByteArray("[]"));
}

TEST(ExportStructureJson, ReadsItsOwnFormBack) {
    const std::vector<CSVParseResult> rows = ExportStructure::fromJson(ExportStructure::toJsonText(threeRows()));
    ASSERT_EQ(rows.size(), 3u);
    // The fields are positional, and the note comes second, before the name; swapping two texts
    // here would still compile.
    CSVParseResultInternetAccount bank{"Money\\Old/Bank", "two\nlines", "Bank, main",
                                       {"https://a.example", "https://b.example"}, "ann", "pa\"ss",
                                       "otpauth://totp/?secret=JBSWY3DP"};
    EXPECT_EQ(rows[0], CSVParseResult(bank));
    // A code: no address, no login.
    EXPECT_EQ(rows[2], CSVParseResult(CSVParseResultSecureCode{"Home", "", "PIN", "0000"}));
}

// One text and the complete list of rows it must give. The label becomes part of the test name, so
// it may hold only letters, digits and underscores.
struct JsonReadCase {
    const char* label;
    const char* text;
    std::vector<CSVParseResult> rows;
};

class ExportStructureFromJson : public ::testing::TestWithParam<JsonReadCase> {};

TEST_P(ExportStructureFromJson, GivesItsRows) {
    EXPECT_EQ(ExportStructure::fromJson(QByteArray(GetParam().text)), GetParam().rows);
}

// The cases fix how the kind of a row is chosen. A username is enough for an account even when
// urls is null, and so is a list holding one empty address, although that address is then dropped.
// A name with just a password gives a secure code.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportStructureFromJson,
    ::testing::Values(
        JsonReadCase{"EmptyText", "", {}},
        JsonReadCase{"EmptyArray", " [ ] ", {}},
        // A name and a list of one empty address: an account without address.
        JsonReadCase{"EmptyAddressesRemoved",
                     R"([{"name":"N","urls":[""]}])",
                     {CSVParseResultInternetAccount{"", "", "N", {}, "", "", ""}}},
        JsonReadCase{"NullsAndMissingKeysAreEmpty",
                     R"([{"name":"N","username":"u","password":null,"note":null,"urls":null,"totp":null}])",
                     {CSVParseResultInternetAccount{"", "", "N", {}, "u", "", ""}}},
        JsonReadCase{"AnEmptyObjectIsAnEmptyCode", "[{}]", {CSVParseResultSecureCode{"", "", "", ""}}},
        JsonReadCase{"UnknownKeysAreIgnored",
                     R"([{"name":"N","password":"p","extra":{"deep":[1,2,{"x":true}]}}])",
                     {CSVParseResultSecureCode{"", "", "N", "p"}}}),
    [](const ::testing::TestParamInfo<JsonReadCase>& info) { return std::string(info.param.label); });

// formatError tells which exception is due: JsonFormatError when true, JsonTypeError when false.
// The key is compared for a JsonTypeError alone, so the format cases leave it empty.
struct JsonFailureCase {
    const char* label;
    QByteArray text;
    std::string key;
    bool formatError;
};

class ExportStructureFromJsonFailure : public ::testing::TestWithParam<JsonFailureCase> {};

TEST_P(ExportStructureFromJsonFailure, NamesTheKeyNeverTheValue) {
    const JsonFailureCase& c = GetParam();
    try {
        (void)ExportStructure::fromJson(c.text);
        // Reached only if fromJson returns normally; without this line a text wrongly accepted
        // would pass the test.
        ADD_FAILURE() << "read";
    } catch (const JsonTypeError& e) {
        EXPECT_FALSE(c.formatError);
        EXPECT_EQ(e.key(), c.key);
        // The texts carry "secret" as a value, so finding that word in the message would mean that
        // imported data leaks into an error.
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
    } catch (const JsonFormatError& e) {
        EXPECT_TRUE(c.formatError);
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
    }
}

// Builds arrays inside one another under the key x: nested(2) is [{"x":[[]]}]. As x is an unknown
// key, the depth limit is shown to hold for skipped values too.
QByteArray nested(int depth) {
    return "[{\"x\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}]";
}

// The expected keys follow the place of the fault: "<root>" for the outermost value, a zero-based
// index such as "[1]" for an element, and the member name otherwise. A wrong entry inside urls is
// reported as "urls", without its index.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportStructureFromJsonFailure,
    ::testing::Values(JsonFailureCase{"RootObject", R"({"name":"secret"})", "<root>", false},
                      JsonFailureCase{"RootText", R"("secret")", "<root>", false},
                      JsonFailureCase{"ElementNotAnObject", R"([{"name":"a"},"secret"])", "[1]", false},
                      JsonFailureCase{"NameNotAText", R"([{"name":7}])", "name", false},
                      JsonFailureCase{"UrlsNotAnArray", R"([{"urls":"secret"}])", "urls", false},
                      JsonFailureCase{"UrlNotAText", R"([{"urls":["a",1]}])", "urls", false},
                      JsonFailureCase{"Malformed", R"([{"name":"secret")", "", true},
                      JsonFailureCase{"TrailingText", R"([] secret)", "", true},
                      JsonFailureCase{"TooDeep", nested(300), "", true}),
    [](const ::testing::TestParamInfo<JsonFailureCase>& info) { return std::string(info.param.label); });

TEST(ExportStructureJsonLimits, AFiftyMegabyteTextAndTooManyRowsAreRefused) {
    // A single row, so the number of rows cannot be the reason for the refusal. The text around
    // the note brings the total slightly above 50,000,000 bytes.
    const QByteArray big = "[{\"name\":\"N\",\"note\":\"" + QByteArray(50'000'000, 'x') + "\"}]";
    EXPECT_THROW((void)ExportStructure::fromJson(big), ImportFileUnreadableException);
    QByteArray many = "[";
    // The bound is inclusive, so this writes 200,001 empty objects. They take about 600 KB, far
    // less than the text above, which leaves the row count as the reason for the refusal.
    for (int i = 0; i <= 200'000; ++i) many += i == 0 ? "{}" : ",{}";
    many += "]";
    EXPECT_THROW((void)ExportStructure::fromJson(many), ImportFileUnreadableException);
}

TEST(ExportFormat, ExtensionsInOrder) {
    EXPECT_EQ(exportFormatExtension(ExportFormat::csv), QStringLiteral("csv"));
    EXPECT_EQ(exportFormatExtension(ExportFormat::xlsx), QStringLiteral("xlsx"));
    EXPECT_EQ(exportFormatExtension(ExportFormat::pdf), QStringLiteral("pdf"));
    EXPECT_EQ(exportFormatExtension(ExportFormat::json), QStringLiteral("json"));
}

}  // namespace exportformatstest
