// The On-Demand walk builds what parseJson builds and refuses what it refuses,
// with the same typed errors.
#include "business_logic/services/foundation/JsonOnDemand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Json onDemandTree(const std::string& text) {
    JsonOnDemand json(text);
    JsonOnDemand::Object root = json.rootObject();
    Json tree = json.buildObject(root, 1);
    json.finish();
    return tree;
}

enum class OnDemandFailure { Syntax, NumberRange, Nesting, RootType };

OnDemandFailure onDemandFailureOf(const std::string& text) {
    try {
        onDemandTree(text);
    } catch (const JsonSyntaxError&) {
        return OnDemandFailure::Syntax;
    } catch (const JsonTypeError& e) {
        EXPECT_EQ(e.key(), "<root>");
        return OnDemandFailure::RootType;
    } catch (const JsonFormatError& e) {
        const std::string message = e.what();
        if (message.find("number out of range") != std::string::npos) return OnDemandFailure::NumberRange;
        EXPECT_NE(message.find("nesting too deep"), std::string::npos) << message;
        return OnDemandFailure::Nesting;
    }
    ADD_FAILURE() << "read: " << text;
    return OnDemandFailure::Syntax;
}

}  // namespace

TEST(JsonOnDemand, BuildsTheTreeParseJsonBuilds) {
    const std::vector<std::string> texts = {
        R"({})",
        R"({"a":[],"b":{},"c":[[],{}]})",
        R"({"n":[0,-0,7,-7,9223372036854775807,-9223372036854775808,18446744073709551615]})",
        R"({"big":[18446744073709551616,-9223372036854775809,123456789012345678901234567890]})",
        R"({"f":[1.5,-0.25,1e2,1E-2,2.5e+3,0.1,1e-400,-1e-400,3.0]})",
        R"({"s":["", "plain", "é ü 漢字 😀", "\"\\\/\b\f\n\r\t", "\u0041\u00e9\u6f22\ud83d\ude00"]})",
        R"({"lone":["\ud83d", "a\ude00b", "\ud83d\ud83d\ude00", "\ud83d\u0041", "\\ud83d"]})",
        R"({"bom":["\ufeffx", "﻿y"]})",
        R"({"dup":1,"other":true,"dup":[null,false],"\u0064up":"last"})",
        R"(   {  "spaced"  :  [ 1 , 2 ] , "t" : true , "f" : false , "z" : null  }   )",
        "\xEF\xBB\xBF{\"after a byte-order mark\":1}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Json expected = parseJson(text);
        const Json built = onDemandTree(text);
        EXPECT_EQ(compactJson(built), compactJson(expected));
        EXPECT_EQ(built, expected);  // same number types (signed, unsigned, double)
    }
}

