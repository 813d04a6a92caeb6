/*
 * Copies a trusted contact's record into its display form and writes every copied field as text.
 */
#include "business_logic/business_to_ui_model/TrustedContactState.h"

#include "business_logic/services/foundation/TextForm.h"

// Values are matched by position. The last five are flags side by side, so two of them swapped
// would still compile; keep this order equal to the member declarations.
TrustedContactState TrustedContactState::fromState(const TrustedContactDTO& dto) {
    return {dto.id,
            dto.name,
            dto.invitationPending,
            dto.hasMyDataBackup,
            dto.iHaveHisDataBackup,
            dto.hasMyMasterPasswordBackup,
            dto.iHaveHisMasterPasswordBackup};
}

QString TrustedContactState::toString() const {
    return TextForm(QStringLiteral("TrustedContactState"))
        .field("id", id)
        .field("name", name)
        .field("invitationPending", invitationPending)
        .field("hasMyDataBackup", hasMyDataBackup)
        .field("iHaveHisDataBackup", iHaveHisDataBackup)
        .field("hasMyMasterPasswordBackup", hasMyMasterPasswordBackup)
        .field("iHaveHisMasterPasswordBackup", iHaveHisMasterPasswordBackup)
        .str();
}
