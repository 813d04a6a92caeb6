#pragma once

// Folder moves and sharing refused before anything is queued.

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <optional>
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

// How a move between two vaults (a copy in the target, then the source
// deleted) ended when the target's synchronisation did not take the copy at
// once. The three leave the element once, where the message says.

// The copy stays queued and written in the target; the source was deleted
// too: both changes reach the server with the next synchronisation.
TESSARYN_PLAIN_EXCEPTION(MoveFinishedAtNextSynchronisationException, UserException);
// The target refused the copy or was dropped with it (no longer allowed to
// write there, the shared vault gone): the source stays.
TESSARYN_PLAIN_EXCEPTION(MoveRefusedElementKeptException, UserException);
// The copy could not be written on this device: it was taken back out of the
// target's queue, and the source stays. reason: the system's reason of the
// write that failed ("No space left on device"), when the machine refused it.
class MoveNotSavedElementKeptException final : public UserException {
public:
    explicit MoveNotSavedElementKeptException(std::optional<QString> reason = std::nullopt)
        : UserException(QStringLiteral("MoveNotSavedElementKeptException")), m_reason(std::move(reason)) {}
    const std::optional<QString>& reason() const { return m_reason; }

private:
    std::optional<QString> m_reason;
};
