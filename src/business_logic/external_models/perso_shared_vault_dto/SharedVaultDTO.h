#pragma once

// A personal shared vault as the vault state shows it, and its recipients.

#include "business_logic/external_models/tessaryn_event/SharedVaultEvents.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct PersoSharedVaultRecipient {
    int64_t idx = 0;   // the recipient index inside the shared vault
    QString name;
    QString serverId;  // the recipient's vault identifier on the personal server

    static PersoSharedVaultRecipient fromEvent(const SharedVaultRecipientAdditionEvent& event);
    bool operator==(const PersoSharedVaultRecipient&) const = default;
    QString toString() const;
};

struct SharedVaultDTO {
    QString name;
    std::vector<PersoSharedVaultRecipient> recipients;

    // Each argument given replaces its field; the others are kept.
    SharedVaultDTO copyWith(std::optional<QString> name = std::nullopt,
                            std::optional<std::vector<PersoSharedVaultRecipient>> recipients = std::nullopt) const;
    bool operator==(const SharedVaultDTO&) const = default;
    QString toString() const;
};
