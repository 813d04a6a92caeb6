#pragma once

// A shareholder's duties in a Pro vault's Shamir backup, on the current vault
// (which must be a Pro vault): approving or refusing a configuration change by
// a signed statement, answering a colleague's recovery request by opening this
// user's shares for the requester or by denying it, and the two refreshes of
// what awaits the user's approval. UI thread only.
//
// The stories log their name, wait for the confirmation (anything but true
// ends the story without loader or callback), end quietly when no vault is
// current, then show the loader and act on the Pro orchestrator of the current
// vault (none is a failure). On success they hide the loader and call
// onSuccess; on any failure they hide the loader, report the failure under the
// story's name and call onError with it when it is one of the system's own
// (TessarynException), with null otherwise. Nothing is retried.
//
// What a shareholder signs is the raw change text the server sent; the
// story signs only when that text describes the configuration being approved.
// Opened shares are sealed for the requester only when they read as shares,
// while the configuration chain is trusted, before the request expires.

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/external_models/shamir/ShamirConfigChangeToApprove.h"
#include "business_logic/external_models/shamir/ShamirRecoveryToApprove.h"
#include "business_logic/services/foundation/DateTimeValue.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>

// The vault has no signature key pair to sign a configuration change with.
class SigningKeyPairNotFoundException final : public ProgrammingError {
public:
    SigningKeyPairNotFoundException() : ProgrammingError(QStringLiteral("signingKeyPair not found.")) {}
};

// A configuration change or recovery request that this device refuses to sign
// or to answer as the server sent it: the text says why, never quoting a
// share, a key or a signature.
class ShamirApprovalRefusedError final : public ProgrammingError {
public:
    explicit ShamirApprovalRefusedError(const QString& reason)
        : ProgrammingError(QStringLiteral("ShamirApprovalRefusedError: ") + reason), m_reason(reason) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// A recovery request answered after its expiry date.
TESSARYN_PLAIN_EXCEPTION(ShamirRecoveryRequestExpiredException, UserException);
// A recovery request answered while the vault's configuration chain cannot be trusted.
TESSARYN_PLAIN_EXCEPTION(ShamirChainIntegrityBrokenException, UserException);

class ShamirApprovalStories {
public:
    using OnSuccess = std::function<void()>;
    using OnError = std::function<void(std::exception_ptr tessarynExceptionOrNull)>;
    // Completes with true only when the user confirmed.
    using Confirm = std::function<QCoro::Task<bool>()>;
    using Clock = std::function<DateTimeValue()>;

    // The time of signing (local) and of the expiry checks; DateTimeValue::now
    // unless set (tests).
    static Clock clock;

    // ---- refreshes: never raise, act on the vault current when they run ----

    // Logs "refetchShamirConfigChangesToApprove"; with a current Pro vault, its
    // shamirConfigChangesToApprove becomes the server's list, or an empty list
    // when the fetch fails (reported under the same name).
    static QCoro::Task<> refetchShamirConfigChangesToApprove();
    // Logs "refetchShamirRecoveriesToApprove"; with a current Pro vault, its
    // shamirRecoveriesToApprove becomes the server's pending requests and then
    // isShamirTrustedPerson the server's flag. A failed fetch (reported under
    // the same name) empties the list and keeps the flag.
    static QCoro::Task<> refetchShamirRecoveriesToApprove();

    // ProSynchroHooks' two refreshes set to these (start-up): after each Pro
    // synchronisation, recoveries first, on the vault then current.
    static void installSynchroHooks();

    // ---- stories ----

    // Signs the statement of the last entry of change's history ({"configChange":
    // its raw change text, "shamirConfigId": its id, "signedAt": now as local
    // ISO-8601, "approved"}) with the vault's signing private key and sends it
    // with that same signedAt text; then refreshes the list. Refused, nothing
    // sent: no signing key pair (SigningKeyPairNotFoundException), an empty
    // history or a last entry whose parsed change names another configuration
    // (ShamirApprovalRefusedError). A failure refreshes the list before onError.
    static QCoro::Task<> storyApproveOrDenyShamirConfigChange(bool approved, ShamirConfigChangeToApprove change,
                                                              Confirm confirm, OnSuccess onSuccess, OnError onError);

    // Opens this user's closed shares of the request with the vault's sharing
    // key pair and seals them to the request's recovery public key (in order,
    // every opened text read as a share first), sends them for the requester's
    // vault, then refreshes the recovery requests. Refused, nothing sent: the
    // configuration chain broken (ShamirChainIntegrityBrokenException), the
    // request expired (ShamirRecoveryRequestExpiredException), no closed share
    // or a recovery key that is not a 32-byte box key (ShamirApprovalRefusedError),
    // a share that does not open or opens to something that is not a share.
    static QCoro::Task<> openRecoveryShares(ShamirRecoveryToApprove request, Confirm confirm, OnSuccess onSuccess,
                                            OnError onError);

    // Refuses the request on the server, then refreshes the recovery requests.
    static QCoro::Task<> storyDenyShamirRequest(ShamirRecoveryToApprove request, Confirm confirm, OnSuccess onSuccess,
                                                OnError onError);
};
