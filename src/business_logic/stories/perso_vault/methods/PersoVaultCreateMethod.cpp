// Creating, restoring and pairing a personal vault on this device.

#include "business_logic/stories/perso_vault/methods/PersoVaultCreateMethod.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/vault_list/VaultListOrchestrator.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/platform_and_web_services/app_version/AppVersion.h"
#include "business_logic/external_models/perso_data_file/PersoVaultFileUnlock.h"
#include "business_logic/platform_and_web_services/local_filesystem/PersoVaultPersistor.h"
#include "business_logic/platform_and_web_services/local_filesystem/TessarynFiles.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/SimpleStorage.h"
#include "business_logic/platform_and_web_services/platform/DeviceInformation.h"
#include "business_logic/services/TessarynPasswordGenerator.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/ServiceRegistry.h"
#include "business_logic/stories/perso_vault/PersoEventLogSynchro.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"
#include "business_logic/stories/pro_vault/VaultRemovalSubStories.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

// No personal server client registered (a start-up fault).
TESSARYN_PLAIN_EXCEPTION(PersoVaultCreateWithoutServerClientError, ProgrammingError);

namespace {

const QString kPersoCreateVirginContext = QStringLiteral("PersoVaultCreateMethod.createVirginVault");
const QString kPersoCreateRestoreContext = QStringLiteral("PersoVaultCreateMethod.restorePersoVault");
const QString kPersoCreateDiscardContext = QStringLiteral("PersoVaultCreateMethod.discardUnlistedVault");
constexpr int kPersoCreateSyncAuthCodeLength = 22;

std::shared_ptr<TessarynApi> persoCreateServerApi() {
    auto api = ServiceRegistry::instance().get<TessarynApi>();
    if (!api) throw PersoVaultCreateWithoutServerClientError();
    return api;
}

// Whether the index names a vault of the list (or its orchestrator).
bool persoCreateIndexInUse(int64_t index) {
    VaultListOrchestrator& list = vaultListOrchestrator();
    if (list.persoVaultOrchestrators.contains(index) || list.proVaultOrchestrators.contains(index)) return true;
    if (!list.hasRawVaultList()) return false;
    const PersistableVaultList& raw = list.rawVaultList();
    return std::any_of(raw.persoVaultList.begin(), raw.persoVaultList.end(),
                       [index](const PersoVaultPublicDescription& description) { return description.index == index; }) ||
           std::any_of(raw.proVaultList.begin(), raw.proVaultList.end(),
                       [index](const ProVaultPublicDescription& description) { return description.index() == index; });
}

// The index must not name a vault of the list: its data would be wiped.
void persoCreateRequireFreeIndex(int64_t index) {
    if (persoCreateIndexInUse(index)) throw PersoVaultIndexInUseError();
}

// The key of the last "generatePasswordBackupKey" of the log (ascending
// index), checked to be a 32-byte key; InvalidPersoVaultMaterialError otherwise.
QString persoCreateLastPasswordBackupKey(const EventList& eventList) {
    std::optional<QString> last;
    for (const auto& [index, event] : eventList) {
        if (const auto* generation = event.getIf<PasswordBackupKeyGenerationEvent>()) {
            last = generation->passwordBackupKey;
        }
    }
    if (!last || !PersoVaultSecrets::key32Bytes(*last)) throw InvalidPersoVaultMaterialError();
    return *last;
}

// Received material: a 32-byte sync key, a sync id, no negative index.
void persoCreateCheckReceived(const QString& syncID, const QString& syncKey, const EventList& eventList) {
    if (syncID.isEmpty() || !PersoVaultSecrets::key32Bytes(syncKey)) throw InvalidPersoVaultMaterialError();
    for (const auto& [index, event] : eventList) {
        if (index < 0) throw InvalidPersoVaultMaterialError();
        const auto* addition = event.getIf<DeviceAdditionEvent>();
        if (addition && addition->deviceIndex < 0) throw InvalidPersoVaultMaterialError();
    }
}

TessarynEvent persoCreateDeviceAddition(int64_t deviceIndex) {
    return DeviceAdditionEvent{deviceIndex, getDeviceMetadataWithCache().deviceName, cachedAppVersion(),
                               DateTimeValue::now()};
}

PersoVaultMetadata persoCreateMetadata(int64_t deviceIndex, std::optional<QString> syncID, QString syncAuthCode,
                                       QString syncKey) {
    return RawPersoVaultContent::virgin()
        .metadata.withCurrentDeviceIndex(deviceIndex)
        .withSyncID(std::move(syncID))
        .withSyncAuthCode(std::move(syncAuthCode))
        .withSyncKey(std::move(syncKey))
        .withLastElementIndex(-1);
}

// A new unlocked engine holding that content under that master password,
// whose backup line is the password under the backup key; written.
QCoro::Task<std::shared_ptr<PersoVaultEngine>> persoCreateFinish(PersoVaultPublicDescription description,
                                                                 RawPersoVaultContent content, QString password,
                                                                 QString passwordBackupKey) {
    const std::optional<SecretBuffer> backupKey = PersoVaultSecrets::key32Bytes(passwordBackupKey);
    if (!backupKey) throw InvalidPersoVaultMaterialError();
    // Element ids start above every id this device index already uses.
    content.raiseElementCounterToOwnIdentifiers();
    auto engine = PersoVaultEngine::virgin(std::move(description));
    engine->rawContent = std::move(content);
    engine->setMasterPassword(password);
    engine->setEncryptedMasterPasswordBackup(TessarynCryptographyV2::encryptWithSecretKey(password, backupKey->view()));
    // A device that joins under the vault's own password records it beside
    // its "addDevice", in the same write: the other devices' data backups
    // then hold that password for it, never the built-in one.
    engine->_queueOwnMasterPasswordIfUnrecorded();
    engine->_rebuildFullState();
    auto writing = engine->_persist();
    co_await std::move(writing);
    co_return engine;
}

// What an earlier restore of the same server vault left on this machine when
// it was cut after writing its vault file and before its vault was listed:
// the file of an index no vault of the list holds that opens with the same
// password and names the same server vault. Its index and content.
struct PersoCreateCutRestore {
    int64_t index = -1;
    RawPersoVaultContent content;
};

QCoro::Task<std::optional<PersoCreateCutRestore>> persoCreateCutRestoreOf(QString syncID, QString password) {
    for (const int64_t index : TessarynFiles::vaultIndexesWithFiles()) {
        if (persoCreateIndexInUse(index)) continue;
        std::optional<RawPersoVaultContent> content;
        try {
            auto reading = PersoVaultPersistor::read(index);
            const std::optional<QString> text = co_await std::move(reading);
            if (text) {
                auto opening = PersoVaultFileUnlock::unlock(text->toUtf8(), password);
                PersoVaultFileUnlockResult opened = co_await std::move(opening);
                if (opened.isSuccess) content = std::move(opened.content);
            }
        } catch (...) {
            // Not a personal vault file that opens: another vault's, left as it is.
        }
        if (content && content->metadata.syncID == syncID) {
            co_return PersoCreateCutRestore{index, std::move(*content)};
        }
    }
    co_return std::nullopt;
}

// The content a restore takes up from a cut one, on the log fetched now: the
// same device index and what it queued (less what the server already
// holds), unless another device took that index in the log meanwhile (none
// then: the restore adds this device anew).
std::optional<RawPersoVaultContent> persoCreateResumedContent(const PersoCreateCutRestore& cut,
                                                              const EventList& eventList) {
    const int64_t device = cut.content.metadata.currentDeviceIndex;
    std::optional<TessarynEvent> ownAddition;
    const auto ownOf = [device](const TessarynEvent& event) {
        const auto* addition = event.getIf<DeviceAdditionEvent>();
        return addition && addition->deviceIndex == device;
    };
    for (const auto& [index, event] : cut.content.eventList) {
        if (!ownAddition && ownOf(event)) ownAddition = event;
    }
    for (const TessarynEvent& event : cut.content.eventQueue) {
        if (!ownAddition && ownOf(event)) ownAddition = event;
    }
    if (!ownAddition) return std::nullopt;
    bool sent = false;
    for (const auto& [index, event] : eventList) {
        if (!ownOf(event)) continue;
        if (event != *ownAddition) return std::nullopt;  // another device's
        sent = true;
    }
    std::vector<TessarynEvent> queue = cut.content.eventQueue;
    for (const auto& [index, event] : eventList) {
        std::erase(queue, event);
    }
    if (!sent && std::find(queue.begin(), queue.end(), *ownAddition) == queue.end()) {
        queue.insert(queue.begin(), *ownAddition);
    }
    RawPersoVaultContent content(EventList(eventList), std::move(queue), cut.content.metadata);
    return content;
}

}  // namespace

