#pragma once

// The e-mail values of partner fields: an e-mail is given to a partner, and
// kept in a connector account's data, as the object {"address": e-mail}.

#include "business_logic/external_models/connector/SharedFieldStructure.h"

#include <QString>

#include <stdexcept>

// A field that is not an e-mail was read as one. Its message is "Cannot
// extract email on field of type " + the field's type ("RequestableField.title").
class NotAnEmailFieldError final : public std::logic_error {
public:
    explicit NotAnEmailFieldError(RequestableField type);
};

namespace SharedFieldStructureX {

// {"address": email}.
Json generateEmailValue(const QString& email);

// The "address" text of an e-mail field's value; NotAnEmailFieldError for any
// other type, JsonTypeError when the value holds no "address" text.
QString extractEmail(const SharedFieldStructure& field);
// The same, "" when the value holds no "address" text (a damaged entry shows,
// and compares, as an empty address, so the account can still be edited).
QString extractEmailOrEmpty(const SharedFieldStructure& field);

}  // namespace SharedFieldStructureX
