#pragma once

// Keeps what a Pro vault's entry of the vault list remembers about its server
// current: the server's address and configuration (refreshed at start-up,
// daily and before an unlock retry, following a server that moved) and this
// device's metadata as last sent to the server.
//
// The sub-stories never raise: failures are reported under their names and
// the vault keeps its stored address and configuration.
//
// Addresses are compared after normalisation (scheme and host in lower case,
// default port dropped, one trailing "/"), so a server answering with its own
// address written differently is not taken as moved. A moved address that is
// not https (http only for a loopback host) is refused.
//
// The vault list is changed from the live list at the moment of writing (no
// copy is kept across a server call), and writes are queued in order, so two
// Pro vaults refreshing at once never lose each other's change.

#include "business_logic/external_models/pro_vault_config/ProVaultConfig.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ProVaultEngine;

class ProVaultConfigRefresh {
public:
    using Orchestrator = std::shared_ptr<ProVaultEngine>;
    // The refresh of the company's browser-setup preference that ends each
    // configuration refresh (it reports its own failures). Until one is set,
    // the preference is asked of the vault's server and a failure reported
    // under "getBrowserSetupPreferences". An empty function restores that.
    using BrowserSetupPreferencesFetch = std::function<QCoro::Task<>(Orchestrator)>;
    static void setBrowserSetupPreferencesFetch(BrowserSetupPreferencesFetch fetch);

    // Re-reads the configuration, follows a server move, then refreshes the
    // browser-setup preference. Never raises.
    static QCoro::Task<> subStoryUpdateProVaultConfig(Orchestrator orchestrator);
    // Asks the personal server whether the company's server moved; true when it
    // did and the new address is now in place. Raises what the calls raise.
    static QCoro::Task<bool> checkBankRedirection(Orchestrator orchestrator);
    // Reads the configuration at the new address and puts both in place (list
    // entry, description, client). Raises on failure, nothing changed then.
    static QCoro::Task<> _applyNewServerUrlInStateAndStorage(Orchestrator orchestrator, QString newServerUrl);
    // Writes the configuration (and the address when given and not empty) into
    // the vault list entry and the orchestrator's description, then the file.
    static QCoro::Task<> _updateNewProVaultConfigInList(Orchestrator orchestrator, ProVaultConfig config,
                                                        std::optional<QString> newServerUrl = std::nullopt);

    // Sends this device's name, system and version to the server when they
    // changed; deletes the vault locally when the server revoked the device.
    // Never raises.
    static QCoro::Task<> subStorySyncProVaultDeviceMetadata(Orchestrator orchestrator);
    // Writes the metadata into the vault list entry (the orchestrator's own
    // description is left as it is), then the file; recomputes the list state.
    static QCoro::Task<> _updateDeviceMetadataInVaultList(int64_t vaultIndex, QString appVersion, QString deviceName,
                                                          QString osNameAndVersion);

    // The address in a form two spellings of one address share: scheme and
    // host in lower case, default port dropped, path with one trailing "/".
    static QString normalisedServerUrl(const QString& url);
    static bool sameServerUrl(const QString& a, const QString& b);
};
