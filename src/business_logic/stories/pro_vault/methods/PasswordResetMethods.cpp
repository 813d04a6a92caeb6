// Password backups of a Pro vault: the master password sealed to the backup
// key of each of the user's devices, so that a device can get it back after
// the user forgot it.

#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/LateInitializationError.h"

QCoro::Task<> ProVaultEngine::registerPasswordBackups() {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    const std::optional<SecretBuffer>& held = api->masterPassword();
    if (!held) throw LateInitializationError::notInitialized("masterPassword");
    const QByteArrayView bytes = held->view();
    const QString password = QString::fromUtf8(bytes.data(), bytes.size());

    std::vector<ProPasswordBackup> backups;
    for (const DevicePasswordBackupPublicKey& device : rawProVaultContent().devicePasswordBackupPublicKeyList) {
        ProPasswordBackup backup;
        backup.encryptedPassword = TessarynCryptographyV2::encryptWithPublicKey(password, device.publicKey);
        backup.deviceId = device.deviceId;
        backups.push_back(std::move(backup));
    }
    co_await api->backupPassword(std::move(backups));
}
