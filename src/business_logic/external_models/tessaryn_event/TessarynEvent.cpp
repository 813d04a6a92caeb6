/*
 * Implements the event wrapper on top of the taggedunion templates, which do the reading by tag,
 * writing, hashing and printing for whichever kind the variant holds. Construction goes through a
 * table of functions indexed by kind, so callers pass only a number and a pointer. The rest
 * derives facts from events: the password view of an account and the next free device index.
 */
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include "business_logic/external_models/tessaryn_event/TaggedUnion.h"
#include "business_logic/services/helpers/EventList.h"

#include <algorithm>
#include <array>
#include <limits>

// Every kind's reader, writer, hash and text form are instantiated here only.

namespace {

const QString kClassName = QStringLiteral("TessarynEvent");

// The cast is unchecked: event must point to an object of exactly the kind at position I, and that
// object is left moved from.
template <std::size_t I>
TessarynEventVariant tessarynEventFromKind(void* event) {
    using Kind = std::variant_alternative_t<I, TessarynEventVariant>;
    return TessarynEventVariant(std::in_place_index<I>, std::move(*static_cast<Kind*>(event)));
}

template <std::size_t... I>
constexpr auto tessarynEventKindMakers(std::index_sequence<I...>) {
    return std::array<TessarynEventVariant (*)(void*), sizeof...(I)>{&tessarynEventFromKind<I>...};
}

}  // namespace

TessarynEvent::TessarynEvent(std::size_t kind, void* event)
    : m_event([&] {
          // Built at compile time, with one maker per kind in variant order. A
          // SecureCodeDeletionEvent has kind 1, so makers[1] casts the pointer back to that type.
          static constexpr auto makers =
              tessarynEventKindMakers(std::make_index_sequence<std::variant_size_v<TessarynEventVariant>>{});
          return makers[kind](event);
      }()) {}

TessarynEvent::TessarynEvent(const TessarynEvent& other) = default;
TessarynEvent::TessarynEvent(TessarynEvent&& other) noexcept(
    std::is_nothrow_move_constructible_v<TessarynEventVariant>) = default;
TessarynEvent& TessarynEvent::operator=(const TessarynEvent& other) = default;
TessarynEvent& TessarynEvent::operator=(TessarynEvent&& other) noexcept(
    std::is_nothrow_move_assignable_v<TessarynEventVariant>) = default;
TessarynEvent::~TessarynEvent() = default;

TessarynEvent TessarynEvent::fromJson(const Json& object) {
    return taggedunion::readByTag<TessarynEvent, TessarynEventVariant>(object, "TessarynEvent");
}

TessarynEvent TessarynEvent::fromJsonSafe(const Json& object) {
    try {
        return fromJson(object);
    } catch (...) {
        taggedunion::reportUnreadable(std::current_exception(), QStringLiteral("TessarynEvent.fromJsonSafe"), "event");
    }
    // Keeps the unreadable map whole, so that toJsonSafe can give it back.
    return UnknownEvent{OpaqueJson(object)};
}

Json TessarynEvent::toJson() const { return taggedunion::write(m_event); }

Json TessarynEvent::toJsonSafe() const {
    if (const auto* unknown = std::get_if<UnknownEvent>(&m_event)) return unknown->content.json();
    return toJson();
}

std::string_view TessarynEvent::tag() const { return taggedunion::tagOf(m_event); }

bool TessarynEvent::operator==(const TessarynEvent& other) const { return m_event == other.m_event; }

// The kind's position is added to the seed, so kind 1 starts from 0x7e6. Inserting a kind shifts
// the later ones and changes their hashes, so these values hold only within one build.
std::size_t TessarynEvent::hash() const { return taggedunion::hash(m_event, 0x7e5); }

QString TessarynEvent::toString() const { return taggedunion::text(m_event, kClassName); }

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

// Stops at the maximum because signed overflow is undefined behaviour.
int64_t indexAfter(int64_t highest) {
    return highest == std::numeric_limits<int64_t>::max() ? highest : highest + 1;
}

}  // namespace

int64_t nextDeviceIndex(const std::vector<TessarynEvent>& events) {
    // Starting at 0 makes an empty list give 1, and indices such as -3 are ignored; 2 and 5 give
    // 6.
    int64_t highest = 0;
    for (const TessarynEvent& event : events) highest = highestDeviceIndex(highest, event);
    return indexAfter(highest);
}

int64_t nextDeviceIndex(const EventList& events) {
    int64_t highest = 0;
    for (const auto& [index, event] : events) highest = highestDeviceIndex(highest, event);
    return indexAfter(highest);
}

int64_t nextDeviceIndex(const EventList& log, const std::vector<TessarynEvent>& queue) {
    // With 4 highest in the log and 6 in the queue, this is max(5, 7) = 7. An empty queue gives 1
    // and so never lowers the log's result.
    return std::max(nextDeviceIndex(log), nextDeviceIndex(queue));
}
