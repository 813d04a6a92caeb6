/*
 * Checks how a vault content is read from stored JSON, repaired and written back. Small builders
 * make a valid stored tree, which a test then alters in a few places before reading it. The first
 * tests cover the identifier counter, the repair of duplicates, the reporting of odd identifiers
 * and the strict type checks. The text tests use the tree route, parseJson then fromJson and
 * toJson then compactJson, as the reference that the direct text reader and writer must match,
 * down to the type of the error. Taking an identifier moves the counter, so the order of calls on
 * a content matters.
 */
#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"

#include "support/RecordingErrorReporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Keys come out in the object's iteration order, so comparing the result with a literal list
// checks the order of writing as well as the set of keys.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Order in which a content made by empty() writes its keys. A content read from a map follows that
// map's order instead, as WritesOverTheStoredMap shows, so this list does not apply there.
const std::vector<std::string> kWritingOrder = {
    "sharingKeyPair",      "signingKeyPair",       "shamirTrustedConfigFootprint", "lastElementIndex",
    "devicePasswordBackupPublicKeyList", "creditCardList", "ibanList",             "folderList",
    "secureCodeList",      "internetAccountList",  "connectorAccountList",         "passwordHistory",
    "sharedVaultParentMap"};

// A stored content: every list empty unless given.
Json stored(const char* overrides = "{}") {
    Json map = parseJson(R"({"sharingKeyPair":{"public":"PUB","private":"PRIV"},"signingKeyPair":null,
        "shamirTrustedConfigFootprint":null,"lastElementIndex":0,"devicePasswordBackupPublicKeyList":[],
        "creditCardList":[],"ibanList":[],"folderList":[],"secureCodeList":[],"internetAccountList":[],
        "connectorAccountList":[],"passwordHistory":[],"sharedVaultParentMap":null})");
    // An override replaces a top-level value or adds one, but cannot remove a key. Tests that need
    // a key to be absent erase it afterwards or write their own map.
    const Json changes = parseJson(overrides);
    for (auto it = changes.begin(); it != changes.end(); ++it) map[it.key()] = it.value();
    return map;
}

Json code(const char* id, const char* note) {
    Json c = parseJson(R"({"parentID":"0_0","name":"Door","code":"1234"})");
    c["id"] = id;
    // The null case is chosen here so that a null pointer is not handed to Json as a C string; a
    // null argument gives a JSON null, not an empty text.
    c["note"] = note ? Json(note) : Json(nullptr);
    return c;
}

// The parent is the same "0_0" that code() uses, so tests about duplicates can vary the identifier
// alone.
Json folder(const char* id) { return Json{{"id", id}, {"name", "F"}, {"parentID", "0_0"}}; }

// The counter after a read is the largest of zero, the stored value and the identifiers in use.
// With 3 stored and an IBAN numbered 17 it becomes 17, so the next identifier is 18 and cannot
// repeat one already in the vault.
TEST(RawProVaultContent, CounterNeverBelowAnIdentifierInUseOrTheStoredValue) {
    struct Case {
        const char* name;
        const char* overrides;
        int64_t expectedCounter;
    };
    // The last row holds 99 and 500 in fields that refer to an element or a device. They are not
    // identifiers of vault elements, so the counter stays at 0.
    const std::vector<Case> cases = {
        // The stored value is kept when larger: identifiers up to it may have been handed out already.
        {"stored 40, largest 17", R"({"lastElementIndex":40,"folderList":[{"id":"17","name":"F","parentID":"0_0"}]})", 40},
        {"stored 3, largest 17", R"({"lastElementIndex":3,"ibanList":[{"id":"17","ibanTitle":"t","ibanNumber":"n","bic":"b","holderName":"h"}]})", 17},
        {"empty lists, negative stored", R"({"lastElementIndex":-5})", 0},
        {"fractional stored value is cut", R"({"lastElementIndex":12.9})", 12},
        {"identifier -3 counts below 0", R"({"folderList":[{"id":"-3","name":"F","parentID":"0_0"}]})", 0},
        {"history and device keys take no part",
         R"({"passwordHistory":[{"elementID":"99","password":"p","date":"2024-03-05T14:07:09.000"}],
             "devicePasswordBackupPublicKeyList":[{"deviceId":"500","publicKey":"k"}]})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawProVaultContent content = RawProVaultContent::fromJson(stored(c.overrides));
        EXPECT_EQ(content.lastElementIndex, c.expectedCounter);
        // nextElementID raises the counter before returning it, so a counter of 40 gives "41". It
        // changes the content, which is why the counter itself is compared first.
        EXPECT_EQ(content.nextElementID(), QString::number(c.expectedCounter + 1));
    }
}

