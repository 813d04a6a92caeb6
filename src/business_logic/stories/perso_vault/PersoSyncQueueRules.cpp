/*
 * Settles a queue of local events against one event from the server, editing the caller's vector
 * in place. The kind table decides which events can conflict; a helper consults it, then reads the
 * element id and date out of the event's variant. Two erasing passes use the result, and the last
 * method chains them. Nothing is kept between calls beyond the constant table, and the events that
 * survive keep their relative order.
 */
#include "business_logic/stories/perso_vault/PersoSyncQueueRules.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

struct PersoSyncConflictTarget {
    QString elementId;
    DateTimeValue date;
};

// The element and date of an edit of a kind of the table; none for other kinds.
std::optional<PersoSyncConflictTarget> persoSyncConflictTargetOf(const TessarynEvent& event) {
    // Tested before the variant is visited, so a kind left out of the table gives no target even
    // when its event has both fields.
    if (!PersoSyncQueueRules::isEditionConflictKind(event.tag())) return std::nullopt;
    return std::visit(
        [](const auto& e) -> std::optional<PersoSyncConflictTarget> {
            // Decided at compile time for each alternative: one without `elId` or `date`, or whose
            // `date` has another type, falls through to nullopt instead of failing to compile.
            // Adding the tag of such an event to the table would therefore have no effect.
            if constexpr (requires { e.elId; e.date; }) {
                if constexpr (std::is_same_v<std::decay_t<decltype(e.date)>, DateTimeValue>) {
                    return PersoSyncConflictTarget{e.elId, e.date};
                }
            }
            return std::nullopt;
        },
        event.variant());
}

}  // namespace

const std::vector<std::string_view>& PersoSyncQueueRules::editionConflictKinds() {
    static const std::vector<std::string_view> kinds{
        // internet accounts
        InternetAccountNameEditionEvent::tag, InternetAccountLoginEditionEvent::tag,
        InternetAccountUrlsEditionEvent::tag, InternetAccountNoteEditionEvent::tag,
        InternetAccountTotpEditionEvent::tag, InternetAccountMoveEvent::tag,
        // secure codes
        SecureCodeNameEditionEvent::tag, SecureCodeCodeEditionEvent::tag, SecureCodeNoteEditionEvent::tag,
        SecureCodeMoveEvent::tag,
        // connector accounts
        ConnectorAccountNameEditionEvent::tag, ConnectorAccountNoteEditionEvent::tag, ConnectorAccountMoveEvent::tag,
        // folders
        FolderEditionEvent::tag, FolderMoveEvent::tag,
        // IBANs
        IbanTitleEditionEvent::tag, IbanNumberEditionEvent::tag, IbanBicEditionEvent::tag,
        IbanHolderNameEditionEvent::tag,
        // credit cards
        CreditCardTitleEditionEvent::tag, CreditCardNumberEditionEvent::tag, CreditCardNameOnCardEditionEvent::tag,
        CreditCardExpiryDateEditionEvent::tag, CreditCardCvvEditionEvent::tag, CreditCardPostalCodeEditionEvent::tag};
    return kinds;
}

bool PersoSyncQueueRules::isEditionConflictKind(std::string_view tag) {
    const auto& kinds = editionConflictKinds();
    return std::find(kinds.begin(), kinds.end(), tag) != kinds.end();
}

std::size_t PersoSyncQueueRules::dropLocalDuplicatedEvents(std::vector<TessarynEvent>& queue,
                                                           const TessarynEvent& serverEvent) {
    // `serverEvent` must not refer to an element of `queue`: erasing shifts the elements while the
    // comparison still reads it.
    return std::erase_if(queue, [&](const TessarynEvent& queued) { return queued == serverEvent; });
}

std::size_t PersoSyncQueueRules::resolveEditionConflicts(std::vector<TessarynEvent>& queue, std::string_view tag,
                                                         const QString& elementId, const DateTimeValue& date) {
    return std::erase_if(queue, [&](const TessarynEvent& queued) {
        if (queued.tag() != tag) return false;
        const std::optional<PersoSyncConflictTarget> target = persoSyncConflictTargetOf(queued);
        // With a server edit at 10:00, a queued edit of 09:59 is erased, while one of 10:00 or
        // 10:01 stays.
        return target && target->elementId == elementId && target->date.isBefore(date);
    });
}

void PersoSyncQueueRules::applyServerEvent(std::vector<TessarynEvent>& queue, const TessarynEvent& serverEvent) {
    // An equal event bears the server's own date, which the strict test of the conflict pass would
    // keep; this pass is the one that removes it.
    dropLocalDuplicatedEvents(queue, serverEvent);
    if (const std::optional<PersoSyncConflictTarget> target = persoSyncConflictTargetOf(serverEvent)) {
        resolveEditionConflicts(queue, serverEvent.tag(), target->elementId, target->date);
    }
}
