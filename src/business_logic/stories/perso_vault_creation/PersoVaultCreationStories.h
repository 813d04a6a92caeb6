#pragma once

// A personal vault comes to this machine created empty, or rebuilt from the
// data backup a trusted contact kept for the user (pairing with another
// device of the user is PersoPairingStories.h). Either way the new vault
// takes the next vault index, joins the vault list unlocked and becomes the
// current vault.
//
// A name that some personal vault of this machine bears (exact comparison;
// Pro vaults do not count) is refused before anything is sent.
//
// Data-backup link: "tessaryn://backup-protocol?code=<transfer code>".
//
// Callbacks run on the UI thread; every way out of a story hides the loader.

#include "business_logic/stories/vault_unlock/VaultUnlockCallbacks.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class PersoVaultCreationStories {
public:
    using Callback = std::function<void()>;
    using OnName = std::function<void(const QString& name)>;
    // A TessarynException.
    using OnException = std::function<void(std::exception_ptr exception)>;
    // Shows the password dialog with that check; completes with the accepted
    // password, or none when the user closed it.
    using AskPasswordWithCheck = std::function<QCoro::Task<std::optional<QString>>(OnCheckPassword onCheckPassword)>;

    static inline const QString kDataBackupLinkHost = QStringLiteral("backup-protocol");

    // Logs "storyCreatePersoVault". A name already used: onNameAlreadyUsed(name).
    // Otherwise, with the loader shown, a new vault (new keys, registered on
    // the personal server, the built-in master password) under the next vault
    // index, added to the vault list: onCreated(name), the vault made current,
    // the screen protection asked for, onOpenVault(). Failures are reported
    // under "storyCreatePersoVault": onError(the TessarynException) or
    // onUnexpectedError().
    static QCoro::Task<> storyCreatePersoVault(QString name, OnName onNameAlreadyUsed, OnName onCreated,
                                              Callback onOpenVault, OnException onError, Callback onUnexpectedError);

    // Logs "storySubmitPersoVaultRecoveryCode". A name already used:
    // onNameAlreadyUsed(name), nothing sent. Otherwise the contact's transfer
    // (a data recovery) is fetched and opened and read as the backed-up
    // vault's id and its list of copies of {syncKey, authCode}, one per master
    // password of that vault's devices. Every copy is tried with the built-in
    // master password, then with each password the dialog is given (a wrong
    // one keeps it open: CheckPasswordFailed); of the copies one password
    // opens, the last counts. Closed without success: onLeave(), nothing
    // restored. Otherwise the vault is rebuilt from the server's events under
    // the next vault index with the password that opened the copy, added to
    // the vault list: onLeave(), the vault made current, onRestored(name).
    // Failures are reported under "storySubmitPersoVaultRecoveryCode":
    // onError(the TessarynException: the transfer's refusals,
    // DecryptionException for a part 2 that does not open it,
    // PhysicalTransferBadCode for a malformed code,
    // InvalidPhysicalTransferPayloadException for a payload that is no data
    // backup) or onUnexpectedError().
    static QCoro::Task<> storySubmitPersoVaultRecoveryCode(QString code, QString name, AskPasswordWithCheck askPassword,
                                                          OnName onNameAlreadyUsed, Callback onLeave,
                                                          OnName onRestored, OnException onError,
                                                          Callback onUnexpectedError);

    // A text that reads as a data-backup link: scheme "tessaryn", host
    // "backup-protocol", a "code" parameter.
    static bool storyValidatePersoVaultRecoveryQrCode(const QString& text);
};
