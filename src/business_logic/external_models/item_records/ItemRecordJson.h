#pragma once

// Helpers shared by the item records' readers, writers and hashes.

#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"
#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/OpaqueJson.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace itemrecord {

// An empty JSON object with room for n members (one allocation per record).
inline Json objectWithCapacity(std::size_t n) {
    Json object = Json::object();
    object.get_ref<Json::object_t&>().reserve(n);
    return object;
}

inline Json text(const QString& value) { return Json(value.toStdString()); }
inline Json optionalText(const std::optional<QString>& value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}
inline Json date(const DateTimeValue& value) { return Json(value.toIso8601Utf8()); }
Json texts(const QStringList& values);
Json objects(const std::vector<OpaqueJson>& values);

// Required array of texts / of JSON objects (kept as they are); JsonTypeError otherwise.
QStringList readTexts(const Json& record, std::string_view key);
std::vector<OpaqueJson> readObjects(const Json& record, std::string_view key);

inline void combine(std::size_t& seed, std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }
inline std::size_t hashOf(const QString& v) { return qHash(v); }
inline std::size_t hashOf(const std::optional<QString>& v) { return v ? qHash(*v) : 0x51ed27U; }
inline std::size_t hashOf(bool v) { return v ? 0x2545f491U : 0x9e3779b9U; }
inline std::size_t hashOf(const DateTimeValue& v) { return std::hash<DateTimeValue>{}(v); }
inline std::size_t hashOf(const std::optional<TotpUrlDescriptor>& v) {
    return v ? std::hash<TotpUrlDescriptor>{}(*v) : 0x7f4a7c15U;
}
std::size_t hashOf(const QStringList& v);
std::size_t hashOf(const std::vector<OpaqueJson>& v);

// A hash seeded by the record's name, then every field in order.
template <class... Fields>
std::size_t hashRecord(std::string_view recordName, const Fields&... fields) {
    std::size_t seed = std::hash<std::string_view>{}(recordName);
    // Qualified: argument-dependent lookup would also find ValueHash.h's ::hashOf
    // wherever both headers are included, and the call would be ambiguous.
    (combine(seed, itemrecord::hashOf(fields)), ...);
    return seed;
}

}  // namespace itemrecord
