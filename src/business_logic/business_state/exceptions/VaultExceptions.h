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
