// PersoVaultStateUnlocked::withAppendedEvents: the state after events added
// at the end of one log, made from the state before them instead of a replay
// of every log.
//
// What the whole replay gives, and why the result is the same:
// - The logs are replayed one after the other (the vault's own, then each
//   shared vault's), so an event added at the end of a log is applied after
//   that log's other events and before the next logs'. Its effects reach the
//   elements with its id made so far: those of the logs up to its own (an
//   edit of a shared vault's log reaches no root folder: the root is added
//   after the log). They never reach the elements of the logs after it when
//   its id cannot be one of theirs: a shared vault's log gives its ids the
//   prefix "<shared vault id>/", so an id without "/" in the vault's own log
//   and any id in a shared vault's log (when no shared vault id holds "/")
//   are met only by the elements of their own log and of the logs before it.
//   Any other case is left to the replay.
// - A creation appends its element after every element made so far: the end
//   of its log's elements (before the root folder of a shared vault).
// - An edit sets a field of every live element with its id, the last edit
//   winning; a deletion removes them all; a creation of a code or an account
//   first removes the ones with its id.

#include "business_logic/business_state/PersoVaultState.h"

#include "business_logic/business_state/PersoVaultStateCreations.h"

#include "business_logic/external_models/element_id/ElementId.h"

#include <QHash>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <variant>

namespace {

using PersoIncrementSegment = PersoVaultStateUnlocked::LogSegment;

// A change to an optional field: set, to a value or to none.
template <class T>
std::optional<std::optional<T>> persoIncrementSet(const std::optional<T>& value) {
    return std::optional<std::optional<T>>(std::in_place, value);
}

template <class... Ts>
struct PersoIncrementVisitor : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
PersoIncrementVisitor(Ts...) -> PersoIncrementVisitor<Ts...>;

// The events of one log applied to a copy of the state.
class PersoStateIncrement {
public:
    PersoStateIncrement(PersoVaultStateUnlocked& state, std::size_t segment)
        : m_state(state), m_segment(segment), m_shared(segment != 0) {}

