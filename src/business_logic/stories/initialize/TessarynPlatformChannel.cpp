#include "business_logic/stories/initialize/TessarynPlatformChannel.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/ErrorReporter.h"

std::function<void()> TessarynPlatformChannel::afterSessionLock;

void TessarynPlatformChannel::addPlatformSessionLockListener(const InstallHandler& install) {
    install(QString::fromLatin1(kChannelName), [](QString method) { return onMethodCall(std::move(method)); });
}

QCoro::Task<> TessarynPlatformChannel::onMethodCall(QString method) {
    if (method != QLatin1String(kPlatformSessionLock)) co_return;
    try {
        addLog(QString::fromLatin1(kReceivedLogLine));
        const std::optional<CurrentVault> current = currentVault().value();
        if (!current) co_return;
        // Only the current vault's preference decides; every vault is locked then.
        QCoro::Task<bool> asking = LockWithSessionPersistor::getShouldAutolockWithSession(current->index);
        const bool shouldLock = co_await std::move(asking);
        if (!shouldLock) co_return;
        QCoro::Task<> locking = vaultListOrchestrator().lockAll();
        co_await std::move(locking);
        // Back to the vault list, when there are screens.
        if (afterSessionLock) afterSessionLock();
    } catch (...) {
        reportException(std::current_exception(), QString::fromLatin1(kReportContext));
    }
}
