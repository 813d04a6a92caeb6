#pragma once

// Folder moves and sharing refused before anything is queued.

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <stdexcept>

// A folder moved into itself or into one of its own sub-folders.
TESSARYN_PLAIN_EXCEPTION(FolderMovedIntoItselfException, UserException);

// A shared folder given back to the vault into a folder of a shared vault.
TESSARYN_PLAIN_EXCEPTION(UnshareIntoSharedVaultException, UserException);

// Sharing a folder that already belongs to a shared vault. Deliberately not of
// the TessarynException family: callers offer sharing for personal folders only.
class FolderAlreadySharedError final : public std::runtime_error {
public:
    FolderAlreadySharedError() : std::runtime_error("Cannot share a folder that is already in a shared vault") {}
};

// Elements moved into a folder of a shared vault in which the user may not write.
class FolderNotOwnedException final : public UserException {
public:
    FolderNotOwnedException() : UserException(QStringLiteral("User selected a folder he does not own.")) {}
};
