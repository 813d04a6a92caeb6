#pragma once

// Reading the Pro server's answers, shared by every call of the Pro server
// client: the body as a JSON object, the "error" code, keys that are present,
// and the unexpected-answer error.
//
// A body that is not a JSON object (not JSON at all, or another JSON value)
// fails the call with JsonTypeError at "<body>"; a key of the wrong type fails
// it with the strict readers' JsonTypeError naming the key. Neither quotes the
// body.

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/external_models/tessaryn_api_response/TessarynApiResponse.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <optional>
#include <string_view>

namespace proapi {

// The body is the empty text.
bool isEmptyBody(const TessarynApiResponse& answer);

// The body as a JSON object.
Json bodyObject(const TessarynApiResponse& answer);

// The body as bodyObject reads it, except that the text under key (when its
// value is a text) is decoded straight from the answer into taken, and the
// tree holds an empty text in its place: the vault's megabytes of encrypted
// data are never held as a JSON value. taken is none when the key is absent
// or holds another type (the tree then holds that value).
Json bodyObjectTakingText(const TessarynApiResponse& answer, std::string_view key, std::optional<QString>& taken);

// The same for a body that must be a JSON list.
Json bodyList(const TessarynApiResponse& answer);

// The "error" text; none when absent or null; JsonTypeError when not a text.
std::optional<QString> errorCode(const Json& body);

// The key is present with a value other than null.
bool holds(const Json& body, std::string_view key);

// UnexpectedApiResult built from the answer (its body cut and masked in texts).
[[noreturn]] void raiseUnexpected(const TessarynApiResponse& answer, std::optional<QString> context = std::nullopt);

}  // namespace proapi