QCoro::Task<std::shared_ptr<PersoVaultEngine>> PersoVaultCreateMethod::createViriginVault(
    PersoVaultPublicDescription description) {
    persoCreateRequireFreeIndex(description.index);
    auto clearing = subStoryClearAllLocalVaultData(description.index);
    co_await std::move(clearing);

    const QString syncAuthCode = TessarynPasswordGenerator::generateSecureRandomString(kPersoCreateSyncAuthCodeLength);
    const QString passwordBackupKey = TessarynCryptographyV2::generateRandomSecretKey();
    const QString syncKey = TessarynCryptographyV2::generateRandomSecretKey();

    // Offline (or refused), the vault is made all the same; its first
    // synchronisation registers it.
    std::optional<QString> syncID;
    try {
        auto registering = persoCreateServerApi()->getVaultSyncID(syncAuthCode);
        const QString id = co_await std::move(registering);
        if (!id.isEmpty()) syncID = id;
    } catch (...) {
        reportCurrentException(kPersoCreateVirginContext);
    }

    RawPersoVaultContent content = RawPersoVaultContent::virgin();
    content.eventQueue = {PasswordBackupKeyGenerationEvent{passwordBackupKey}, persoCreateDeviceAddition(1)};
    content.metadata = persoCreateMetadata(1, std::move(syncID), syncAuthCode, syncKey);
    auto finishing = persoCreateFinish(std::move(description), std::move(content),
                                       PersoVaultEngine::defaultMasterPassword(), passwordBackupKey);
    co_return co_await std::move(finishing);
}

