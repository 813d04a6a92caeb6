#pragma once

// Biometric unlock (not available on this platform: only the checks made
// before the platform would be asked raise these) and its keychain item.

#include "business_logic/business_state/exceptions/TessarynException.h"

TESSARYN_PLAIN_EXCEPTION(BiometryNotUsedException, UserException);
TESSARYN_PLAIN_EXCEPTION(BiometricCancelledByUserException, UserException);

class BiometrySetupException final : public ProgrammingError {
public:
    explicit BiometrySetupException(ExceptionCause cause = {})
        : ProgrammingError(QStringLiteral("BiometrySetupException ") + cause.toString(), cause) {}
};

class KeychainUpsertException final : public ProgrammingError {
public:
    explicit KeychainUpsertException(ExceptionCause cause)
        : ProgrammingError(QStringLiteral("KeychainUpsertException ") + cause.toString(), cause) {}
};
