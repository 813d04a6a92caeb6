/*
 * Builds the message for a "T" value outside the family and hands it to the base class unchanged.
 */
#include "business_logic/services/foundation/JsonUnionTypeError.h"

#include "business_logic/services/foundation/TextForm.h"

namespace {

std::string unionMessage(const Json* tagValue) {
    QString shown = tagValue ? textform::of(*tagValue) : QStringLiteral("null");
    // size() counts UTF-16 units: 101 of them become the first 100 plus an ellipsis.
    if (shown.size() > JsonUnionTypeError::kMaxShownLength)
        shown = shown.left(JsonUnionTypeError::kMaxShownLength) + QStringLiteral("…");
    return "Invalid union type \"" + shown.toStdString() + "\"!";
}

}  // namespace

JsonUnionTypeError::JsonUnionTypeError(std::string className, const Json* tagValue)
    : JsonFormatError("T", unionMessage(tagValue), ExactMessage{}), m_className(std::move(className)) {}
