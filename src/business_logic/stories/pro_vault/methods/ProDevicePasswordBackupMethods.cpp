// This device's password backup key of a Pro vault: a box key pair made here,
// its public half published in the content, its private half kept on this
// device only, so that a copy of the master password sealed to it can be
// opened here after the user forgot the password.

#include "business_logic/business_state/app_indicators/SyncLock.h"
#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/ProDevicePasswordBackupKeyPairPersistor.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/LateInitializationError.h"
#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include <algorithm>
#include <utility>

QCoro::Task<> ProVaultEngine::registerPasswordBackupForCurrentDevice() {
    const auto self = shared_from_this();
    SyncScope scope = co_await syncLock().acquire();
    auto registering = registerPasswordBackupForCurrentDevice(scope);
    co_await std::move(registering);
}

QCoro::Task<> ProVaultEngine::registerPasswordBackupForCurrentDevice(const SyncScope& outer) {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    if (!api->hasMasterPassword()) throw LateInitializationError::notInitialized("masterPassword");
    const QString deviceId = m_description.deviceId();
    const int64_t vaultIndex = m_description.index();
    const Base64KeyPair keyPair = TessarynCryptographyV2::generateEncryptionKeyPair();

    std::vector<DevicePasswordBackupPublicKey>& keys = rawProVaultContent().devicePasswordBackupPublicKeyList;
    std::erase_if(keys, [&deviceId](const DevicePasswordBackupPublicKey& key) { return key.deviceId == deviceId; });
    keys.push_back(DevicePasswordBackupPublicKey{deviceId, keyPair.publicKey});
    m_unsentDeviceBackupKey = keys.back();

    // Stored before the content naming it leaves this device: a published key
    // whose private half was never kept could open nothing.
    auto storing = ProDevicePasswordBackupKeyPairPersistor::set(vaultIndex, keyPair);
    co_await std::move(storing);
    auto uploading = _launchProVaultSynchro(outer);
    co_await std::move(uploading);

    const QByteArrayView held = api->masterPassword()->view();
    ProPasswordBackup backup;
    backup.encryptedPassword =
        TessarynCryptographyV2::encryptWithPublicKey(QString::fromUtf8(held.data(), held.size()), keyPair.publicKey);
    backup.deviceId = deviceId;
    auto sending = api->backupPassword({std::move(backup)});
    co_await std::move(sending);
}

QCoro::Task<bool> ProVaultEngine::hasMismatchedPublicPasswordBackupKey() {
    const auto self = shared_from_this();
    const QString deviceId = m_description.deviceId();
    std::optional<QString> published;
    for (const DevicePasswordBackupPublicKey& key : rawProVaultContent().devicePasswordBackupPublicKeyList) {
        if (key.deviceId == deviceId) {
            published = key.publicKey;
            break;
        }
    }
    if (!published) co_return true;
    auto reading = ProDevicePasswordBackupKeyPairPersistor::get(m_description.index());
    const std::optional<Base64KeyPair> stored = co_await std::move(reading);
    co_return !stored || stored->publicKey != *published;
}
