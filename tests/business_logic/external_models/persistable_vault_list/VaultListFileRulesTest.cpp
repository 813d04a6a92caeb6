#include "business_logic/external_models/persistable_vault_list/VaultListFileRules.h"

#include "business_logic/services/foundation/JsonInput.h"
#include "business_logic/services/foundation/JsonRead.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The repair as a plain loop: drop one character at a time until the text is a
// complete JSON text or 2 characters or fewer.
std::optional<std::size_t> naiveLongestPrefix(std::string_view text) {
    for (std::size_t length = text.size(); length > 2; --length) {
        if (Json::accept(text.substr(0, length))) return length;
    }
    return std::nullopt;
}

const std::string kValid =
    R"({"nextVaultIndex":4,"persoVaultList":[{"index":1,"name":"Perso {x} \"q\""}],)"
    R"("proVaultList":[{"index":3,"deviceId":"d","email":"secret.person@corp.example","config":{"bankName":"b"},)"
    R"("serverUrl":"https://s","deviceMetadata":{"deviceName":"n","appVersion":"1"}}]})";

}  // namespace

TEST(VaultListFileRules, TextsThatReadWithoutRepair) {
    struct Case {
        std::string text;
        std::vector<int64_t> onDisk;
        int64_t next;
        bool mustPersist;
        std::size_t perso;
    };
    const Case cases[] = {
        {"", {}, 1, false, 0},
        {"{}", {}, 1, false, 0},
        {"[]", {}, 1, false, 0},
        {"xy", {}, 1, false, 0},
        {kValid, {}, 4, false, 1},
        {kValid + "\n", {1, 3}, 4, false, 1},
        // Indexes with files on disk raise the next index.
        {kValid, {1, 3, 9}, 10, true, 1},
        // A 2-character text is the empty list, but never re-issues index 1 or 2.
        {"{}", {1, 2}, 3, true, 0},
    };
    for (const auto& c : cases) {
        const auto outcome = VaultListFileRules::readText(c.text, c.onDisk);
        EXPECT_EQ(outcome.list.nextVaultIndex, c.next) << c.text;
        EXPECT_EQ(outcome.mustPersist, c.mustPersist) << c.text;
        EXPECT_EQ(outcome.list.persoVaultList.size(), c.perso) << c.text;
        EXPECT_FALSE(outcome.damagedOriginal.has_value()) << c.text;
        EXPECT_FALSE(outcome.logLine.has_value()) << c.text;
    }
}

TEST(VaultListFileRules, TrailingGarbageIsDroppedAndTheOriginalKept) {
    // A NUL byte (a zero-filled tail) counts as damage too.
    const std::vector<std::string> garbages = {"abc", "}}}", std::string("\0\0\0", 3), std::string("\0{}", 3), "{\"a",
                                               "  x"};
    for (const std::string& garbage : garbages) {
        const std::string text = kValid + garbage;
        const auto outcome = VaultListFileRules::readText(text, {1, 3});
        EXPECT_EQ(outcome.list, PersistableVaultList::fromJson(parseJson(kValid))) << garbage;
        ASSERT_TRUE(outcome.damagedOriginal.has_value()) << garbage;
        EXPECT_EQ(*outcome.damagedOriginal, text);
        EXPECT_TRUE(outcome.mustPersist);
        ASSERT_TRUE(outcome.logLine.has_value());
        EXPECT_TRUE(outcome.logLine->startsWith("Vault list file bad format exception : "));
        // Only the size and the error position, never the content.
        EXPECT_FALSE(outcome.logLine->contains("secret.person")) << outcome.logLine->toStdString();
        EXPECT_FALSE(outcome.logLine->contains("Perso")) << outcome.logLine->toStdString();
        EXPECT_TRUE(outcome.logLine->contains(QString::number(text.size())));
    }
}

TEST(VaultListFileRules, TextsThatNeverParseBecomeTheEmptyListWithoutReusingIndexes) {
    const std::string torn = kValid.substr(0, kValid.size() / 2);
    struct Case {
        std::string text;
        std::vector<int64_t> onDisk;
        int64_t next;
    };
    const Case cases[] = {
        {torn, {}, 1},
        // The worst case: a torn list while vaults 1, 3 and 4 still have files.
        {torn, {1, 3, 4}, 5},
        {"garbage", {2}, 3},
        {std::string(5000, '['), {7}, 8},
        {"\"unterminated", {}, 1},
        {std::string("{\"nextVaultIndex\":1\0", 20) + "}", {}, 1},
    };
    for (const auto& c : cases) {
        const auto outcome = VaultListFileRules::readText(c.text, c.onDisk);
        EXPECT_TRUE(outcome.list.persoVaultList.empty());
        EXPECT_TRUE(outcome.list.proVaultList.empty());
        EXPECT_EQ(outcome.list.nextVaultIndex, c.next);
        EXPECT_TRUE(outcome.mustPersist);
        ASSERT_TRUE(outcome.damagedOriginal.has_value());
        EXPECT_EQ(*outcome.damagedOriginal, c.text);
        ASSERT_TRUE(outcome.logLine.has_value());
        EXPECT_FALSE(outcome.logLine->contains("secret.person"));
    }
}

