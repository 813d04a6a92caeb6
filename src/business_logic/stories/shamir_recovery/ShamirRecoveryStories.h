#pragma once

// The forgotten-password page of a locked Pro vault, recovering the master
// password from its Shamir backup: start a request protected by a new
// password, refresh its status while the shareholders answer, abort it, and
// finish it once enough shares were opened. The vault is given by its index
// (it is locked, so it is not the current vault). UI thread only.
//
// Start, abort and finish: a refused or cancelled answer of a callback ends
// the story without loader or outcome callback; on success the loader is
// hidden and onSuccess called; any failure hides the loader, is reported under
// the story's name and reaches onError with the error when it is one of the
// system's own (TessarynException), with null otherwise. Nothing is retried.
//
// The recovered master password lives in guarded memory only; no share,
// password or private key reaches a log line or a report.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/external_models/check_password_result/CheckPasswordResult.h"
#include "business_logic/external_models/shamir/ShamirRecoveryStatus.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

// The recovery key pair handed back by the server does not open with the
// password that the server accepted, or is not a key pair.
class RecoveryKeyDecryptionException final : public ProgrammingError {
public:
    RecoveryKeyDecryptionException()
        : ProgrammingError(QStringLiteral("storyFinishShamirRecoveryProcess error: decryption of recovery key failed.")) {}
};

// The shares opened for the recovery do not open with the recovery key pair.
TESSARYN_PLAIN_EXCEPTION(RecoveryShareDecryptionException, ProgrammingError);
// The password combined from the opened shares is not the vault's master
// password: the server refused it (the request stays pending, nothing changed).
TESSARYN_PLAIN_EXCEPTION(RecoveredPasswordRefusedException, ProgrammingError);

class ShamirRecoveryStories {
public:
    using OnSuccess = std::function<void()>;
    using OnError = std::function<void(std::exception_ptr tessarynExceptionOrNull)>;
    // Completes with the new password the user chose, or none to stop.
    using AskNewPassword = std::function<QCoro::Task<std::optional<QString>>()>;
    // Completes with true only when the user confirmed.
    using Confirm = std::function<QCoro::Task<bool>()>;
    // The check the password dialog runs on each password typed.
    using CheckPassword = std::function<QCoro::Task<CheckPasswordResult>(QString password)>;
    // The password dialog: completes with the password it accepted, or none
    // when the user closed it.
    using AskPassword = std::function<QCoro::Task<std::optional<QString>>(CheckPassword check)>;

    // Asks for the new password, then: a new recovery key pair whose
    // {"public", "private"} JSON is encrypted under it (formatP003 with
    // challenge), "request-shamir-recovery" over the device-only session
    // (ShamirRecoveryAlreadyPendingException, ShamirConfigNotFoundException),
    // and the status fetched again (its 300-second refresh armed while needed).
    static QCoro::Task<> storyStartShamirRecoveryProcess(int64_t vaultIndex, AskNewPassword askNewPassword,
                                                         OnSuccess onSuccess, OnError onError);

    // The status fetched again (restartShamirRecoveryStatusPeriodicFetch), the
    // loader shown meanwhile when asked. No vault: nothing. A failure is
    // reported under "storyRefreshShamirRecoveryStatus" only.
    static QCoro::Task<> storyRefreshShamirRecoveryStatus(int64_t vaultIndex, bool withLoaders);

    // After the confirmation: "abort-shamir-recovery", then the status
    // RecoveryNotStarted at once (failure flag down, no fetch date).
    static QCoro::Task<> storyAbortShamirRecoveryProcess(int64_t vaultIndex, Confirm confirm, OnSuccess onSuccess,
                                                         OnError onError);

    // The recovery challenge, then the password dialog, whose check answers
    // the challenge with the typed password and fetches the protected key pair
    // (CheckPasswordSuccess; CheckPasswordFailed, the dialog kept open, when
    // the server refuses the response; any other failure is reported, reaches
    // onError and answers CheckPasswordError with it, an error outside the
    // family wrapped in UnknownError). Closed without a password, or no key
    // pair obtained: the story ends. Then the key pair is opened with the
    // password (RecoveryKeyDecryptionException), each of ready's open shares
    // opened with it in order and combined into the old master password. The
    // vault's client takes it and authenticates with it: a refusal
    // (RecoveredPasswordRefusedException) leaves the request pending on the
    // server, the client without it, nothing changed. Then the recovery is
    // finished on the server, the status set to RecoveryNotStarted, and the
    // vault opened and re-encrypted under the password of the dialog (its
    // warnings reported one by one); onSuccess, the vault made current,
    // onUnlocked.
    static QCoro::Task<> storyFinishShamirRecoveryProcess(int64_t vaultIndex, RecoveryReady ready,
                                                          AskPassword askPassword, OnSuccess onSuccess,
                                                          OnError onError, OnSuccess onUnlocked);
};
