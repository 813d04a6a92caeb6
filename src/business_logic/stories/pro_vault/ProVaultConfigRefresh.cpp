/*
 * Refreshes what a vault's list entry stores about its server and this device. The configuration
 * refresh asks the stored address first: a failed read leads to the redirection check, a new
 * address in the answer leads to the move, and a changed configuration alone is just written. The
 * device metadata takes its own path: compare, send, store, or delete the vault on revocation.
 * Both paths change the list through one helper that edits the live list before suspending, and
 * the list state is recomputed after the writes.
 */
#include "business_logic/stories/pro_vault/ProVaultConfigRefresh.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/AuthenticationExceptions.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/HttpTransportError.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"
#include "business_logic/services/ServerAddress.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"
#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"

#include <QUrl>

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

namespace {

const QString kConfigRefreshName = QStringLiteral("subStoryUpdateProVaultConfig");
const QString kDeviceMetadataName = QStringLiteral("subStorySyncProVaultDeviceMetadata");

using ProEntryChange = std::function<ProVaultPublicDescription(const ProVaultPublicDescription&)>;

// Changes the Pro entry with that index in the live vault list and writes the
// list. Reading, changing and replacing the list happen before the first
// suspension, so no other change can slip in between; the writes are queued
// in call order, each with the list of its moment. False (nothing written)
// when the list holds no such entry any more.
QCoro::Task<bool> configRefreshChangeProEntry(int64_t vaultIndex, ProEntryChange change) {
    VaultListOrchestrator& vaultList = vaultListOrchestrator();
    PersistableVaultList list = vaultList.rawVaultList();
    auto found = std::find_if(list.proVaultList.begin(), list.proVaultList.end(),
                              [vaultIndex](const ProVaultPublicDescription& d) { return d.index() == vaultIndex; });
    if (found == list.proVaultList.end()) co_return false;
    *found = change(*found);
    vaultList.setRawVaultList(std::move(list));
    auto writing = vaultList.persist();
    co_await std::move(writing);
    co_return true;
}

ProVaultConfig configRefreshConfigOf(const ProConfigResponse& answer) {
    return ProVaultConfig{answer.bankName, answer.preventUpdatePopup, answer.ssoConfigs};
}

bool configRefreshNamesAnotherServer(const ProConfigResponse& answer, const QString& serverUrl) {
    // An absent or empty new address means no move, and so does the server's own address in
    // another spelling.
    return answer.newUrl && !answer.newUrl->isEmpty() &&
           !ProVaultConfigRefresh::sameServerUrl(*answer.newUrl, serverUrl);
}

// Until the browser-extension settings keep the preferences per vault, the
// refresh asks the server and reports a failure, as they will.
QCoro::Task<> configRefreshDefaultBrowserSetupFetch(ProVaultConfigRefresh::Orchestrator orchestrator) {
    try {
        auto fetching = orchestrator->proApi()->getBrowserSetupPreference();
        (void)co_await std::move(fetching);
    } catch (...) {
        reportException(std::current_exception(), QStringLiteral("getBrowserSetupPreferences"));
    }
}

ProVaultConfigRefresh::BrowserSetupPreferencesFetch& configRefreshBrowserSetupFetch() {
    // Built on first use, so setting the hook does not depend on the order in which static objects
    // are initialised. Returning a reference lets the setter assign through it.
    static ProVaultConfigRefresh::BrowserSetupPreferencesFetch fetch;
    return fetch;
}

}  // namespace

void ProVaultConfigRefresh::setBrowserSetupPreferencesFetch(BrowserSetupPreferencesFetch fetch) {
    configRefreshBrowserSetupFetch() = std::move(fetch);
}

