/*
 * Checks how values are turned into text for logs and error messages. TextForm collects named
 * fields in call order and str() closes them into one line, with secrets masked on the way.
 * JsonUnionTypeError builds its message from the tag it was given, and keeps that message short.
 */
#include "business_logic/services/foundation/TextForm.h"

#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/JsonUnionTypeError.h"

#include <gtest/gtest.h>

TEST(TextForm, ValuesShowInTheLogForm) {
    const auto local = *DateTimeValue::fromLocalFields(2024, 3, 5, 14, 7, 9, 123456);
    const auto utc = *DateTimeValue::fromUtcFields(2024, 3, 5, 14, 7, 9, 0);
    // The keys are deliberately not alphabetical: the expected text shows them in the order b, a,
    // s, as they were read.
    const Json object = parseJson(R"({"b": [1, "x", null], "a": {"k": true}, "s": "t"})");
    const QString text = TextForm(QStringLiteral("Record"))
                             .field("text", QStringLiteral("3_12"))
                             .field("absent", std::optional<QString>())
                             .field("present", std::optional<int64_t>(7))
                             .field("flag", false)
                             .field("list", QStringList{"a", "b"})
                             .field("numbers", std::vector<int64_t>{1, 2})
                             .field("local", local)
                             .field("utc", utc)
                             .field("json", object)
                             .str();
    // Strings stand without quotes, at the top as well as inside lists and JSON. The local time
    // shows six fraction digits and no suffix, the UTC time with zero microseconds shows .000 and
    // a Z.
    EXPECT_EQ(text,
              "Record(text: 3_12, absent: null, present: 7, flag: false, list: [a, b], numbers: [1, 2], "
              "local: 2024-03-05 14:07:09.123456, utc: 2024-03-05 14:07:09.000Z, json: {b: [1, x, null], a: {k: "
              "true}, s: t})");
    EXPECT_EQ(TextForm(QStringLiteral("Empty")).str(), "Empty()");
}

TEST(TextForm, SecretsNeverShow) {
    // A secret that is set shows as ***, an absent one as null, so the log still tells whether
    // there was a value.
    const QString text = TextForm(QStringLiteral("Card"))
                             .secret("cvv", std::optional<QString>(QStringLiteral("123")))
                             .secret("pin", std::optional<QString>())
                             .secret("number", QStringLiteral("4970101122334455"))
                             .raw("payload", textform::shape(parseJson(R"({"pwd": "hunter2", "list": [1, {"k": "v"}]})")))
                             .str();
    // The shape of a JSON value keeps its keys and nesting and masks the values, so pwd stays
    // readable while its content does not.
    EXPECT_EQ(text, "Card(cvv: ***, pin: null, number: ***, payload: {pwd: ***, list: [***, {k: ***}]})");
    // The value of k is looked for as "v}", since a lone v also occurs in the field name cvv.
    for (const char* secret : {"123", "4970", "hunter2", "v}"}) EXPECT_FALSE(text.contains(QString::fromUtf8(secret)));
}

TEST(JsonUnionTypeError, MessageNamesTheTagTextAndKey) {
    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"a": 1})", R"(Invalid union type "null"!)"},
        {R"({"T": null})", R"(Invalid union type "null"!)"},
        {R"({"T": "DataBackup"})", R"(Invalid union type "DataBackup"!)"},
        {R"({"T": 5})", R"(Invalid union type "5"!)"},
    };
    for (const auto& c : cases) {
        const Json object = parseJson(c.json);
        const auto it = object.find("T");
        // A null pointer stands for an object without the tag. It gives the same message as a tag
        // that is JSON null, while the number 5 is shown as its text.
        const JsonUnionTypeError error("TrustedContactMessage", it == object.end() ? nullptr : &*it);
        EXPECT_STREQ(error.what(), c.message);
        EXPECT_EQ(error.key(), "T");
        EXPECT_EQ(error.className(), "TrustedContactMessage");
    }
    // A tag comes from the data read and can have any length, so the message must not grow with
    // it.
    const Json longTag = std::string(5000, 'x');
    EXPECT_LT(std::string(JsonUnionTypeError("X", &longTag).what()).size(), 200u);
}
