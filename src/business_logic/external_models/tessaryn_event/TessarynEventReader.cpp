#include "business_logic/external_models/tessaryn_event/TessarynEventReader.h"

#include <QHash>

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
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

QString readerTextOf(JsonOnDemand& json, std::string_view raw, EventFieldText texts) {
    return texts == EventFieldText::Shareable ? json.sharedTextOf(raw) : json.textOf(raw);
}

bool readField(JsonOnDemand& json, OnDemandValue& value, int, EventFieldText texts, QString& out) {
    std::string_view raw;
    if (!json.rawStringIf(value, raw)) return false;
    out = readerTextOf(json, raw, texts);
    return true;
}

bool readField(JsonOnDemand& json, OnDemandValue& value, int, EventFieldText texts, std::optional<QString>& out) {
    if (std::string_view raw; json.rawStringIf(value, raw)) {
        out = readerTextOf(json, raw, texts);
        return true;
    }
    switch (json.kind(value)) {
        case OnDemandKind::Null: json.null(value); out.reset(); return true;
        case OnDemandKind::String: out = readerText(json, value, texts); return true;
        default: return false;
    }
}

bool readField(JsonOnDemand& json, OnDemandValue& value, int, EventFieldText, DateTimeValue& out) {
    std::string_view raw;
    if (!json.rawStringIf(value, raw)) return false;
    // A backslash is no date character: raw bytes with an escape read as no
    // date, and are read again decoded.
    std::optional<DateTimeValue> date = DateTimeValue::fromIso8601(raw);
    if (!date && std::memchr(raw.data(), '\\', raw.size()) != nullptr) {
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
        std::string_view raw;
        if (!json.rawStringIf(element, raw)) return ok = false;
        list.append(readerTextOf(json, raw, texts));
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

// A member name against a field's (the field's length is mostly known when inlined).
inline bool eventKeyIs(std::string_view name, std::string_view fieldKey) {
    return name.size() == fieldKey.size() && std::memcmp(name.data(), fieldKey.data(), fieldKey.size()) == 0;
}

template <class T>
constexpr bool isOptionalEventField = false;
template <class T>
constexpr bool isOptionalEventField<std::optional<T>> = true;

// ---- kinds --------------------------------------------------------------------

// The event read, when ok and every field that is not optional was seen (ok
// is then left true); else an empty event, to be dropped (ok false).
template <class Event, std::size_t N>
TessarynEvent completedEvent(Event&& event, const std::array<bool, N>& seen, bool& ok) {
    constexpr auto fields = std::decay_t<Event>::fields();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((ok = ok && (seen[I] || isOptionalEventField<std::decay_t<decltype(event.*(std::get<I>(fields).member))>>)), ...);
    }(std::make_index_sequence<std::tuple_size_v<std::decay_t<decltype(fields)>>>{});
    if (!ok) return TessarynEvent(UnknownEvent{});
    return TessarynEvent(std::move(event));
}


// Reads every member of the object into the kind's fields (a name given twice
// takes its last value). ok is false when a field is missing or unreadable (the
// event returned is then an empty one, to be dropped). The event is returned,
// not wrapped, so that it is built where the caller keeps it.
template <class Event>
TessarynEvent readEventKind(JsonOnDemand& json, JsonOnDemand::Object& object, int depth, bool& ok) {
    Event event{};
    constexpr auto fields = Event::fields();
    constexpr std::size_t count = std::tuple_size_v<std::decay_t<decltype(fields)>>;
    std::array<bool, count + 1> seen{};
    ok = true;
    int tags = 0;
    // Members mostly come in the fields' order (as this system writes them):
    // the field after the last one matched is tried first.
    std::size_t expected = 0;
    json.forEachMember(object, [&](JsonOnDemand::Field& field, OnDemandValue& value) {
        // A name with an escape matches no field here (the tree reader takes it).
        std::size_t matched = count;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            static_cast<void>(
                ((expected == I && JsonOnDemand::keyIs(field, std::get<I>(fields).key) ? (matched = I, true) : false) ||
                 ...) ||
                ((JsonOnDemand::keyIs(field, std::get<I>(fields).key) ? (matched = I, true) : false) || ...));
        }(std::make_index_sequence<count>{});
        if (matched < count) {
            seen[matched] = true;
            expected = matched + 1;
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                static_cast<void>(
                    ((matched == I
                          ? (ok = readField(json, value, depth + 1,
                                            std::get<I>(fields).secret ? EventFieldText::Secret : EventFieldText::Shareable,
                                            event.*(std::get<I>(fields).member)),
                             true)
                          : false) ||
                     ...));
            }(std::make_index_sequence<count>{});
            return ok;
        }
        if (JsonOnDemand::keyIs(field, "T")) {
            // The tag was found before this walk: it must be there once, as this kind's, unescaped.
            ++tags;
            if (json.kind(value) != OnDemandKind::String) return ok = false;
            return ok = json.rawString(value) == Event::tag;
        }
        if (json.key(field).escaped) return ok = false;
        json.validate(value, depth + 1);  // a name no field has
        return ok;
    });
    ok = ok && tags == 1;
    return completedEvent(std::move(event), seen, ok);
}

