/*
 * Checks how a freshly written vault map is laid over the stored one, so that keys the model does
 * not know survive a save. The table runs each pair of maps through the copying merge, the moving
 * merge and the direct text writer, which must all agree. Separate tests cover the one-time
 * password descriptor, the list merge called by itself, and long lists with repeated identifiers.
 * Comparisons are made on compact text, so the order of keys counts as well as their values.
 */
#include "business_logic/services/raw_pro_vault_content_merger/RawProVaultContentMerger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both inputs and the result are JSON texts, parsed anew for each row, so no row can affect
// another.
struct MergeCase {
    const char* name;
    const char* oldMap;
    const char* newMap;
    const char* expected;  // compact text: key order is part of the check
};

// The rows separate an absent key from a null one: a key missing from the new map keeps its old
// value, while an explicit null overwrites it. Lists follow the new side for length and order, and
// the old list only supplies extra keys to elements with an equal identifier. Equality includes
// the JSON type, so the number 1 does not match the text "1" and that element stays as it came.
TEST(RawProVaultContentMerger, MergesMapsKeepingOldKeysInOldOrder) {
    const std::vector<MergeCase> cases = {
        {"new wins, old-only kept in place, new-only appended",
         R"({"a":1,"x":{"u":1}})", R"({"a":2,"b":3})", R"({"a":2,"x":{"u":1},"b":3})"},
        {"old order kept although the new map orders differently",
         R"({"z":1,"y":2,"w":3})", R"({"w":30,"new":0,"z":10,"y":20})", R"({"z":10,"y":20,"w":30,"new":0})"},
        {"empty old map gives the new map", R"({})", R"({"b":[1,{"id":"1"}],"a":null})",
         R"({"b":[1,{"id":"1"}],"a":null})"},
        {"new null wins over an old value", R"({"a":{"k":1},"b":"x"})", R"({"a":null,"b":null})",
         R"({"a":null,"b":null})"},
        {"nested maps merge recursively", R"({"m":{"keep":1,"both":1}})", R"({"m":{"both":2,"added":3}})",
         R"({"m":{"keep":1,"both":2,"added":3}})"},
        {"account keeps an unknown key, model values win",
         R"({"internetAccountList":[{"id":"3","name":"old","future":{"x":1}}]})",
         R"({"internetAccountList":[{"id":"3","name":"new"}]})",
         R"({"internetAccountList":[{"id":"3","name":"new","future":{"x":1}}]})"},
        {"item removed by the model is gone; order and length of the new list",
         R"({"l":[{"id":"1","k":1},{"id":"2","k":2},{"id":"3","k":3}]})",
         R"({"l":[{"id":"3"},{"id":"4"},{"id":"1"}]})",
         R"({"l":[{"id":"3","k":3},{"id":"4"},{"id":"1","k":1}]})"},
        {"device keys match by deviceId", R"({"d":[{"deviceId":"a","publicKey":"p","extra":true}]})",
         R"({"d":[{"deviceId":"b","publicKey":"q"},{"deviceId":"a","publicKey":"r"}]})",
         R"({"d":[{"deviceId":"b","publicKey":"q"},{"deviceId":"a","publicKey":"r","extra":true}]})"},
        {"a list without identifiers is taken new", R"({"l":[{"x":1,"y":2}]})", R"({"l":[{"x":3}]})",
         R"({"l":[{"x":3}]})"},
        {"non-map items and unmatched items unchanged", R"({"l":[{"id":"1","k":1}]})",
         R"({"l":[7,"s",{"name":"no id"},{"id":1}]})", R"({"l":[7,"s",{"name":"no id"},{"id":1}]})"},
        {"first old item of a duplicated id is the one merged", R"({"l":[{"id":"1","k":"first"},{"id":"1","k":"second","o":1}]})",
         R"({"l":[{"id":"1"}]})", R"({"l":[{"id":"1","k":"first"}]})"},
        {"password history replaced whole", R"({"passwordHistory":[{"elementID":"3","password":"a"}]})",
         R"({"passwordHistory":[]})", R"({"passwordHistory":[]})"},
        {"key pairs and parent map replaced whole",
         R"({"sharingKeyPair":{"public":"a","private":"b","old":1},"signingKeyPair":{"x":1},"sharedVaultParentMap":{"12":"5"}})",
         R"({"sharingKeyPair":{"public":"c","private":"d"},"signingKeyPair":null,"sharedVaultParentMap":{"13":"0_0"}})",
         R"({"sharingKeyPair":{"public":"c","private":"d"},"signingKeyPair":null,"sharedVaultParentMap":{"13":"0_0"}})"},
        {"descriptor missing from the model's item keeps its old value",
         R"({"l":[{"id":"3","totp":{"s":"A"}}]})", R"({"l":[{"id":"3"}]})", R"({"l":[{"id":"3","totp":{"s":"A"}}]})"},
        {"descriptor set to null becomes null", R"({"l":[{"id":"3","totpV2":{"s":"A"}}]})",
         R"({"l":[{"id":"3","totpV2":null}]})", R"({"l":[{"id":"3","totpV2":null}]})"},
        {"a non-map side gives the new value", R"([1])", R"({"a":1})", R"({"a":1})"},
        {"a non-map new side is taken whole", R"({"a":1})", R"("x")", R"("x")"},
        {"lists inside a nested map follow the list rule",
         R"({"m":{"l":[{"id":"1","old":true},{"id":"2"}],"k":0}})", R"({"m":{"l":[{"id":"2","n":1},{"id":"1"}]}})",
         R"({"m":{"l":[{"id":"2","n":1},{"id":"1","old":true}],"k":0}})"},
        {"identifiers that are not texts match by value", R"({"l":[{"id":7,"k":1},{"id":[1],"k":2}]})",
         R"({"l":[{"id":[1]},{"id":7,"n":0}]})", R"({"l":[{"id":[1],"k":2},{"id":7,"k":1,"n":0}]})"},
        {"different kinds under one key give the new value", R"({"a":[{"id":"1"}],"b":{"k":1}})",
         R"({"a":{"id":"1"},"b":[1]})", R"({"a":{"id":"1"},"b":[1]})"},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Json oldMap = parseJson(c.oldMap);
        const Json newMap = parseJson(c.newMap);
        // Copies taken before any merge give the checks at the end of the loop something to
        // compare the arguments with.
        const Json oldCopy = oldMap;
        const Json newCopy = newMap;
        EXPECT_EQ(compactJson(rawProVaultContentMergeMaps(oldMap, newMap)), c.expected);
        // The temporary copy is what gets consumed, so newMap is still whole for the text writer
        // below.
        EXPECT_EQ(compactJson(rawProVaultContentMergeMaps(oldMap, Json(newMap))), c.expected);  // moving form
        // Starting with a bracket already in the buffer shows that the writer appends and does not
        // clear what the caller has written.
        std::string written = "[";
        rawProVaultContentAppendMerged(written, oldMap, newMap);  // written straight to text
        EXPECT_EQ(written, std::string("[") + c.expected);
        EXPECT_EQ(compactJson(oldMap), compactJson(oldCopy));  // arguments untouched
        EXPECT_EQ(compactJson(newMap), compactJson(newCopy));
    }
}

