#pragma once

// The Pro vault the vault list screen opens first after a Pro set-up: the
// set-up flows name it once the new vault is in the vault list, and the
// screen's hook opens it. A counter makes the same index named twice signal twice.

#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

// None at start; never cleared.
ObservableValue<std::optional<int64_t>>& initialProVaultIndexNotifier();
// 0 at start; only grows.
ObservableValue<int64_t>& initialProVaultIndexCounterNotifier();

// Names that index and bumps the counter.
void setInitialProVaultIndex(int64_t index);

// The vault list screen's hook: at its construction and at every later change
// of the counter, when an index is set, calls callback with the first Pro
// vault description of the vault list with that index. When the list holds
// no such vault, calls nothing and writes one log line.
class UseInitialProVault : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const ProVaultPublicDescription&)>;
    explicit UseInitialProVault(Callback callback, QObject* parent = nullptr);

private:
    void openInitialProVault();

    Callback m_callback;
    Subscription m_counterSubscription;
};
