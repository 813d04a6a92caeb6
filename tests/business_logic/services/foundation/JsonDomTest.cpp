// The document parser's decoded copies of a text's strings are wiped when the
// reader goes, wherever the strings stand in the document.
#include "business_logic/services/foundation/JsonDom.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// The decoded string values of an element, as pointers into the parser's
// buffer (which stays allocated: the thread keeps its parser).
void collectDomStrings(JsonDom::Element value, std::vector<std::string_view>& out) {
    switch (value.type()) {
        case simdjson::dom::element_type::OBJECT:
            for (const simdjson::dom::key_value_pair member : JsonDom::objectOf(value)) collectDomStrings(member.value, out);
            break;
        case simdjson::dom::element_type::ARRAY:
            for (const JsonDom::Element element : JsonDom::arrayOf(value)) collectDomStrings(element, out);
            break;
        case simdjson::dom::element_type::STRING: out.push_back(value.get_string().value_unsafe()); break;
        default: break;
    }
}

TEST(JsonDomTest, StringsAreWipedWhereverTheyStand) {
    // Strings nested in an earlier container followed by containers, numbers
    // or literals holding none.
    const std::vector<std::string> texts = {
        R"({"n":1,"eventQueue":[{"password":"secret-one"},{}]})",
        R"([{"s":"secret-one"},[]])",
        R"({"a":{"b":["secret-one",{"c":"secret-two"}]},"z":[[],{},[1,2.5,-3,true,null]]})",
        R"(["secret-one","secret-two"])",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::vector<std::string_view> strings;
        {
            JsonDom json(text, false);
            ASSERT_TRUE(json.parsed());
            collectDomStrings(json.root(), strings);
            ASSERT_FALSE(strings.empty());
        }
        for (const std::string_view s : strings) {
            EXPECT_EQ(std::string(s.size(), '\0'), std::string(s)) << "a decoded string was left in the parser";
        }
    }
}

}  // namespace