// Editing a key from SHA256 / 8 digits back to the defaults must leave a
// descriptor without algorithm and digits, not the old ones merged in.
TEST(RawProVaultContentMerger, OneTimePasswordDescriptorIsReplacedWhole) {
    // Both accounts have id "3", so they are merged key by key, yet totpV2 inside them must not
    // be. Keeping the old "a", "d" and "p" beside the new secret would produce wrong codes.
    const Json stored = parseJson(
        R"({"internetAccountList":[{"id":"3","totpV2":{"s":"OLDSECRET","a":"SHA256","d":8,"p":60}}]})");
    const Json model = parseJson(R"({"internetAccountList":[{"id":"3","totpV2":{"s":"NEWSECRET"}}]})");
    EXPECT_EQ(compactJson(rawProVaultContentMergeMaps(stored, model)),
              R"({"internetAccountList":[{"id":"3","totpV2":{"s":"NEWSECRET"}}]})");
}

// Calls the list merge directly, with no map key around it. Elements with the same id are
// combined, old keys first; lists of plain numbers have nothing to match on, so the new one is
// taken whole.
TEST(RawProVaultContentMerger, ListRuleAlone) {
    EXPECT_EQ(compactJson(rawProVaultContentMergeLists(parseJson(R"([{"id":"1","a":1}])"),
                                                       parseJson(R"([{"id":"1","b":2}])"))),
              R"([{"id":"1","a":1,"b":2}])");
    EXPECT_EQ(compactJson(rawProVaultContentMergeLists(parseJson(R"([1,2])"), parseJson(R"([3])"))), "[3]");
}

// Long lists with repeated identifiers: each new element meets the first old
// element holding its identifier, as a search from the start finds it; the
// text writer writes what the tree merge builds.
TEST(RawProVaultContentMerger, LongListsMatchTheFirstOldElementOfEachIdentifier) {
    Json oldList = Json::array();
    // Identifiers repeat every 170 elements: id "5" is held by elements 5, 175 and 345. The "o"
    // value records the position, which later tells which of them was merged.
    for (int i = 0; i < 500; ++i)
        oldList.push_back(Json{{"id", std::to_string(i % 170)}, {"k", "old-" + std::to_string(i)}, {"o", i}});
    Json newList = Json::array();
    // Runs from 260 down to 0, so the order is the reverse of the old list, and ids 170 to 260
    // have no old counterpart.
    for (int i = 260; i >= 0; --i) newList.push_back(Json{{"id", std::to_string(i)}, {"k", "new"}});
    const Json merged = rawProVaultContentMergeLists(oldList, newList);
    // A fatal check, because the loop below relies on one merged element for each new one.
    ASSERT_EQ(merged.size(), newList.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
        const Json& element = merged[i];
        const std::string& id = element["id"].get_ref<const std::string&>();
        // The plain search from the start serves as the reference; it stays null for ids 170 and
        // above.
        const Json* first = nullptr;
        for (const Json& old : oldList)
            if (old["id"] == id) {
                first = &old;
                break;
            }
        SCOPED_TRACE(id);
        if (first) {
            // For id "5" this must be 5, not 175 or 345 from the later duplicates.
            EXPECT_EQ(element["o"], (*first)["o"]);
        } else {
            // With no old element to draw on, the new one must not gain an "o".
            EXPECT_FALSE(element.contains("o"));
        }
    }
    // The lists are wrapped in a map because the text writer is compared with the map merge, which
    // reaches the list rule through the key "l".
    const Json oldMap = Json{{"l", oldList}};
    const Json newMap = Json{{"l", newList}};
    std::string written;
    rawProVaultContentAppendMerged(written, oldMap, newMap);
    EXPECT_EQ(written, compactJson(rawProVaultContentMergeMaps(oldMap, newMap)));
}

}  // namespace
