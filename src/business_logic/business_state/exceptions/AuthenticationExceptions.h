#pragma once

// Authentication and device authorisation failures.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/services/foundation/DateTimeValue.h"

#include <cstdint>

TESSARYN_PLAIN_EXCEPTION(WrongMasterPasswordException, UserException);
// The master password this device holds opened the vault and no longer opens
// its data or session: it was changed on another device (or reset there).
TESSARYN_PLAIN_EXCEPTION(ProMasterPasswordChangedElsewhereException, UserException);
TESSARYN_PLAIN_EXCEPTION(DeprecatedAppException, UserException);
TESSARYN_PLAIN_EXCEPTION(PersoDeviceRevokedException, UserException);
TESSARYN_PLAIN_EXCEPTION(ProDeviceRevokedException, UserException);
TESSARYN_PLAIN_EXCEPTION(RevokedByAdminException, UserException);
TESSARYN_PLAIN_EXCEPTION(SSOEmailMismatchException, UserException);
TESSARYN_PLAIN_EXCEPTION(BadDeviceChallengeResponse, ProgrammingError);
TESSARYN_PLAIN_EXCEPTION(UnauthorizedEmailAddressException, UserException);
TESSARYN_PLAIN_EXCEPTION(UserDeactivatedException, UserException);
TESSARYN_PLAIN_EXCEPTION(UnauthorizedOSException, UserException);
TESSARYN_PLAIN_EXCEPTION(PendingAuthorizationException, UserException);
TESSARYN_PLAIN_EXCEPTION(PendingAdminAuthorizationException, UserException);
TESSARYN_PLAIN_EXCEPTION(WrongValidationCodeException, UserException);
TESSARYN_PLAIN_EXCEPTION(ExpiredCodeException, UserException);

// The single-sign-on exchange ended with an error (its description, or its code).
class SSOProgrammingError final : public ProgrammingError {
public:
    explicit SSOProgrammingError(ExceptionCause cause, QString stackTrace = {})
        : ProgrammingError(QStringLiteral("SSOProgrammingError: ") + cause.toString(), cause, std::move(stackTrace)) {}
};

// The Pro server reports that the user's e-mail address changed.
class NewEmailAddressException final : public UserException {
public:
    explicit NewEmailAddressException(QString newEmailAddress)
        : UserException(QStringLiteral("NewEmailAddressException ") + newEmailAddress),
          m_newEmailAddress(std::move(newEmailAddress)) {}
    const QString& newEmailAddress() const { return m_newEmailAddress; }

private:
    QString m_newEmailAddress;
};

// The Pro server blocks authentication until nextRetryDate.
class AuthBlockedException final : public UserException {
public:
    explicit AuthBlockedException(DateTimeValue nextRetryDate)
        : UserException(QStringLiteral("AuthBlockedException")), m_nextRetryDate(nextRetryDate) {}
    const DateTimeValue& nextRetryDate() const { return m_nextRetryDate; }
    // Whole seconds from `now` to the retry date, cut toward zero; 0 or negative once passed.
    int64_t seconds(const DateTimeValue& now = DateTimeValue::now()) const {
        return (m_nextRetryDate.usSinceEpoch - now.usSinceEpoch) / 1'000'000;
    }

private:
    DateTimeValue m_nextRetryDate;
};
