/*
 * Unlocks a Pro vault by asking its server for challenges, whose type decides between choosing a
 * first master password and opening the password dialog. The dialog's checks do the real opening,
 * online or from the offline cache, and turn exceptions into answers the dialog can show. A
 * failure outside the dialog either ends the attempt with a message or leads to one retry, and
 * after that to the offline cache. An opening can also leave a flag that unsent edits wait for a
 * previous password; it is acted on once the first dialog has closed.
 */
#include "business_logic/stories/vault_unlock/ProAuthenticationProcess.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/notifications/TessarynNotifications.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/LocalLogger.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDeviceAuthenticationKeyPairPersistor.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/services/validators/Validators.h"
#include "business_logic/stories/offline/HasOfflineCache.h"
#include "business_logic/stories/offline/ProVaultOfflineCache.h"
#include "business_logic/stories/pro_vault/ProVaultConfigRefresh.h"
#include "business_logic/stories/pro_vault/ProPendingEdits.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace {

const QString kProUnlockContext = QStringLiteral("ProAuthenticationProcess.createOrUnlockProVault");

// How the unlock answers a failure of the challenges or of the first upload.
enum class ProUnlockFailure { pendingAdminAuthorization, pendingAuthorization, revokedByAdmin, deviceRevoked, other };

// Finds the type of a stored exception by raising it again. The result is a plain value, so
// callers can await inside their switch, which C++ forbids inside a catch handler. The pointer
// must not be null: rethrowing a null exception_ptr is undefined.
ProUnlockFailure proUnlockClassify(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PendingAdminAuthorizationException&) {
        return ProUnlockFailure::pendingAdminAuthorization;
    } catch (const PendingAuthorizationException&) {
        return ProUnlockFailure::pendingAuthorization;
    } catch (const RevokedByAdminException&) {
        return ProUnlockFailure::revokedByAdmin;
    } catch (const ProDeviceRevokedException&) {
        return ProUnlockFailure::deviceRevoked;
    } catch (...) {
        return ProUnlockFailure::other;
    }
}

// Each warning of an opening as one line of the local log.
void proUnlockLogWarnings(const QString& prefix, const std::vector<std::exception_ptr>& warnings) {
    for (const std::exception_ptr& warning : warnings) {
        LocalLogger::shared().tryWrite(prefix + describeException(warning));
    }
}

}  // namespace

ProAuthenticationProcess::ProAuthenticationProcess(int64_t vaultIndex, AskPassword askPassword, OnUnlockError onError,
                                                   OnPendingAuthorization onPendingAuthorization,
                                                   AskNewMasterPassword askNewMasterPassword)
    : m_vaultIndex(vaultIndex),
      m_askPassword(std::move(askPassword)),
      m_onError(std::move(onError)),
      m_onPendingAuthorization(std::move(onPendingAuthorization)),
      m_askNewMasterPassword(std::move(askNewMasterPassword)) {}

std::shared_ptr<ProVaultEngine> ProAuthenticationProcess::engine() const {
    // A missing vault and one of another type both give null here and end in StateError. Code that
    // must not raise for a missing vault, such as dropCandidatePassword, does the cast itself.
    auto found = std::dynamic_pointer_cast<ProVaultEngine>(proVault(m_vaultIndex));
    if (!found) throw StateError("no Pro vault with that index");
    return found;
}

QStringList ProAuthenticationProcess::vaultDescriptors() const {
    // Held by value, because the pointer returned by engine() is a temporary that is released at
    // the end of this statement.
    const ProVaultPublicDescription description = engine()->description();
    return QStringList{description.config().bankName, description.email()};
}

// Can be called after a success as well as after a failure: an open vault keeps its password, and
// a vault that is gone from the list is passed over without an exception.
void ProAuthenticationProcess::dropCandidatePassword() const {
    const auto found = std::dynamic_pointer_cast<ProVaultEngine>(proVault(m_vaultIndex));
    if (found && !found->unlockedState()) found->proApi()->clearMasterPassword();
}