QCoro::Task<> ProVaultConfigRefresh::subStoryUpdateProVaultConfig(Orchestrator orchestrator) {
    addLog(kConfigRefreshName);
    std::optional<ProConfigResponse> answer;
    // Each of the three steps has its own try, so a failure is reported and the next step still
    // runs. A failed read leaves answer empty, which the second step takes as its signal.
    try {
        auto reading = TessarynProApi::getProConfig(orchestrator->description().serverUrl());
        answer = co_await std::move(reading);
    } catch (...) {
        reportException(std::current_exception(), kConfigRefreshName);
    }

    try {
        if (!answer) {
            // The stored address gave no usable answer, which a server that moved could explain,
            // so the redirection is looked up instead.
            auto checking = checkBankRedirection(orchestrator);
            (void)co_await std::move(checking);
        } else if (configRefreshNamesAnotherServer(*answer, orchestrator->description().serverUrl())) {
            auto applying = _applyNewServerUrlInStateAndStorage(orchestrator, *answer->newUrl);
            co_await std::move(applying);
        } else if (!ProVaultConfigIsEqual::isEqual(orchestrator->description().config(), *answer)) {
            // This writer does not recompute the list state, so the caller does it afterwards; the
            // move path above recomputes on its own.
            auto writing = _updateNewProVaultConfigInList(orchestrator, configRefreshConfigOf(*answer));
            co_await std::move(writing);
            vaultListOrchestrator().recomputeState();
        }
    } catch (...) {
        reportException(std::current_exception(), kConfigRefreshName);
    }

    try {
        const BrowserSetupPreferencesFetch& fetch = configRefreshBrowserSetupFetch();
        auto fetching = fetch ? fetch(orchestrator) : configRefreshDefaultBrowserSetupFetch(orchestrator);
        co_await std::move(fetching);
    } catch (...) {
        reportException(std::current_exception(), kConfigRefreshName);
    }
}

QCoro::Task<bool> ProVaultConfigRefresh::checkBankRedirection(Orchestrator orchestrator) {
    addLog(QStringLiteral("subStoryUpdateProVaultConfig checking server migration"));
    const auto api = ServiceRegistry::instance().get<TessarynApi>();
    if (!api) throw LateInitializationError("TessarynApi");
    // Copied before the wait, so the answer is compared with the address that was asked about even
    // if the description changes meanwhile.
    const QString storedUrl = orchestrator->description().serverUrl();
    auto asking = api->getProServerRedirection(storedUrl);
    const std::optional<QString> newUrl = co_await std::move(asking);
    // A server that names its own address has not moved.
    if (!newUrl || newUrl->isEmpty() || sameServerUrl(*newUrl, storedUrl)) co_return false;
    auto applying = _applyNewServerUrlInStateAndStorage(orchestrator, *newUrl);
    co_await std::move(applying);
    co_return true;
}

QCoro::Task<> ProVaultConfigRefresh::_applyNewServerUrlInStateAndStorage(Orchestrator orchestrator,
                                                                         QString newServerUrl) {
    // The vault's credentials and data would go there: https only (http for
    // this machine), checked before anything changes.
    if (!isAcceptableServerAddress(newServerUrl)) throw UnsafeAddressError();
    // The new address must answer with a configuration before it is stored; if this read throws,
    // the list, the description and the client have not been touched.
    auto reading = TessarynProApi::getProConfig(newServerUrl);
    const ProConfigResponse answer = co_await std::move(reading);
    auto writing = _updateNewProVaultConfigInList(orchestrator, configRefreshConfigOf(answer), newServerUrl);
    co_await std::move(writing);
    orchestrator->proApi()->setNewServerUrl(newServerUrl);
    vaultListOrchestrator().recomputeState();
}

QCoro::Task<> ProVaultConfigRefresh::_updateNewProVaultConfigInList(Orchestrator orchestrator, ProVaultConfig config,
                                                                    std::optional<QString> newServerUrl) {
    if (newServerUrl && newServerUrl->isEmpty()) newServerUrl.reset();
    // One change serves both the orchestrator's description and the live list entry, each starting
    // from its own current value. An empty address was turned into none above, so it is not passed
    // on as an address.
    const ProEntryChange change = [config, newServerUrl](const ProVaultPublicDescription& d) {
        return d.copyWith(config, std::nullopt, std::nullopt, newServerUrl);
    };
    orchestrator->setDescription(change(orchestrator->description()));
    // A false result means the entry has left the list meanwhile; it is ignored rather than raised
    // as an error.
    auto writing = configRefreshChangeProEntry(orchestrator->index(), change);
    (void)co_await std::move(writing);
}