    // False when the event is left to the whole replay (the state is then dropped).
    bool apply(const TessarynEvent& event) {
        using Code = SecureCodeState;
        using Account = InternetAccountState;
        using Connector = ConnectorAccountState;
        return std::visit(
            PersoIncrementVisitor{
                // ---- secure codes ----
                [&](const SecureCodeCreationEvent& e) {
                    if (!usableId(e.elId)) return false;
                    const QString id = stateId(e.elId);
                    removeAll(m_state.secureCodes, &PersoIncrementSegment::secureCodes, id);
                    insert(m_state.secureCodes, &PersoIncrementSegment::secureCodes,
                           std::make_shared<const Code>(persostatecreation::created(e, createdItemPlace(id, e.parentID))));
                    return true;
                },
                [&](const SecureCodeDeletionEvent& e) {
                    return usableId(e.elId) &&
                           (removeAll(m_state.secureCodes, &PersoIncrementSegment::secureCodes, stateId(e.elId)), true);
                },
                [&](const SecureCodeNameEditionEvent& e) {
                    return edit(m_state.secureCodes, &PersoIncrementSegment::secureCodes, e.elId,
                                Code::Changes{.name = e.name});
                },
                [&](const SecureCodeCodeEditionEvent& e) {
                    return edit(m_state.secureCodes, &PersoIncrementSegment::secureCodes, e.elId,
                                Code::Changes{.code = e.code});
                },
                [&](const SecureCodeNoteEditionEvent& e) {
                    return edit(m_state.secureCodes, &PersoIncrementSegment::secureCodes, e.elId,
                                Code::Changes{.note = persoIncrementSet(e.note)});
                },
                [&](const SecureCodeMoveEvent& e) {
                    return edit(m_state.secureCodes, &PersoIncrementSegment::secureCodes, e.elId,
                                Code::Changes{.parentID = stateId(e.parentID)});
                },

                // ---- internet accounts ----
                [&](const InternetAccountCreationEvent& e) {
                    if (!usableId(e.elId)) return false;
                    const QString id = stateId(e.elId);
                    removeAll(m_state.internetAccounts, &PersoIncrementSegment::internetAccounts, id);
                    insert(m_state.internetAccounts, &PersoIncrementSegment::internetAccounts,
                           std::make_shared<const Account>(
                               persostatecreation::created(e, createdItemPlace(id, e.parentID))));
                    return true;
                },
                [&](const InternetAccountDeletionEvent& e) {
                    return usableId(e.elId) && (removeAll(m_state.internetAccounts,
                                                          &PersoIncrementSegment::internetAccounts, stateId(e.elId)),
                                                true);
                },
                [&](const InternetAccountNameEditionEvent& e) {
                    return edit(m_state.internetAccounts, &PersoIncrementSegment::internetAccounts, e.elId,
                                Account::Changes{.name = e.name});
                },
                [&](const InternetAccountLoginEditionEvent& e) {
                    return edit(m_state.internetAccounts, &PersoIncrementSegment::internetAccounts, e.elId,
                                Account::Changes{.login = e.login});
                },
                [&](const InternetAccountPasswordEditionEvent& e) {
                    return edit(m_state.internetAccounts, &PersoIncrementSegment::internetAccounts, e.elId,
                                Account::Changes{.password = e.pwd});
                },
                [&](const InternetAccountUrlsEditionEvent& e) {
                    return edit(m_state.internetAccounts, &PersoIncrementSegment::internetAccounts, e.elId,
                                Account::Changes{.urls = PersoVaultStateUnlocked::keptUrls(e.urls)});
                },
                [&](const InternetAccountNoteEditionEvent& e) {
                    return edit(m_state.internetAccounts, &PersoIncrementSegment::internetAccounts, e.elId,
                                Account::Changes{.note = persoIncrementSet(e.note)});
                },
                [&](const InternetAccountTotpEditionEvent& e) {
                    return edit(m_state.internetAccounts, &PersoIncrementSegment::internetAccounts, e.elId,
                                Account::Changes{.totp = persoIncrementSet(e.totp)});
                },
                [&](const InternetAccountMoveEvent& e) {
                    return edit(m_state.internetAccounts, &PersoIncrementSegment::internetAccounts, e.elId,
                                Account::Changes{.parentID = stateId(e.parentID)});
                },

                // ---- connector accounts (a creation appends) ----
                [&](const ConnectorAccountCreationEvent& e) {
                    if (!usableId(e.elId)) return false;
                    insert(m_state.connectorAccounts, &PersoIncrementSegment::connectorAccounts,
                           std::make_shared<const Connector>(
                               persostatecreation::created(e, createdItemPlace(stateId(e.elId), e.parentID))));
                    return true;
                },
                [&](const ConnectorAccountDeletionEvent& e) {
                    return usableId(e.elId) && (removeAll(m_state.connectorAccounts,
                                                          &PersoIncrementSegment::connectorAccounts, stateId(e.elId)),
                                                true);
                },
                [&](const ConnectorAccountNameEditionEvent& e) {
                    return edit(m_state.connectorAccounts, &PersoIncrementSegment::connectorAccounts, e.elId,
                                Connector::Changes{.name = e.name});
                },
                [&](const ConnectorAccountNoteEditionEvent& e) {
                    // Without a note, the note stays as it was.
                    if (!e.note) return usableId(e.elId);
                    return edit(m_state.connectorAccounts, &PersoIncrementSegment::connectorAccounts, e.elId,
                                Connector::Changes{.note = *e.note});
                },
                [&](const ConnectorAccountDataEditionEvent& e) {
                    return edit(m_state.connectorAccounts, &PersoIncrementSegment::connectorAccounts, e.elId,
                                Connector::Changes{.accountData = e.accountData});
                },
                [&](const ConnectorAccountMoveEvent& e) {
                    return edit(m_state.connectorAccounts, &PersoIncrementSegment::connectorAccounts, e.elId,
                                Connector::Changes{.parentID = stateId(e.parentID)});
                },

                // ---- folders (a deletion removes the folder alone) ----
                [&](const FolderCreationEvent& e) {
                    if (!usableId(e.elId)) return false;
                    insert(m_state.folders, &PersoIncrementSegment::folders,
                           std::make_shared<const FolderState>(
                               persostatecreation::created(e, stateId(e.elId), stateId(e.parentID))));
                    return true;
                },
                [&](const FolderDeletionEvent& e) {
                    return usableId(e.elId) &&
                           (removeAll(m_state.folders, &PersoIncrementSegment::folders, stateId(e.elId)), true);
                },
                [&](const FolderEditionEvent& e) {
                    return edit(m_state.folders, &PersoIncrementSegment::folders, e.elId,
                                FolderState::Changes{.name = e.name});
                },
                [&](const FolderMoveEvent& e) {
                    return edit(m_state.folders, &PersoIncrementSegment::folders, e.elId,
                                FolderState::Changes{.parentID = stateId(e.parentID)});
                },

                // ---- IBANs and credit cards: the vault's own log only (refused elsewhere) ----
                [&](const IbanCreationEvent& e) {
                    if (m_shared) return false;
                    m_state.ibans.push_back(persostatecreation::created(e));
                    return true;
                },
                [&](const IbanDeletionEvent& e) { return removePayments(m_state.ibans, e.elId); },
                [&](const IbanTitleEditionEvent& e) {
                    return setPayments(m_state.ibans, e.elId, [&](IbanDTO& i) { i.ibanTitle = e.ibanTitle; });
                },
                [&](const IbanNumberEditionEvent& e) {
                    return setPayments(m_state.ibans, e.elId, [&](IbanDTO& i) { i.ibanNumber = e.ibanNumber; });
                },
                [&](const IbanBicEditionEvent& e) {
                    return setPayments(m_state.ibans, e.elId, [&](IbanDTO& i) { i.bic = e.bic; });
                },
                [&](const IbanHolderNameEditionEvent& e) {
                    return setPayments(m_state.ibans, e.elId, [&](IbanDTO& i) { i.holderName = e.holderName; });
                },
                [&](const CreditCardCreationEvent& e) {
                    if (m_shared) return false;
                    m_state.creditCards.push_back(persostatecreation::created(e));
                    return true;
                },
                [&](const CreditCardDeletionEvent& e) { return removePayments(m_state.creditCards, e.elId); },
                [&](const CreditCardTitleEditionEvent& e) {
                    return setPayments(m_state.creditCards, e.elId,
                                       [&](CreditCardDTO& c) { c.cardTitle = e.cardTitle; });
                },
                [&](const CreditCardNumberEditionEvent& e) {
                    return setPayments(m_state.creditCards, e.elId,
                                       [&](CreditCardDTO& c) { c.cardNumber = e.cardNumber; });
                },
                [&](const CreditCardNameOnCardEditionEvent& e) {
                    return setPayments(m_state.creditCards, e.elId,
                                       [&](CreditCardDTO& c) { c.nameOnCard = e.nameOnCard; });
                },
                [&](const CreditCardExpiryDateEditionEvent& e) {
                    return setPayments(m_state.creditCards, e.elId,
                                       [&](CreditCardDTO& c) { c.expiryDate = e.expiryDate; });
                },
                [&](const CreditCardCvvEditionEvent& e) {
                    // Without a value, the CVV is cleared.
                    return setPayments(m_state.creditCards, e.elId, [&](CreditCardDTO& c) { c.cvv = e.cvv; });
                },
                [&](const CreditCardPostalCodeEditionEvent& e) {
                    return setPayments(m_state.creditCards, e.elId,
                                       [&](CreditCardDTO& c) { c.postalCode = e.postalCode; });
                },

                // ---- kinds that change nothing in either log ----
                [&](const GiveSharedVaultOwnershipEvent&) { return true; },
                [&](const RemoveSharedVaultOwnershipEvent&) { return true; },
                [&](const UnknownEvent&) { return true; },

                // Every other kind: the whole replay.
                [&](const auto&) { return false; },
            },
            event.variant());
    }

private:
    // An id whose effects stay within the logs up to this one (see above).
    bool usableId(const QString& id) const { return m_shared || !id.contains(u'/'); }

