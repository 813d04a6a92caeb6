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

#include <QByteArray>
#include <QStringView>

#include <string_view>

Json parseLargeJsonText(std::string_view text);
// The same for a decoded text (a server's answer), read from one UTF-8 copy.
Json parseLargeJsonText(QStringView text);

// Whether a JSON text's root is an object: its first byte after an optional
// byte-order mark and blanks is an opening brace.
bool largeJsonTextIsObject(std::string_view text);

// The UTF-8 form of a decoded text, in a buffer that leaves the On-Demand
// reader's padding (JsonOnDemand::kPadding bytes) readable after its last byte.
QByteArray largeJsonUtf8(QStringView text);