// Reading settles duplicates inside a list: equal records collapse into one, while differing ones
// are both kept and the later one gets a fresh identifier. The counter has to cover the whole
// vault before the first fresh identifier is taken.
TEST(RawProVaultContent, RepairsDuplicateIdentifiersWithFreshOnes) {
    {
        SCOPED_TRACE("same code twice becomes one");
        Json map = stored();
        map["secureCodeList"] = Json::array({code("7", "n"), code("7", "n")});
        const auto content = RawProVaultContent::fromJson(map);
        ASSERT_EQ(content.secureCodeList.size(), 1u);
        // Dropping a copy uses up no identifier: the counter is 7 because 7 is in use, not 8.
        EXPECT_EQ(content.lastElementIndex, 7);
    }
    {
        SCOPED_TRACE("codes differing in their note: the second gets 10");
        // The stored 9 exceeds the 7 in use, so the repair starts from 9 and gives 10. Starting
        // from the largest identifier present would give 8, which may have been handed out before.
        Json map = stored(R"({"lastElementIndex":9})");
        map["secureCodeList"] = Json::array({code("7", "n"), code("7", nullptr)});
        const auto content = RawProVaultContent::fromJson(map);
        ASSERT_EQ(content.secureCodeList.size(), 2u);
        EXPECT_EQ(content.secureCodeList[1].id, "10");
        EXPECT_EQ(content.lastElementIndex, 10);
    }
    {
        SCOPED_TRACE("the fresh identifier never collides with another list's");
        Json map = stored(R"({"lastElementIndex":9})");
        map["secureCodeList"] = Json::array({code("7", "n"), code("7", nullptr)});
        // The folder numbered 10 raises the counter from 9 to 10 before the codes are repaired, so
        // the second code gets 11. Repairing codes before looking at the folders would hand out 10
        // twice.
        map["folderList"] = Json::array({folder("10"), folder("4")});
        const auto content = RawProVaultContent::fromJson(map);
        EXPECT_EQ(content.secureCodeList[1].id, "11");
        EXPECT_EQ(content.lastElementIndex, 11);
    }
    {
        SCOPED_TRACE("accounts with URLs in another order and other keys are one");
        // The second account differs from the first in parent, URL order and one-time password
        // key, none of which makes it a separate account. The third differs in its password, so it
        // stays and gets 4, one above the largest identifier 3.
        const Json map = stored(R"({"internetAccountList":[
            {"id":"3","parentID":"0_0","name":"n","urls":["a","b"],"login":"l","password":"p","note":null,"totpV2":{"s":"X"}},
            {"id":"3","parentID":"5","name":"n","urls":["b","a"],"login":"l","password":"p","note":null,"totpV2":null},
            {"id":"3","parentID":"0_0","name":"n","urls":["a","b"],"login":"l","password":"q","note":null,"totpV2":null}]})");
        const auto content = RawProVaultContent::fromJson(map);
        ASSERT_EQ(content.internetAccountList.size(), 2u);
        // The first of the equal accounts is the one kept, with its own key; the null of the
        // second does not overwrite it.
        EXPECT_EQ(content.internetAccountList[0].totpV2, TotpUrlDescriptor::fromSecret("X"));
        EXPECT_EQ(content.internetAccountList[1].id, "4");
        EXPECT_EQ(content.internetAccountList[1].password, "q");
    }
    {
        SCOPED_TRACE("codes repaired before accounts; lists apart keep shared identifiers");
        Json map = stored();
        // The identifier 4 is used by a folder, two codes and two accounts. Duplicates are looked
        // for within one list, so the first holder in each list keeps 4. The second code then
        // takes 5 and the second account 6, which fixes the order of repair.
        map["secureCodeList"] = Json::array({code("4", "a"), code("4", "b")});
        map["folderList"] = Json::array({folder("4")});
        map["internetAccountList"] = parseJson(R"([
            {"id":"4","parentID":"0_0","name":"n","urls":[],"login":"l","password":"p"},
            {"id":"4","parentID":"0_0","name":"m","urls":[],"login":"l","password":"p"}])");
        const auto content = RawProVaultContent::fromJson(map);
        EXPECT_EQ(content.folderList[0].id, "4");
        EXPECT_EQ(content.secureCodeList[1].id, "5");
        EXPECT_EQ(content.internetAccountList[0].id, "4");
        EXPECT_EQ(content.internetAccountList[1].id, "6");
        EXPECT_EQ(content.lastElementIndex, 6);
    }
}