    QString stateId(const QString& id) const {
        return m_shared ? PersoVaultStateUnlocked::prefixedId(m_state.logSegments[m_segment].sharedVaultId, id) : id;
    }
    bool oneElement() const { return m_shared && m_state.logSegments[m_segment].oneElement; }
    // The place of an item created now (its id in the state): in a
    // one-element shared vault, its parent is the folder the shared vault sits in.
    persostatecreation::ItemPlace createdItemPlace(QString id, const QString& parentID) const {
        if (!oneElement()) return {std::move(id), stateId(parentID), false};
        return {std::move(id),
                m_state.sharedVaultParentMap.value(m_state.logSegments[m_segment].sharedVaultId, elementid::kRoot),
                true};
    }

    // The end, in a list, of the elements the events can reach: those of the
    // logs up to this one, without this shared vault's root folder.
    std::size_t reachEnd(std::size_t PersoIncrementSegment::*count) const {
        std::size_t end = 0;
        for (std::size_t s = 0; s <= m_segment; ++s) end += m_state.logSegments[s].*count;
        // (withAppendedEvents checked that such a segment holds its root.)
        if (count == &PersoIncrementSegment::folders && m_shared && !m_state.logSegments[m_segment].oneElement) --end;
        return end;
    }

    // The ids of the elements the events can reach in one list, with their
    // number, made at the second removal from that list: a run of creations
    // (an import) then looks each id up instead of walking the list each time,
    // while a single edit walks it once and makes nothing.
    struct ReachableIds {
        int removals = 0;
        std::optional<QHash<QString, int>> counts;
    };
    ReachableIds& reachableIds(std::size_t PersoIncrementSegment::*count) {
        if (count == &PersoIncrementSegment::secureCodes) return m_codeIds;
        if (count == &PersoIncrementSegment::internetAccounts) return m_accountIds;
        if (count == &PersoIncrementSegment::connectorAccounts) return m_connectorIds;
        return m_folderIds;
    }

