/*
 * Checks the Json container, its parser and compact writer, and the deep comparison helpers.
 * Members must keep the order in which they were first inserted or read, while lookup by key must
 * stay right as large objects grow, shrink and are copied. Malformed or too deeply nested text
 * must raise JsonFormatError, and deep equality, unlike the writer, disregards member order.
 */
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/JsonRead.h"

#include <gtest/gtest.h>

TEST(Json, KeepsInsertionOrderAndFindsKeysInLargeObjects) {
    Json obj = Json::object();
    // Counting down makes insertion order differ from sorted order: the first member must be k40,
    // where sorting would put k1 first.
    for (int i = 40; i > 0; --i) obj["k" + std::to_string(i)] = i;  // past the index threshold
    obj["k7"] = 700;                                                 // overwrite keeps the position
    EXPECT_EQ(obj.size(), 40u);
    EXPECT_EQ(obj.begin().key(), "k40");
    EXPECT_EQ(obj.at("k7"), 700);
    EXPECT_TRUE(obj.contains("k1"));
    // Removing the first member shifts all the others, so lookups relying on their old positions
    // would go wrong.
    obj.erase("k40");
    EXPECT_EQ(obj.begin().key(), "k39");
    EXPECT_FALSE(obj.contains("k40"));
    EXPECT_EQ(obj.at("k1"), 1);  // index rebuilt after erase
    obj.clear();
    EXPECT_FALSE(obj.contains("k1"));
}

TEST(Json, IndexFindsEveryKeyThroughGrowthErasureAndCopies) {
    Json obj = Json::object();
    constexpr int kCount = 5000;  // many index doublings and member reallocations
    for (int i = 0; i < kCount; ++i) obj["key" + std::to_string(i)] = Json{{"n", i}, {"s", std::string(40, 'x')}};
    obj["key17"] = "replaced";  // overwrite keeps the position
    // Erases key0, key3 and so on up to key4998, 1667 keys in all, leaving 3333. key17 and key4999
    // are not multiples of 3 and survive, and key1 becomes the first member.
    for (int i = 0; i < kCount; i += 3) obj.erase("key" + std::to_string(i));

    const Json copy = obj;
    Json moved = Json(copy);
    // The casts give the three pointers one type, which the braced list needs to be deduced.
    for (const Json* o : {static_cast<const Json*>(&obj), &copy, static_cast<const Json*>(&moved)}) {
        int position = 0;
        for (auto it = o->begin(); it != o->end(); ++it, ++position) {
            ASSERT_EQ(o->find(it.key()), it) << it.key();  // every key found at its own position
        }
        for (int i = 0; i < kCount; ++i) {
            const std::string key = "key" + std::to_string(i);
            ASSERT_EQ(o->contains(key), i % 3 != 0) << key;
        }
        EXPECT_FALSE(o->contains("key" + std::to_string(kCount)));
        EXPECT_EQ(o->at("key17"), "replaced");
        EXPECT_EQ(o->at("key4999").at("n"), 4999);
        EXPECT_EQ(o->begin().key(), "key1");
    }
}

TEST(Json, ParsesAndWritesInTextOrderCompactly) {
    // "z" before "a" would expose a sorting writer, and the raw é one that escapes non-ASCII text.
    const std::string text = R"({"z":1,"a":{"y":[1,2,{"b":null}],"x":"é"},"m":true})";
    const Json parsed = parseJson(text);
    EXPECT_EQ(compactJson(parsed), text);
}

TEST(Json, DuplicateKeysKeepTheLastValueAtTheFirstPosition) {
    const Json parsed = parseJson(R"({"a":1,"b":2,"a":3})");
    EXPECT_EQ(compactJson(parsed), R"({"a":3,"b":2})");
}

TEST(Json, ParseErrorsNameNoContent) {
    // Only the first text holds the secret; the others check that a cut array, a cut literal and
    // empty text are refused as well.
    for (const std::string text : {R"({"password":"hunter2")", "[1,2", "nul", ""}) {
        try {
            parseJson(text);
            FAIL() << "accepted malformed text";
        } catch (const JsonFormatError& e) {
            EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos);
        }
    }
}

TEST(Json, RefusesNestingDeeperThanTheCap) {
    // The cap itself is still accepted; one more level is refused.
    const std::string ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_NO_THROW(parseJson(ok));
    const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
    EXPECT_THROW(parseJson(deep), JsonFormatError);
    // Brackets inside strings do not count.
    EXPECT_NO_THROW(parseJson("\"" + std::string(1000, '[') + "\""));
}

TEST(Json, InvalidUtf8IsReplacedWhenWriting) {
    // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
    // the \xff escape.
    Json j = std::string("a\xff" "b");
    // EF BF BD is U+FFFD in UTF-8, so one bad byte becomes three and its neighbours stay.
    EXPECT_EQ(compactJson(j), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(JsonDeep, EqualityAndHashIgnoreKeyOrderButNotArrayOrder) {
    const Json a = parseJson(R"({"x":1,"y":{"p":[1,2],"q":"s"}})");
    const Json b = parseJson(R"({"y":{"q":"s","p":[1,2]},"x":1})");
    const Json c = parseJson(R"({"y":{"q":"s","p":[2,1]},"x":1})");
    EXPECT_TRUE(jsonDeepEquals(a, b));
    // Values that compare equal must hash equal, so the hash may not depend on member order
    // either.
    EXPECT_EQ(jsonDeepHash(a), jsonDeepHash(b));
    EXPECT_FALSE(jsonDeepEquals(a, c));
    // Numbers compare by value here, whether written as an integer or with a fraction.
    EXPECT_TRUE(jsonDeepEquals(parseJson("1"), parseJson("1.0")));
    EXPECT_FALSE(jsonDeepEquals(parseJson(R"({"a":1})"), parseJson(R"({"a":1,"b":2})")));
    // A member holding null is not the same as a missing member.
    EXPECT_FALSE(jsonDeepEquals(parseJson(R"({"a":null})"), parseJson(R"({})")));
}
