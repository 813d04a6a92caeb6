#pragma once

// What the rest of the system sees of the controller of one Pro vault. The
// engine implements it; tests use fakes. Held by std::shared_ptr.
//
// The orchestrator is an observable value whose value is the vault's state
// (ProVaultStateLocked or ProVaultStateUnlocked). Beside it, the engine keeps
// the observable values below up to date.

#include "business_logic/external_models/pro_authorized_devices/ProAuthorizedDevice.h"
#include "business_logic/external_models/pro_shared_vault_recipient/ProSharedVaultRecipient.h"
#include "business_logic/external_models/pro_vault_state/ProVaultState.h"
#include "business_logic/external_models/shamir/DeviceWithBackup.h"
#include "business_logic/external_models/shamir/ShamirRecoveryStatus.h"
#include "business_logic/external_models/vault_public_description/VaultPublicDescription.h"
#include "business_logic/external_models/website_config/WebsiteConfig.h"
#include "business_logic/services/autolocked_vault/AutolockedVault.h"
#include "business_logic/services/foundation/DateTimeValue.h"
#include "business_logic/services/foundation/ObservableValue.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TessarynProApi;

class ProVaultOrchestrator : public ObservableValue<ProVaultStatePtr> {
public:
    // Recipient count of each shared vault, by shared-vault number.
    using RecipientCounts = std::shared_ptr<const std::map<int64_t, int64_t>>;

    ~ProVaultOrchestrator() override = default;

    // Replaced when the server address, configuration, e-mail address or
    // device metadata change.
    virtual ProVaultPublicDescription description() const = 0;
    int64_t index() const { return description().index(); }
    // The vault's Pro server client, kept for the whole run.
    virtual std::shared_ptr<TessarynProApi> proApi() const = 0;

    // The unlocked state, or none while locked.
    std::shared_ptr<const ProVaultStateUnlocked> unlockedState() const {
        return std::dynamic_pointer_cast<const ProVaultStateUnlocked>(value());
    }

    // Locks the vault inside syncLock, sets currentVault to none when it names this vault.
    virtual QCoro::Task<> lock() = 0;

    // The automatic lock of this vault (its timer locks it with lock()).
    AutolockedVault autolock{[this] { return lock(); }};

    // How many internet accounts of the unlocked vault use that password (0
    // when none does, or while locked).
    virtual int64_t getPasswordOccurencesCount(const QString& password) const = 0;

    virtual QCoro::Task<bool> isBiometrySetup() = 0;
    virtual QCoro::Task<> setupAuthenticationWithBiometrics() = 0;
    virtual QCoro::Task<> setupAuthenticationWithoutBiometrics() = 0;

    // Forwards to the Pro server; the client's exceptions pass unchanged.
    virtual QCoro::Task<std::vector<WebsiteConfig>> getUrlList() = 0;
    virtual QCoro::Task<std::vector<ProAuthorizedDevice>> getAuthorizedDevices() = 0;
    virtual QCoro::Task<std::vector<ProSharedVaultRecipientWithEmail>> getRecipientsForSharedVaults(
        int64_t sharedVaultId) = 0;
    virtual QCoro::Task<QStringList> getMatchingEmailAddressesForSharing(QString text) = 0;

    // Kept by the engine after each shared-vault synchronisation, invitation and removal.
    ObservableValue<RecipientCounts> nbRecipients{std::make_shared<const std::map<int64_t, int64_t>>(),
                                                  QStringLiteral("ProVaultOrchestrator.nbRecipients")};
    // True once the Shamir configuration is verified and the backup shares in place.
    ObservableValue<bool> hasShamirBackup{false, QStringLiteral("ProVaultOrchestrator.hasShamirBackup")};
    // None until fetched.
    ObservableValue<std::shared_ptr<const std::vector<DeviceWithBackup>>> devicesWithBackup{
        nullptr, QStringLiteral("ProVaultOrchestrator.devicesWithBackup")};
    ObservableValue<bool> devicesWithBackupFetchFailed{false,
                                                       QStringLiteral("ProVaultOrchestrator.devicesWithBackupFetchFailed")};
    // None until fetched or after a failed fetch.
    ObservableValue<std::shared_ptr<const ShamirRecoveryStatus>> shamirRecoveryStatus{
        nullptr, QStringLiteral("ProVaultOrchestrator.shamirRecoveryStatus")};
    // Date of the last successful fetch of shamirRecoveryStatus.
    ObservableValue<std::optional<DateTimeValue>> shamirRecoveryStatusFetchedAt{
        std::nullopt, QStringLiteral("ProVaultOrchestrator.shamirRecoveryStatusFetchedAt")};
    // True after a failed fetch of shamirRecoveryStatus, until a fetch succeeds.
    ObservableValue<bool> shamirRecoveryStatusFetchFailed{
        false, QStringLiteral("ProVaultOrchestrator.shamirRecoveryStatusFetchFailed")};

protected:
    explicit ProVaultOrchestrator(ProVaultStatePtr initial = std::make_shared<const ProVaultStateLocked>())
        : ObservableValue<ProVaultStatePtr>(std::move(initial), QStringLiteral("ProVaultOrchestrator")) {}
};

using ProVaultOrchestratorPtr = std::shared_ptr<ProVaultOrchestrator>;
