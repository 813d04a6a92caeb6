#pragma once

// One trusted contact of a personal vault, rebuilt from the contact events.

#include <QString>

#include <cstddef>
#include <functional>

#include <optional>

struct TrustedContactDTO {
    QString id;  // the contact relationship identifier
    QString name;
    std::optional<QString> serverVaultID;  // set once the contact confirmed
    bool invitationPending = true;
    bool hasMyDataBackup = false;
    bool iHaveHisDataBackup = false;
    bool hasMyMasterPasswordBackup = false;
    bool iHaveHisMasterPasswordBackup = false;

    bool operator==(const TrustedContactDTO&) const = default;
    QString toString() const;
};

template <>
struct std::hash<TrustedContactDTO> {
    std::size_t operator()(const TrustedContactDTO& value) const;
};
