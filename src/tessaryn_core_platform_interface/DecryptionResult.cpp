#include "tessaryn_core_platform_interface/DecryptionResult.h"

QString DecryptionResult::toString() const {
    return QStringLiteral("DecryptionResult(isSuccess: %1, decryptedText: %2)")
        .arg(isSuccess ? QStringLiteral("true") : QStringLiteral("false"),
             decryptedText ? QStringLiteral("***") : QStringLiteral("null"));
}
