/*
 * Turns the text of an answer into a JSON value of the required kind, or into a JsonTypeError at
 * "<body>" when it is something else. Objects and lists share one parser; an answer with one very
 * long text can instead be walked field by field, which keeps that text out of the tree. Callers
 * then look for an error code or a key in the result and raise the unexpected-answer error
 * themselves, since statuses are not examined here. No state is kept between calls.
 */
#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"

#include "business_logic/services/foundation/JsonOnDemand.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/LargeJsonText.h"

namespace proapi {

bool isEmptyBody(const TessarynApiResponse& answer) { return answer.body.isEmpty(); }

namespace {

// The answer's body parsed, required to be a JSON object or list.
Json parsedBody(const TessarynApiResponse& answer, bool list) {
    const char* expected = list ? "array" : "object";
    Json parsed;
    try {
        parsed = parseLargeJsonText(QStringView(answer.body));
    } catch (const JsonFormatError&) {
        // The parser's own message is dropped: the new error names the place and the expected kind
        // without quoting the answer.
        throw JsonTypeError("<body>", expected, "text that is not JSON");
    }
    // For example, bodyList given {"a": 1} fails with "array" expected and the name of the object
    // type found.
    if (list ? !parsed.is_array() : !parsed.is_object()) throw JsonTypeError("<body>", expected, jsonTypeName(parsed));
    return parsed;
}

}  // namespace

Json bodyObject(const TessarynApiResponse& answer) { return parsedBody(answer, false); }

Json bodyObjectTakingText(const TessarynApiResponse& answer, std::string_view key, std::optional<QString>& taken) {
    // Cleared before anything can throw, so a text left by an earlier call is never taken for this
    // answer's.
    taken.reset();
    // bytes is only a view into utf8, and the reader works on bytes, so utf8 has to outlive both.
    const QByteArray utf8 = largeJsonUtf8(answer.body);
    const std::string_view bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (!largeJsonTextIsObject(bytes)) return bodyObject(answer);  // refused there, as it is
    try {
        JsonOnDemand reader(bytes, JsonOnDemand::InPlace{});
        JsonOnDemand::Object root = reader.rootObject();
        Json tree = Json::object();
        reader.forEachField(root, [&](const JsonOnDemand::Key& name, JsonOnDemand::Value& value) {
            // A name given twice keeps its first place and its last value, as in bodyObject.
            std::string member = reader.keyUtf8(name);
            // With key "data", {"data": "abc"} gives taken "abc" and a tree of {"data": ""}.
            if (member == key && reader.kind(value) == JsonOnDemand::Kind::String) {
                taken = reader.text(value);
                tree[member] = std::string();
            } else {
                // A later duplicate of another type wins: {"data": "abc", "data": 5} ends with
                // taken empty and 5 in the tree.
                if (member == key) taken.reset();
                tree[member] = reader.build(value, 2);
            }
            return true;
        });
        reader.finish();
        return tree;
    } catch (const JsonFormatError&) {
        // The text may have been taken before the malformed part was reached; a failed call must
        // not leave it behind.
        taken.reset();
        throw JsonTypeError("<body>", "object", "text that is not JSON");
    }
}

Json bodyList(const TessarynApiResponse& answer) { return parsedBody(answer, true); }

std::optional<QString> errorCode(const Json& body) { return jsonread::optionalString(body, "error"); }

bool holds(const Json& body, std::string_view key) { return jsonread::member(body, key) != nullptr; }

void raiseUnexpected(const TessarynApiResponse& answer, std::optional<QString> context) {
    throw UnexpectedApiResult::fromResponse(answer, std::move(context));
}

}  // namespace proapi
