#pragma once

// Outside JSON texts that may be large (a server's answer or request carrying
// a vault's encrypted data) parsed into a tree faster than parseJson parses
// them: an object root is read with the On-Demand reader (JsonOnDemand), whose
// long strings are copied in blocks instead of byte by byte; any other root
// goes through parseJson.
//
// The tree is the one parseJson builds and the failures are its typed errors
// (JsonSyntaxError, JsonFormatError for a number beyond a double or nesting
// too deep); only the byte a syntax error names may differ.

#include "business_logic/services/foundation/Json.h"

#include <string_view>

Json parseLargeJsonText(std::string_view text);