// ---- fields of a parsed document -------------------------------------------------
// As the fields above, from values the document parser has checked and decoded.

using DomElement = JsonDom::Element;
using DomType = simdjson::dom::element_type;

QString domReaderText(JsonDom& json, std::string_view utf8, EventFieldText texts) {
    return texts == EventFieldText::Shareable ? json.sharedText(utf8) : JsonDom::text(utf8);
}

bool readDomField(JsonDom& json, DomElement value, EventFieldText texts, QString& out) {
    std::string_view utf8;
    if (value.get_string().get(utf8) != simdjson::SUCCESS) return false;
    out = domReaderText(json, utf8, texts);
    return true;
}

bool readDomField(JsonDom& json, DomElement value, EventFieldText texts, std::optional<QString>& out) {
    if (std::string_view utf8; value.get_string().get(utf8) == simdjson::SUCCESS) {
        out = domReaderText(json, utf8, texts);
        return true;
    }
    if (!value.is_null()) return false;
    out.reset();
    return true;
}

bool readDomField(JsonDom&, DomElement value, EventFieldText, DateTimeValue& out) {
    std::string_view utf8;
    if (value.get_string().get(utf8) != simdjson::SUCCESS) return false;
    std::optional<DateTimeValue> date = DateTimeValue::fromIso8601(utf8);
    if (!date) return false;
    out = *date;
    return true;
}

// Any number, cut toward zero, within int64 (jsonread::asTruncatingInt).
bool readDomField(JsonDom&, DomElement value, EventFieldText, int64_t& out) {
    switch (value.type()) {
        case DomType::INT64: out = value.get_int64().value_unsafe(); return true;
        case DomType::UINT64: return false;  // beyond int64
        case DomType::DOUBLE: {
            const double d = std::trunc(value.get_double().value_unsafe());
            if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return false;
            out = static_cast<int64_t>(d);
            return true;
        }
        default: return false;
    }
}

bool readDomField(JsonDom& json, DomElement value, EventFieldText texts, QStringList& out) {
    JsonDom::Array array;
    if (value.get_array().get(array) != simdjson::SUCCESS) return false;
    QStringList list;
    list.reserve(static_cast<qsizetype>(array.size()));
    for (const DomElement element : array) {
        std::string_view utf8;
        if (element.get_string().get(utf8) != simdjson::SUCCESS) return false;
        list.append(domReaderText(json, utf8, texts));
    }
    out = std::move(list);
    return true;
}

bool readDomField(JsonDom&, DomElement value, EventFieldText, std::vector<OpaqueJson>& out) {
    JsonDom::Array array;
    if (value.get_array().get(array) != simdjson::SUCCESS) return false;
    std::vector<OpaqueJson> list;
    for (const DomElement element : array) {
        if (!element.is_object()) return false;
        list.emplace_back(JsonDom::build(element));
    }
    out = std::move(list);
    return true;
}

bool readDomField(JsonDom&, DomElement value, EventFieldText, OpaqueJson& out) {
    if (!value.is_object()) return false;
    out = OpaqueJson(JsonDom::build(value));
    return true;
}

// A strict integer ("d", "p" of a descriptor) within the stored bounds; false otherwise.
bool readDomBoundedInt(DomElement value, int64_t low, int64_t high, std::optional<int64_t>& out) {
    if (value.is_null()) {
        out.reset();
        return true;
    }
    int64_t v;
    if (value.get_int64().get(v) != simdjson::SUCCESS) return false;  // another type, or beyond int64
    if (v < low || v > high) return false;
    out = v;
    return true;
}