QCoro::Task<> ProVaultConfigRefresh::subStorySyncProVaultDeviceMetadata(Orchestrator orchestrator) {
    addLog(kDeviceMetadataName);
    const int64_t vaultIndex = orchestrator->index();
    // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
    // the deletion runs after the try block.
    bool revoked = false;
    try {
        const DeviceMetadata device = getDeviceMetadataWithCache();
        const QString appVersion = cachedAppVersion();
        const ProVaultDeviceMetadata stored = orchestrator->description().deviceMetadata();
        // All four must match to skip the call. A changed app version alone is enough to send
        // again, although the call itself passes only the device name and system.
        if (stored.appVersion == appVersion && stored.deviceName == device.deviceName &&
            stored.osNameAndVersion == device.osNameAndVersion && stored.installType == InstallType::store) {
            co_return;
        }
        auto sending = orchestrator->proApi()->sendDeviceMetadata(device.deviceName, device.osNameAndVersion);
        // Stored only once the server took it, so that a refused one is sent again next time.
        if (!co_await std::move(sending)) co_return;
        auto writing =
            _updateDeviceMetadataInVaultList(vaultIndex, appVersion, device.deviceName, device.osNameAndVersion);
        co_await std::move(writing);
    } catch (const ProDeviceRevokedException&) {
        revoked = true;
    } catch (...) {
        reportException(std::current_exception(), kDeviceMetadataName);
    }
    // Other failures were reported above and leave the vault in place; only a revocation goes on
    // to the deletion.
    if (!revoked) co_return;
    addLog(QStringLiteral("Device revoked, deleting"));
    try {
        auto deleting = subStoryDeleteProVaultFromVaultListAndLocalData(vaultIndex);
        co_await std::move(deleting);
    } catch (...) {
        reportException(std::current_exception(), kDeviceMetadataName);
    }
}

QCoro::Task<> ProVaultConfigRefresh::_updateDeviceMetadataInVaultList(int64_t vaultIndex, QString appVersion,
                                                                      QString deviceName, QString osNameAndVersion) {
    // The install type must be the one that subStorySyncProVaultDeviceMetadata compares with;
    // metadata stored with another would not match there and would be sent again.
    const ProVaultDeviceMetadata metadata{deviceName, osNameAndVersion, appVersion, InstallType::store};
    auto writing = configRefreshChangeProEntry(vaultIndex, [metadata](const ProVaultPublicDescription& d) {
        return d.copyWith(std::nullopt, metadata);
    });
    (void)co_await std::move(writing);
    vaultListOrchestrator().recomputeState();
}

QString ProVaultConfigRefresh::normalisedServerUrl(const QString& url) {
    const QString trimmed = url.trimmed();
    QUrl parsed(trimmed, QUrl::StrictMode);
    // A text that is no full address comes back trimmed, so it can still be compared as plain
    // text.
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty()) return trimmed;
    const QString scheme = parsed.scheme().toLower();
    parsed.setScheme(scheme);
    parsed.setHost(parsed.host().toLower());
    // The port goes only when it is the scheme's own default: 443 stays on http, and 80 stays on
    // https.
    if ((scheme == QStringLiteral("https") && parsed.port() == 443) ||
        (scheme == QStringLiteral("http") && parsed.port() == 80)) {
        parsed.setPort(-1);
    }
    // All trailing slashes go before one is added: an empty path and "/" both give "/", while "/1"
    // and "/1//" both give "/1/".
    QString path = parsed.path();
    while (path.endsWith(u'/')) path.chop(1);
    parsed.setPath(path + u'/');
    return parsed.toString(QUrl::FullyEncoded);
}

bool ProVaultConfigRefresh::sameServerUrl(const QString& a, const QString& b) {
    // The case of the path counts, since only scheme and host are lowered. Two equal texts that
    // are no address compare as the same here, unlike in ProSetupLinks::isSameServer.
    return normalisedServerUrl(a) == normalisedServerUrl(b);
}
