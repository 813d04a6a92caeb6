/*
 * Turns an event into compact JSON text, appended to the caller's string without clearing it
 * first. The event's variant picks the kind, whose field table gives the keys and members, and
 * overload resolution on each member's type picks the appendValue that writes it. A new field type
 * therefore needs its own overload here.
 */
#include "business_logic/external_models/tessaryn_event/TessarynEventWriter.h"

#include "business_logic/services/foundation/CompactJsonWriter.h"

#include <tuple>
#include <type_traits>

namespace {

// One overload per field type, writing what eventfield::write gives.
void appendValue(std::string& out, const QString& value) { compactjson::appendString(out, value); }

void appendValue(std::string& out, const std::optional<QString>& value) {
    // An empty optional keeps its key with a null value; the field is not left out.
    if (value) {
        compactjson::appendString(out, *value);
    } else {
        out += "null";
    }
}

void appendValue(std::string& out, const DateTimeValue& value) {
    // The ISO-8601 form is ASCII digits and separators: nothing to escape.
    out += '"';
    value.appendIso8601(out);
    out += '"';
}

void appendValue(std::string& out, int64_t value) { compactjson::appendInt(out, value); }

void appendValue(std::string& out, const QStringList& value) {
    out += '[';
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i > 0) out += ',';
        compactjson::appendString(out, value[i]);
    }
    out += ']';
}

void appendValue(std::string& out, const std::vector<OpaqueJson>& value) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ',';
        compactjson::appendJson(out, value[i].json());
    }
    out += ']';
}

void appendValue(std::string& out, const std::optional<TotpUrlDescriptor>& value) {
    if (!value) {
        out += "null";
        return;
    }
    // As TotpUrlDescriptor::toJson: "s", then "a", "d" and "p" when present.
    out += '{';
    compactjson::appendKey(out, "s");
    compactjson::appendString(out, value->secret);
    // Unlike an event's own fields, an empty member is left out with its comma: secret "X" with
    // only digits 6 gives {"s":"X","d":6}.
    if (value->algorithm) {
        out += ',';
        compactjson::appendKey(out, "a");
        compactjson::appendString(out, *value->algorithm);
    }
    if (value->digits) {
        out += ',';
        compactjson::appendKey(out, "d");
        compactjson::appendInt(out, *value->digits);
    }
    if (value->period) {
        out += ',';
        compactjson::appendKey(out, "p");
        compactjson::appendInt(out, *value->period);
    }
    out += '}';
}

void appendValue(std::string& out, const OpaqueJson& value) { compactjson::appendJson(out, value.json()); }

// The kind's fields in declaration order, then "T" (as EventCodec::write).
template <class Event>
void appendEvent(const Event& event, std::string& out) {
    out += '{';
    // Each field ends with a comma because "T" always follows; a kind without fields gives
    // {"T":"tag"}.
    std::apply(
        [&](const auto&... f) {
            ((compactjson::appendKey(out, f.key), appendValue(out, event.*(f.member)), out += ','), ...);
        },
        Event::fields());
    compactjson::appendKey(out, "T");
    out += '"';
    // The tag is copied unescaped, so it must hold no quote, backslash or control character.
    // TessarynEventReader looks for it at the end of the object.
    out += Event::tag;
    out += "\"}";
}

}  // namespace

void TessarynEventWriter::appendCompact(const TessarynEvent& event, std::string& out) {
    std::visit([&out](const auto& e) { appendEvent(e, out); }, event.variant());
}

void TessarynEventWriter::appendCompactSafe(const TessarynEvent& event, std::string& out) {
    // Unknown content is written as it was kept, with no "T" added here.
    if (const auto* unknown = event.getIf<UnknownEvent>()) {
        compactjson::appendJson(out, unknown->content.json());
        return;
    }
    appendCompact(event, out);
}