TEST(RawProVaultContent, IdentifierThatIsNoNumberIsReportedNotFatal) {
    // Must be in place before the read, since the report is made during fromJson.
    ScopedRecordingReporter reporter;
    Json map = stored(R"({"lastElementIndex":2})");
    // Two of the three identifiers are not decimal. They are passed over when the counter is
    // computed, which gives the larger of 2 stored and 5 in use, yet their folders stay in the
    // list.
    map["folderList"] = Json::array({folder("abc"), folder("5"), folder("x_1")});
    const auto content = RawProVaultContent::fromJson(map);
    EXPECT_EQ(content.folderList.size(), 3u);
    EXPECT_EQ(content.lastElementIndex, 5);
    // One report covers the whole read, however many identifiers are odd; their number, 2 here,
    // travels as a hint.
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(reporter->reports[0].context, "RawProVaultContent.fromJson");
    // The message must not carry the identifier itself, so content of the vault stays out of the
    // report.
    EXPECT_FALSE(reporter->reports[0].message.contains(QStringLiteral("abc")));
    EXPECT_EQ(reporter->reports[0].hints.value("identifiersNotDecimal").toInt(), 2);
}

// One wrong value anywhere makes the whole read throw; no partly filled content comes back. The
// null that stored() gives for the signing key pair is accepted, whereas a null sharing key pair
// or a null list is not.
TEST(RawProVaultContent, StrictReadingFailsWhole) {
    const std::vector<std::pair<const char*, const char*>> bad = {
        {"no sharing key pair", R"({"sharingKeyPair":null})"},
        {"signing key pair a text", R"({"signingKeyPair":"x"})"},
        {"counter a text", R"({"lastElementIndex":"3"})"},
        {"list missing", R"({"ibanList":null})"},
        {"item not an object", R"({"folderList":[1]})"},
        {"item missing a key", R"({"folderList":[{"id":"1","name":"n"}]})"},
        {"parent map value not a text", R"({"sharedVaultParentMap":{"12":5}})"},
    };
    for (const auto& [name, overrides] : bad) {
        SCOPED_TRACE(name);
        EXPECT_THROW(RawProVaultContent::fromJson(stored(overrides)), JsonTypeError);
    }
    // The root itself must be an object, so an empty array is a type error and not an empty
    // content.
    EXPECT_THROW(RawProVaultContent::fromJson(parseJson("[]")), JsonTypeError);
}

// What a read of a text gives: the content's written text, or the type of its
// error. The written text is checked against the merged tree unless asked not to.
std::string proTextReadOutcome(const std::function<RawProVaultContent()>& read, bool checkTree = true) {
    try {
        const RawProVaultContent content = read();
        const std::string written = content.toCompactText();
        // Runs on successful reads, so a text tried here also tests the text writer against the
        // tree writer.
        if (checkTree) EXPECT_EQ(written, compactJson(content.toJson()));
        // The source map is part of the outcome because two reads may agree on the known fields
        // and still differ in what they keep of the stored JSON. A successful outcome starts with
        // a brace, so it cannot be mistaken for the name of an error type.
        return written + " / " + compactJson(content.sourceMap());
    } catch (const JsonSyntaxError&) {
        return "JsonSyntaxError";
    } catch (const JsonTypeError&) {
        return "JsonTypeError";
    } catch (const JsonFormatError&) {
        return "JsonFormatError";
    }
}

TEST(RawProVaultContent, TextReadGivesWhatParsingThenReadingGives) {
    // One text that joins unknown keys, a nested value with several number kinds, an escaped
    // letter and two differing accounts sharing identifier 4, so the repair also runs on the text
    // route.
    const std::string full = compactJson(stored(R"({"lastElementIndex":9,"future":{"v":[1,2.5,null,true]},
        "internetAccountList":[{"id":"4","parentID":"0_0","name":"A\u00e9\n","urls":["u"],"login":"l","password":"p",
        "note":null,"later":{}},{"id":"4","parentID":"0_0","name":"B","urls":[],"login":"l","password":"q","note":"n"}],
        "sharedVaultParentMap":{"12":"4"}})"));
    std::string deep;
    // The arrays are later placed inside an object, which makes kMaxJsonDepth + 1 levels: one more
    // than the limit. They are never closed, so the text is malformed as well.
    for (int i = 0; i < kMaxJsonDepth; ++i) deep += '[';
    // The spliced text with a repeated name drops the opening brace of the full one with substr(1)
    // and puts its own two members in front. The byte order mark and the blanks around the text
    // check what may surround the root value.
    const std::vector<std::string> texts = {
        full,
        "\xEF\xBB\xBF \n" + full + " \t",
        R"({"a":1,"a":2,)" + full.substr(1),  // a name given twice
        compactJson(stored(R"({"lastElementIndex":"3"})")),
        compactJson(stored(R"({"folderList":[1]})")),
        R"({"sharingKeyPair":{"public":"PUB","private":"PRIV"},"lastElementIndex":1e999})",
        R"({"x":)" + deep + "}",
        full + "x",
        full.substr(0, full.size() / 2),
        "[]",
        "\"text\"",
        "12",
        "",
        "   ",
        R"({"x":"\ud800"})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        // The expected outcome is computed, not spelled out: whatever the tree route does with a
        // text, value or error type, the direct route must do too.
        EXPECT_EQ(proTextReadOutcome([&] { return RawProVaultContent::fromJsonString(text); }),
                  proTextReadOutcome([&] { return RawProVaultContent::fromJson(parseJson(text)); }));
    }
    // Equality alone would also hold if both routes rejected the full text. Finding the unknown
    // key in the outcome shows that it was read and kept.
    EXPECT_NE(proTextReadOutcome([&] { return RawProVaultContent::fromJsonString(full); }).find(R"("future":{"v":[1,2.5,null,true]})"),
              std::string::npos);
}

