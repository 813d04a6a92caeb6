#include "business_logic/platform_and_web_services/api/pro/ProApiAnswers.h"

#include "business_logic/services/foundation/JsonRead.h"

namespace proapi {

bool isEmptyBody(const TessarynApiResponse& answer) { return answer.body.isEmpty(); }

Json bodyObject(const TessarynApiResponse& answer) {
    Json parsed;
    try {
        parsed = parseJson(answer.body.toStdString());
    } catch (const JsonFormatError&) {
        throw JsonTypeError("<body>", "object", "text that is not JSON");
    }
    if (!parsed.is_object()) throw JsonTypeError("<body>", "object", jsonTypeName(parsed));
    return parsed;
}

std::optional<QString> errorCode(const Json& body) { return jsonread::optionalString(body, "error"); }

bool holds(const Json& body, std::string_view key) { return jsonread::member(body, key) != nullptr; }

void raiseUnexpected(const TessarynApiResponse& answer, std::optional<QString> context) {
    throw UnexpectedApiResult::fromResponse(answer, std::move(context));
}

}  // namespace proapi
