#pragma once

// A vault event: one of a closed set of kinds, each told by its "T" tag in
// JSON. The set is a std::variant, so code that dispatches with when() (one
// handler per kind, no catch-all) stops compiling when a kind is added without
// being handled.
//
// Declaring a new kind:
//   1. declare its struct with `tag`, its fields and `fields()` (EventFields.h;
//      the shapes of EventShapes.h cover deletions, renames, notes and moves);
//   2. add it to TessarynEventVariant below, at its place in tag order, before
//      UnknownEvent. Reader, writer, equality, hash and text form follow.

#include "business_logic/external_models/tessaryn_event/ConnectorAccountEvents.h"
#include "business_logic/external_models/tessaryn_event/DeviceEvents.h"
#include "business_logic/external_models/tessaryn_event/FolderEvents.h"
#include "business_logic/external_models/tessaryn_event/InternetAccountEvents.h"
#include "business_logic/external_models/tessaryn_event/PaymentEvents.h"
#include "business_logic/external_models/tessaryn_event/SecureCodeEvents.h"
#include "business_logic/external_models/tessaryn_event/SharedVaultEvents.h"
#include "business_logic/external_models/tessaryn_event/TrustedContactEvents.h"
#include "business_logic/external_models/tessaryn_event/UnknownEvent.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

using TessarynEventVariant = std::variant<
    // secure codes
    SecureCodeCreationEvent, SecureCodeDeletionEvent, SecureCodeNameEditionEvent, SecureCodeCodeEditionEvent,
    SecureCodeNoteEditionEvent, SecureCodeMoveEvent,
    // internet accounts
    InternetAccountCreationEvent, InternetAccountDeletionEvent, InternetAccountNameEditionEvent,
    InternetAccountLoginEditionEvent, InternetAccountPasswordEditionEvent, InternetAccountUrlsEditionEvent,
    InternetAccountNoteEditionEvent, InternetAccountTotpEditionEvent, InternetAccountMoveEvent,
    // connector accounts
    ConnectorAccountCreationEvent, ConnectorAccountDeletionEvent, ConnectorAccountNameEditionEvent,
    ConnectorAccountNoteEditionEvent, ConnectorAccountDataEditionEvent, ConnectorAccountMoveEvent,
    // folders
    FolderCreationEvent, FolderDeletionEvent, FolderEditionEvent, FolderMoveEvent,
    // IBANs
    IbanCreationEvent, IbanDeletionEvent, IbanTitleEditionEvent, IbanNumberEditionEvent, IbanBicEditionEvent,
    IbanHolderNameEditionEvent,
    // credit cards
    CreditCardCreationEvent, CreditCardDeletionEvent, CreditCardTitleEditionEvent, CreditCardNumberEditionEvent,
    CreditCardNameOnCardEditionEvent, CreditCardExpiryDateEditionEvent, CreditCardCvvEditionEvent,
    CreditCardPostalCodeEditionEvent,
    // devices and master password
    PasswordBackupKeyGenerationEvent, DeviceAdditionEvent, MasterPasswordUpdate, DeviceRemovalEvent,
    // trusted contacts and backups
    TrustedContactAdditionEvent, TrustedContactNameEditionEvent, TrustedContactConfirmationEvent,
    TrustedContactDropEvent, MyDataBackup, MyDataBackupCancellation, ContactDataBackup, ContactDataBackupCancellation,
    MyPasswordBackup, MyPasswordBackupCancellation, ContactPasswordBackup, ContactPasswordBackupCancellation,
    // shared vaults
    SharedVaultCreationEvent, SharedVaultUniqueElementSet, SharedVaultNameEditionEvent,
    SharedVaultRecipientAdditionEvent, SharedVaultRecipientRemovalEvent, SharedVaultDropEvent,
    GiveSharedVaultOwnershipEvent, RemoveSharedVaultOwnershipEvent, SharedVaultMoveToFolder,
    // always last
    UnknownEvent>;

namespace tessaryn_event_detail {

template <class T, class Variant>
struct IsAlternative;
template <class T, class... Ts>
struct IsAlternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// No event kind: a handler set that accepts it has a catch-all handler.
struct NotAnEvent {};

// The position of T among the variant's kinds (without instantiating the variant).
template <class T, class... Ts>
constexpr std::size_t kindIndex(const std::variant<Ts...>*) {
    constexpr bool same[] = {std::is_same_v<T, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i)
        if (same[i]) return i;
    return sizeof...(Ts);
}

}  // namespace tessaryn_event_detail