// The accounts and the history are read straight from the text when they are
// plain records, by the tree reader otherwise: both must give the same content,
// the same written text and the same error.
TEST(RawProVaultContent, TextReadOfAccountsAndHistoryMatchesTheTreeReader) {
    const std::string account = R"({"id":"4","parentID":"0_0","name":"A","urls":["u"],"login":"l","password":"p"})";
    const std::string entry = R"({"elementID":"4","password":"p","date":"2024-03-05T14:07:09.123"})";
    // Dropping the closing brace of the compact text lets further members be appended as raw JSON.
    // The records can thus be malformed in ways that a Json value could not express; tail adds
    // members after the two lists.
    const auto text = [](const std::string& accounts, const std::string& history, const std::string& tail = "") {
        std::string t = compactJson(stored(R"({"lastElementIndex":2,"folderList":[{"id":"9","name":"F","parentID":"0_0"}]})"));
        t.pop_back();
        return t + R"(,"internetAccountList":[)" + accounts + R"(],"passwordHistory":[)" + history + "]" + tail + "}";
    };
    // The odd record sits in one list while the other list mostly holds a plain one, so a mismatch
    // points to its cause. The rows vary key order, escaped and repeated names, unknown keys,
    // missing keys, wrong types and broken syntax, since these are what separates a plain record
    // from one needing the tree reader.
    const std::vector<std::pair<std::string, std::string>> lists = {
        {account, entry},
        {account + "," + account, entry + "," + entry},  // a duplicate repaired
        {R"({"later":{"x":[1,{"y":null}]},"password":"p","urls":[],"login":"l","name":"A","parentID":"0_0","id":"4",
            "note":"n","totpV2":null,"after":2.5})", entry},
        {R"({"id":"4","parentID":"0_0","name":"A\u00e9\n\"","urls":["\u2603","é"],"login":"l\/","password":"p\ud800",
            "note":null,"totpV2":{"s":"JBSWY3DPEHPK3PXP","a":"SHA256","d":8,"p":60}})",
         R"({"elementID":"\u0034","password":"é","date":"2024-03-05T14:07:09.123","later":[1]})"},
        {R"({"\u0069d":"4","parentID":"0_0","name":"A","urls":[],"login":"l","password":"p"})", entry},
        {R"({"id":"4","parentID":"0_0","name":"A","name":"B","urls":[],"login":"l","password":"p"})", entry},
        {R"({"id":"4","x":1,"parentID":"0_0","x":2,"name":"A","urls":[],"login":"l","password":"p"})", entry},
        {R"({"id":"4","parentID":"0_0","name":"A","urls":[],"login":"l","password":"p","totpV2":"s"})", entry},
        {R"({"id":"4","parentID":"0_0","name":"A","urls":[],"login":"l","password":"p","totpV2":{"d":8}})", entry},
        {R"({"id":4,"parentID":"0_0","name":"A","urls":[],"login":"l","password":"p"})", entry},
        {R"({"id":"4","parentID":"0_0","name":"A","urls":[],"password":"p"})", entry},
        {R"({"id":"4","parentID":"0_0","name":"A","urls":["u",3],"login":"l","password":"p"})", entry},
        {R"({"id":"4","parentID":"0_0","name":"A","urls":[],"login":"l","password":"p","note":5})", entry},
        {R"("not a record")", entry},
        {account, R"({"elementID":"4","password":"p","date":"yesterday"})"},
        {account, R"({"elementID":"4","password":"p"})"},
        {account, R"({"elementID":"4","password":"p","password":"q","date":"2024-03-05T14:07:09.123"})"},
        {account, R"({"elementID":"4","password":"p","\u0064ate":"2024-03-05T14:07:09.123"})"},
        {account, R"({"elementID":"4","password":"p","date":"2024-03-05T14:07:09.123","x":tru})"},
        {account, "3"},
    };
    std::vector<std::string> texts;
    for (const auto& [accounts, history] : lists) texts.push_back(text(accounts, history));
    // A record's type error before a syntax error: the syntax error wins, as the tree reader has it.
    texts.push_back(text(R"({"id":4})", entry, R"(,"x":[1,])"));
    texts.push_back(text(account, entry, R"(,"internetAccountList":[])"));  // a list given twice
    texts.push_back(text(account, entry, R"(,"passwordHistory":null)"));
    std::string noHistory = text(account, entry);
    noHistory.replace(noHistory.find(R"("passwordHistory")"), 17, R"("passwordHistorY")");
    texts.push_back(noHistory);
    for (const std::string& t : texts) {
        SCOPED_TRACE(t.substr(t.find("internetAccountList")));
        const std::string expected = proTextReadOutcome([&] { return RawProVaultContent::fromJson(parseJson(t)); });
        EXPECT_EQ(proTextReadOutcome([&] { return RawProVaultContent::fromJsonString(t); }), expected);
        // Read in place, with bytes after the text that would change a copy's reading.
        const std::string padded = t + std::string(RawProVaultContent::kTextPadding, ']');
        // The view covers the text without its padding and owns nothing, so padded has to outlive
        // the read.
        const std::string_view inPlace(padded.data(), t.size());
        EXPECT_EQ(proTextReadOutcome([&] { return RawProVaultContent::fromPaddedJsonString(inPlace); }), expected);
    }
    // The same records, field by field.
    const std::string plain = text(lists[3].first + "," + account, lists[3].second);
    EXPECT_TRUE(RawProVaultContent::fromJsonString(plain) == RawProVaultContent::fromJson(parseJson(plain)));
    EXPECT_EQ(RawProVaultContent::fromJsonString(plain).internetAccountList[0].name, QStringLiteral("A\u00e9\n\""));
}

