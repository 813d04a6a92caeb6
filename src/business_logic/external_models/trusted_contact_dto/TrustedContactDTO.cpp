/*
 * Gives a trusted contact its log text and its hash. Both walk the same eight fields that the
 * defaulted equality compares.
 */
#include "business_logic/external_models/trusted_contact_dto/TrustedContactDTO.h"

#include "business_logic/services/foundation/TextForm.h"
#include "business_logic/external_models/record_hash/RecordHash.h"

QString TrustedContactDTO::toString() const {
    return TextForm(QStringLiteral("TrustedContactDTO"))
        .field("id", id)
        .field("name", name)
        .field("serverVaultID", serverVaultID)
        .field("invitationPending", invitationPending)
        .field("hasMyDataBackup", hasMyDataBackup)
        .field("iHaveHisDataBackup", iHaveHisDataBackup)
        .field("hasMyMasterPasswordBackup", hasMyMasterPasswordBackup)
        .field("iHaveHisMasterPasswordBackup", iHaveHisMasterPasswordBackup)
        .str();
}

std::size_t std::hash<TrustedContactDTO>::operator()(const TrustedContactDTO& c) const {
    // Equal contacts must hash alike, so pass only fields that take part in the equality. Since
    // mutable fields such as invitationPending count too, changing a contact changes its hash;
    // replace it in a hashed container instead of editing it.
    return recordhash::combine(c.id, c.name, c.serverVaultID, c.invitationPending, c.hasMyDataBackup,
                               c.iHaveHisDataBackup, c.hasMyMasterPasswordBackup, c.iHaveHisMasterPasswordBackup);
}
