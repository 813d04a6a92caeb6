/*
 * Builds a contact's text form for display, printing the key as a fixed *** whatever it holds, and
 * a contact without a server vault identifier as null.
 */
#include "business_logic/stories/perso_vault/TrustedContactCache.h"

QString TrustedContactCache::toString() const {
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("TrustedContactCache(id: ") + id + QStringLiteral(", name: ") + name +
           QStringLiteral(", secretKey: ***, serverVaultID: ") + serverVaultID.value_or(QStringLiteral("null")) +
           QStringLiteral(", hasMyDataBackup: ") + flag(hasMyDataBackup) +
           QStringLiteral(", hasMyMasterPasswordBackup: ") + flag(hasMyMasterPasswordBackup) + u')';
}
