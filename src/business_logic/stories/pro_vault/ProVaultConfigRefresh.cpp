#include "business_logic/stories/pro_vault/ProVaultConfigRefresh.h"

#include "business_logic/services/foundation/NotImplementedError.h"

namespace {

[[noreturn]] void configRefreshNotYet(const char* member) {
    throw NotImplementedError(std::string("ProVaultConfigRefresh.") + member + " is not built yet");
}

}  // namespace

void ProVaultConfigRefresh::setBrowserSetupPreferencesFetch(BrowserSetupPreferencesFetch) {
    configRefreshNotYet("setBrowserSetupPreferencesFetch");
}

QCoro::Task<> ProVaultConfigRefresh::subStoryUpdateProVaultConfig(Orchestrator) {
    configRefreshNotYet("subStoryUpdateProVaultConfig");
    co_return;
}

QCoro::Task<bool> ProVaultConfigRefresh::checkBankRedirection(Orchestrator) {
    configRefreshNotYet("checkBankRedirection");
    co_return false;
}

QCoro::Task<> ProVaultConfigRefresh::_applyNewServerUrlInStateAndStorage(Orchestrator, QString) {
    configRefreshNotYet("_applyNewServerUrlInStateAndStorage");
    co_return;
}

QCoro::Task<> ProVaultConfigRefresh::_updateNewProVaultConfigInList(Orchestrator, ProVaultConfig,
                                                                    std::optional<QString>) {
    configRefreshNotYet("_updateNewProVaultConfigInList");
    co_return;
}

QCoro::Task<> ProVaultConfigRefresh::subStorySyncProVaultDeviceMetadata(Orchestrator) {
    configRefreshNotYet("subStorySyncProVaultDeviceMetadata");
    co_return;
}

QCoro::Task<> ProVaultConfigRefresh::_updateDeviceMetadataInVaultList(int64_t, QString, QString, QString) {
    configRefreshNotYet("_updateDeviceMetadataInVaultList");
    co_return;
}

QString ProVaultConfigRefresh::normalisedServerUrl(const QString&) {
    configRefreshNotYet("normalisedServerUrl");
}

bool ProVaultConfigRefresh::sameServerUrl(const QString&, const QString&) {
    configRefreshNotYet("sameServerUrl");
}