    // Removes the elements with the id among those the events can reach.
    template <class Ptr>
    void removeAll(std::vector<Ptr>& list, std::size_t PersoIncrementSegment::*count, const QString& id) {
        const std::size_t end = reachEnd(count);
        ReachableIds& known = reachableIds(count);
        if (!known.counts && ++known.removals >= 2) {
            known.counts.emplace();
            known.counts->reserve(static_cast<qsizetype>(end));
            for (std::size_t i = 0; i < end; ++i) ++(*known.counts)[list[i]->id()];
        }
        if (known.counts) {
            // None reachable with that id: nothing to walk.
            if (known.counts->remove(id) == 0) return;
        }
        // Where the segment of the element read ends, in positions before the removal.
        std::size_t segment = 0;
        std::size_t segmentEnd = m_state.logSegments[0].*count;
        std::size_t write = 0;
        for (std::size_t read = 0; read < end; ++read) {
            while (read >= segmentEnd) segmentEnd += m_state.logSegments[++segment].*count;
            if (list[read]->id() == id) {
                --(m_state.logSegments[segment].*count);
                continue;
            }
            if (write != read) list[write] = std::move(list[read]);
            ++write;
        }
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(write), list.begin() + static_cast<std::ptrdiff_t>(end));
    }

    template <class Ptr>
    void insert(std::vector<Ptr>& list, std::size_t PersoIncrementSegment::*count, Ptr element) {
        const std::size_t at = reachEnd(count);
        if (ReachableIds& known = reachableIds(count); known.counts) ++(*known.counts)[element->id()];
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(element));
        ++(m_state.logSegments[m_segment].*count);
    }

    template <class Ptr, class Changes>
    bool edit(std::vector<Ptr>& list, std::size_t PersoIncrementSegment::*count, const QString& logId,
              const Changes& changes) {
        if (!usableId(logId)) return false;
        const QString id = stateId(logId);
        const std::size_t end = reachEnd(count);
        for (std::size_t i = 0; i < end; ++i)
            if (list[i]->id() == id) list[i] = list[i]->copyWith(changes);
        return true;
    }

    template <class Payment>
    bool removePayments(std::vector<Payment>& list, const QString& id) {
        if (m_shared) return false;
        std::erase_if(list, [&id](const Payment& p) { return p.id == id; });
        return true;
    }
    template <class Payment, class Change>
    bool setPayments(std::vector<Payment>& list, const QString& id, Change&& change) {
        if (m_shared) return false;
        for (Payment& p : list)
            if (p.id == id) change(p);
        return true;
    }

    PersoVaultStateUnlocked& m_state;
    std::size_t m_segment;
    bool m_shared;
    ReachableIds m_codeIds;
    ReachableIds m_accountIds;
    ReachableIds m_connectorIds;
    ReachableIds m_folderIds;
};

}  // namespace

std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultStateUnlocked::withAppendedEvents(
    const std::optional<QString>& sharedVaultId, std::span<const TessarynEvent> events) const {
    // The log's segment: the vault's own log is the first.
    std::size_t segment = logSegments.size();
    if (!sharedVaultId) {
        if (!logSegments.empty() && logSegments.front().sharedVaultId.isEmpty()) segment = 0;
    } else {
        for (std::size_t s = 1; s < logSegments.size(); ++s)
            if (logSegments[s].sharedVaultId == *sharedVaultId) segment = s;
    }
    if (segment == logSegments.size()) return nullptr;
    // A shared vault id with "/" could make one log's ids another's.
    for (std::size_t s = 1; s < logSegments.size(); ++s)
        if (logSegments[s].sharedVaultId.isEmpty() || logSegments[s].sharedVaultId.contains(u'/')) return nullptr;

    // A regular shared vault's root folder ends its folders.
    if (segment != 0 && !logSegments[segment].oneElement && logSegments[segment].folders == 0) return nullptr;

    auto next = std::make_shared<PersoVaultStateUnlocked>(*this);
    PersoStateIncrement increment(*next, segment);
    for (const TessarynEvent& event : events)
        if (!increment.apply(event)) return nullptr;
    return next;
}