TEST(VaultListFileRules, OtherFailuresAreNotRepaired) {
    const char* failing[] = {
        R"({ })",                                   // an empty object: required keys missing
        R"({"nextVaultIndex":1})",
        R"([1,2,3])",                               // not an object
        R"({"nextVaultIndex":1,"persoVaultList":[{"index":1.0,"name":"a"}],"proVaultList":[]})",
        R"([1,2]trailing)",                          // repaired to a non-object, then refused
        R"(123x)",
    };
    for (const char* text : failing)
        EXPECT_THROW(VaultListFileRules::readText(text, {}), JsonError) << text;
}

TEST(VaultListFileRules, MissingFileGivesTheEmptyListToWrite) {
    const auto fresh = VaultListFileRules::readMissingFile({});
    EXPECT_TRUE(fresh.mustPersist);
    EXPECT_EQ(VaultListFileRules::toText(fresh.list), R"({"nextVaultIndex":1,"persoVaultList":[],"proVaultList":[]})");
    // A list file lost while vault files remain.
    EXPECT_EQ(VaultListFileRules::readMissingFile({2, 6}).list.nextVaultIndex, 7);
}

TEST(VaultListFileRules, NextIndexIsNeverOneInUse) {
    struct Case {
        PersistableVaultList list;
        std::vector<int64_t> onDisk;
        int64_t next;
    };
    const Case cases[] = {
        {{5, {}, {}}, {}, 5},
        {{5, {}, {}}, {1, 2}, 5},            // never lowered
        {{1, {{1, "a"}, {4, "b"}}, {}}, {}, 5},  // a stale counter below the listed vaults
        {{2, {}, {}}, {2}, 3},
        {{1, {}, {}}, {std::numeric_limits<int64_t>::max()}, std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultListFileRules::withSafeNextIndex(c.list, c.onDisk).nextVaultIndex, c.next);
}

TEST(VaultListFileRules, FastRepairMatchesTheCharacterByCharacterRule) {
    std::vector<std::string> texts = {
        kValid + "abc", kValid + " \n x", kValid.substr(0, 40), "  " + kValid + "}", "[1,2] [3]", "12345abc",
        "1.5e", "-", "truex", "nul", "\"abc\"def", "\"a\\\"b\"\"", "{\"a\":1}}", "{\"a\":[1,2}", "   ", "{\"a\":\"}\"}x",
        "[[1],[2]]]]", "0001", "\"\\u12\"", "{}  x", "[] x",
    };
    std::mt19937 rng(12345);
    const std::string alphabet = "{}[]\",:0123456789.-eEtrufalsn \\x";
    for (int i = 0; i < 300; ++i) {
        std::string t;
        const int n = static_cast<int>(rng() % 14);
        for (int k = 0; k < n; ++k) t += alphabet[rng() % alphabet.size()];
        texts.push_back(t);
        // Valid texts cut and followed by noise.
        texts.push_back(kValid.substr(0, rng() % (kValid.size() + 1)) + t);
    }
    for (const auto& t : texts)
        ASSERT_EQ(VaultListFileRules::longestParsablePrefix(t), naiveLongestPrefix(t)) << t;
}

// The repair's prefix never raises: a number beyond the range of a double makes
// a prefix unreadable as malformed JSON does (the settings file, whose repair
// takes any unreadable text, relies on it).
TEST(VaultListFileRules, ANumberBeyondADoubleEndsNoPrefixAndRaisesNothing) {
    const std::pair<std::string, std::optional<std::size_t>> cases[] = {
        {R"({"a":1e400})", std::nullopt},
        {R"({"a":[1,-2e999]}  x)", std::nullopt},
        {"[1,2] 1e400", 6},
        {"1e400x", 4},
        {"  12e400 ", 7},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        std::optional<std::size_t> prefix;
        EXPECT_NO_THROW(prefix = VaultListFileRules::longestParsablePrefix(text));
        EXPECT_EQ(prefix, expected);
        EXPECT_EQ(prefix, naiveLongestPrefix(text));
    }
}

// Only malformed JSON is damage: a number beyond the range of a double fails
// the read (the file stays as it is) instead of being "repaired" to an empty
// list, and a name holding half an emoji is read, not cut away.
TEST(VaultListFileRules, OnlySyntaxErrorsAreRepaired) {
    const std::string withUnknownKey = kValid.substr(0, kValid.size() - 1) + R"(,"x":1e400})";
    const std::string withHugeNextIndex =
        R"({"nextVaultIndex":1e400,"persoVaultList":[{"index":1,"name":"Perso"}],"proVaultList":[]})";
    for (const std::string& text : {withUnknownKey, withHugeNextIndex}) {
        SCOPED_TRACE(text);
        try {
            (void)VaultListFileRules::readText(text, {1});
            ADD_FAILURE() << "read without error";
        } catch (const JsonFormatError& e) {
            EXPECT_EQ(dynamic_cast<const JsonSyntaxError*>(&e), nullptr);
            EXPECT_EQ(std::string(e.what()).find("1e400"), std::string::npos);
        }
    }

    const auto outcome = VaultListFileRules::readText(
        R"({"nextVaultIndex":2,"persoVaultList":[{"index":1,"name":"Photos \ud83d"}],"proVaultList":[]})", {});
    EXPECT_FALSE(outcome.damagedOriginal.has_value());
    EXPECT_FALSE(outcome.mustPersist);
    ASSERT_EQ(outcome.list.persoVaultList.size(), 1u);
    EXPECT_EQ(outcome.list.persoVaultList[0].name, QStringLiteral("Photos ") + QChar(0xFFFD));
}
