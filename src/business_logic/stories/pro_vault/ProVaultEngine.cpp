#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/business_state/devices/ProDevices.h"
#include "business_logic/business_state/pro_shared_vault/ShamirRecoveryRequestsSummary.h"
#include "business_logic/business_state/search/SearchAndFilter.h"
#include "business_logic/business_state/vault_list/BrowserExtensionRefresh.h"
#include "business_logic/business_state/vault_list/CurrentVault.h"
#include "business_logic/external_models/element_id/ElementId.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/services/foundation/NotImplementedError.h"

#include <utility>

namespace {

[[noreturn]] void proEngineNotYet(const char* member) {
    throw NotImplementedError(std::string("ProVaultOrchestrator.") + member + " is not built yet");
}

}  // namespace

ProVaultEngine::ProVaultEngine(ProVaultPublicDescription description)
    : m_description(std::move(description)), m_proApi(std::make_shared<TessarynProApi>(m_description)) {
    m_occurrenceListener = subscribe([this](const ProVaultStatePtr&) { recomputePasswordOccurenceMap(); });
    m_stateDidUpdateListener = subscribe([](const ProVaultStatePtr&) { vaultStateDidUpdate(); });
    m_recoveryStatusListener = shamirRecoveryStatusFetchedAt.subscribe([](const std::optional<DateTimeValue>&) {
        auto& counter = shamirRecoveryRequestsSummaryBuildCounterNotifier();
        counter.setValue(counter.value() + 1);
    });
}

ProVaultEngine::~ProVaultEngine() = default;

std::shared_ptr<ProVaultEngine> ProVaultEngine::create(ProVaultPublicDescription description) {
    return std::make_shared<ProVaultEngine>(std::move(description));
}

// ---- fields -----------------------------------------------------------------

void ProVaultEngine::setDescription(ProVaultPublicDescription description) { m_description = std::move(description); }

RawProVaultContent& ProVaultEngine::rawProVaultContent() {
    if (!m_rawProVaultContent) throw LateInitializationError::notInitialized("_rawProVaultContent");
    return *m_rawProVaultContent;
}

const RawProVaultContent& ProVaultEngine::rawProVaultContent() const {
    if (!m_rawProVaultContent) throw LateInitializationError::notInitialized("_rawProVaultContent");
    return *m_rawProVaultContent;
}

void ProVaultEngine::setRawProVaultContent(RawProVaultContent content) { m_rawProVaultContent = std::move(content); }

bool ProVaultEngine::allowedOffline() const {
    if (!m_allowedOffline) throw LateInitializationError::notInitialized("allowedOffline");
    return *m_allowedOffline;
}

// ---- state, lock and first upload ----------------------------------------------

void ProVaultEngine::rebuildFullState() { proEngineNotYet("rebuildFullState"); }

QCoro::Task<> ProVaultEngine::lock() { proEngineNotYet("lock"); }

QCoro::Task<> ProVaultEngine::lock(const SyncScope&) { proEngineNotYet("lock"); }

QCoro::Task<> ProVaultEngine::runLockSteps() { proEngineNotYet("lock"); }

QCoro::Task<std::exception_ptr> ProVaultEngine::setupVirginData(DeviceChallenge, QString) {
    proEngineNotYet("setupVirginData");
}

// ---- accessors -------------------------------------------------------------------

bool ProVaultEngine::checkPassword(const QString&) const { proEngineNotYet("checkPassword"); }

std::optional<Base64KeyPair> ProVaultEngine::signingKeyPair() const { proEngineNotYet("signingKeyPair"); }

VaultStats ProVaultEngine::_stats() const { proEngineNotYet("_stats"); }

AccessLevel ProVaultEngine::accessLevel(const QString&) const { proEngineNotYet("accessLevel"); }

int64_t ProVaultEngine::getPasswordOccurencesCount(const QString& password) const {
    return passwordOccurenceMap.value(password, 0);
}

std::vector<PasswordHistoryEntry> ProVaultEngine::getPasswordEditionHistory(const QString&) const {
    proEngineNotYet("getPasswordEditionHistory");
}

void ProVaultEngine::recomputePasswordOccurenceMap() {}

std::shared_ptr<ProSharedVaultOrchestrator> ProVaultEngine::sharedVaultOfElement(const QString&) const {
    return nullptr;
}

// ---- forwarders ----------------------------------------------------------------------

QCoro::Task<> ProVaultEngine::checkDevice(QString) { proEngineNotYet("checkDevice"); }
QCoro::Task<std::vector<ProAuthorizedDevice>> ProVaultEngine::getAuthorizedDevices() {
    proEngineNotYet("getAuthorizedDevices");
}
QCoro::Task<> ProVaultEngine::renameDevice(QString, QString) { proEngineNotYet("renameDevice"); }
QCoro::Task<> ProVaultEngine::revokeDeviceAuthenticated(QString) { proEngineNotYet("revokeDeviceAuthenticated"); }
QCoro::Task<std::vector<WebsiteConfig>> ProVaultEngine::getUrlList() { proEngineNotYet("getUrlList"); }
QCoro::Task<QStringList> ProVaultEngine::getMatchingEmailAddressesForSharing(QString) {
    proEngineNotYet("getMatchingEmailAddressesForSharing");
}
QCoro::Task<std::vector<ProSharedVaultRecipientWithEmail>> ProVaultEngine::getRecipientsForSharedVaults(int64_t) {
    proEngineNotYet("getRecipientsForSharedVaults");
}

// ---- recipient counts ------------------------------------------------------------------

void ProVaultEngine::setNbRecipients(int64_t, int64_t) { proEngineNotYet("setNbRecipients"); }

QCoro::Task<> ProVaultEngine::removeRecipientsFromSharedVault(std::vector<int64_t>, int64_t) {
    proEngineNotYet("removeRecipientsFromSharedVault");
}
