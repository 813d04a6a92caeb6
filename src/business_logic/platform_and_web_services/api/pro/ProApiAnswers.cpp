#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"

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
        parsed = parseLargeJsonText(answer.body.toStdString());
    } catch (const JsonFormatError&) {
        throw JsonTypeError("<body>", expected, "text that is not JSON");
    }
    if (list ? !parsed.is_array() : !parsed.is_object()) throw JsonTypeError("<body>", expected, jsonTypeName(parsed));
    return parsed;
}

}  // namespace

Json bodyObject(const TessarynApiResponse& answer) { return parsedBody(answer, false); }

Json bodyList(const TessarynApiResponse& answer) { return parsedBody(answer, true); }

std::optional<QString> errorCode(const Json& body) { return jsonread::optionalString(body, "error"); }

bool holds(const Json& body, std::string_view key) { return jsonread::member(body, key) != nullptr; }

void raiseUnexpected(const TessarynApiResponse& answer, std::optional<QString> context) {
    throw UnexpectedApiResult::fromResponse(answer, std::move(context));
}

}  // namespace proapi