QCoro::Task<std::shared_ptr<PersoVaultEngine>> PersoVaultCreateMethod::restorePersoVault(
    PersoVaultPublicDescription description, QString syncKey, QString syncAuthCode,
    DataBackupToRestore dataBackupToRestore, QString password) {
    persoCreateRequireFreeIndex(description.index);
    const QString syncID = dataBackupToRestore.contactSyncID;
    persoCreateCheckReceived(syncID, syncKey, {});

    // The events are fetched and checked before the index is cleared: a
    // failed fetch, or an answer device synchronisation would refuse, leaves
    // this device as it was. They are read as device synchronisation reads
    // them (the same checks; clear texts only in guarded memory, wiped); those
    // that do not decrypt to an event are left out and show as missing.
    auto fetching = persoCreateServerApi()->getAllPersoVaultEvents(syncID, syncAuthCode);
    std::vector<ServerEventResponse> served = co_await std::move(fetching);
    auto key = std::make_shared<const SecretBuffer>(*PersoVaultSecrets::key32Bytes(syncKey));
    auto reading = PersoEventLogSynchro::readServedEvents(std::move(served), -1, std::move(key),
                                                          QStringLiteral("get-all-perso-vault-events"));
    PersoEventLogBatch batch = co_await std::move(reading);
    EventList::Builder received;
    received.reserve(batch.indexes.size());
    for (std::size_t i = 0; i < batch.indexes.size(); ++i) {
        if (batch.events[i]) received.add(batch.indexes[i], std::move(*batch.events[i]));
    }
    EventList eventList = received.finish();
    persoCreateCheckReceived(syncID, syncKey, eventList);
    const QString passwordBackupKey = persoCreateLastPasswordBackupKey(eventList);

    // A restore of this vault cut before its vault was listed is taken up:
    // its index (no unlisted file of it stays) and, when the log does not
    // give that device index to another device, its device and its queue (no
    // second device of this machine on the server).
    auto finding = persoCreateCutRestoreOf(syncID, password);
    const std::optional<PersoCreateCutRestore> cut = co_await std::move(finding);
    std::optional<RawPersoVaultContent> resumed;
    if (cut) {
        description = PersoVaultPublicDescription{cut->index, description.name};
        resumed = persoCreateResumedContent(*cut, eventList);
    }
    if (!resumed) {
        auto clearing = subStoryClearAllLocalVaultData(description.index);
        co_await std::move(clearing);
        const int64_t deviceIndex = nextDeviceIndex(eventList);
        resumed.emplace(std::move(eventList), std::vector<TessarynEvent>{persoCreateDeviceAddition(deviceIndex)},
                        persoCreateMetadata(deviceIndex, syncID, syncAuthCode, syncKey));
    }
    resumed->metadata = resumed->metadata.withSyncAuthCode(syncAuthCode).withSyncKey(syncKey);
    auto finishing = persoCreateFinish(std::move(description), std::move(*resumed), password, passwordBackupKey);
    std::shared_ptr<PersoVaultEngine> engine = co_await std::move(finishing);

    // The vault is whole on this device: a failed synchronisation (reported
    // by it) does not undo the restore; what it did not send stays queued and
    // written for the next one.
    try {
        auto synchronising = engine->launchFullSynchro();
        const std::vector<std::exception_ptr> partial = co_await std::move(synchronising);
        // A contact or shared vault that failed does not undo the restore.
        for (const std::exception_ptr& failure : partial) reportException(failure, kPersoCreateRestoreContext);
    } catch (...) {
    }
    co_return engine;
}

