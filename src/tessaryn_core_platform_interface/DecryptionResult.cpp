/*
 * Gives a decryption result its log text, and a hash built from the same two members that equality
 * compares.
 */
#include "tessaryn_core_platform_interface/DecryptionResult.h"

#include <QHash>

QString DecryptionResult::toString() const {
    return QStringLiteral("DecryptionResult(isSuccess: %1, decryptedText: %2)")
        .arg(isSuccess ? QStringLiteral("true") : QStringLiteral("false"),
             decryptedText ? QStringLiteral("***") : QStringLiteral("null"));
}

size_t qHash(const DecryptionResult& result, size_t seed) noexcept {
    // Hashing has_value as well separates an absent text from an empty one, which value_or makes
    // alike.
    return qHashMulti(seed, result.isSuccess, result.decryptedText.has_value(),
                      result.decryptedText.value_or(QString()));
}
