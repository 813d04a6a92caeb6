/*
 * Implements reading, writing, hashing and printing for each type an event field can have.
 * EventCodec calls these overloads for the entries of an event's field table, and the member's
 * type picks the overload. A new field type therefore needs one overload in each of the four
 * groups.
 */
#include "business_logic/external_models/tessaryn_event/EventFields.h"

#include "business_logic/services/foundation/JsonRead.h"

#include <QHash>

namespace eventfield {

// ---- reading ------------------------------------------------------------------

void read(const Json& object, std::string_view key, QString& out) { out = jsonread::requiredString(object, key); }

void read(const Json& object, std::string_view key, std::optional<QString>& out) {
    out = jsonread::optionalString(object, key);
}

void read(const Json& object, std::string_view key, DateTimeValue& out) { out = jsonread::requiredDate(object, key); }

// Truncates instead of rejecting fractions: 3.9 gives 3 and -3.9 gives -3.
void read(const Json& object, std::string_view key, int64_t& out) {
    out = jsonread::requiredTruncatingInt(object, key);
}

// Collects into a local list, so out keeps its old value if an element is not a text.
void read(const Json& object, std::string_view key, QStringList& out) {
    const Json& array = jsonread::requiredArray(object, key);
    QStringList list;
    list.reserve(static_cast<qsizetype>(array.size()));
    for (const Json& element : array) list.append(jsonread::asString(element, key));
    out = std::move(list);
}

void read(const Json& object, std::string_view key, std::vector<OpaqueJson>& out) {
    const Json& array = jsonread::requiredArray(object, key);
    std::vector<OpaqueJson> list;
    list.reserve(array.size());
    // object() checks that the element is a JSON object, and Json(...) copies it, so the list does
    // not depend on the parsed document.
    for (const Json& element : array) list.emplace_back(Json(jsonread::object(element, key)));
    out = std::move(list);
}

void read(const Json& object, std::string_view key, std::optional<TotpUrlDescriptor>& out) {
    out = TotpUrlDescriptor::readOptional(object, key);
}

void read(const Json& object, std::string_view key, OpaqueJson& out) {
    out = OpaqueJson(jsonread::requiredObject(object, key));
}

// ---- writing ------------------------------------------------------------------

Json write(const QString& value) { return toStd(value); }
// An absent text is written as null rather than left out, so the key is always there; read() turns
// null back into absent.
Json write(const std::optional<QString>& value) { return value ? Json(toStd(*value)) : Json(nullptr); }
Json write(const DateTimeValue& value) { return value.toIso8601Utf8(); }
Json write(int64_t value) { return value; }

Json write(const QStringList& value) {
    Json array = Json::array();
    for (const QString& s : value) array.push_back(toStd(s));
    return array;
}

// Writes the stored payloads back in order; an empty list gives an empty array, not null.
Json write(const std::vector<OpaqueJson>& value) {
    Json array = Json::array();
    for (const OpaqueJson& v : value) array.push_back(v.json());
    return array;
}

Json write(const std::optional<TotpUrlDescriptor>& value) { return TotpUrlDescriptor::writeOptional(value); }
Json write(const OpaqueJson& value) { return value.json(); }

// ---- hashing ------------------------------------------------------------------

std::size_t hash(const QString& value) { return qHash(value); }
// The 1 added keeps a present text whose hash is 0 apart from an absent one: they give 1 and 0.
std::size_t hash(const std::optional<QString>& value) { return value ? qHash(*value) + 1 : 0; }
std::size_t hash(const DateTimeValue& value) { return std::hash<DateTimeValue>{}(value); }
std::size_t hash(int64_t value) { return std::hash<int64_t>{}(value); }

// combine() depends on the seed so far, so the order of the texts counts, as it does for equality.
// An empty list gives 0x11, while an empty payload list below gives 0x22.
std::size_t hash(const QStringList& value) {
    std::size_t seed = 0x11;
    for (const QString& s : value) combine(seed, qHash(s));
    return seed;
}

std::size_t hash(const std::vector<OpaqueJson>& value) {
    std::size_t seed = 0x22;
    for (const OpaqueJson& v : value) combine(seed, std::hash<OpaqueJson>{}(v));
    return seed;
}

// Same offset as for optional texts: 0 is the result for an absent descriptor.
std::size_t hash(const std::optional<TotpUrlDescriptor>& value) {
    return value ? std::hash<TotpUrlDescriptor>{}(*value) + 1 : 0;
}

std::size_t hash(const OpaqueJson& value) { return std::hash<OpaqueJson>{}(value); }

// ---- text forms ---------------------------------------------------------------

QString text(const QString& value) { return value; }
QString text(const std::optional<QString>& value) { return textform::of(value); }
QString text(const DateTimeValue& value) { return textform::of(value); }
QString text(int64_t value) { return QString::number(value); }
QString text(const QStringList& value) { return textform::of(value); }

// Payloads may hold private data, so only their shapes are joined; an empty list prints as "[]".
QString text(const std::vector<OpaqueJson>& value) {
    QStringList parts;
    for (const OpaqueJson& v : value) parts.append(textform::shape(v.json()));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// This prints the descriptor's own text form; a field that must be hidden has to be declared with
// secretField, as EventCodec then never calls this.
QString text(const std::optional<TotpUrlDescriptor>& value) {
    return value ? value->toString() : QStringLiteral("null");
}

QString text(const OpaqueJson& value) { return textform::shape(value.json()); }

}  // namespace eventfield
