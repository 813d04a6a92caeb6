#pragma once

// Events of personal shared vaults. "createSharedVault", "dropSharedVault" and
// "moveSharedVaultIntoFolder" stand in the holding vault's log; the others in
// the shared vault's own log. The shared vault's secret key is a secret.

#include "business_logic/external_models/tessaryn_event/EventShapes.h"

// elId: the shared vault's key in the holding vault.
struct SharedVaultCreationEvent {
    static constexpr std::string_view tag = "createSharedVault";
    QString elId;
    QString serverId;
    QString secretKey;
    static constexpr auto fields() {
        using E = SharedVaultCreationEvent;
        return std::tuple{field("elId", &E::elId), field("serverId", &E::serverId),
                          secretField("secretKey", &E::secretKey)};
    }
    bool operator==(const SharedVaultCreationEvent&) const = default;
};

// Marks a shared vault that shares one element instead of a folder.
TESSARYN_EMPTY_EVENT(SharedVaultUniqueElementSet, "sharedVaultSetUniqueElement");

TESSARYN_SINGLE_FIELD_EVENT(SharedVaultNameEditionEvent, "sharedVaultEditName", QString, name, field);

// idx: 1 for the creator, the first recipient and owner.
struct SharedVaultRecipientAdditionEvent {
    static constexpr std::string_view tag = "sharedVaultAddRecipient";
    int64_t idx = 0;
    QString serverId;
    QString name;
    static constexpr auto fields() {
        using E = SharedVaultRecipientAdditionEvent;
        return std::tuple{field("idx", &E::idx), field("serverId", &E::serverId), field("name", &E::name)};
    }
    bool operator==(const SharedVaultRecipientAdditionEvent&) const = default;
};

TESSARYN_SINGLE_FIELD_EVENT(SharedVaultRecipientRemovalEvent, "sharedVaultRemoveRecipient", int64_t, idx, field);
TESSARYN_DELETION_EVENT(SharedVaultDropEvent, "dropSharedVault");
TESSARYN_SINGLE_FIELD_EVENT(GiveSharedVaultOwnershipEvent, "giveSharedVaultOwnership", int64_t, idx, field);
TESSARYN_SINGLE_FIELD_EVENT(RemoveSharedVaultOwnershipEvent, "removeSharedVaultOwnership", int64_t, idx, field);

// elId names the destination folder ("0_0" for the top), not the shared vault.
TESSARYN_TWO_TEXT_EVENT(SharedVaultMoveToFolder, "moveSharedVaultIntoFolder", sharedVaultId, elId, field);
