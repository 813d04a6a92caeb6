#pragma once

// What the item operations of the personal and Pro engines share: the error of
// an element the vault does not hold, the three ways an operation
// synchronises, the lists an element is looked up in, and the builders of
// edit and deletion events.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/external_models/tessaryn_event/TessarynEvent.h"

#include <QString>

#include <algorithm>
#include <utility>

// An edit, deletion or move of an element that the unlocked state does not
// hold (nothing is queued).
TESSARYN_PLAIN_EXCEPTION(UnknownElementException, ProgrammingError);

enum class ItemSyncClass {
    // Synchronises the queue the event went to, then rebuilds the state (also
    // when the synchronisation fails, whose error then passes on).
    immediate,
    // Only queues: no synchronisation, no rebuild.
    queueOnly,
    // Synchronises when the caller asks; each operation says when it rebuilds.
    onRequest,
};

// The list of the unlocked state that must hold an edited or deleted element.
enum class ItemKind { internetAccount, secureCode, connectorAccount, creditCard, iban };

template <class List>
bool itemListHolds(const List& list, const QString& id) {
    return std::any_of(list.begin(), list.end(), [&id](const auto& element) {
        if constexpr (requires { element->id(); }) {
            return element->id() == id;
        } else {
            return element.id == id;
        }
    });
}

// Whether the unlocked state (personal or Pro) holds an element of that kind
// under the id as the state shows it.
template <class UnlockedState>
bool itemStateHolds(const UnlockedState& state, ItemKind kind, const QString& id) {
    switch (kind) {
        case ItemKind::internetAccount: return itemListHolds(state.internetAccounts, id);
        case ItemKind::secureCode: return itemListHolds(state.secureCodes, id);
        case ItemKind::connectorAccount: return itemListHolds(state.connectorAccounts, id);
        case ItemKind::creditCard: return itemListHolds(state.creditCards, id);
        case ItemKind::iban: return itemListHolds(state.ibans, id);
    }
    return false;
}

// The builder of an edit {elId, value, date} (the shape of every edit but the
// verification code's).
template <class Event, class Value>
auto itemEdit(Value value) {
    return [value = std::move(value)](const auto& ids, const DateTimeValue& date) -> TessarynEvent {
        return Event{ids.elId, value, date};
    };
}

// The builder of a deletion {elId}.
template <class Event>
auto itemDeletion() {
    return [](const auto& ids, const DateTimeValue&) -> TessarynEvent { return Event{ids.elId}; };
}
