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

// A field's secrecy: the texts of fields that are not secret may be shared
// between events (JsonOnDemand::sharedText); a secret's never are.
enum class EventFieldText { Secret, Shareable };

QString readerText(JsonOnDemand& json, OnDemandValue& value, EventFieldText texts) {
    return texts == EventFieldText::Shareable ? json.sharedText(value) : json.text(value);
}

bool readField(JsonOnDemand& json, OnDemandValue& value, int, EventFieldText texts, QString& out) {
    if (json.kind(value) != OnDemandKind::String) return false;
    out = readerText(json, value, texts);
    return true;
}

bool readField(JsonOnDemand& json, OnDemandValue& value, int, EventFieldText texts, std::optional<QString>& out) {
    switch (json.kind(value)) {
        case OnDemandKind::Null: json.null(value); out.reset(); return true;
        case OnDemandKind::String: out = readerText(json, value, texts); return true;
        default: return false;
    }
}

bool readField(JsonOnDemand& json, OnDemandValue& value, int, EventFieldText, DateTimeValue& out) {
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
bool readField(JsonOnDemand& json, OnDemandValue& value, int, EventFieldText, int64_t& out) {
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

bool readField(JsonOnDemand& json, OnDemandValue& value, int depth, EventFieldText texts, QStringList& out) {
    if (json.kind(value) != OnDemandKind::Array) return false;
    JsonOnDemand::Array array = json.array(value, depth);
    QStringList list;
    bool ok = true;
    json.forEachElement(array, [&](OnDemandValue& element) {
        if (json.kind(element) != OnDemandKind::String) return ok = false;
        list.append(readerText(json, element, texts));
        return true;
    });
    if (!ok) return false;
    out = std::move(list);
    return true;
}

bool readField(JsonOnDemand& json, OnDemandValue& value, int depth, EventFieldText, std::vector<OpaqueJson>& out) {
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

bool readField(JsonOnDemand& json, OnDemandValue& value, int depth, EventFieldText, OpaqueJson& out) {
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
bool readField(JsonOnDemand& json, OnDemandValue& value, int depth, EventFieldText, std::optional<TotpUrlDescriptor>& out) {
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
            ok = hasSecret = readField(json, member, depth + 1, EventFieldText::Secret, d.secret);
        } else if (key.raw == "a") {
            ok = readField(json, member, depth + 1, EventFieldText::Shareable, d.algorithm);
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
    int tags = 0;
    json.forEachField(object, [&](const JsonOnDemand::Key& key, OnDemandValue& value) {
        if (key.escaped) return ok = false;
        bool matched = false;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((!matched && key.raw == std::get<I>(fields).key
                  ? (matched = true, seen[I] = true,
                     ok = readField(json, value, depth + 1,
                                    std::get<I>(fields).secret ? EventFieldText::Secret : EventFieldText::Shareable,
                                    event.*(std::get<I>(fields).member)))
                  : false),
             ...);
        }(std::make_index_sequence<count>{});
        if (matched) return ok;
        if (key.raw == "T") {
            // The tag was found before this walk: it must be there once, as this kind's, unescaped.
            ++tags;
            if (json.kind(value) != OnDemandKind::String) return ok = false;
            return ok = json.rawString(value) == Event::tag;
        }
        json.validate(value, depth + 1);  // a name no field has
        return ok;
    });
    if (!ok || tags != 1) return std::nullopt;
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

bool eventTagIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view eventTagTrimmedEnd(std::string_view text) {
    while (!text.empty() && eventTagIsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The value of a last member "T" holding a string without escapes, from the
// text of an event's object ({...,"T":"tag"} as this system writes it); empty
// when the object does not end that way. A guess that the reader checks.
std::string_view trailingEventTag(std::string_view object) {
    if (object.empty() || object.back() != '}') return {};
    object = eventTagTrimmedEnd(object.substr(0, object.size() - 1));
    if (object.empty() || object.back() != '"') return {};
    object.remove_suffix(1);
    const std::size_t open = object.rfind('"');
    if (open == std::string_view::npos || open == 0 || object[open - 1] == '\\') return {};
    const std::string_view tag = object.substr(open + 1);
    if (tag.find('\\') != std::string_view::npos) return {};
    object = eventTagTrimmedEnd(object.substr(0, open));
    if (object.empty() || object.back() != ':') return {};
    object = eventTagTrimmedEnd(object.substr(0, object.size() - 1));
    constexpr std::string_view kTagKey = "\"T\"";
    if (object.size() <= kTagKey.size() || object.substr(object.size() - kTagKey.size()) != kTagKey) return {};
    object = eventTagTrimmedEnd(object.substr(0, object.size() - kTagKey.size()));
    if (object.empty() || (object.back() != ',' && object.back() != '{')) return {};
    return tag;
}

}  // namespace

TessarynEvent TessarynEventReader::readSafe(JsonOnDemand& json, JsonOnDemand::Object& object, int depth) {
    const auto& readers = eventKindReaders();
    // First look: the tag. This system writes it last, so it is first guessed
    // from the end of the object's text, which is only skipped over; the
    // kind's reader then checks it. Otherwise the members are walked for the
    // last "T", as in a parsed object, their values only skipped.
    std::string_view tag = trailingEventTag(json.skim(object));
    auto reader = readers.find(tag);
    bool quick = true;
    if (reader == readers.end()) {
        int tags = 0;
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
        json.rewind(object);
        quick = quick && tags == 1;
        reader = readers.find(tag);
    }
    if (quick && reader != readers.end()) {
        if (std::optional<TessarynEvent> event = reader->second(json, object, depth)) return std::move(*event);
        json.rewind(object);
    }
    // Anything unusual: the tree, read by the tolerant reader (same result, same report).
    return TessarynEvent::fromJsonSafe(json.buildObject(object, depth));
}
