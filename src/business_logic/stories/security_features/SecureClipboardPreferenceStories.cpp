/*
 * Keeps one process-wide flag in step with the current vault's stored preference. The hook starts
 * a load at construction and at each notification of the current vault; the load looks up that
 * vault itself, awaits the stored value and publishes it only if the vault is still current. Until
 * then the flag keeps its previous value.
 */
#include "business_logic/stories/security_features/SecureClipboardPreferenceStories.h"

#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/FireAndForget.h"

#include <exception>
#include <optional>

ObservableValue<bool>& SecureClipboardPreferenceStories::shouldUseSecureClipboardState() {
    static ObservableValue<bool> value(true, QStringLiteral("SecureClipboardPreferenceStories.shouldUseSecureClipboardState"));
    return value;
}

QCoro::Task<> SecureClipboardPreferenceStories::loadCurrentVaultPreference() {
    try {
        // Copied before the suspension, because the check after the read compares against the
        // vault the read was made for.
        const std::optional<CurrentVault> current = currentVault().value();
        if (!current) co_return;
        const bool activated = co_await SecureClipboardPrefPersistor::isSecureClipboardActivated(current->index);
        // Another vault that became current meanwhile loads its own.
        if (currentVault().value() != current) co_return;
        shouldUseSecureClipboardState().setValue(activated);
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("SecureClipboardPreferenceStories.init"));
    }
}

UseVaultClipboardPreference::UseVaultClipboardPreference(QObject* parent) : QObject(parent) {
    // The callback captures nothing of the hook, so a load already started may finish after the
    // hook is gone.
    m_currentVault = currentVault().subscribe([](const std::optional<CurrentVault>&) {
        fireAndForget(SecureClipboardPreferenceStories::loadCurrentVaultPreference(),
                      QStringLiteral("SecureClipboardPreferenceStories.init"));
    });
    fireAndForget(SecureClipboardPreferenceStories::loadCurrentVaultPreference(),
                  QStringLiteral("SecureClipboardPreferenceStories.init"));
}
