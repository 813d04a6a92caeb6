#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/JsonRead.h"
#include "business_logic/services/foundation/JsonUnionTypeError.h"

#include <algorithm>
#include <array>
#include <limits>

// Every kind's reader, writer, hash and text form are instantiated here only.

namespace {

using Reader = TessarynEvent (*)(const Json&);

struct ReaderEntry {
    std::string_view tag;
    Reader read;
};

template <class E>
TessarynEvent readKind(const Json& object) {
    return EventCodec<E>::read(object);
}

template <std::size_t... I>
constexpr auto makeReaders(std::index_sequence<I...>) {
    return std::array<ReaderEntry, sizeof...(I)>{
        ReaderEntry{std::variant_alternative_t<I, TessarynEventVariant>::tag,
                    &readKind<std::variant_alternative_t<I, TessarynEventVariant>>}...};
}

// In tag order: the order in which tags are tried.
constexpr auto kReaders = makeReaders(std::make_index_sequence<std::variant_size_v<TessarynEventVariant>>{});

constexpr bool tagsAreDistinct() {
    for (std::size_t i = 0; i < kReaders.size(); ++i)
        for (std::size_t j = i + 1; j < kReaders.size(); ++j)
            if (kReaders[i].tag == kReaders[j].tag) return false;
    return true;
}
static_assert(tagsAreDistinct(), "two event kinds share a tag");

const QString kClassName = QStringLiteral("TessarynEvent");

}  // namespace

TessarynEvent TessarynEvent::fromJson(const Json& object) {
    jsonread::object(object);
    const auto t = object.find("T");
    const Json* tag = t == object.end() ? nullptr : &*t;
    if (tag && tag->is_string()) {
        const std::string& text = tag->get_ref<const std::string&>();
        for (const ReaderEntry& entry : kReaders)
            if (entry.tag == text) return entry.read(object);
    }
    throw JsonUnionTypeError(kClassName.toStdString(), tag);
}

TessarynEvent TessarynEvent::fromJsonSafe(const Json& object) {
    try {
        return fromJson(object);
    } catch (const JsonUnionTypeError&) {
        // Its message quotes the "T" value, which comes from the map.
        reportException(std::make_exception_ptr(JsonFormatError("T", "invalid union type")),
                        QStringLiteral("TessarynEvent.fromJsonSafe"));
    } catch (const JsonError&) {
        // Type and format errors name the key and the JSON types only.
        reportException(std::current_exception(), QStringLiteral("TessarynEvent.fromJsonSafe"));
    } catch (...) {
        reportException(std::make_exception_ptr(JsonFormatError("<root>", "unreadable event")),
                        QStringLiteral("TessarynEvent.fromJsonSafe"));
    }
    return UnknownEvent{OpaqueJson(object)};
}

Json TessarynEvent::toJson() const {
    return std::visit([](const auto& e) { return EventCodec<std::decay_t<decltype(e)>>::write(e); }, m_event);
}

Json TessarynEvent::toJsonSafe() const {
    if (const auto* unknown = std::get_if<UnknownEvent>(&m_event)) return unknown->content.json();
    return toJson();
}

std::string_view TessarynEvent::tag() const {
    return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::tag; }, m_event);
}

bool TessarynEvent::operator==(const TessarynEvent& other) const { return m_event == other.m_event; }

std::size_t TessarynEvent::hash() const {
    return std::visit(
        [this](const auto& e) { return EventCodec<std::decay_t<decltype(e)>>::hash(e, 0x7e5 + m_event.index()); },
        m_event);
}

QString TessarynEvent::toString() const {
    return std::visit(
        [](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            return EventCodec<E>::text(e, kClassName + QLatin1Char('.') + textform::of(E::tag));
        },
        m_event);
}

std::optional<InternetAccountHistoryEvent> InternetAccountHistoryEvent::of(const TessarynEvent& event) {
    if (const auto* e = event.getIf<InternetAccountCreationEvent>()) return InternetAccountHistoryEvent{e->elId, e->pwd, e->date};
    if (const auto* e = event.getIf<InternetAccountPasswordEditionEvent>())
        return InternetAccountHistoryEvent{e->elId, e->pwd, e->date};
    return std::nullopt;
}

namespace {

int64_t highestDeviceIndex(int64_t highest, const TessarynEvent& event) {
    if (const auto* added = event.getIf<DeviceAdditionEvent>()) return std::max(highest, added->deviceIndex);
    return highest;
}

int64_t indexAfter(int64_t highest) {
    return highest == std::numeric_limits<int64_t>::max() ? highest : highest + 1;
}

}  // namespace

int64_t nextDeviceIndex(const std::vector<TessarynEvent>& events) {
    int64_t highest = 0;
    for (const TessarynEvent& event : events) highest = highestDeviceIndex(highest, event);
    return indexAfter(highest);
}

int64_t nextDeviceIndex(const std::map<int64_t, TessarynEvent>& events) {
    int64_t highest = 0;
    for (const auto& [index, event] : events) highest = highestDeviceIndex(highest, event);
    return indexAfter(highest);
}

int64_t nextDeviceIndex(const std::map<int64_t, TessarynEvent>& log, const std::vector<TessarynEvent>& queue) {
    return std::max(nextDeviceIndex(log), nextDeviceIndex(queue));
}
