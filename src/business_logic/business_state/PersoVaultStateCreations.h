#pragma once

// The element each creation event of a personal vault's logs makes, field by
// field: read both by the whole replay (PersoVaultStateReplay.cpp) and by the
// state made from the state before (PersoVaultStateIncrement.cpp), so that
// the two make the same element.

#include "business_logic/business_state/PersoVaultState.h"

#include <QString>

#include <utility>

namespace persostatecreation {

// Where a created item goes: its id and its parent as the state holds them,
// and whether it is the element of a one-element shared vault.
struct ItemPlace {
    QString id;
    QString parentID;
    bool oneElementSharedVault = false;
};

inline SecureCodeState::Fields created(const SecureCodeCreationEvent& e, ItemPlace place) {
    return {.id = std::move(place.id),
            .name = e.name,
            .parentID = std::move(place.parentID),
            .code = e.code,
            .note = e.note,
            .isOneElementSharedVault = place.oneElementSharedVault};
}

inline InternetAccountState::Fields created(const InternetAccountCreationEvent& e, ItemPlace place) {
    return {.id = std::move(place.id),
            .name = e.name,
            .parentID = std::move(place.parentID),
            .urls = PersoVaultStateUnlocked::keptUrls(e.urls),
            .login = e.login,
            .password = e.pwd,
            .note = e.note,
            .totp = e.totp,
            .strength = std::nullopt,
            .isOneElementSharedVault = place.oneElementSharedVault};
}

inline ConnectorAccountState::Fields created(const ConnectorAccountCreationEvent& e, ItemPlace place) {
    return {.id = std::move(place.id),
            .name = e.name,
            .parentID = std::move(place.parentID),
            .url = e.url,
            .userId = e.login,
            .password = e.pwd,
            .note = e.note,
            .accountData = e.accountData,
            .isOneElementSharedVault = place.oneElementSharedVault};
}

// A folder: its id and its parent as the state holds them.
inline FolderState::Fields created(const FolderCreationEvent& e, QString id, QString parentID) {
    return {.id = std::move(id), .name = e.name, .parentID = std::move(parentID)};
}

// Payments stand in the vault's own log only: their ids are the events'.
inline IbanDTO created(const IbanCreationEvent& e) {
    return IbanDTO{e.elId, e.ibanTitle, e.ibanNumber, e.bic, e.holderName};
}

inline CreditCardDTO created(const CreditCardCreationEvent& e) {
    return CreditCardDTO{e.elId, e.cardTitle, e.cardNumber, e.nameOnCard, e.expiryDate, e.postalCode, e.cvv};
}

}  // namespace persostatecreation