// An exception from the caller's callback is reported and stops here, so the hideLoader() and the
// return that follow in createOrUnlockProVault still run.
void ProAuthenticationProcess::tellError(UiStoryOnSelectVaultForUnlockErrors error) const {
    try {
        if (m_onError) m_onError(error);
    } catch (...) {
        reportCurrentException(kProUnlockContext);
    }
}

// The failure does not pass on, so the user is still told of the revocation when the local removal
// did not work.
QCoro::Task<> ProAuthenticationProcess::removeRevokedVault(QString context) const {
    try {
        auto deleting = subStoryDeleteProVaultFromVaultListAndLocalData(m_vaultIndex);
        co_await std::move(deleting);
    } catch (...) {
        reportCurrentException(context);
    }
}

// ---- the attempt -------------------------------------------------------------------

QCoro::Task<bool> ProAuthenticationProcess::createOrUnlockProVault(bool isRetrying) {
    const auto self = shared_from_this();
    addLog(kProUnlockContext);
    showLoader();
    std::exception_ptr failure;
    try {
        auto getting = _getProVaultChallenges();
        const AuthenticationChallenges challenges = co_await std::move(getting);
        // From here the dialog's result is the result of the attempt. A user who closes it gives
        // false directly, with no retry and no offline dialog, since those are only reached
        // through an exception.
        if (const auto* passwordChallenge = std::get_if<DeviceAndPasswordChallenge>(&challenges)) {
            auto trying = _tryAllAuthMethods(*passwordChallenge);
            co_return co_await std::move(trying);
        }
        // The server holds no data for this vault yet: its first unlock.
        const DeviceChallenge deviceChallenge = std::get<DeviceChallenge>(challenges);
        // Hidden while the user chooses a password and shown again only once there is one, so a
        // cancelled choice returns with the loader already hidden.
        hideLoader();
        auto asking = m_askNewMasterPassword(true);
        std::optional<QString> password = co_await std::move(asking);
        if (!password) co_return false;
        showLoader();
        auto uploading = engine()->setupVirginData(deviceChallenge, std::move(*password));
        (void)co_await std::move(uploading);
        hideLoader();
        co_return true;
    } catch (...) {
        // Only stored here, because the handling below has to await and a catch handler cannot.
        failure = std::current_exception();
    }
    // Done before the failure is sorted, so that neither an early return nor the retry starts with
    // the password of a failed first upload still in the client.
    dropCandidatePassword();

    // The four named kinds end the attempt here, without a retry or the offline cache. Only
    // "other" leaves the switch and goes on to the code below.
    switch (proUnlockClassify(failure)) {
        case ProUnlockFailure::pendingAdminAuthorization:
            tellError(UiStoryOnSelectVaultForUnlockErrors::pendingAdminAuthorization);
            hideLoader();
            co_return false;
        case ProUnlockFailure::pendingAuthorization:
            try {
                if (m_onPendingAuthorization) m_onPendingAuthorization(m_vaultIndex);
            } catch (...) {
                reportCurrentException(kProUnlockContext);
            }
            hideLoader();
            co_return false;
        // When this comes from the challenges, _getProVaultChallenges has already removed the
        // offline cache. The vault itself stays in the list, unlike in the deviceRevoked case.
        case ProUnlockFailure::revokedByAdmin:
            tellError(UiStoryOnSelectVaultForUnlockErrors::deactivatedByAdmin);
            hideLoader();
            co_return false;
        case ProUnlockFailure::deviceRevoked: {
            // Removed before the user is told (already done by the challenges'
            // step; the removal finds nothing left then).
            auto removing = removeRevokedVault(kProUnlockContext);
            co_await std::move(removing);
            tellError(UiStoryOnSelectVaultForUnlockErrors::deviceRevoked);
            hideLoader();
            co_return false;
        }
        case ProUnlockFailure::other:
            break;
    }

    reportException(failure, kProUnlockContext);
    // Limits the attempt to two passes: the first has isRetrying false and calls itself with true,
    // and the second skips this block. The object is the same, so m_emailAddressChanges carries
    // over: after two changes in the first pass, the second can follow only one more.
    if (!isRetrying) {
        // A vault that is no longer in the list skips the refresh, but the retry still runs.
        if (const auto found = std::dynamic_pointer_cast<ProVaultEngine>(proVault(m_vaultIndex))) {
            auto refreshing = ProVaultConfigRefresh::subStoryUpdateProVaultConfig(found);
            co_await std::move(refreshing);
        }
        auto retrying = createOrUnlockProVault(true);
        co_return co_await std::move(retrying);
    }

    // The retry failed too: the offline cache (or, without one, the connection
    // issue when no HTTP answer was received), then the toast for a failure
    // that was an answer.
    const bool noAnswer = isNoHttpAnswerFailure(failure);
    // Stays false when the offline attempt raises, so that failure is reported and then counts as
    // not unlocked.
    bool unlocked = false;
    try {
        auto offline = _unlockProVaultOffline(noAnswer);
        unlocked = co_await std::move(offline);
    } catch (...) {
        dropCandidatePassword();
        reportCurrentException(kProUnlockContext);
    }
    // Does not depend on unlocked: after a successful offline opening the user still sees what the
    // server answered. The failure is that of the second pass; the one of the first pass was only
    // reported.
    if (!noAnswer) TessarynNotifications::error(describeException(failure));
    hideLoader();
    co_return unlocked;
}

