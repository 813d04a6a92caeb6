/*
 * Reads the optional, shared recovery status behind a summary line, with a fallback when there is
 * none.
 */
#include "business_logic/business_to_ui_model/PendingShamirStatus.h"

#include "business_logic/services/foundation/TextForm.h"

const ShamirRecoveryStatusCommonInfo& PendingShamirStatus::commonInfo() const {
    // Static because a reference is returned: the fallback must outlive the call. In the other
    // cases the reference points into the shared status and is valid only while that status is
    // alive.
    static const ShamirRecoveryStatusCommonInfo none;
    if (!status) return none;
    if (const auto* ready = std::get_if<RecoveryReady>(status.get())) return *ready;
    if (const auto* missing = std::get_if<MissingShares>(status.get())) return *missing;
    return none;
}

QString PendingShamirStatus::toString() const {
    // Stays "null" without a status or with another alternative.
    QString statusText = QStringLiteral("null");
    if (status) {
        if (const auto* missing = std::get_if<MissingShares>(status.get())) statusText = missing->toString();
        if (const auto* ready = std::get_if<RecoveryReady>(status.get())) statusText = ready->toString();
    }
    return TextForm(QStringLiteral("PendingShamirStatus"))
        .raw("status", statusText)
        .field("fetchedAt", fetchedAt)
        .field("vaultIndex", vaultIndex)
        .raw("vaultNameParts", textform::of(QStringList{vaultNameParts[0], vaultNameParts[1]}))
        .str();
}