// A list of thousands of accounts is read by several threads, each over its
// own range (whole blocks of 256 accounts): whatever lies in a range, or
// between two, the content, the written text and the error are those of the
// tree reader.
TEST(RawProVaultContent, LongAccountListsReadByThreadsMatchTheTreeReader) {
    // With blocks of 256, 2100 accounts make 8 full blocks (2048) and a last one of 52, so the
    // list is long enough to be shared out and does not end on a block boundary.
    constexpr int kAccounts = 2100;
    std::vector<std::string> accounts;
    for (int i = 1; i <= kAccounts; ++i) {
        const std::string n = std::to_string(i);
        // The remainders mix the shapes of neighbouring accounts: parents vary by 3 and 7, the
        // note is null for odd numbers, and each fifth account has a one-time password key and an
        // unknown key. Identifiers run from 1 to 2100 without repeats, so the unaltered list needs
        // no repair.
        accounts.push_back(R"({"id":")" + n + R"(","parentID":")" + (i % 3 == 0 ? "0_0" : std::to_string(i % 7)) +
                           R"(","name":"Compte \u00e9 )" + n + R"(","urls":["https://s)" + n + R"(.example"],"login":"u)" +
                           n + R"(","password":"p\"w)" + n + R"(","note":)" + (i % 2 ? "null" : R"("n\n)" + n + R"(")") +
                           (i % 5 == 0 ? R"(,"totpV2":{"s":"JBSWY3DPEHPK3PXP","d":6},"future":[1,{"x":null}])" : "") + "}");
    }
    // Puts element at index at, and separator between it and the next account; the other places
    // keep their usual account and comma. For the last index, 2099, there is no next account, so
    // the separator is not used.
    const auto text = [&](int at, const std::string& element, const std::string& separator) {
        std::string list;
        for (int i = 0; i < kAccounts; ++i) {
            if (i > 0) list += i == at + 1 ? separator : ",";
            list += i == at ? element : accounts[static_cast<std::size_t>(i)];
        }
        // The two lists given once, as the direct reader takes them.
        Json map = stored(R"({"lastElementIndex":2,"folderList":[{"id":"1","name":"F","parentID":"0_0"}]})");
        map.erase("internetAccountList");
        map.erase("passwordHistory");
        std::string t = compactJson(map);
        t.pop_back();
        return t + R"(,"internetAccountList":[ )" + list + R"( ],"passwordHistory":[]})";
    };
    struct Case {
        const char* name;
        int at;
        std::string element;
        std::string separator;
        bool read;  // the tree reader reads it (else: its error)
    };
    // The indices are chosen against the blocks of 256. Accounts 767, 1279 and 1535 are the last
    // of their blocks (3 x 256 - 1, 5 x 256 - 1, 6 x 256 - 1), so the odd separator falls between
    // two blocks, while 1300, 1800 and 2000 lie inside one. The bad byte is in an ordinary literal
    // between two raw ones, because a raw literal would keep the escape as four characters.
    const std::vector<Case> cases = {
        {"every account plain", 0, accounts[0], ",", true},
        {"blanks between accounts", 1279, accounts[1279], " ,\n ", true},
        {"a known name escaped", 2099, R"({"\u0069d":"4","parentID":"0_0","name":"A","urls":[],"login":"l","password":"p"})", ",", true},
        {"an element not a record", 1300, R"("not a record")", ",", false},
        {"a malformed value", 1800, R"({"id":"4","parentID":"0_0","name":"A","urls":[],"login":"l","password":"p","x":tru})", ",", false},
        {"a comma missing", 767, accounts[767], " ", false},
        {"a comma doubled", 1535, accounts[1535], ",,", false},
        {"a bad byte", 2000, std::string(R"({"id":"4","parentID":"0_0","name":"A)" "\xff" R"(","urls":[],"login":"l","password":"p"})"), ",", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string t = text(c.at, c.element, c.separator);
        // The merged tree of thousands of accounts is checked once, for the plain list.
        const bool checkTree = c.at == 0;
        const std::string expected =
            proTextReadOutcome([&] { return RawProVaultContent::fromJson(parseJson(t)); }, checkTree);
        // rfind with position 0 looks at the start alone, where the outcome of a failed read has
        // the name of its error type. This ties each case to its read flag, so a case cannot pass
        // merely because both routes fail alike.
        EXPECT_EQ(expected.rfind("Json", 0) != 0, c.read) << expected.substr(0, 80);
        EXPECT_EQ(proTextReadOutcome([&] { return RawProVaultContent::fromJsonString(t); }, checkTree), expected);
        if (c.at == 0) {
            // Read in place too (the threads read copies of their accounts either way).
            const std::string padded = t + std::string(RawProVaultContent::kTextPadding, ']');
            EXPECT_EQ(proTextReadOutcome([&] {
                          return RawProVaultContent::fromPaddedJsonString(std::string_view(padded.data(), t.size()));
                      }),
                      expected);
        }
    }
    // The records themselves, field by field, in the list's order.
    const std::string plain = text(0, accounts[0], ",");
    const RawProVaultContent read = RawProVaultContent::fromJsonString(plain);
    EXPECT_TRUE(read == RawProVaultContent::fromJson(parseJson(plain)));
    ASSERT_EQ(read.internetAccountList.size(), static_cast<std::size_t>(kAccounts));
    // Index 2099 holds the account numbered 2100, and index 1279 the one numbered 1280. Both sit
    // at the end of a block, so ranges joined in the wrong order would show here.
    EXPECT_EQ(read.internetAccountList[2099].password, QStringLiteral("p\"w2100"));
    EXPECT_EQ(read.internetAccountList[1279].name, QStringLiteral("Compte \u00e9 1280"));
    // Written over the map it was read from (above), or over none.
    RawProVaultContent fresh = RawProVaultContent::empty(QStringLiteral("d"), QStringLiteral("k"), read.sharingKeyPair,
                                                         read.sharingKeyPair);
    fresh.internetAccountList = read.internetAccountList;
    EXPECT_EQ(fresh.toCompactText(), compactJson(fresh.toJson()));
}

