#pragma once

// Changes to the members of a personal shared vault.

#include "business_logic/business_state/exceptions/TessarynException.h"

// A change to the members or owners of a shared vault asked by a user who is
// not one of its owners; the text says which change.
class NotSharedVaultOwnerException final : public UserException {
public:
    explicit NotSharedVaultOwnerException(QString message) : UserException(std::move(message)) {}
};

// A recipient index that names no recipient of the shared vault.
TESSARYN_PLAIN_EXCEPTION(UnknownSharedVaultRecipientException, ProgrammingError);
// A shared vault without any recipient asked for the next recipient index.
TESSARYN_PLAIN_EXCEPTION(EmptySharedVaultRecipientListException, ProgrammingError);
// A contact id that names none of the vault's trusted contacts.
TESSARYN_PLAIN_EXCEPTION(UnknownInvitedContactException, ProgrammingError);
