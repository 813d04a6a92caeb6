#pragma once

// The Shamir recovery status of one Pro vault, as its orchestrator holds it:
// the status (none until fetched and after a failed fetch), the date of the
// last successful fetch and the fetch-failed flag. Followed from construction
// to destruction, also when another orchestrator takes the index; changed()
// tells each change. While no Pro vault has the index: no orchestrator and the
// three defaults. Fetches nothing itself.

#include "business_logic/external_models/shamir/ShamirRecoveryStatus.h"
#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

class ProVaultOrchestrator;

class UseShamirRecoveryStatus : public QObject {
    Q_OBJECT
public:
    explicit UseShamirRecoveryStatus(int64_t vaultIndex, QObject* parent = nullptr);

    bool hasVault() const { return m_hasVault; }
    const std::shared_ptr<const ShamirRecoveryStatus>& status() const { return m_status; }
    const std::optional<DateTimeValue>& fetchedAt() const { return m_fetchedAt; }
    bool fetchFailed() const { return m_fetchFailed; }

signals:
    void changed();

private:
    void followOrchestrator();
    void refresh();
    int64_t m_vaultIndex;
    bool m_following = false;
    std::weak_ptr<ProVaultOrchestrator> m_orchestrator;
    bool m_hasVault = false;
    std::shared_ptr<const ShamirRecoveryStatus> m_status;
    std::optional<DateTimeValue> m_fetchedAt;
    bool m_fetchFailed = false;
    Subscription m_vaultList;
    Subscription m_statusSubscription;
    Subscription m_fetchedAtSubscription;
    Subscription m_failedSubscription;
};