TEST(JsonOnDemand, RefusesWhatParseJsonRefuses) {
    struct Case {
        std::string text;
        OnDemandFailure failure;
    };
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::vector<Case> cases = {
        {"", OnDemandFailure::Syntax},
        {"   ", OnDemandFailure::Syntax},
        {"not json", OnDemandFailure::Syntax},
        {R"({"a":1,})", OnDemandFailure::Syntax},
        {R"({"a":[1,2,]})", OnDemandFailure::Syntax},
        {R"({"a":[1 2]})", OnDemandFailure::Syntax},
        {R"({"a":{"b":1,}})", OnDemandFailure::Syntax},
        {R"({"a" 1})", OnDemandFailure::Syntax},
        {R"({"a":tru})", OnDemandFailure::Syntax},
        {R"({"a":nul})", OnDemandFailure::Syntax},
        {R"({"a":truex})", OnDemandFailure::Syntax},
        {R"({"a":01})", OnDemandFailure::Syntax},
        {R"({"a":-})", OnDemandFailure::Syntax},
        {R"({"a":1.})", OnDemandFailure::Syntax},
        {R"({"a":.5})", OnDemandFailure::Syntax},
        {R"({"a":1e})", OnDemandFailure::Syntax},
        {R"({"a":+1})", OnDemandFailure::Syntax},
        {R"({"a":"\x"})", OnDemandFailure::Syntax},
        {R"({"a":"\u12"})", OnDemandFailure::Syntax},
        {R"({"a\q":1})", OnDemandFailure::Syntax},
        {"{\"a\":\"x\x01y\"}", OnDemandFailure::Syntax},
        {"{\"a\":\"\xFF\"}", OnDemandFailure::Syntax},
        {R"({"a":"open)", OnDemandFailure::Syntax},
        {R"({"a":1}})", OnDemandFailure::Syntax},
        {R"({"a":1} {})", OnDemandFailure::Syntax},
        {R"({"a":1e400})", OnDemandFailure::NumberRange},
        {R"({"a":[-1E+400]})", OnDemandFailure::NumberRange},
        {R"({"x":)" + nested(kMaxJsonDepth) + "}", OnDemandFailure::Nesting},
        {"[]", OnDemandFailure::RootType},
        {"5", OnDemandFailure::RootType},
        {R"("text")", OnDemandFailure::RootType},
        {"null", OnDemandFailure::RootType},
        {"1e400", OnDemandFailure::NumberRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(onDemandFailureOf(c.text), c.failure);
    }
    // Just under the cap is read.
    EXPECT_NO_THROW(onDemandTree(R"({"x":)" + nested(kMaxJsonDepth - 1) + "}"));
}

TEST(JsonOnDemand, ErrorsNeverQuoteTheText) {
    for (const std::string text : {R"({"secret":"hunter2",})", R"({"secret":hunter2})", R"({"secret":9e9999})"}) {
        try {
            onDemandTree(text);
            ADD_FAILURE() << text;
        } catch (const JsonError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
            EXPECT_EQ(message.find("9e9999"), std::string::npos) << message;
        }
    }
}

// Readers of one thread share a parser: one that starts while another is alive
// gets its own, and a reader that failed leaves the shared one free.
TEST(JsonOnDemand, ReadersAliveTogetherReadTheirOwnTexts) {
    JsonOnDemand outer(R"({"outer":[1,2,3]})");
    JsonOnDemand::Object outerRoot = outer.rootObject();
    {
        JsonOnDemand inner(R"({"inner":"x"})");
        JsonOnDemand::Object innerRoot = inner.rootObject();
        EXPECT_EQ(compactJson(inner.buildObject(innerRoot, 1)), R"({"inner":"x"})");
        inner.finish();
    }
    EXPECT_EQ(compactJson(outer.buildObject(outerRoot, 1)), R"({"outer":[1,2,3]})");
    outer.finish();

    EXPECT_THROW(onDemandTree(R"({"a":[1,}})"), JsonSyntaxError);
    EXPECT_THROW(onDemandTree(""), JsonSyntaxError);
    EXPECT_EQ(onDemandTree(R"({"after":true})"), parseJson(R"({"after":true})"));
}

// Short texts met again come back as one shared text; every other text is read as text() reads it.
TEST(JsonOnDemand, SharedTextsReadAsTexts) {
    const std::string longText(60, 'x');
    JsonOnDemand wrapped(R"({"l":["0_0","a\"b","0_0","é😀","a\"b","0_1",")" + longText + R"(",")" + longText + R"(","","0_0"]})");
    JsonOnDemand::Object object = wrapped.rootObject();
    std::vector<QString> texts;
    wrapped.forEachField(object, [&](const JsonOnDemand::Key&, JsonOnDemand::Value& value) {
        JsonOnDemand::Array array = wrapped.array(value, 2);
        wrapped.forEachElement(array, [&](JsonOnDemand::Value& element) {
            texts.push_back(wrapped.sharedText(element));
            return true;
        });
        return true;
    });
    wrapped.finish();
    const std::vector<QString> expected = {"0_0", "a\"b", "0_0", QString::fromUtf8("é😀"), "a\"b", "0_1",
                                           QString::fromStdString(longText), QString::fromStdString(longText), "",
                                           "0_0"};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(texts[2].constData(), texts[9].constData());  // one allocation once met again
    EXPECT_NE(texts[2].constData(), texts[5].constData());
}
