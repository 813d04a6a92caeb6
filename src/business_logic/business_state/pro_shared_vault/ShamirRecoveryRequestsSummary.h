#pragma once

// The summary of the Pro vaults whose Shamir recovery request is under way.

#include "business_logic/business_to_ui_model/PendingShamirStatus.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QObject>

#include <cstdint>
#include <vector>

// Starts at 0; each Pro orchestrator adds 1 whenever its Shamir recovery
// status has been fetched, so that the summary is built again.
ObservableValue<int64_t>& shamirRecoveryRequestsSummaryBuildCounterNotifier();
void incrementShamirRecoveryRequestsSummaryBuildCounter();

// One line per Pro vault of the vault list (in list order) whose orchestrator
// holds a MissingShares or a RecoveryReady status; the others are left out.
std::vector<PendingShamirStatus> pendingShamirRecoveryRequests();

// pendingShamirRecoveryRequests(), built again whenever the vault list or the
// build counter changes.
class UsePendingShamirRecoveryRequests : public QObject {
    Q_OBJECT
public:
    explicit UsePendingShamirRecoveryRequests(QObject* parent = nullptr);
    const std::vector<PendingShamirStatus>& requests() const { return m_requests; }
signals:
    void changed();

private:
    void refresh();
    std::vector<PendingShamirStatus> m_requests;
    Subscription m_vaultList;
    Subscription m_counter;
};
