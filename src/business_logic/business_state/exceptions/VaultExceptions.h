#pragma once

// Failures about a vault's stored data and state.

#include "business_logic/business_state/exceptions/TessarynException.h"

TESSARYN_PLAIN_EXCEPTION(CorruptedVaultDataException, ProgrammingError);
TESSARYN_PLAIN_EXCEPTION(VaultLockedException, ProgrammingError);
TESSARYN_PLAIN_EXCEPTION(EmptyVaultDataException, ProgrammingError);
TESSARYN_PLAIN_EXCEPTION(MissingVaultSyncIdException, UserException);
TESSARYN_PLAIN_EXCEPTION(ReadFilesDirectoryException, ProgrammingError);
TESSARYN_PLAIN_EXCEPTION(IncompleteServerUpdateException, ProgrammingError);
TESSARYN_PLAIN_EXCEPTION(OutdatedDataException, UserException);
TESSARYN_PLAIN_EXCEPTION(ForbiddenOperationWhenOffline, UserException);
// Unsent edits of this device could not be put back (their file does not
// read, or the user gave up the password it was written under): their file
// is kept aside and they are not sent.
TESSARYN_PLAIN_EXCEPTION(ProUnsentEditsKeptAsideException, UserException);

// An event of a kind that cannot apply to the vault it was given to (a device or
// trusted-contact event on a Pro vault, say). The text says which, exactly as
// the refusing vault words it.
class EventRefusedException final : public ProgrammingError {
public:
    explicit EventRefusedException(QString message) : ProgrammingError(std::move(message)) {}
};