// ---- challenges and e-mail address ---------------------------------------------------

QCoro::Task<AuthenticationChallenges> ProAuthenticationProcess::_getProVaultChallenges() {
    const auto self = shared_from_this();
    // Only a change of e-mail address goes round again; the other outcomes return or raise. Both
    // variables are declared inside the loop, so a pass never sees the result of the one before.
    while (true) {
        std::exception_ptr failure;
        std::optional<QString> newEmail;
        try {
            auto reading = ProDeviceAuthenticationKeyPairPersistor::get(m_vaultIndex);
            const std::optional<Base64KeyPair> keyPair = co_await std::move(reading);
            // Only a missing file means a revoked device; a file that does not
            // read raises its own error and the vault stays.
            if (!keyPair) throw ProDeviceRevokedException();
            // The engine is looked up again in each pass, since _updateEmail has put another one
            // in its place; a pointer kept from the first pass would go on asking with the old
            // address.
            auto asking = engine()->proApi()->getAuthenticationChallenges();
            co_return co_await std::move(asking);
        } catch (const NewEmailAddressException& changed) {
            newEmail = changed.newEmailAddress();
        } catch (...) {
            failure = std::current_exception();
        }

        if (newEmail) {
            // Tested before counting, so with a limit of 3 the first three changes are followed
            // and the fourth raises. The exception leaves from outside the try block and
            // createOrUnlockProVault treats it as "other". As the count is not reset, a retry that
            // meets yet another change raises at once.
            if (m_emailAddressChanges >= kMaxEmailAddressChanges) throw TooManyEmailAddressChangesException();
            ++m_emailAddressChanges;
            auto updating = _updateEmail(*newEmail);
            co_await std::move(updating);
            continue;
        }

        // Cleans up what the server's answer makes obsolete, then raises the original failure.
        // Errors of the clean-up are reported on the way and do not replace it, so
        // createOrUnlockProVault sorts the same exception a second time.
        switch (proUnlockClassify(failure)) {
            case ProUnlockFailure::revokedByAdmin:
                try {
                    auto removing = ProVaultOfflineCache::removeOfflineCache(m_vaultIndex);
                    co_await std::move(removing);
                } catch (...) {
                    reportCurrentException(kProUnlockContext);
                }
                break;
            case ProUnlockFailure::deviceRevoked: {
                auto removing = removeRevokedVault(kProUnlockContext);
                co_await std::move(removing);
                break;
            }
            default:
                break;
        }
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> ProAuthenticationProcess::_updateEmail(QString newEmail) {
    const auto self = shared_from_this();
    // Checked before anything is written (the address is not logged).
    if (useEmailValidator(AppLanguage::english)(newEmail)) throw InvalidNewEmailAddressException();
    const int64_t vaultIndex = m_vaultIndex;
    // Captures a copy of the index and not this object, so the copy of the lambda inside the
    // transformation below stands on its own.
    const auto isThisVault = [vaultIndex](const ProVaultPublicDescription& d) { return d.index() == vaultIndex; };
    VaultListOrchestrator& vaultList = vaultListOrchestrator();
    // Checked first, because the transformation below changes nothing when no entry matches:
    // without this test an unchanged list would be written and the missing vault noticed only
    // afterwards.
    if (std::none_of(vaultList.rawVaultList().proVaultList.begin(), vaultList.rawVaultList().proVaultList.end(),
                     isThisVault)) {
        throw StateError("the Pro vault is not in the vault list");
    }
    auto writing = vaultList.writeThenApply([isThisVault, newEmail](PersistableVaultList list) {
        for (ProVaultPublicDescription& description : list.proVaultList) {
            if (isThisVault(description)) description = description.copyWith(std::nullopt, std::nullopt, newEmail);
        }
        return list;
    });
    co_await std::move(writing);

    // The list is read again after the await, as it may have changed while this coroutine was
    // suspended. The new engine is built from the entry found there, not from the newEmail
    // argument.
    const std::vector<ProVaultPublicDescription>& written = vaultList.rawVaultList().proVaultList;
    const auto updated = std::find_if(written.begin(), written.end(), isThisVault);
    if (updated == written.end()) throw StateError("the Pro vault is not in the vault list");
    // The old orchestrator (locked, its client on the old address) is dropped.
    vaultList.proVaultOrchestrators[vaultIndex] = ProVaultEngine::create(*updated);
    // Comes after the replacement, so that the recomputation finds the new orchestrator in the
    // map.
    vaultList.recomputeState();
}

// ---- the password dialog --------------------------------------------------------------

QCoro::Task<bool> ProAuthenticationProcess::askPasswordWith(OnCheckPassword check, bool canShowForgotten,
                                                            bool hasProMasterPasswordBackup) {
    const auto self = shared_from_this();
    AskPasswordRequest request;
    request.vaultIndex = m_vaultIndex;
    request.isPro = true;
    // Raises StateError when the vault is gone, before any dialog is opened.
    request.vaultDescriptors = vaultDescriptors();
    request.onCheckPassword = std::move(check);
    request.canShowForgotten = canShowForgotten;
    request.hasProMasterPasswordBackup = hasProMasterPasswordBackup;
    std::optional<QString> accepted;
    std::exception_ptr failure;
    // An exception from the dialog is held back until the candidate password has been dropped,
    // then passed on unchanged.
    try {
        auto asking = m_askPassword(std::move(request));
        accepted = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    // A closed dialog leaves no candidate in the client.
    dropCandidatePassword();
    if (failure) std::rethrow_exception(failure);
    // Only the presence of a value counts. Its text is not looked at, since the check has opened
    // the vault by then.
    co_return accepted.has_value();
}

QCoro::Task<bool> ProAuthenticationProcess::_tryAllAuthMethods(DeviceAndPasswordChallenge challenge) {
    const auto self = shared_from_this();
    // The loader is still up from createOrUnlockProVault and has to go before the dialog opens;
    // the check shows it again for its own work.
    hideLoader();
    addLog(QStringLiteral("show master password prompt"));
    auto asking = askPasswordWith([self](QString password) { return self->_checkMasterPasswordCandidate(std::move(password)); },
                                  true, challenge.hasPasswordBackup);
    const bool unlocked = co_await std::move(asking);
    // Runs after the dialog has closed, because it may open a second one. Its outcome does not
    // alter unlocked: the vault is open whether or not the edits come back.
    if (unlocked) {
        auto restoring = _askPreviousPasswordForUnsentEdits();
        co_await std::move(restoring);
    }
    co_return unlocked;
}

QCoro::Task<CheckPasswordResult> ProAuthenticationProcess::_checkMasterPasswordCandidate(QString password) {
    const auto self = shared_from_this();
    showLoader();
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ProVaultEngine> vault = engine();
        const std::shared_ptr<TessarynProApi> api = vault->proApi();
        // Has to come before fullReauth(), which takes no password and works with what the client
        // holds.
        api->setMasterPassword(password);
        auto authenticating = api->fullReauth();
        co_await std::move(authenticating);
        auto opening = vault->initVaultData(true);
        const std::vector<std::exception_ptr> warnings = co_await std::move(opening);
        proUnlockLogWarnings(QStringLiteral("unlockProVaultWithPassword error: "), warnings);
        // Kept in the object because this check can only answer the dialog; _tryAllAuthMethods
        // reads the flag once the dialog is closed.
        m_unsentEditsUnderPreviousPassword = warnsOfPreviousPassword(warnings);
        hideLoader();
        co_return CheckPasswordSuccess{};
    } catch (...) {
        failure = std::current_exception();
    }
    dropCandidatePassword();

    // The general answer is set first and the handlers below replace it where they know better. A
    // revoked device keeps it, so the dialog receives an error and not a wrong password.
    CheckPasswordResult result = CheckPasswordError::fromError(failure);
    bool revoked = false;
    try {
        std::rethrow_exception(failure);
    } catch (const WrongMasterPasswordException&) {
        addLog(QStringLiteral("_checkMasterPasswordCandidate WrongMasterPassword"));
        // A wrong password and a blocked authentication are expected answers, so they leave a log
        // line but no error report.
        result = CheckPasswordFailed{};
    } catch (const AuthBlockedException& blocked) {
        addLog(QStringLiteral("_checkMasterPasswordCandidate AuthBlocked"));
        result = CheckPasswordTemporized{blocked.nextRetryDate()};
    } catch (const ProDeviceRevokedException&) {
        addLog(QStringLiteral("_checkMasterPasswordCandidate Revoked"));
        // Only noted here, since the removal has to be awaited and that cannot be done inside a
        // handler.
        revoked = true;
    } catch (...) {
        reportException(failure, QStringLiteral("_checkMasterPasswordCandidate"));
    }
    if (revoked) {
        auto removing = removeRevokedVault(QStringLiteral("_checkMasterPasswordCandidate"));
        co_await std::move(removing);
    }
    hideLoader();
    co_return result;
}

// ---- offline ----------------------------------------------------------------------------

QCoro::Task<bool> ProAuthenticationProcess::_unlockProVaultOffline(bool reportConnectionIssue) {
    const auto self = shared_from_this();
    addLog(QStringLiteral("trying _unlockProVaultOffline"));
    auto checking = hasOfflineCache(m_vaultIndex);
    if (!co_await std::move(checking)) {
        // Together with createOrUnlockProVault this gives one message for the server's failure.
        // Without an HTTP answer, connectionIssue is told here and no toast follows; with an
        // answer, nothing is told here and the toast shows its text.
        if (reportConnectionIssue) tellError(UiStoryOnSelectVaultForUnlockErrors::connectionIssue);
        co_return false;
    }
    // The retry has left the loader on, and it must not cover the dialog.
    hideLoader();
    auto asking = askPasswordWith(
        [self](QString password) { return self->_checkMasterPasswordCandidateOffline(std::move(password)); }, false,
        false);
    const bool unlocked = co_await std::move(asking);
    if (unlocked) {
        auto restoring = _askPreviousPasswordForUnsentEdits();
        co_await std::move(restoring);
    }
    co_return unlocked;
}

QCoro::Task<CheckPasswordResult> ProAuthenticationProcess::_checkMasterPasswordCandidateOffline(QString password) {
    const auto self = shared_from_this();
    showLoader();
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ProVaultEngine> vault = engine();
        // The opening from the cache is given no password of its own, so the candidate has to be
        // in the client first.
        vault->proApi()->setMasterPassword(password);
        auto reading = ProVaultOfflineCache::readOfflineCache(m_vaultIndex);
        std::optional<RawProVaultOfflineCacheContent> cache = co_await std::move(reading);
        // Without a cache the block ends with failure still null, which is how the code below
        // tells this case from an exception.
        if (cache) {
            auto opening = engine()->initVaultDataOffline(std::move(*cache));
            const std::vector<std::exception_ptr> warnings = co_await std::move(opening);
            proUnlockLogWarnings(QStringLiteral("unlockProVaultWithPasswordOffline error: "), warnings);
            m_unsentEditsUnderPreviousPassword = warnsOfPreviousPassword(warnings);
            hideLoader();
            co_return CheckPasswordSuccess{};
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after an exception and after a missing cache alike; in both the vault has not been
    // opened by this check.
    dropCandidatePassword();
    hideLoader();
    // The cache went away meanwhile: an error without exception.
    if (!failure) co_return CheckPasswordError{};
    // A wrong password and a block become answers without a report. Anything else is reported and
    // then returned as an error.
    try {
        std::rethrow_exception(failure);
    } catch (const WrongMasterPasswordException&) {
        co_return CheckPasswordFailed{};
    } catch (const AuthBlockedException& blocked) {
        co_return CheckPasswordTemporized{blocked.nextRetryDate()};
    } catch (...) {
        reportException(failure, QStringLiteral("_checkMasterPasswordCandidateOffline"));
    }
    co_return CheckPasswordError::fromError(failure);
}

// ---- unsent edits under a previous password ---------------------------------------------

bool ProAuthenticationProcess::warnsOfPreviousPassword(const std::vector<std::exception_ptr>& warnings) {
    // One match is enough, and an empty list gives false. Warnings of other types are passed over
    // here because the callers have already written them to the local log.
    for (const std::exception_ptr& warning : warnings) {
        try {
            std::rethrow_exception(warning);
        } catch (const ProPendingEditsUnderPreviousPasswordException&) {
            return true;
        } catch (...) {
        }
    }
    return false;
}

QCoro::Task<> ProAuthenticationProcess::_askPreviousPasswordForUnsentEdits() {
    const auto self = shared_from_this();
    // Reads the flag and clears it in one step, so one opening leads to this question at most
    // once. Without the flag the method ends here and shows nothing.
    if (!std::exchange(m_unsentEditsUnderPreviousPassword, false)) co_return;
    addLog(QStringLiteral("show previous master password prompt"));
    AskPasswordRequest request;
    request.vaultIndex = m_vaultIndex;
    request.isPro = true;
    request.vaultDescriptors = vaultDescriptors();
    request.forUnsentEditsUnderPreviousPassword = true;
    request.onCheckPassword = [self](QString password) {
        return self->_checkPreviousPasswordCandidate(std::move(password));
    };
    std::optional<QString> accepted;
    // A dialog that raises is reported and then treated like a closed one: accepted stays empty
    // and the edits are set aside.
    try {
        auto asking = m_askPassword(std::move(request));
        accepted = co_await std::move(asking);
    } catch (...) {
        reportCurrentException(QStringLiteral("_askPreviousPasswordForUnsentEdits"));
    }
    // A value means that the check has already put the edits back, so only the returned text
    // remains to be overwritten.
    if (accepted) {
        accepted->fill(QChar(0));
        co_return;
    }
    // Closed without it: the user gives those edits up. They are kept aside.
    try {
        // A vault that has gone meanwhile is passed over, and a failure is only reported: the
        // vault has been unlocked, and the result given to the caller must not change because of
        // its edits.
        const auto found = std::dynamic_pointer_cast<ProVaultEngine>(proVault(m_vaultIndex));
        if (found) found->setAsidePendingEditsUnderPreviousPassword();
    } catch (...) {
        reportCurrentException(QStringLiteral("_askPreviousPasswordForUnsentEdits"));
    }
}

QCoro::Task<CheckPasswordResult> ProAuthenticationProcess::_checkPreviousPasswordCandidate(QString password) {
    const auto self = shared_from_this();
    showLoader();
    std::exception_ptr failure;
    try {
        auto restoring = engine()->restorePendingEditsUnderPreviousPassword(std::move(password));
        const bool opened = co_await std::move(restoring);
        hideLoader();
        // Here a wrong password arrives as false and not as an exception, unlike in the two other
        // checks. Nor is the client's password dropped on failure: the vault is open, and the
        // client holds its current password, not this previous one.
        if (!opened) {
            addLog(QStringLiteral("_checkPreviousPasswordCandidate WrongMasterPassword"));
            co_return CheckPasswordFailed{};
        }
        co_return CheckPasswordSuccess{};
    } catch (...) {
        failure = std::current_exception();
    }
    reportException(failure, QStringLiteral("_checkPreviousPasswordCandidate"));
    hideLoader();
    co_return CheckPasswordError::fromError(failure);
}
