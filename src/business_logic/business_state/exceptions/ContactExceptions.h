#pragma once

// Trusted contacts and their invitations and messages.

#include "business_logic/business_state/exceptions/TessarynException.h"

TESSARYN_PLAIN_EXCEPTION(RevokedContactException, UserException);
TESSARYN_PLAIN_EXCEPTION(PendingInvitationException, UserException);
TESSARYN_PLAIN_EXCEPTION(SelfInvitationException, UserException);
TESSARYN_PLAIN_EXCEPTION(ContactInvitationRevokedException, UserException);

// A message from a trusted contact does not decrypt with the contact's key.
class ContactMessageDecryptionException final : public ProgrammingError {
public:
    explicit ContactMessageDecryptionException(QString contactName)
        : ProgrammingError(QStringLiteral("ContactMessageDecryptionException")), m_contactName(std::move(contactName)) {}
    const QString& contactName() const { return m_contactName; }

private:
    QString m_contactName;
};