// ---- comparison -------------------------------------------------------------------

namespace {

bool persoIncrementSameBase(const CredentialElementState& a, const CredentialElementState& b) {
    return a.id() == b.id() && a.name() == b.name() && a.parentID() == b.parentID() &&
           a.isOneElementSharedVault() == b.isOneElementSharedVault();
}
bool persoIncrementSame(const FolderState& a, const FolderState& b) {
    return persoIncrementSameBase(a, b) && a.isSharedVault() == b.isSharedVault();
}
bool persoIncrementSame(const SecureCodeState& a, const SecureCodeState& b) {
    return persoIncrementSameBase(a, b) && a.code() == b.code() && a.note() == b.note();
}
bool persoIncrementSame(const InternetAccountState& a, const InternetAccountState& b) {
    return persoIncrementSameBase(a, b) && a.urls() == b.urls() && a.login() == b.login() &&
           a.password() == b.password() && a.note() == b.note() && a.totp() == b.totp() &&
           a.strength().has_value() == b.strength().has_value();
}
bool persoIncrementSame(const ConnectorAccountState& a, const ConnectorAccountState& b) {
    return persoIncrementSameBase(a, b) && a.url() == b.url() && a.userId() == b.userId() &&
           a.password() == b.password() && a.note() == b.note() && a.accountData() == b.accountData();
}
template <class T>
bool persoIncrementSameList(const std::vector<std::shared_ptr<const T>>& a,
                            const std::vector<std::shared_ptr<const T>>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x == y || persoIncrementSame(*x, *y); });
}

// Replaces each element of `list` by the element of `previous` of the same id
// when their values are equal; gives the number replaced.
template <class T>
std::size_t persoIncrementReuse(std::vector<std::shared_ptr<const T>>& list,
                                const std::vector<std::shared_ptr<const T>>& previous) {
    std::size_t reused = 0;
    QHash<QString, const std::shared_ptr<const T>*> byId;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::shared_ptr<const T>* candidate = nullptr;
        // The usual case: the same element at the same place.
        if (i < previous.size() && previous[i]->id() == list[i]->id()) {
            candidate = &previous[i];
        } else {
            if (byId.isEmpty()) {
                byId.reserve(static_cast<qsizetype>(previous.size()));
                for (const auto& element : previous) byId.insert(element->id(), &element);
            }
            candidate = byId.value(list[i]->id(), nullptr);
        }
        if (candidate && candidate->get() != list[i].get() && persoIncrementSame(**candidate, *list[i])) {
            list[i] = *candidate;
            ++reused;
        }
    }
    return reused;
}

}  // namespace

PersoVaultStateUnlockedPtr withElementsOf(const PersoVaultStateUnlockedPtr& built,
                                          const PersoVaultStateUnlocked& previous) {
    if (!built) return built;
    auto state = std::make_shared<PersoVaultStateUnlocked>(*built);
    std::size_t reused = 0;
    reused += persoIncrementReuse(state->folders, previous.folders);
    reused += persoIncrementReuse(state->secureCodes, previous.secureCodes);
    reused += persoIncrementReuse(state->internetAccounts, previous.internetAccounts);
    reused += persoIncrementReuse(state->connectorAccounts, previous.connectorAccounts);
    if (reused == 0) return built;
    return state;
}

bool samePersoVaultStateValues(const PersoVaultStateUnlocked& a, const PersoVaultStateUnlocked& b) {
    const auto sameSegments = [](const PersoVaultStateUnlocked::LogSegment& x,
                                 const PersoVaultStateUnlocked::LogSegment& y) {
        return x.sharedVaultId == y.sharedVaultId && x.folders == y.folders && x.secureCodes == y.secureCodes &&
               x.internetAccounts == y.internetAccounts && x.connectorAccounts == y.connectorAccounts &&
               x.oneElement == y.oneElement;
    };
    return a.creditCards == b.creditCards && a.ibans == b.ibans && a.devices == b.devices &&
           persoIncrementSameList(a.folders, b.folders) && persoIncrementSameList(a.secureCodes, b.secureCodes) &&
           persoIncrementSameList(a.internetAccounts, b.internetAccounts) &&
           persoIncrementSameList(a.connectorAccounts, b.connectorAccounts) && a.trustedContacts == b.trustedContacts &&
           a.sharedVaults == b.sharedVaults && a.sharedVaultParentMap == b.sharedVaultParentMap &&
           std::equal(a.logSegments.begin(), a.logSegments.end(), b.logSegments.begin(), b.logSegments.end(),
                      sameSegments);
}
