#pragma once

// What the closed families of records told apart by their "T" key (vault
// events, trusted-contact messages) share: reading by tag, writing, hashing,
// text forms of a std::variant whose alternatives declare `tag` and `fields()`
// (EventFields.h), and the report of an unreadable member.
//
// Only the families' sources include this header.

#include "business_logic/external_models/tessaryn_event/EventFields.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/JsonUnionTypeError.h"

#include <QString>

#include <array>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace taggedunion {

template <class Union>
struct TagReader {
    std::string_view tag;
    Union (*read)(const Json&);
};

template <class Union, class Kind>
Union readKind(const Json& object) {
    return EventCodec<Kind>::read(object);
}

// One reader per alternative, in the variant's order (the order in which tags are tried).
template <class Union, class Variant, std::size_t... I>
constexpr auto makeTagReaders(std::index_sequence<I...>) {
    return std::array<TagReader<Union>, sizeof...(I)>{
        TagReader<Union>{std::variant_alternative_t<I, Variant>::tag,
                         &readKind<Union, std::variant_alternative_t<I, Variant>>}...};
}

template <class Union, class Variant>
inline constexpr auto kTagReaders =
    makeTagReaders<Union, Variant>(std::make_index_sequence<std::variant_size_v<Variant>>{});

template <class Union, class Variant>
constexpr bool tagsAreDistinct() {
    const auto& readers = kTagReaders<Union, Variant>;
    for (std::size_t i = 0; i < readers.size(); ++i)
        for (std::size_t j = i + 1; j < readers.size(); ++j)
            if (readers[i].tag == readers[j].tag) return false;
    return true;
}

// The alternative named by "T", read field by field. Raises JsonTypeError for a
// root that is not an object or a bad field, JsonUnionTypeError (className)
// when "T" is absent or names no alternative.
template <class Union, class Variant>
Union readByTag(const Json& object, const std::string& className) {
    static_assert(tagsAreDistinct<Union, Variant>(), "two alternatives share a tag");
    jsonread::object(object);
    const auto t = object.find("T");
    const Json* tag = t == object.end() ? nullptr : &*t;
    if (tag && tag->is_string()) {
        const std::string& text = tag->get_ref<const std::string&>();
        for (const TagReader<Union>& entry : kTagReaders<Union, Variant>)
            if (entry.tag == text) return entry.read(object);
    }
    throw JsonUnionTypeError(className, tag);
}

// The alternative's fields in declaration order, then "T".
template <class Variant>
Json write(const Variant& value) {
    return std::visit([](const auto& v) { return EventCodec<std::decay_t<decltype(v)>>::write(v); }, value);
}

template <class Variant>
std::string_view tagOf(const Variant& value) {
    return std::visit([](const auto& v) { return std::decay_t<decltype(v)>::tag; }, value);
}

// Seeded by the alternative's position, so that two alternatives with equal
// fields hash apart.
template <class Variant>
std::size_t hash(const Variant& value, std::size_t seed) {
    return std::visit(
        [&](const auto& v) { return EventCodec<std::decay_t<decltype(v)>>::hash(v, seed + value.index()); }, value);
}

// "<className>.<tag>(field: value, ...)", secret fields as "***".
template <class Variant>
QString text(const Variant& value, const QString& className) {
    return std::visit(
        [&](const auto& v) {
            using Kind = std::decay_t<decltype(v)>;
            return EventCodec<Kind>::text(v, className + QLatin1Char('.') + textform::of(Kind::tag));
        },
        value);
}

// Reports a member that could not be read under context, naming only the kind
// of error and the key, never the member's content: a JsonUnionTypeError (whose
// message quotes "T") as a format error at "T", any other error than a JSON
// one as "unreadable <what>".
void reportUnreadable(std::exception_ptr error, const QString& context, std::string_view what);

}  // namespace taggedunion
