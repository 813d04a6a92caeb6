#pragma once

// The field machinery shared by every vault event kind.
//
// An event kind is a plain struct that declares its tag and a table of field
// descriptors (JSON key, member pointer, secret flag):
//
//     struct FolderMoveEvent {
//         static constexpr std::string_view tag = "moveFolder";
//         QString elId;
//         QString parentID;
//         DateTimeValue date;
//         static constexpr auto fields() {
//             using E = FolderMoveEvent;
//             return std::tuple{field("elId", &E::elId), field("parentID", &E::parentID),
//                               field("date", &E::date)};
//         }
//         bool operator==(const FolderMoveEvent&) const = default;
//     };
//
// The reading rule of a field follows from its member's type, through one
// non-template overload per field type (EventFields.cpp):
//
//   QString                              required text
//   std::optional<QString>               optional text (null or missing: absent; written as null)
//   DateTimeValue                        required ISO-8601 date text
//   int64_t                              required number, fraction cut toward zero
//   QStringList                          required array of texts
//   std::vector<OpaqueJson>              required array of JSON objects, kept as they are
//   std::optional<TotpUrlDescriptor>     optional one-time-password descriptor (null when absent)
//   OpaqueJson                           required JSON object, kept as it is
//
// Generic code (EventCodec below) then gives the reader, the writer (fields in
// declaration order, then "T"), the hash and the log text form, in which
// secret fields show as "***".

#include "business_logic/external_models/totp_url_descriptor/TotpUrlDescriptor.h"
#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/Json.h"
#include "business_logic/services/foundation/OpaqueJson.h"
#include "business_logic/services/foundation/TextForm.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

template <class Event, class Member>
struct EventField {
    std::string_view key;
    Member Event::*member;
    bool secret;
};

// A field shown in log text forms.
template <class Event, class Member>
constexpr EventField<Event, Member> field(std::string_view key, Member Event::*member) {
    return {key, member, false};
}

// A field shown as "***" in log text forms (passwords, codes, notes, keys...).
template <class Event, class Member>
constexpr EventField<Event, Member> secretField(std::string_view key, Member Event::*member) {
    return {key, member, true};
}

namespace eventfield {

// One overload per field type; each raises JsonTypeError / JsonFormatError naming the key.
void read(const Json& object, std::string_view key, QString& out);
void read(const Json& object, std::string_view key, std::optional<QString>& out);
void read(const Json& object, std::string_view key, DateTimeValue& out);
void read(const Json& object, std::string_view key, int64_t& out);
void read(const Json& object, std::string_view key, QStringList& out);
void read(const Json& object, std::string_view key, std::vector<OpaqueJson>& out);
void read(const Json& object, std::string_view key, std::optional<TotpUrlDescriptor>& out);
void read(const Json& object, std::string_view key, OpaqueJson& out);

Json write(const QString& value);
Json write(const std::optional<QString>& value);
Json write(const DateTimeValue& value);
Json write(int64_t value);
Json write(const QStringList& value);
Json write(const std::vector<OpaqueJson>& value);
Json write(const std::optional<TotpUrlDescriptor>& value);
Json write(const OpaqueJson& value);

std::size_t hash(const QString& value);
std::size_t hash(const std::optional<QString>& value);
std::size_t hash(const DateTimeValue& value);
std::size_t hash(int64_t value);
std::size_t hash(const QStringList& value);
std::size_t hash(const std::vector<OpaqueJson>& value);
std::size_t hash(const std::optional<TotpUrlDescriptor>& value);
std::size_t hash(const OpaqueJson& value);

// Text forms of non-secret values; a JSON payload shows only its shape.
QString text(const QString& value);
QString text(const std::optional<QString>& value);
QString text(const DateTimeValue& value);
QString text(int64_t value);
QString text(const QStringList& value);
QString text(const std::vector<OpaqueJson>& value);
QString text(const std::optional<TotpUrlDescriptor>& value);
QString text(const OpaqueJson& value);

// Whether a value is present (secret fields show "***" when present, null when absent).
template <class T>
bool present(const T&) {
    return true;
}
template <class T>
bool present(const std::optional<T>& value) {
    return value.has_value();
}

inline void combine(std::size_t& seed, std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace eventfield

// Reader, writer, hash and text form of one event kind, from its field table.
template <class Event>
struct EventCodec {
    // Reads every field in declaration order; "T" was matched by the caller.
    static Event read(const Json& object) {
        Event event{};
        std::apply([&](const auto&... f) { (eventfield::read(object, f.key, event.*(f.member)), ...); },
                   Event::fields());
        return event;
    }

    static Json write(const Event& event) {
        Json object = Json::object();
        std::apply([&](const auto&... f) { ((object[std::string(f.key)] = eventfield::write(event.*(f.member))), ...); },
                   Event::fields());
        object["T"] = std::string(Event::tag);
        return object;
    }

    static std::size_t hash(const Event& event, std::size_t seed) {
        std::apply([&](const auto&... f) { (eventfield::combine(seed, eventfield::hash(event.*(f.member))), ...); },
                   Event::fields());
        return seed;
    }

    static QString text(const Event& event, const QString& name) {
        TextForm form(name);
        std::apply(
            [&](const auto&... f) {
                ((f.secret ? form.raw(f.key, eventfield::present(event.*(f.member)) ? textform::redacted()
                                                                                     : QStringLiteral("null"))
                           : form.raw(f.key, eventfield::text(event.*(f.member)))),
                 ...);
            },
            Event::fields());
        return form.str();
    }
};