// TotpUrlDescriptor::readOptional: null or absent, or {"s", "a"?, "d"?, "p"?}.
bool readDomField(JsonDom& json, DomElement value, EventFieldText, std::optional<TotpUrlDescriptor>& out) {
    if (value.is_null()) {
        out.reset();
        return true;
    }
    JsonDom::Object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) return false;
    TotpUrlDescriptor d;
    bool hasSecret = false;
    for (const simdjson::dom::key_value_pair member : object) {
        bool ok = true;
        if (member.key == "s") {
            ok = hasSecret = readDomField(json, member.value, EventFieldText::Secret, d.secret);
        } else if (member.key == "a") {
            ok = readDomField(json, member.value, EventFieldText::Shareable, d.algorithm);
        } else if (member.key == "d") {
            ok = readDomBoundedInt(member.value, TotpUrlDescriptor::kMinDigits, TotpUrlDescriptor::kMaxDigits, d.digits);
        } else if (member.key == "p") {
            ok = readDomBoundedInt(member.value, TotpUrlDescriptor::kMinPeriod, TotpUrlDescriptor::kMaxPeriod, d.period);
        }
        if (!ok) return false;
    }
    if (!hasSecret) return false;
    out = std::move(d);
    return true;
}

// An event object's members, gathered once.
struct DomEventMember {
    std::string_view key;
    DomElement value;
};
constexpr std::size_t kDomEventMaxMembers = 24;

// Reads the members into the kind's fields (a name given twice takes its last
// value); "T" was checked by the caller. ok is false when a field is missing or
// unreadable (the event returned is then an empty one, to be dropped).
template <class Event>
TessarynEvent readDomEventKind(JsonDom& json, const DomEventMember* members, std::size_t memberCount, bool& ok) {
    Event event{};
    constexpr auto fields = Event::fields();
    constexpr std::size_t count = std::tuple_size_v<std::decay_t<decltype(fields)>>;
    std::array<bool, count + 1> seen{};
    ok = true;
    std::size_t expected = 0;  // members mostly come in the fields' order
    for (std::size_t m = 0; m < memberCount && ok; ++m) {
        const std::string_view name = members[m].key;
        std::size_t matched = count;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            static_cast<void>(
                ((expected == I && eventKeyIs(name, std::get<I>(fields).key) ? (matched = I, true) : false) || ...) ||
                ((eventKeyIs(name, std::get<I>(fields).key) ? (matched = I, true) : false) || ...));
        }(std::make_index_sequence<count>{});
        if (matched == count) continue;  // the tag, or a name no field has
        seen[matched] = true;
        expected = matched + 1;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            static_cast<void>(
                ((matched == I
                      ? (ok = readDomField(json, members[m].value,
                                           std::get<I>(fields).secret ? EventFieldText::Secret : EventFieldText::Shareable,
                                           event.*(std::get<I>(fields).member)),
                         true)
                      : false) ||
                 ...));
        }(std::make_index_sequence<count>{});
    }
    return completedEvent(std::move(event), seen, ok);
}

using DomEventKindReader = TessarynEvent (*)(JsonDom&, const DomEventMember*, std::size_t, bool&);

using EventKindReader = TessarynEvent (*)(JsonOnDemand&, JsonOnDemand::Object&, int, bool&);

// The kinds' readers by tag: an open-addressing table hashed on the tag's
// length and a few of its bytes, each hit checked against the whole tag.
class EventKindReaders {
public:
    EventKindReaders() {
        fill(std::make_index_sequence<std::variant_size_v<TessarynEventVariant>>{});
    }

    EventKindReader find(std::string_view tag) const {
        const Entry* entry = entryOf(tag);
        return entry != nullptr ? entry->reader : nullptr;
    }
    DomEventKindReader findDom(std::string_view tag) const {
        const Entry* entry = entryOf(tag);
        return entry != nullptr ? entry->domReader : nullptr;
    }

private:
    static constexpr std::size_t kSlots = 256;  // a power of two, well above the number of kinds
    struct Entry {
        std::string_view tag;
        EventKindReader reader = nullptr;
        DomEventKindReader domReader = nullptr;
    };

    const Entry* entryOf(std::string_view tag) const {
        if (tag.empty()) return nullptr;
        for (std::size_t slot = slotOf(tag);; slot = (slot + 1) & (kSlots - 1)) {
            const Entry& entry = m_entries[slot];
            if (entry.reader == nullptr) return nullptr;
            if (eventKeyIs(tag, entry.tag)) return &entry;
        }
    }

