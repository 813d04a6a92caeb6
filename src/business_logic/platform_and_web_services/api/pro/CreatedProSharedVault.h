#pragma once

// What the Pro server answers when it has created a shared vault: its number
// and the version stamp of its first content.

#include <QString>

#include <cstdint>

struct CreatedProSharedVault {
    int64_t sharedVaultId = 0;
    QString lastUpdatedAt;

    bool operator==(const CreatedProSharedVault&) const = default;
};
