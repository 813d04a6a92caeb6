/*
 * Runs the user's answers to Shamir requests: signing a configuration change, opening recovery
 * shares or denying a recovery. The three stories wrap their work in an action and hand it to
 * runApprovalStory, which confirms, shows the loader, finds the current Pro engine, runs the
 * action, refreshes the matching list and calls back. The checks come before anything is sent, so
 * a refused request never reaches the server. The refetches store their results in the engine's
 * observable values, which is how the answers become visible elsewhere.
 */
#include "business_logic/stories/shamir_approval/ShamirApprovalStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/CryptoText.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/StoryFailures.h"
#include "business_logic/stories/pro_vault/ProSynchroHooks.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/pro_vault/methods/ShamirBackupMethods.h"
#include "business_logic/stories/pro_vault/shamir/ShamirSecretSharing.h"

#include <sodium.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Both the signing time and the expiry check read this clock, so replacing it moves both.
ShamirApprovalStories::Clock ShamirApprovalStories::clock = [] { return DateTimeValue::now(); };

namespace {

using ApprovalEngine = std::shared_ptr<ProVaultEngine>;
// What a story does on the Pro orchestrator once confirmed.
using ApprovalAction = std::function<QCoro::Task<>(ApprovalEngine engine)>;

// The list a story refreshes when it is done.
enum class ApprovalList { configChanges, recoveries };

// The engine of the current vault when it is a Pro vault; null otherwise.
ApprovalEngine approvalCurrentProEngine() {
    const std::optional<CurrentVault> vault = currentVault().value();
    if (!vault || !vault->isPro) return nullptr;
    return std::dynamic_pointer_cast<ProVaultEngine>(proVault(vault->index));
}


// The refetches report a failed fetch themselves instead of throwing it, so a refresh that cannot
// reach the server does not turn a completed story into a failed one.
QCoro::Task<> approvalRefresh(ApprovalList list) {
    if (list == ApprovalList::configChanges) {
        auto refreshing = ShamirApprovalStories::refetchShamirConfigChangesToApprove();
        co_await std::move(refreshing);
    } else {
        auto refreshing = ShamirApprovalStories::refetchShamirRecoveriesToApprove();
        co_await std::move(refreshing);
    }
}

// The common run of the three stories (see the header).
QCoro::Task<> runApprovalStory(QString story, ApprovalList list, bool refreshOnFailure,
                               ShamirApprovalStories::Confirm confirm, ApprovalAction action,
                               ShamirApprovalStories::OnSuccess onSuccess, ShamirApprovalStories::OnError onError) {
    addLog(story);
    // A catch block cannot contain co_await, so the failure is kept here and handled after the
    // try, where the refresh can be awaited.
    std::exception_ptr failure;
    try {
        auto confirming = confirm();
        const bool confirmed = co_await std::move(confirming);
        // A declined confirmation ends the story before the loader is shown, with neither
        // onSuccess nor onError called.
        if (!confirmed) co_return;
        // Read after the confirmation, which may have waited long, so the vault is the one current
        // once the user has answered.
        const std::optional<CurrentVault> vault = currentVault().value();
        if (!vault) co_return;
        showLoader();
        const ApprovalEngine engine = std::dynamic_pointer_cast<ProVaultEngine>(proVault(vault->index));
        // A current vault without a Pro engine is a failure and reaches onError, while having no
        // current vault ends quietly above.
        if (!engine) throw StateError("no Pro vault orchestrator for the current vault");
        auto acting = action(engine);
        co_await std::move(acting);
        auto refreshing = approvalRefresh(list);
        co_await std::move(refreshing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after success and failure alike, and before the callbacks, so these run with the
    // story's loader already taken down.
    hideLoader();
    if (failure) {
        reportException(failure, story);
        if (refreshOnFailure) {
            auto refreshing = approvalRefresh(list);
            co_await std::move(refreshing);
        }
        if (onError) onError(tessarynExceptionOrNull(failure));
        co_return;
    }
    // Outside the try: an exception thrown by onSuccess goes to the awaiting caller and is not
    // passed to onError.
    if (onSuccess) onSuccess();
}

// The parameters are taken by value because the coroutine's frame must own them while it is
// suspended; the reference to the last history entry below points into that copy.
QCoro::Task<> approvalSignConfigChange(ApprovalEngine engine, bool approved, ShamirConfigChangeToApprove change) {
    const std::optional<Base64KeyPair> signing = engine->signingKeyPair();
    if (!signing) throw SigningKeyPairNotFoundException();
    // Must precede back(), which is undefined on an empty vector.
    if (change.shamirConfigHistory.empty()) {
        throw ShamirApprovalRefusedError(QStringLiteral("the configuration history is empty"));
    }
    const ShamirConfigForChangeApprovers& last = change.shamirConfigHistory.back();
    // The raw text is what gets signed: it must describe the configuration approved.
    if (last.change.thisShamirConfig.configId != last.id) {
        throw ShamirApprovalRefusedError(QStringLiteral("the change text describes another configuration"));
    }
    // One reading of the clock serves both the signed statement and the request. A second reading
    // could give another text, and the signature would then not match the time sent with it.
    const QString signedAt = ShamirApprovalStories::clock().toLocal().toIso8601();
    // The answer is part of the signed text, so a refusal is signed just like an approval and the
    // one cannot be passed off as the other.
    const QString statement = ShamirBackupMethods::signedChangeText(last.rawChange, last.id, signedAt, approved);
    const QString signature = TessarynCryptographyV2::signStringWithPrivateKey(statement, signing->privateKey);
    auto sending = engine->proApi()->signShamirConfigChange(approved, last.id, signature, signedAt);
    co_await std::move(sending);
}

// The shares opened for the requester, after the checks of the request.
std::vector<QString> approvalOpenedShares(const ProVaultEngine& engine, const ShamirRecoveryToApprove& request) {
    // A broken chain stops the request before any share is opened, whatever the rest of it holds.
    if (engine.shamirChainIntegrityBroken.value()) throw ShamirChainIntegrityBrokenException();
    if (ShamirApprovalStories::clock().isAfter(request.expiryDate)) throw ShamirRecoveryRequestExpiredException();
    if (request.closedShares.empty()) throw ShamirApprovalRefusedError(QStringLiteral("the request holds no share"));
    // Text that is not Base64 and a key of the wrong length are refused alike: one decoding to 31
    // bytes stops here and never reaches openShares.
    const std::optional<QByteArray> key = cryptotext::tryDecodeBase64(request.recoveryPublicKey);
    if (!key || key->size() != static_cast<qsizetype>(crypto_box_PUBLICKEYBYTES)) {
        throw ShamirApprovalRefusedError(QStringLiteral("the recovery public key is not a 32-byte box key"));
    }
    // One share that fails to open refuses the whole request, so a partial set is never sent. The
    // three library errors become the same refusal type with a reason; other exceptions pass
    // through unchanged.
    try {
        return engine.openShares(request.closedShares, request.recoveryPublicKey);
    } catch (const ShamirSharingError&) {
        throw ShamirApprovalRefusedError(QStringLiteral("a closed share does not open to a share"));
    } catch (const CryptoLibraryError&) {
        throw ShamirApprovalRefusedError(QStringLiteral("a closed share does not open with the sharing key pair"));
    } catch (const CryptoInputError&) {
        throw ShamirApprovalRefusedError(QStringLiteral("a closed share does not open with the sharing key pair"));
    }
}

QCoro::Task<> approvalOpenRecoveryShares(ApprovalEngine engine, ShamirRecoveryToApprove request) {
    // Opening comes first: if it throws, the exception surfaces where the story awaits the action,
    // and no request has been made.
    std::vector<QString> opened = approvalOpenedShares(*engine, request);
    auto sending = engine->proApi()->openShamirShares(std::move(opened), request.shamirConfigId, request.userVaultId);
    co_await std::move(sending);
}

// Denying reveals no share, so it makes none of the checks above: an expired request can still be
// denied.
QCoro::Task<> approvalDenyRequest(ApprovalEngine engine, ShamirRecoveryToApprove request) {
    auto sending = engine->proApi()->denyShamirRequestApproval(request.shamirConfigId, request.userVaultId);
    co_await std::move(sending);
}

}  // namespace

QCoro::Task<> ShamirApprovalStories::refetchShamirConfigChangesToApprove() {
    const QString context = QStringLiteral("refetchShamirConfigChangesToApprove");
    addLog(context);
    // Held across the fetch, so the answer is stored in the engine that was asked, even if another
    // vault becomes current meanwhile.
    const ApprovalEngine engine = approvalCurrentProEngine();
    if (!engine) co_return;
    std::vector<ShamirConfigChangeToApprove> changes;
    try {
        auto fetching = engine->proApi()->retrieveShamirConfigChangesToApprove();
        changes = co_await std::move(fetching);
    } catch (...) {
        reportCurrentException(context);
        changes.clear();
    }
    // Runs after a failed fetch too, so the previous list is then replaced by an empty one.
    engine->shamirConfigChangesToApprove.setValue(
        std::make_shared<const std::vector<ShamirConfigChangeToApprove>>(std::move(changes)));
}

QCoro::Task<> ShamirApprovalStories::refetchShamirRecoveriesToApprove() {
    const QString context = QStringLiteral("refetchShamirRecoveriesToApprove");
    addLog(context);
    const ApprovalEngine engine = approvalCurrentProEngine();
    if (!engine) co_return;
    std::optional<ShamirRecoveryToApproveResponse> answer;
    try {
        auto fetching = engine->proApi()->retrieveShamirRecoveriesToApprove();
        answer = co_await std::move(fetching);
    } catch (...) {
        reportCurrentException(context);
    }
    // A failed fetch empties the list but leaves isShamirTrustedPerson as it was, since only an
    // answer can tell whether that changed.
    if (!answer) {
        engine->shamirRecoveriesToApprove.setValue(std::make_shared<const std::vector<ShamirRecoveryToApprove>>());
        co_return;
    }
    engine->shamirRecoveriesToApprove.setValue(
        std::make_shared<const std::vector<ShamirRecoveryToApprove>>(std::move(answer->pendingRecoveryRequests)));
    engine->isShamirTrustedPerson.setValue(answer->isShamirTrustedPerson);
}

// The installed functions ignore the engine they are given: the refetches look up the current
// vault's engine themselves and do nothing without one.
void ShamirApprovalStories::installSynchroHooks() {
    ProSynchroHooks::refetchShamirRecoveriesToApprove = [](std::shared_ptr<ProVaultEngine>) {
        return refetchShamirRecoveriesToApprove();
    };
    ProSynchroHooks::refetchShamirConfigChangesToApprove = [](std::shared_ptr<ProVaultEngine>) {
        return refetchShamirConfigChangesToApprove();
    };
}

QCoro::Task<> ShamirApprovalStories::storyApproveOrDenyShamirConfigChange(bool approved,
                                                                         ShamirConfigChangeToApprove change,
                                                                         Confirm confirm, OnSuccess onSuccess,
                                                                         OnError onError) {
    // The lambda is not itself a coroutine. It copies the captured change into the parameters of
    // the one it starts, which therefore does not depend on the lambda's lifetime.
    ApprovalAction action = [approved, change = std::move(change)](ApprovalEngine engine) {
        return approvalSignConfigChange(std::move(engine), approved, change);
    };
    // With true the list is fetched again after a failure as well, so the changes shown follow the
    // server even when signing did not go through.
    return runApprovalStory(QStringLiteral("storyApproveOrDenyShamirConfigChange"), ApprovalList::configChanges, true,
                            std::move(confirm), std::move(action), std::move(onSuccess), std::move(onError));
}

QCoro::Task<> ShamirApprovalStories::openRecoveryShares(ShamirRecoveryToApprove request, Confirm confirm,
                                                        OnSuccess onSuccess, OnError onError) {
    ApprovalAction action = [request = std::move(request)](ApprovalEngine engine) {
        return approvalOpenRecoveryShares(std::move(engine), request);
    };
    // With false a failure leaves the stored requests untouched; they are fetched again only after
    // the shares were sent.
    return runApprovalStory(QStringLiteral("openRecoveryShares"), ApprovalList::recoveries, false, std::move(confirm),
                            std::move(action), std::move(onSuccess), std::move(onError));
}

QCoro::Task<> ShamirApprovalStories::storyDenyShamirRequest(ShamirRecoveryToApprove request, Confirm confirm,
                                                            OnSuccess onSuccess, OnError onError) {
    ApprovalAction action = [request = std::move(request)](ApprovalEngine engine) {
        return approvalDenyRequest(std::move(engine), request);
    };
    // As with opening shares, only a completed denial refreshes the list.
    return runApprovalStory(QStringLiteral("storyDenyShamirRequest"), ApprovalList::recoveries, false,
                            std::move(confirm), std::move(action), std::move(onSuccess), std::move(onError));
}
