#pragma once

// One trusted contact of a personal vault as the contact screens show it. The
// contact's identifier on the personal server is not part of it.

#include "business_logic/external_models/trusted_contact_dto/TrustedContactDTO.h"

#include <QString>

struct TrustedContactState {
    QString id;  // the contact relationship identifier
    QString name;
    bool invitationPending = true;
    bool hasMyDataBackup = false;
    bool iHaveHisDataBackup = false;
    bool hasMyMasterPasswordBackup = false;
    bool iHaveHisMasterPasswordBackup = false;

    bool operator==(const TrustedContactState&) const = default;

    // Field by field, without serverVaultID.
    static TrustedContactState fromState(const TrustedContactDTO& dto);
    // "TrustedContactState(id: …, name: …, invitationPending: true, …)".
    QString toString() const;
};
