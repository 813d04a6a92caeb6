#pragma once

// The removal of a vault from this machine by the user, and the renaming of a
// personal vault.
//
// A removal first tries to revoke this device where it can (best effort: a
// failure is reported and the removal goes on), then removes the vault's
// entry from the vault list and its orchestrator, and only then deletes its
// settings, biometric set-up and files (see VaultRemovalSubStories.h).
//
// Callbacks run on the UI thread. A confirmation that completes with anything
// but true ends the story quietly: nothing deleted, no callback.
//
// A removal that asks a server (an unlocked personal vault, any Pro vault)
// shows the loader with the ServerWait message and a button with its label
// (none when the message is empty). The button stops waiting for the
// servers: the requests in flight, and every one that starts until the story
// ends, fail as cancelled (HttpRequestsCancellation); the revocation counts
// as failed, as it does when the server cannot be reached, and the removal
// on this machine runs whole. The removal is never stopped half-way: once
// confirmed, the device's removal may already be on its way to the server.

#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>

class VaultRemovalStories {
public:
    using Confirm = std::function<QCoro::Task<bool>()>;
    using Callback = std::function<void()>;

    // What the loader says while a removal waits for a server, and the
    // label of the button that stops the wait.
    struct ServerWait {
        QString message;
        QString stopLabel;
    };

    // Logs "storyDeleteUnlockedVault"; the current vault (as it is when the
    // story starts), after confirm(): revoked and removed with the loader
    // shown, then onDeleted(). A failure (no current vault, a local removal
    // that fails) hides the loader, is reported under
    // "storyDeleteUnlockedVault" and calls onError().
    static QCoro::Task<> storyDeleteUnlockedVault(Confirm confirm, Callback onDeleted, Callback onError,
                                                  ServerWait serverWait = {});

    // Logs "storyDeleteLockedVault"; the vault of the description, after
    // confirmPersoDeletion() or confirmProDeletion() by its kind, revoked
    // (a Pro vault with its device key only) and removed with the loader
    // shown, then onDeleted(). Failures as above, under "storyDeleteLockedVault".
    static QCoro::Task<> storyDeleteLockedVault(VaultPublicDescription description, Confirm confirmPersoDeletion,
                                                Confirm confirmProDeletion, Callback onDeleted, Callback onError,
                                                ServerWait serverWait = {});

    // Logs "subStoryRevokeAndDeletePersoVault". Nothing without a personal
    // orchestrator of that index. An unlocked vault first revokes this device
    // (synchronisation indicator started; "removeDevice" queued and
    // synchronised, then "revoke-device" for this device; a failure reported
    // under "subStoryRevokeAndDeletePersoVault"; the indicator set to
    // success); a locked one makes no request. Then the local removal, whose
    // failures pass on.
    static QCoro::Task<> subStoryRevokeAndDeletePersoVault(int64_t vaultIndex);

    // Revokes this device on the vault's Pro server: with the device key alone
    // (withoutFullAuth: a locked vault can do it) or over the unlocked vault's
    // session; a failure is reported under "subStoryRevokeAndDeleteProVault".
    // Then the local removal, whose failures pass on. StateError when the
    // index has no Pro orchestrator.
    static QCoro::Task<> subStoryRevokeAndDeleteProVault(int64_t vaultIndex, bool withoutFullAuth);

    // Logs "storyRenamePersoVault". When a personal vault already bears
    // exactly that name (this vault's own current name included):
    // onNameAlreadyUsed(), nothing changed. Otherwise, with the loader shown
    // and the synchronisation indicator started, the vault list is written
    // with the new name and only then changed in memory and republished;
    // onSuccess(), loader hidden, indicator success. A failure (the list not
    // written: the list in memory unchanged) hides the loader, sets the
    // indicator to failure, is reported under "storyRenamePersoVault" and
    // calls onError(). Nothing is sent to the server or the other devices.
    static QCoro::Task<> storyRenamePersoVault(int64_t vaultIndex, QString newName, Callback onNameAlreadyUsed,
                                               Callback onSuccess, Callback onError);
};