TEST(RawProVaultContent, WritesOverTheStoredMap) {
    // An unknown top-level key keeps its place; a missing signing key pair comes after every stored key.
    Json map = parseJson(R"({"sharingKeyPair":{"public":"PUB","private":"PRIV"},"future":{"v":[1,2]},
        "lastElementIndex":0,"devicePasswordBackupPublicKeyList":[],"creditCardList":[],"ibanList":[],"folderList":[],
        "secureCodeList":[],"internetAccountList":[
          {"id":"3","parentID":"0_0","name":"n","urls":[],"login":"l","password":"p","note":null,
           "totpV2":{"s":"OLD","a":"SHA256","d":8},"laterField":"kept"}],
        "connectorAccountList":[],"passwordHistory":[]})");
    RawProVaultContent content = RawProVaultContent::fromJson(map);
    content.internetAccountList[0].totpV2 = TotpUrlDescriptor::fromSecret("NEW");
    const Json written = content.toJson();
    // Stored keys come first in their stored order, with the unknown one still second. The three
    // keys that the map lacked follow in the order of kWritingOrder: signing key pair, footprint,
    // parent map.
    EXPECT_EQ(keysOf(written),
              (std::vector<std::string>{"sharingKeyPair", "future", "lastElementIndex",
                                        "devicePasswordBackupPublicKeyList", "creditCardList", "ibanList",
                                        "folderList", "secureCodeList", "internetAccountList",
                                        "connectorAccountList", "passwordHistory", "signingKeyPair",
                                        "shamirTrustedConfigFootprint", "sharedVaultParentMap"}));
    EXPECT_EQ(compactJson(written["future"]), R"({"v":[1,2]})");
    EXPECT_TRUE(written["signingKeyPair"].is_null());
    const Json& account = written["internetAccountList"][0];
    // The key is replaced as a whole. Merging inside it would leave the old "a" and "d" beside the
    // new secret and change the codes it produces, whereas an unknown key of the account itself is
    // kept.
    EXPECT_EQ(compactJson(account["totpV2"]), R"({"s":"NEW"})");
    EXPECT_EQ(account["laterField"], "kept");
    // Read back, the content is the same.
    EXPECT_EQ(RawProVaultContent::fromJson(written), content);
}

