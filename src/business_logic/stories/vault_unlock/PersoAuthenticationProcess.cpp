/*
 * Opens a personal vault in two stages: first an attempt that asks the user nothing, then, only
 * when that attempt ends in WrongMasterPasswordException, the password dialog handed in by the
 * caller. The dialog receives unlockWithPassword as its check, so the vault is opened by the check
 * itself, and what the dialog returns only says whether that went well. Both stages look the
 * engine up by index when they start instead of keeping it in the object. The loader covers the
 * openings and is hidden while the dialog waits for the user.
 */
#include "business_logic/stories/vault_unlock/PersoAuthenticationProcess.h"

#include "business_logic/business_state/app_indicators/LoadingState.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/StateError.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"

#include <exception>
#include <utility>

namespace {

// The engine of the personal vault of that index; StateError when it has none.
std::shared_ptr<PersoVaultEngine> persoAuthenticationEngine(int64_t vaultIndex) {
    // The cast gives null for an empty pointer as well as for an orchestrator of another type, so
    // both end in the same StateError.
    auto engine = std::dynamic_pointer_cast<PersoVaultEngine>(personalVault(vaultIndex));
    if (!engine) throw StateError("no personal vault with that index");
    return engine;
}

// The vault's name as the vault list holds it (a renaming changes only the list).
QString persoAuthenticationVaultName(int64_t vaultIndex, const PersoVaultEngine& engine) {
    const VaultListOrchestrator& vaultList = vaultListOrchestrator();
    if (vaultList.hasRawVaultList()) {
        for (const PersoVaultPublicDescription& description : vaultList.rawVaultList().persoVaultList) {
            if (description.index == vaultIndex) return description.name;
        }
    }
    return engine.description().name;
}

}  // namespace

PersoAuthenticationProcess::PersoAuthenticationProcess(int64_t vaultIndex, AskPassword askPassword)
    : m_vaultIndex(vaultIndex), m_askPassword(std::move(askPassword)) {}

QCoro::Task<bool> PersoAuthenticationProcess::tryAllAuthMethods() {
    // Held in the coroutine's frame, so the object outlives the suspensions below even if the
    // caller lets go of it.
    const auto self = shared_from_this();
    addLog(QStringLiteral("PersoAuthenticationProcess.tryAllAuthMethods"));
    showLoader();
    QString vaultName;
    try {
        const std::shared_ptr<PersoVaultEngine> engine = persoAuthenticationEngine(m_vaultIndex);
        // Read before the opening is tried: the dialog needs the name after the catch, where
        // engine is out of scope.
        vaultName = persoAuthenticationVaultName(m_vaultIndex, *engine);
        auto opening = engine->authWithoutPassword();
        co_await std::move(opening);
        hideLoader();
        co_return true;
    } catch (const WrongMasterPasswordException&) {
        // The vault has a master password of its own: the dialog asks for it.
    } catch (...) {
        hideLoader();
        throw;
    }
    // Only the wrong-password case gets here; success has returned and other failures have been
    // raised.
    hideLoader();

    AskPasswordRequest request;
    request.vaultIndex = m_vaultIndex;
    request.isPro = false;
    request.vaultDescriptors = QStringList{vaultName};
    request.onCheckPassword = [self](QString password) { return self->unlockWithPassword(std::move(password)); };
    request.canShowForgotten = true;
    request.hasProMasterPasswordBackup = false;
    auto asking = m_askPassword(std::move(request));
    const std::optional<QString> accepted = co_await std::move(asking);
    // The text is not used: the check has already opened the vault with it.
    co_return accepted.has_value();
}

QCoro::Task<CheckPasswordResult> PersoAuthenticationProcess::unlockWithPassword(QString password) {
    const auto self = shared_from_this();
    showLoader();
    std::exception_ptr failure;
    try {
        const std::shared_ptr<PersoVaultEngine> engine = persoAuthenticationEngine(m_vaultIndex);
        auto opening = engine->authWithPassword(std::move(password));
        co_await std::move(opening);
        hideLoader();
        co_return CheckPasswordSuccess{};
    } catch (const WrongMasterPasswordException&) {
        hideLoader();
        co_return CheckPasswordFailed{};
    } catch (...) {
        failure = std::current_exception();
    }
    hideLoader();
    reportException(failure, QStringLiteral("_unlockPersoVaultWithPassword"));
    co_return CheckPasswordError::fromError(failure);
}
