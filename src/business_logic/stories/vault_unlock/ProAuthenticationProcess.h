#pragma once

// One attempt at unlocking a Pro vault: its first unlock (the server holds no
// data yet: a new master password, then the first upload), the master-password
// dialog checked against the server, and, when the server cannot be used
// twice in a row, the offline cache. Build it with std::make_shared (the
// dialog's checks keep it alive); one object per attempt, the retry included.
//
// The vault's orchestrator is looked up by index at each step: a new e-mail
// address replaces it in the vault list. The device list of the vault is
// fetched by the story once the vault is the current one.
//
// The candidate password is put into the vault's Pro server client for a
// check; the client drops it again (wiped) whenever the vault did not open
// with it: a wrong, blocked or failed check, a dialog closed without success,
// a first upload that failed.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/external_models/authentication_challenges/PasswordChallenge.h"
#include "business_logic/stories/vault_unlock/VaultUnlockCallbacks.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class ProVaultEngine;

// The server asked for more changes of the e-mail address in one attempt than
// ProAuthenticationProcess::kMaxEmailAddressChanges.
TESSARYN_PLAIN_EXCEPTION(TooManyEmailAddressChangesException, ProgrammingError);
// The server named a new e-mail address that is not an e-mail address.
TESSARYN_PLAIN_EXCEPTION(InvalidNewEmailAddressException, ProgrammingError);

class ProAuthenticationProcess : public std::enable_shared_from_this<ProAuthenticationProcess> {
public:
    // E-mail address changes one attempt follows at most (the retry included).
    static constexpr int kMaxEmailAddressChanges = 3;

    ProAuthenticationProcess(int64_t vaultIndex, AskPassword askPassword, OnUnlockError onError,
                             OnPendingAuthorization onPendingAuthorization, AskNewMasterPassword askNewMasterPassword);

    // Logs "ProAuthenticationProcess.createOrUnlockProVault". True when the
    // vault is unlocked (or enrolled), false otherwise; never raises.
    // - No data on the server: a new master password with special characters
    //   (none: false), then the first upload.
    // - Otherwise the master-password dialog (_tryAllAuthMethods).
    // Failures: pending administrator authorisation, deactivation by an
    // administrator and a revoked device (the vault removed from this machine
    // first) go to onError; a pending e-mail validation to
    // onPendingAuthorization. Anything else is reported under
    // "ProAuthenticationProcess.createOrUnlockProVault"; the first time the
    // vault's configuration is refreshed and the attempt made once more; on
    // that retry the offline unlock runs (told to report a connection issue
    // when no HTTP answer was received), then, unless no answer was received,
    // an error toast shows the failure's text. The loader is hidden on every
    // way out.
    QCoro::Task<bool> createOrUnlockProVault(bool isRetrying = false);

    // The challenges of the vault's server. No device key pair file: the vault
    // is removed from this machine and ProDeviceRevokedException raised
    // without a request (a file that cannot be read or parsed raises its own
    // error, the vault kept). A new e-mail address is written (_updateEmail)
    // and the challenges asked again, at most kMaxEmailAddressChanges times
    // (then TooManyEmailAddressChangesException). "revoked_by_admin" removes
    // the offline cache, "revoked" the vault; both are raised again.
    QCoro::Task<AuthenticationChallenges> _getProVaultChallenges();
    // InvalidNewEmailAddressException, nothing written, for a text that is
    // not an e-mail address. Otherwise the vault list is written with the
    // vault's new e-mail (lower case), then a new orchestrator built from the
    // new description takes the old one's place and the state is recomputed.
    QCoro::Task<> _updateEmail(QString newEmail);

    // Logs "show master password prompt" and opens the dialog (organisation
    // name and e-mail). True when a password came back.
    QCoro::Task<bool> _tryAllAuthMethods(DeviceAndPasswordChallenge challenge);
    // The dialog's online check: authentication, then the vault opened with
    // the server's data (each warning written to the local log after
    // "unlockProVaultWithPassword error: ").
    QCoro::Task<CheckPasswordResult> _checkMasterPasswordCandidate(QString password);
    // Logs "trying _unlockProVaultOffline". Without an offline cache: false
    // (onError(connectionIssue) first when told to). Otherwise the dialog
    // without the forgotten-password action; true when a password came back.
    QCoro::Task<bool> _unlockProVaultOffline(bool reportConnectionIssue);
    // The dialog's offline check: the vault opened from its offline cache
    // (each warning written after "unlockProVaultWithPasswordOffline error: ").
    QCoro::Task<CheckPasswordResult> _checkMasterPasswordCandidateOffline(QString password);

    // Once the vault is open, when unsent edits of this device wait for the
    // master password they were written under (changed since, the unlock
    // warned with ProPendingEditsUnderPreviousPasswordException): the dialog
    // asks for that previous password (AskPasswordRequest::
    // forUnsentEditsUnderPreviousPassword), whose check puts the edits back
    // and sends them. Closed without it, the user gave them up: their file is
    // kept aside (never deleted) and the user told so.
    QCoro::Task<> _askPreviousPasswordForUnsentEdits();
    // That dialog's check: CheckPasswordFailed when the password does not
    // open the file.
    QCoro::Task<CheckPasswordResult> _checkPreviousPasswordCandidate(QString password);

private:
    // The Pro engine of the vault's index now; StateError when there is none.
    std::shared_ptr<ProVaultEngine> engine() const;
    // The organisation name and the e-mail address of the vault.
    QStringList vaultDescriptors() const;
    // The dialog for that check.
    QCoro::Task<bool> askPasswordWith(OnCheckPassword check, bool canShowForgotten, bool hasProMasterPasswordBackup);
    // The client drops its master password unless the vault is open.
    void dropCandidatePassword() const;
    void tellError(UiStoryOnSelectVaultForUnlockErrors error) const;
    // The vault removed from this machine; a failure is reported under context.
    QCoro::Task<> removeRevokedVault(QString context) const;

    const int64_t m_vaultIndex;
    const AskPassword m_askPassword;
    const OnUnlockError m_onError;
    const OnPendingAuthorization m_onPendingAuthorization;
    const AskNewMasterPassword m_askNewMasterPassword;
    int m_emailAddressChanges = 0;
    // The opening warned that unsent edits wait for a previous password.
    bool m_unsentEditsUnderPreviousPassword = false;
    // Whether an opening's warnings say so.
    static bool warnsOfPreviousPassword(const std::vector<std::exception_ptr>& warnings);
};