QCoro::Task<std::shared_ptr<PersoVaultEngine>> PersoVaultCreateMethod::createPersoVaultFromPairingData(
    PersoVaultPublicDescription description, DevicePairingDataToTransfer pairingData,
    std::optional<QString> password) {
    persoCreateRequireFreeIndex(description.index);
    persoCreateCheckReceived(pairingData.syncID, pairingData.syncKey, pairingData.eventList);
    const QString passwordBackupKey = persoCreateLastPasswordBackupKey(pairingData.eventList);

    auto clearing = subStoryClearAllLocalVaultData(description.index);
    co_await std::move(clearing);

    const int64_t deviceIndex = nextDeviceIndex(pairingData.eventList);
    RawPersoVaultContent content(
        std::move(pairingData.eventList), {persoCreateDeviceAddition(deviceIndex)},
        persoCreateMetadata(deviceIndex, pairingData.syncID, pairingData.syncAuthCode, pairingData.syncKey));
    auto finishing =
        persoCreateFinish(std::move(description), std::move(content),
                          password.value_or(PersoVaultEngine::defaultMasterPassword()), passwordBackupKey);
    co_return co_await std::move(finishing);
}

QCoro::Task<> PersoVaultCreateMethod::discardUnlistedVault(int64_t index) {
    if (persoCreateIndexInUse(index)) co_return;
    try {
        TessarynFiles::deleteAllFilesStartingWith(QStringLiteral("vault") + QString::number(index) + QStringLiteral("."));
    } catch (...) {
        reportCurrentException(kPersoCreateDiscardContext);
    }
    // Gone from the settings of the run even when the settings file cannot
    // be written now: no later write carries them to it.
    try {
        auto purging = SimpleStorage::deleteAllSettingsAssociatedWithVault(index);
        co_await std::move(purging);
    } catch (...) {
        reportCurrentException(kPersoCreateDiscardContext);
    }
}

QCoro::Task<int64_t> PersoVaultCreateMethod::makeAndList(int64_t index,
                                                         QCoro::Task<std::shared_ptr<PersoVaultEngine>> making) {
    std::exception_ptr failure;
    try {
        std::shared_ptr<PersoVaultEngine> engine = co_await std::move(making);
        const int64_t listed = engine->description().index;
        auto adding = vaultListOrchestrator().addPersoVault(std::move(engine));
        co_await std::move(adding);
        co_return listed;
    } catch (...) {
        failure = std::current_exception();
    }
    auto discarding = discardUnlistedVault(index);
    co_await std::move(discarding);
    std::rethrow_exception(failure);
}