template <class E>
concept TessarynEventKind = tessaryn_event_detail::IsAlternative<std::decay_t<E>, TessarynEventVariant>::value;

class TessarynEvent {
public:
    template <TessarynEventKind E>
    TessarynEvent(E event)  // NOLINT: implicit by design
        : TessarynEvent(tessaryn_event_detail::kindIndex<E>(static_cast<const TessarynEventVariant*>(nullptr)),
                        &event) {}

    // Copied, moved and destroyed in TessarynEvent.cpp only, like the kinds'
    // construction: the variant's members for every kind are compiled once, not
    // in every file that makes, copies or keeps events.
    TessarynEvent(const TessarynEvent& other);
    TessarynEvent(TessarynEvent&& other) noexcept(std::is_nothrow_move_constructible_v<TessarynEventVariant>);
    TessarynEvent& operator=(const TessarynEvent& other);
    TessarynEvent& operator=(TessarynEvent&& other) noexcept(std::is_nothrow_move_assignable_v<TessarynEventVariant>);
    ~TessarynEvent();

    // Strict reader: the kind named by "T", read field by field. Raises
    // JsonTypeError (missing key, null, wrong type), JsonFormatError (bad date,
    // out-of-range number) or JsonUnionTypeError (no kind has that "T").
    static TessarynEvent fromJson(const Json& object);

    // Tolerant reader: never raises. On any error it reports the error (its kind
    // and key, never the map's content) under "TessarynEvent.fromJsonSafe" and
    // returns an UnknownEvent holding the map.
    static TessarynEvent fromJsonSafe(const Json& object);

    // The kind's keys in declaration order, then "T".
    Json toJson() const;
    // As toJson, except that an UnknownEvent gives back the map it holds.
    Json toJsonSafe() const;

    std::string_view tag() const;
    bool isUnknown() const { return std::holds_alternative<UnknownEvent>(m_event); }

    template <TessarynEventKind E>
    bool is() const {
        return std::holds_alternative<E>(m_event);
    }
    template <TessarynEventKind E>
    const E* getIf() const {
        return std::get_if<E>(&m_event);
    }
    const TessarynEventVariant& variant() const { return m_event; }

    // Calls the handler of this event's kind. Every kind needs its handler
    // (taking `const Kind&`); a generic catch-all handler is refused at compile
    // time, so that a new kind cannot go unhandled.
    template <class... Handlers>
    decltype(auto) when(Handlers&&... handlers) const {
        tessaryn_event_detail::Overloaded visitor{std::forward<Handlers>(handlers)...};
        static_assert(!std::is_invocable_v<decltype(visitor)&, const tessaryn_event_detail::NotAnEvent&> &&
                          !std::is_invocable_v<decltype(visitor)&, const TessarynEvent&>,
                      "when() takes one handler per event kind, without a catch-all handler");
        return std::visit(visitor, m_event);
    }

    // Same kind and equal fields (JSON payloads compared deeply, dates by
    // instant and zone flag).
    bool operator==(const TessarynEvent& other) const;
    std::size_t hash() const;

    // Log text form: "TessarynEvent.<tag>(field: value, ...)", secrets as "***".
    QString toString() const;

private:
    // Moves the event of the variant's kind number `kind` out of `event`.
    TessarynEvent(std::size_t kind, void* event);

    TessarynEventVariant m_event;
};

template <>
struct std::hash<TessarynEvent> {
    std::size_t operator()(const TessarynEvent& event) const { return event.hash(); }
};

// The index a device takes when it joins a personal vault: one more than the
// highest "addDevice" index among the events (1 when there is none, or when
// all are below 1). "removeDevice" does not lower it, so an index is never
// given out twice. An index of int64's maximum (only another device's absurd
// value) gives that maximum instead of overflowing.
class EventList;
int64_t nextDeviceIndex(const std::vector<TessarynEvent>& events);
int64_t nextDeviceIndex(const EventList& events);
// Both together: a vault's log and its queue.
int64_t nextDeviceIndex(const EventList& log, const std::vector<TessarynEvent>& queue);

// The common view of the events that carry an internet account's password
// (its creation and its password edition), from which password histories are made.
struct InternetAccountHistoryEvent {
    QString elId;
    QString pwd;
    DateTimeValue date;

    // The view of an event of either kind; nullopt for every other kind.
    static std::optional<InternetAccountHistoryEvent> of(const TessarynEvent& event);
};