TEST(RawProVaultContent, EmptyContent) {
    RawProVaultContent content =
        RawProVaultContent::empty("dev-1", "BACKUPPUB", Base64KeyPair{"SP", "SK"}, Base64KeyPair{"GP", "GK"});
    const Json written = content.toJson();
    EXPECT_EQ(keysOf(written), kWritingOrder);
    EXPECT_EQ(compactJson(written),
              R"({"sharingKeyPair":{"public":"SP","private":"SK"},"signingKeyPair":{"public":"GP","private":"GK"},)"
              R"("shamirTrustedConfigFootprint":null,"lastElementIndex":0,)"
              R"("devicePasswordBackupPublicKeyList":[{"deviceId":"dev-1","publicKey":"BACKUPPUB"}],)"
              R"("creditCardList":[],"ibanList":[],"folderList":[],"secureCodeList":[],"internetAccountList":[],)"
              R"("connectorAccountList":[],"passwordHistory":[],"sharedVaultParentMap":{}})");
    // A new content starts at 0, so the first identifier is "1". The full text has to be compared
    // before these calls, because toJson writes the counter as it stands, 2 after both.
    EXPECT_EQ(content.nextElementID(), "1");
    EXPECT_EQ(content.nextElementID(), "2");
    EXPECT_EQ(content.toJson()["lastElementIndex"], 2);
}