    static std::size_t slotOf(std::string_view tag) {
        const auto byte = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(tag[at])); };
        const std::size_t n = tag.size();
        return (n * 131 + byte(0) * 7 + byte(n / 2) * 31 + byte(n - 1) * 17 + byte(n * 3 / 4) * 5) & (kSlots - 1);
    }

    template <std::size_t... I>
    void fill(std::index_sequence<I...>) {
        (add(std::variant_alternative_t<I, TessarynEventVariant>::tag,
             &readEventKind<std::variant_alternative_t<I, TessarynEventVariant>>,
             &readDomEventKind<std::variant_alternative_t<I, TessarynEventVariant>>),
         ...);
    }

    void add(std::string_view tag, EventKindReader reader, DomEventKindReader domReader) {
        std::size_t slot = slotOf(tag);
        while (m_entries[slot].reader != nullptr) slot = (slot + 1) & (kSlots - 1);
        m_entries[slot] = {tag, reader, domReader};
    }

    std::array<Entry, kSlots> m_entries{};
};

const EventKindReaders& eventKindReaders() {
    static const EventKindReaders readers;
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

// The first tag member ("T":"tag", as this system writes it, without escapes)
// in the text after `from`, looked for in a bounded span; empty when none is
// found. Inside a string a quote is escaped, so these bytes only occur as a
// member; it may be another object's (a nested one, or the next event when this
// one has no tag): a guess that the kind's reader checks.
std::string_view eventTagAhead(const char* from, const char* end) {
    constexpr std::ptrdiff_t kSpan = 4096;
    if (from == nullptr || from >= end) return {};
    if (end - from > kSpan) end = from + kSpan;
    const char* p = from;
    while (p < end) {
        const char* t = static_cast<const char*>(std::memchr(p, 'T', static_cast<std::size_t>(end - p)));
        if (t == nullptr) return {};
        if (t > from && t[-1] == '"' && end - t > 4 && t[1] == '"' && t[2] == ':' && t[3] == '"') {
            const char* const tag = t + 4;
            const char* close = tag;
            while (close < end && *close != '"' && *close != '\\') ++close;
            if (close >= end || *close != '"') return {};
            return std::string_view(tag, static_cast<std::size_t>(close - tag));
        }
        p = t + 1;
    }
    return {};
}

}  // namespace

TessarynEvent TessarynEventReader::readSafe(JsonOnDemand& json, JsonOnDemand::Object& object, int depth) {
    const EventKindReaders& readers = eventKindReaders();
    // One event object, returned by name on every path so that it is built in
    // the caller's place.
    bool read = false;
    // First look: the tag, guessed from the text ahead; the kind's reader checks it.
    const EventKindReader ahead = readers.find(eventTagAhead(json.here(), json.textEnd()));
    TessarynEvent event = ahead != nullptr ? ahead(json, object, depth, read) : TessarynEvent(UnknownEvent{});
    if (read) return event;
    if (ahead != nullptr) json.rewind(object);
    // Then from the end of the object's text, which is only skipped over (this
    // system writes the tag last). Otherwise the members are walked for the
    // last "T", as in a parsed object, their values only skipped.
    std::string_view tag = trailingEventTag(json.skim(object));
    EventKindReader reader = readers.find(tag);
    bool quick = true;
    if (reader == nullptr) {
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
    if (quick && reader != nullptr && reader != ahead) {
        event = reader(json, object, depth, read);
        if (read) return event;
        json.rewind(object);
    }
    // Anything unusual: the tree, read by the tolerant reader (same result, same report).
    event = TessarynEvent::fromJsonSafe(json.buildObject(object, depth));
    return event;
}

TessarynEvent TessarynEventReader::readSafe(JsonDom& json, JsonDom::Element object) {
    bool read = false;
    TessarynEvent event = readQuick(json, object, read);
    // Anything unusual: the tree, read by the tolerant reader (same result, same report).
    if (!read) event = TessarynEvent::fromJsonSafe(JsonDom::build(object));
    return event;
}

TessarynEvent TessarynEventReader::readQuick(JsonDom& json, JsonDom::Element object, bool& read) {
    // The members gathered once, the tag found among them (this system writes it last).
    std::array<DomEventMember, kDomEventMaxMembers> members;
    std::size_t count = 0;
    int tags = 0;
    std::string_view tag;
    bool quick = true;
    for (const simdjson::dom::key_value_pair member : JsonDom::objectOf(object)) {
        if (count == members.size()) {
            quick = false;
            break;
        }
        members[count++] = {member.key, member.value};
        if (member.key == "T") {
            ++tags;
            if (member.value.get_string().get(tag) != simdjson::SUCCESS) quick = false;
        }
    }
    const DomEventKindReader reader = quick && tags == 1 ? eventKindReaders().findDom(tag) : nullptr;
    // One event object, returned by name on its one path so that it is built
    // in the caller's place (a second return would move it there).
    read = false;
    TessarynEvent event = reader != nullptr ? reader(json, members.data(), count, read) : TessarynEvent(UnknownEvent{});
    return event;
}
