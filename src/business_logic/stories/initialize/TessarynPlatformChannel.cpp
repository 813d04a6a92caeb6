/*
 * Locks the unlocked vaults when the platform announces a session lock. The installed handler
 * passes each method name to onMethodCall, which takes a snapshot of the unlocked vaults, asks
 * each one's preference in turn, starts the locks that are wanted and then waits for them. If the
 * current vault was among them, the screen returns to the first one. A preference or a lock that
 * fails is reported and does not hold back the other vaults.
 */
#include "business_logic/stories/initialize/TessarynPlatformChannel.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/security_features/autolock/UseAutolockWithTimer.h"

#include <functional>
#include <vector>

namespace {

// An unlocked vault of the list, with its lock.
struct SessionLockCandidate {
    int64_t index = 0;
    std::function<QCoro::Task<>()> lock;
};

// The personal vaults, then the Pro vaults, each in ascending index.
std::vector<SessionLockCandidate> sessionLockUnlockedVaults() {
    std::vector<SessionLockCandidate> vaults;
    for (const auto& [index, perso] : vaultListOrchestrator().persoVaultOrchestrators) {
        // Null entries are skipped. With personal vaults 0 and 2 and Pro vault 1 unlocked, the
        // result is 0, 2, 1.
        if (perso && perso->unlockedState()) vaults.push_back({index, [perso = perso] { return perso->lock(); }});
    }
    for (const auto& [index, pro] : vaultListOrchestrator().proVaultOrchestrators) {
        if (pro && pro->unlockedState()) vaults.push_back({index, [pro = pro] { return pro->lock(); }});
    }
    return vaults;
}

}  // namespace


void TessarynPlatformChannel::addPlatformSessionLockListener(const InstallHandler& install) {
    install(QString::fromLatin1(kChannelName), [](QString method) { return onMethodCall(std::move(method)); });
}

QCoro::Task<> TessarynPlatformChannel::onMethodCall(QString method) {
    // Other methods are ignored without a log line.
    if (method != QLatin1String(kPlatformSessionLock)) co_return;
    const QString context = QString::fromLatin1(kReportContext);
    try {
        addLog(QString::fromLatin1(kReceivedLogLine));
        // Read before any lock starts, so the comparison below does not depend on what locking
        // does to the current vault.
        const std::optional<CurrentVault> current = currentVault().value();
        // Each vault's own preference decides; one that cannot be read counts
        // as its default (lock).
        std::vector<SessionLockCandidate> toLock;
        // Going through a snapshot means that no iterator into the orchestrators' lists is held
        // while the preference is awaited.
        for (SessionLockCandidate& vault : sessionLockUnlockedVaults()) {
            bool shouldLock = true;
            try {
                QCoro::Task<bool> asking = LockWithSessionPersistor::getShouldAutolockWithSession(vault.index);
                shouldLock = co_await std::move(asking);
            } catch (...) {
                reportException(std::current_exception(), context);
            }
            if (shouldLock) toLock.push_back(std::move(vault));
        }
        bool currentLocked = false;
        std::vector<QCoro::Task<>> locks;
        for (const SessionLockCandidate& vault : toLock) {
            if (current && current->index == vault.index) currentLocked = true;
            // QCoro tasks start when they are called, so all the locks are under way before the
            // first one is awaited.
            locks.push_back(vault.lock());
        }
        // Every lock runs inside syncLock: each waits at most for the running section.
        for (QCoro::Task<>& lock : locks) {
            try {
                co_await std::move(lock);
            } catch (...) {
                reportException(std::current_exception(), context);
            }
        }
        // Set when the lock was started, not when it succeeded: the screen goes back even if that
        // lock failed.
        if (currentLocked) {
            VaultScreenReturn::returnToFirstScreen();
        }
    } catch (...) {
        reportException(std::current_exception(), context);
    }
}
