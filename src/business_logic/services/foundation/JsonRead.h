#pragma once

// Strict readers over a const Json object. A missing key, a null or a value of
// the wrong JSON type raises JsonTypeError; a value of the right type whose
// content is unusable (a bad date, an integer out of range) raises
// JsonFormatError. Both name the key, never the value.

#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class JsonError : public std::runtime_error {
public:
    JsonError(std::string key, const std::string& message)
        : std::runtime_error(message), m_key(std::move(key)) {}
    const std::string& key() const { return m_key; }

private:
    std::string m_key;
};

class JsonTypeError : public JsonError {
public:
    // expected: the JSON type the reader wanted ("string", "integer", ...).
    JsonTypeError(std::string key, std::string_view expected, std::string_view found);
};

class JsonFormatError : public JsonError {
public:
    JsonFormatError(std::string key, std::string_view problem);

protected:
    // For subclasses whose message is fixed by a format (see JsonUnionTypeError).
    struct ExactMessage {};
    JsonFormatError(std::string key, const std::string& message, ExactMessage)
        : JsonError(std::move(key), message) {}
};

// Name of a JSON value's type as used in error messages ("null", "string", ...).
std::string_view jsonTypeName(const Json& value);

namespace jsonread {

// The value must be an object (the root of a record).
const Json& object(const Json& value, std::string_view what = "<root>");

QString requiredString(const Json& obj, std::string_view key);
std::optional<QString> optionalString(const Json& obj, std::string_view key);

bool requiredBool(const Json& obj, std::string_view key);
std::optional<bool> optionalBool(const Json& obj, std::string_view key);

// A JSON integer only (3.0 is refused).
int64_t requiredStrictInt(const Json& obj, std::string_view key);
std::optional<int64_t> optionalStrictInt(const Json& obj, std::string_view key);

// Any JSON number, cut toward zero; refused when outside the int64 range or not finite.
int64_t requiredTruncatingInt(const Json& obj, std::string_view key);
std::optional<int64_t> optionalTruncatingInt(const Json& obj, std::string_view key);

double requiredNumber(const Json& obj, std::string_view key);

// ISO-8601 date texts (see DateTimeValue::fromIso8601).
DateTimeValue requiredDate(const Json& obj, std::string_view key);
std::optional<DateTimeValue> optionalDate(const Json& obj, std::string_view key);

const Json& requiredArray(const Json& obj, std::string_view key);
const Json* optionalArray(const Json& obj, std::string_view key);
const Json& requiredObject(const Json& obj, std::string_view key);
const Json* optionalObject(const Json& obj, std::string_view key);

// Conversions of a single value (array elements); `what` names it in errors.
QString asString(const Json& value, std::string_view what);
int64_t asStrictInt(const Json& value, std::string_view what);
int64_t asTruncatingInt(const Json& value, std::string_view what);

// The member under key, or nullptr when the key is missing or null.
const Json* member(const Json& obj, std::string_view key);

}  // namespace jsonread

// UTF-8 at the JSON boundary (a leading byte-order mark is kept, see JsonInput.h).
QString toQString(std::string_view s);
inline std::string toStd(const QString& s) { return s.toStdString(); }
