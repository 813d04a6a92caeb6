#pragma once

// The Shamir recovery screens of a user who forgot a Pro vault's master password:
//
// - ProVaultFallbackRecoveryPage(vaultIndex): "Forgotten password", refreshed
//   once after its first build; the options before a request
//   (ProVaultPasswordForgottenOptions) or the request's view
//   (ProVaultPasswordShamirRecovery), as recoveryPageContent says. Without a
//   Pro vault of that index it keeps its app bar and back arrow over an
//   empty body (a way back rather than nothing at all).
// - RecoveryRequestSummaryBlock: one request's tag, dates and support
//   address; in summary mode (the vault list) with "View".
// - RecoveryStepsContext(step): the three steps explained.
// - ProVaultShamirRecoveries: the vault list's blocks of pending requests
//   (nothing when there is none).
//
// Every text from the server is plain text, or escaped before it enters rich text.

#include "business_logic/external_models/shamir/DeviceWithBackup.h"
#include "business_logic/external_models/shamir/ShamirRecoveryStatus.h"
#include "gui/app/Route.h"
#include "gui/pages/shamir/ShamirRecoveryModels.h"

#include <QCoroTask>
#include <QFrame>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class UsePendingShamirRecoveryRequests;
class UseProDevicesWithBackup;
class UseShamirRecoveryStatus;

class RecoveryStepsContext : public QWidget {
    Q_OBJECT
public:
    explicit RecoveryStepsContext(RecoverySteps step, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    QLabel* stepsLabel() const { return m_steps; }
    // The red warning box (step 1 only).
    QWidget* warningBox() const { return m_warning; }

private:
    QLabel* m_title;
    QLabel* m_steps;
    QWidget* m_warning = nullptr;
};

class RecoveryRequestSummaryBlock : public QFrame {
    Q_OBJECT
public:
    RecoveryRequestSummaryBlock(std::function<void()> onReload, int64_t vaultIndex,
                                std::shared_ptr<const ShamirRecoveryStatus> status,
                                std::optional<DateTimeValue> fetchedAt, bool fetchFailed, QStringList vaultLabels,
                                bool isSummary, QWidget* parent = nullptr);
    const RecoverySummaryContent& content() const { return m_content; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* viewButton() const { return m_view; }

private:
    RecoverySummaryContent m_content;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_view = nullptr;
};

class ProVaultPasswordForgottenOptions : public QWidget {
    Q_OBJECT
public:
    ProVaultPasswordForgottenOptions(const std::shared_ptr<const ShamirRecoveryStatus>& status, bool statusFetchFailed,
                                     const std::shared_ptr<const std::vector<DeviceWithBackup>>& devicesWithBackup,
                                     bool devicesFetchFailed, std::function<void()> onStart, QWidget* parent = nullptr);
    QPushButton* startButton() const { return m_start; }

private:
    QPushButton* m_start = nullptr;
};

class ProVaultPasswordShamirRecovery : public QWidget {
    Q_OBJECT
public:
    ProVaultPasswordShamirRecovery(std::function<void()> onReload, std::function<void()> onRestart,
                                   std::function<void(bool isClosingTypeCancel)> onAbort,
                                   std::function<void()> onFinish, int64_t vaultIndex,
                                   std::shared_ptr<const ShamirRecoveryStatus> status,
                                   std::optional<DateTimeValue> fetchedAt, bool fetchFailed, QStringList vaultLabels,
                                   QWidget* parent = nullptr);
    RecoveryStepsContext* steps() const { return m_steps; }
    RecoveryRequestSummaryBlock* summary() const { return m_summary; }
    QPushButton* restartButton() const { return m_restart; }
    QPushButton* unlockButton() const { return m_unlock; }
    QPushButton* closeButton() const { return m_close; }

private:
    RecoveryStepsContext* m_steps;
    RecoveryRequestSummaryBlock* m_summary;
    QPushButton* m_restart = nullptr;
    QPushButton* m_unlock = nullptr;
    QPushButton* m_close;
};

class ProVaultFallbackRecoveryPage : public Route {
    Q_OBJECT
public:
    explicit ProVaultFallbackRecoveryPage(int64_t vaultIndex, QWidget* parent = nullptr);
    ~ProVaultFallbackRecoveryPage() override;

    int64_t vaultIndex() const { return m_vaultIndex; }
    const RecoveryPageContent& content() const { return m_content; }
    ProVaultPasswordForgottenOptions* options() const { return m_options; }
    ProVaultPasswordShamirRecovery* recovery() const { return m_recovery; }
    // The app bar, shown only while the vault exists (without it the page shows nothing).
    QWidget* appBar() const { return m_appBar; }

    QCoro::Task<> startShamirRequest(bool withSuccessNotification);
    QCoro::Task<> onAbortRecoveryPressed(bool isClosingTypeCancel);
    QCoro::Task<> onFinishRecoveryPressed();

private:
    void rebuild();
    QStringList vaultLabels() const;

    int64_t m_vaultIndex;
    UseShamirRecoveryStatus* m_status = nullptr;
    UseProDevicesWithBackup* m_devices = nullptr;
    RecoveryPageContent m_content;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_appBar = nullptr;
    QWidget* m_view = nullptr;
    ProVaultPasswordForgottenOptions* m_options = nullptr;
    ProVaultPasswordShamirRecovery* m_recovery = nullptr;
};

class ProVaultShamirRecoveries : public QWidget {
    Q_OBJECT
public:
    explicit ProVaultShamirRecoveries(QWidget* parent = nullptr);
    const std::vector<RecoveryRequestSummaryBlock*>& blocks() const { return m_blocks; }

private:
    void rebuild();
    UsePendingShamirRecoveryRequests* m_requests;
    QVBoxLayout* m_column;
    std::vector<RecoveryRequestSummaryBlock*> m_blocks;
};

// Registers the recovery page and the vault list's section (start-up).
void registerShamirRecoveryScreens();
