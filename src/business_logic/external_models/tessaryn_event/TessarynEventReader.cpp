#include "business_logic/external_models/tessaryn_event/TessarynEventReader.h"

#include <QHash>

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace {

using OnDemandValue = JsonOnDemand::Value;
using OnDemandKind = JsonOnDemand::Kind;

// ---- fields -------------------------------------------------------------------
// Each reads one field's value as eventfield::read would accept it, and returns
// false (the caller then leaves the quick path) on anything else.

bool readField(JsonOnDemand& json, OnDemandValue& value, int, QString& out) {
    if (json.kind(value) != OnDemandKind::String) return false;
    out = json.text(value);
    return true;
}

bool readField(JsonOnDemand& json, OnDemandValue& value, int, std::optional<QString>& out) {
    switch (json.kind(value)) {
        case OnDemandKind::Null: json.null(value); out.reset(); return true;
        case OnDemandKind::String: out = json.text(value); return true;
        default: return false;
    }
}

bool readField(JsonOnDemand& json, OnDemandValue& value, int, DateTimeValue& out) {
    if (json.kind(value) != OnDemandKind::String) return false;
    const std::string_view raw = json.rawString(value);
    std::optional<DateTimeValue> date;
    if (std::memchr(raw.data(), '\\', raw.size()) == nullptr) {
        date = DateTimeValue::fromIso8601(raw);
    } else {
        std::string utf8;
        json.utf8Of(raw, utf8);
        date = DateTimeValue::fromIso8601(std::string_view(utf8));
    }
    if (!date) return false;
    out = *date;
    return true;
}

// Any number, cut toward zero, within int64 (jsonread::asTruncatingInt).
bool readField(JsonOnDemand& json, OnDemandValue& value, int, int64_t& out) {
    if (json.kind(value) != OnDemandKind::Number) return false;
    const JsonOnDemand::Number n = json.number(value);
    if (const auto* i = std::get_if<int64_t>(&n)) {
        out = *i;
        return true;
    }
    if (const auto* u = std::get_if<uint64_t>(&n)) {
        if (*u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
        out = static_cast<int64_t>(*u);
        return true;
    }
    const double d = std::trunc(std::get<double>(n));
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return false;
    out = static_cast<int64_t>(d);
    return true;
}

bool readField(JsonOnDemand& json, OnDemandValue& value, int depth, QStringList& out) {
    if (json.kind(value) != OnDemandKind::Array) return false;
    JsonOnDemand::Array array = json.array(value, depth);
    QStringList list;
    bool ok = true;
    json.forEachElement(array, [&](OnDemandValue& element) {
        if (json.kind(element) != OnDemandKind::String) return ok = false;
        list.append(json.text(element));
        return true;
    });
    if (!ok) return false;
    out = std::move(list);
    return true;
}

bool readField(JsonOnDemand& json, OnDemandValue& value, int depth, std::vector<OpaqueJson>& out) {
    if (json.kind(value) != OnDemandKind::Array) return false;
    JsonOnDemand::Array array = json.array(value, depth);
    std::vector<OpaqueJson> list;
    bool ok = true;
    json.forEachElement(array, [&](OnDemandValue& element) {
        if (json.kind(element) != OnDemandKind::Object) return ok = false;
        list.emplace_back(json.build(element, depth + 1));
        return true;
    });
    if (!ok) return false;
    out = std::move(list);
    return true;
}

bool readField(JsonOnDemand& json, OnDemandValue& value, int depth, OpaqueJson& out) {
    if (json.kind(value) != OnDemandKind::Object) return false;
    out = OpaqueJson(json.build(value, depth));
    return true;
}

// A strict integer ("d", "p" of a descriptor) within the stored bounds; false
// otherwise, so that the tolerant reader reports it.
bool readBoundedInt(JsonOnDemand& json, OnDemandValue& value, int64_t low, int64_t high, std::optional<int64_t>& out) {
    switch (json.kind(value)) {
        case OnDemandKind::Null: json.null(value); out.reset(); return true;
        case OnDemandKind::Number: break;
        default: return false;
    }
    const JsonOnDemand::Number n = json.number(value);
    int64_t v;
    if (const auto* i = std::get_if<int64_t>(&n)) {
        v = *i;
    } else if (const auto* u = std::get_if<uint64_t>(&n); u && *u <= static_cast<uint64_t>(high)) {
        v = static_cast<int64_t>(*u);
    } else {
        return false;
    }
    if (v < low || v > high) return false;
    out = v;
    return true;
}

// TotpUrlDescriptor::readOptional: null or absent, or {"s", "a"?, "d"?, "p"?}.
bool readField(JsonOnDemand& json, OnDemandValue& value, int depth, std::optional<TotpUrlDescriptor>& out) {
    switch (json.kind(value)) {
        case OnDemandKind::Null: json.null(value); out.reset(); return true;
        case OnDemandKind::Object: break;
        default: return false;
    }
    JsonOnDemand::Object object = json.object(value, depth);
    TotpUrlDescriptor d;
    bool hasSecret = false;
    bool ok = true;
    json.forEachField(object, [&](const JsonOnDemand::Key& key, OnDemandValue& member) {
        if (key.escaped) return ok = false;
        if (key.raw == "s") {
            ok = hasSecret = readField(json, member, depth + 1, d.secret);
        } else if (key.raw == "a") {
            ok = readField(json, member, depth + 1, d.algorithm);
        } else if (key.raw == "d") {
            ok = readBoundedInt(json, member, TotpUrlDescriptor::kMinDigits, TotpUrlDescriptor::kMaxDigits, d.digits);
        } else if (key.raw == "p") {
            ok = readBoundedInt(json, member, TotpUrlDescriptor::kMinPeriod, TotpUrlDescriptor::kMaxPeriod, d.period);
        } else {
            json.validate(member, depth + 1);
        }
        return ok;
    });
    if (!ok || !hasSecret) return false;
    out = std::move(d);
    return true;
}

template <class T>
constexpr bool isOptionalEventField = false;
template <class T>
constexpr bool isOptionalEventField<std::optional<T>> = true;

// ---- kinds --------------------------------------------------------------------

// Reads every member of the object into the kind's fields (a name given twice
// takes its last value); false when a field is missing or unreadable.
template <class Event>
std::optional<TessarynEvent> readEventKind(JsonOnDemand& json, JsonOnDemand::Object& object, int depth) {
    Event event{};
    constexpr auto fields = Event::fields();
    constexpr std::size_t count = std::tuple_size_v<std::decay_t<decltype(fields)>>;
    std::array<bool, count + 1> seen{};
    bool ok = true;
    json.forEachField(object, [&](const JsonOnDemand::Key& key, OnDemandValue& value) {
        if (key.escaped) return ok = false;
        bool matched = false;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((!matched && key.raw == std::get<I>(fields).key
                  ? (matched = true, seen[I] = true,
                     ok = readField(json, value, depth + 1, event.*(std::get<I>(fields).member)))
                  : false),
             ...);
        }(std::make_index_sequence<count>{});
        if (!matched) json.validate(value, depth + 1);  // "T" (checked by the caller) or a name no field has
        return ok;
    });
    if (!ok) return std::nullopt;
    bool complete = true;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((complete = complete && (seen[I] || isOptionalEventField<std::decay_t<decltype(event.*(std::get<I>(fields).member))>>)),
         ...);
    }(std::make_index_sequence<count>{});
    if (!complete) return std::nullopt;
    return TessarynEvent(std::move(event));
}

