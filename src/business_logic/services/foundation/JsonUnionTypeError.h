#pragma once

// Raised by the reader of a closed family of records told apart by their "T"
// key when "T" names none of its members. The message is the family's fixed
// text: Invalid union type "<T>"! where <T> is the text form of the "T" value
// ("null" when absent), cut to kMaxShownLength characters.

#include "business_logic/services/foundation/JsonRead.h"

#include <string>

class JsonUnionTypeError : public JsonFormatError {
public:
    static constexpr int kMaxShownLength = 100;

    // tagValue: the value under "T", or nullptr when the key is absent.
    JsonUnionTypeError(std::string className, const Json* tagValue);

    // The family that was read ("TessarynEvent", "TrustedContactMessage").
    const std::string& className() const { return m_className; }

private:
    std::string m_className;
};
