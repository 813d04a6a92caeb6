/*
 * Runs the forgotten-password flow of a Pro vault between the screens, which pass in callbacks,
 * and the vault's ProVaultEngine, which does the server and cryptography work. One story asks for
 * a reset and reports which of two answers came back; the other wraps the code and hands over to
 * the common reset. That reset passes the old password through the engine's client rather than
 * through this code: recovered first, then used to open the vault and upload it under the new one.
 * Failures are kept in an exception_ptr and handled after the try block.
 */
#include "business_logic/stories/pro_vault/master_password_reset/MasterPasswordResetStories.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/FailureHandOff.h"
#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <utility>
#include <vector>

namespace {

// The Pro orchestrator of that vault; StateError when there is none.
std::shared_ptr<ProVaultEngine> passwordResetEngineOf(int64_t vaultIndex) {
    const auto& orchestrators = vaultListOrchestrator().proVaultOrchestrators;
    const auto found = orchestrators.find(vaultIndex);
    // An entry whose orchestrator is not a ProVaultEngine gives null from the cast, so it ends in
    // the same StateError as an absent index.
    std::shared_ptr<ProVaultEngine> engine =
        found == orchestrators.end() ? nullptr : std::dynamic_pointer_cast<ProVaultEngine>(found->second);
    if (!engine) throw StateError("no Pro vault orchestrator for this index");
    return engine;
}


}  // namespace

QCoro::Task<> MasterPasswordResetStories::storyRequestMasterPasswordReset(OnError onError, Callback onMailSent,
                                                                          Callback onPendingAdminCheck,
                                                                          int64_t vaultIndex) {
    addLog(QStringLiteral("storyRequestMasterPasswordReset"));
    showLoader();
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ProVaultEngine> engine = passwordResetEngineOf(vaultIndex);
        auto requesting = engine->requestPasswordReset();
        const PasswordResetRequestStatus status = co_await std::move(requesting);
        // Hidden before the callbacks, so the next screen does not open under the loader. A
        // callback that throws still lands in the catch below, and hideLoader then runs a second
        // time.
        hideLoader();
        if (status == PasswordResetRequestStatus::mailSent) {
            onMailSent();
        } else {
            onPendingAdminCheck();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        hideLoader();
        onError(tessarynExceptionOrNull(failure));
        reportException(failure, QStringLiteral("storyRequestMasterPasswordReset"));
    }
}

QCoro::Task<> MasterPasswordResetStories::storyVerifyMasterPasswordResetCode(OnError onError, Callback onSuccess,
                                                                             AskNewPassword askNewPassword,
                                                                             Callback onOpenVault, QString code,
                                                                             int64_t vaultIndex) {
    auto resetting = _resetMasterPassword(std::move(onError), std::move(onSuccess), std::move(askNewPassword),
                                          std::move(onOpenVault), MasterPasswordResetWithToken{std::move(code)},
                                          vaultIndex);
    co_await std::move(resetting);
}

QCoro::Task<> MasterPasswordResetStories::_resetMasterPassword(OnError onError, Callback onSuccess,
                                                               AskNewPassword askNewPassword, Callback onOpenVault,
                                                               MasterPasswordResetType resetType, int64_t vaultIndex) {
    addLog(QStringLiteral("_resetMasterPassword"));
    showLoader();
    std::exception_ptr failure;
    // The engine of a vault that was locked when the reset began: on every
    // way out short of success, the recovered password leaves its client.
    std::shared_ptr<ProVaultEngine> lockedEngine;
    try {
        const std::shared_ptr<ProVaultEngine> engine = passwordResetEngineOf(vaultIndex);
        // Must be read before the engine opens the vault, since later the content would be there
        // in both cases. For a vault already open the pointer stays null, and giving up or failing
        // does not lock it.
        if (!engine->hasRawProVaultContent()) lockedEngine = engine;
        auto retrieving = engine->retrieveMasterPasswordFromBackup(std::move(resetType));
        co_await std::move(retrieving);
        hideLoader();
        auto asking = askNewPassword();
        const std::optional<QString> newPassword = co_await std::move(asking);
        // Giving up calls neither onSuccess nor onError, and the loader is already hidden.
        if (!newPassword) {
            if (lockedEngine) {
                auto abandoning = lockedEngine->abandonMasterPasswordReset();
                co_await std::move(abandoning);
            }
            co_return;
        }

        showLoader();
        auto updating = engine->updateMasterPasswordFromLockedVault(*newPassword);
        const std::vector<std::exception_ptr> errors = co_await std::move(updating);
        // Done: the vault is open under the new password its client holds.
        lockedEngine.reset();
        for (const std::exception_ptr& error : errors) reportException(error, QStringLiteral("_resetMasterPassword"));
        hideLoader();
        onSuccess();
        setCurrentVault(vaultIndex, true);
        onOpenVault();
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the exception is only stored here and
        // the awaited clean-up follows below.
        failure = std::current_exception();
    }
    if (failure) {
        // Abandoning comes before onError, so the screen is told once the clean-up has ended. If
        // the upload throws OutdatedDataException, for example, the content is already open and
        // abandoning locks it again.
        if (lockedEngine) {
            auto abandoning = lockedEngine->abandonMasterPasswordReset();
            co_await std::move(abandoning);
        }
        hideLoader();
        onError(tessarynExceptionOrNull(failure));
        reportException(failure, QStringLiteral("_resetMasterPassword"));
    }
}