using EventKindReader = std::optional<TessarynEvent> (*)(JsonOnDemand&, JsonOnDemand::Object&, int);

template <std::size_t... I>
std::unordered_map<std::string_view, EventKindReader> makeEventKindReaders(std::index_sequence<I...>) {
    std::unordered_map<std::string_view, EventKindReader> readers;
    (readers.emplace(std::variant_alternative_t<I, TessarynEventVariant>::tag,
                     &readEventKind<std::variant_alternative_t<I, TessarynEventVariant>>),
     ...);
    return readers;
}

const std::unordered_map<std::string_view, EventKindReader>& eventKindReaders() {
    static const auto readers = makeEventKindReaders(std::make_index_sequence<std::variant_size_v<TessarynEventVariant>>{});
    return readers;
}

}  // namespace

TessarynEvent TessarynEventReader::readSafe(JsonOnDemand& json, JsonOnDemand::Object& object, int depth) {
    // First look: the tag, the last "T" as in a parsed object. Values are only
    // skipped here; the second walk checks them.
    std::string_view tag;
    int tags = 0;
    bool quick = true;
    json.forEachField(object, [&](const JsonOnDemand::Key& key, OnDemandValue& value) {
        if (key.escaped) return quick = false;
        if (key.raw == "T") {
            ++tags;
            if (json.kind(value) != OnDemandKind::String) return quick = false;
            tag = json.rawString(value);
            if (std::memchr(tag.data(), '\\', tag.size()) != nullptr) return quick = false;
        }
        return true;
    });
    if (quick && tags == 1) {
        const auto& readers = eventKindReaders();
        if (const auto reader = readers.find(tag); reader != readers.end()) {
            json.rewind(object);
            if (std::optional<TessarynEvent> event = reader->second(json, object, depth)) return std::move(*event);
        }
    }
    // Anything unusual: the tree, read by the tolerant reader (same result, same report).
    json.rewind(object);
    return TessarynEvent::fromJsonSafe(json.buildObject(object, depth));
}