// The text writer against the tree merge it replaces, on a generated content with
// texts to escape, non-ASCII and invalid UTF-8, numbers of every kind and keys
// unknown to this version at every level, read, then changed, then made here.
TEST(RawProVaultContent, CompactTextIsTheMergedTreeWritten) {
    const std::vector<std::string> texts = {"plain", "quote\" back\\ slash", "tab\t nl\n \u0001 \u001f",
                                            "caf\u00e9 \u20ac \U0001F511", "", "0123456789abcdefghij",
                                            "\u007f del", "slash / ok"};
    // The numbers include the limits of signed and unsigned 64-bit integers, a negative zero and
    // 3.0, where a writer that passed them through another number type could lose digits, the sign
    // or the fraction.
    Json map = stored(R"({"lastElementIndex":7,"future":{"n":[0,-1,9223372036854775807,18446744073709551615,
        -9223372036854775808,2.5,1e300,-0.0,3.0],"t":[true,false,null],"e":{},"a":[]},
        "sharedVaultParentMap":{"12":"4","caf\u00e9":"0_0"},"signingKeyPair":{"public":"G","private":"K","x":1}})");
    Json accounts = Json::array();
    Json history = Json::array();
    Json folders = Json::array();
    for (std::size_t i = 0; i < 24; ++i) {
        const std::string& t = texts[i % texts.size()];
        // At i = 4 this gives 3, which i = 2 already has; the same happens at 9, 14 and 19. The
        // accounts differ in name and password, so four are renumbered. The largest identifier is
        // 118, from the folder made at i = 18, so the fresh ones run from 119 to 122.
        const std::string id = std::to_string(i % 5 == 4 ? i - 1 : i + 1);  // some duplicates to repair
        Json account = Json::object();
        if (i % 7 == 0) account["firstUnknown"] = Json::array({t});  // stored keys in another order
        // Setting the password early fixes its place before the parent; the later assignment
        // changes the value without moving the key.
        if (i % 7 == 1) account["password"] = "p" + t;
        account["parentID"] = "0_0";
        account["name"] = t;
        account["urls"] = Json::array({t, "u"});
        account["login"] = t;
        account["password"] = "p" + t;
        account["note"] = nullptr;
        account["later"] = Json{{"k", Json::array({1, t})}};
        account["totpV2"] = Json{{"s", "JBSWY3DPEHPK3PXP"}, {"d", 8}, {"future", 1}};
        account["id"] = id;
        // A lone 0xFF byte is not valid UTF-8. The compact text made from this map is later read
        // without a guard, so compactJson has to write the byte as something the text reader
        // accepts.
        if (i % 3 == 0) account["note"] = t + "\xff";
        if (i % 4 == 0) account.erase("later");
        if (i % 5 == 1) account.erase("totpV2");  // a key the record writes, missing from the stored one
        accounts.push_back(std::move(account));
        history.push_back(Json{{"elementID", id}, {"password", t}, {"date", "2024-03-05T14:07:09.123"}, {"u", i}});
        if (i % 6 == 0) folders.push_back(Json{{"id", std::to_string(100 + i)}, {"name", t}, {"parentID", "0_0"},
                                              {"color", i}});
    }
    map["internetAccountList"] = std::move(accounts);
    map["passwordHistory"] = std::move(history);
    map["folderList"] = std::move(folders);
    map["devicePasswordBackupPublicKeyList"] = parseJson(R"([{"deviceId":"d","publicKey":"K","since":3}])");
    const std::string text = compactJson(map);
    // Added after the text was made, so this value reaches the writers through the tree read
    // alone.
    map["future"]["bad"] = std::string("x\xffy\xc3");  // invalid UTF-8, kept by a read of the tree

    RawProVaultContent read = RawProVaultContent::fromJsonString(text);
    EXPECT_EQ(read.toCompactText(), compactJson(read.toJson()));
    RawProVaultContent changed = read;
    // Accounts after the removed one move up a place, so their position no longer agrees with the
    // map the content was read from; the edits below use the new positions.
    changed.internetAccountList.erase(changed.internetAccountList.begin() + 2);
    changed.internetAccountList[0].name = QStringLiteral("chang\u00e9 \"x\"\n");
    changed.internetAccountList[1].note = QString(QChar(0xD800));  // an unpaired surrogate
    changed.internetAccountList[3].id = changed.nextElementID();  // matches no stored account
    // A null QString among the URLs has to be written the same way by both writers, next to a text
    // that needs an escape.
    changed.internetAccountList[4].urls = QStringList{QStringLiteral("\u00e9\t"), QString()};
    changed.folderList.push_back(changed.folderList.front());
    // The copied folder still has the first folder's identifier; a fresh one keeps the two
    // distinct.
    changed.folderList.back().id = changed.nextElementID();
    // Both keys have a value in the stored map, so the writers must now agree on a stored key
    // whose field has been emptied.
    changed.signingKeyPair.reset();
    changed.sharedVaultParentMap.reset();
    EXPECT_EQ(changed.toCompactText(), compactJson(changed.toJson()));
    const RawProVaultContent fromTree = RawProVaultContent::fromJson(map);
    EXPECT_EQ(fromTree.toCompactText(), compactJson(fromTree.toJson()));
    const RawProVaultContent made =
        RawProVaultContent::empty("dev-1", "BACKUPPUB", Base64KeyPair{"SP", "SK"}, Base64KeyPair{"GP", "GK"});
    EXPECT_EQ(made.toCompactText(), compactJson(made.toJson()));
}

// Folders 1 and 2 are each other's parent. Going down from 1 finds 2 and 3, then code 5 below 3;
// meeting 1 again below 2 must neither restart the walk nor add the starting folder to its own
// result.
TEST(RawProVaultContent, ElementsBelowAFolderSurviveCyclicParents) {
    Json map = stored();
    map["folderList"] = parseJson(R"([{"id":"1","name":"a","parentID":"2"},{"id":"2","name":"b","parentID":"1"},
        {"id":"3","name":"c","parentID":"1"},{"id":"4","name":"d","parentID":"0_0"}])");
    map["secureCodeList"] = Json::array({code("5", nullptr)});
    // Moves the code from "0_0" to folder 3, two levels below folder 1, so that a search limited
    // to direct children would miss it.
    map["secureCodeList"][0]["parentID"] = "3";
    const auto content = RawProVaultContent::fromJson(map);
    auto below = content.elementsBelowFolder("1");
    // The order in which elements are found is not part of what is checked, so the result is
    // sorted before the comparison.
    std::sort(below.begin(), below.end());
    EXPECT_EQ(below, (std::vector<QString>{"2", "3", "5"}));
    EXPECT_TRUE(content.elementsBelowFolder("4").empty());
}

}  // namespace
