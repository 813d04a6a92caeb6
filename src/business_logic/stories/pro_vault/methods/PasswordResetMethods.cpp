// Password backups of a Pro vault: the master password sealed to the backup
// key of each of the user's devices still authorised, so that a device can get
// it back after the user forgot it; and the note, kept on this device, that
// they are owed after a change of master password.

#include "business_logic/stories/pro_vault/ProVaultEngine.h"

#include "business_logic/platform_and_web_services/api/pro/TessarynProApi.h"
#include "business_logic/platform_and_web_services/local_filesystem/simple_storage/PreferencePersistors.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/LateInitializationError.h"

#include <QSet>

#include <algorithm>

QCoro::Task<> ProVaultEngine::registerPasswordBackups() {
    const auto self = shared_from_this();
    const std::shared_ptr<TessarynProApi> api = m_proApi;
    if (!api->hasMasterPassword()) throw LateInitializationError::notInitialized("masterPassword");
    const QString ownDeviceId = m_description.deviceId();

    // A revoked or deactivated device keeps its key in the content: the
    // server's list of authorised devices says which keys still count.
    std::optional<QSet<QString>> authorised;
    const std::vector<DevicePasswordBackupPublicKey>& listed = rawProVaultContent().devicePasswordBackupPublicKeyList;
    if (std::any_of(listed.begin(), listed.end(),
                    [&ownDeviceId](const DevicePasswordBackupPublicKey& key) { return key.deviceId != ownDeviceId; })) {
        auto asking = api->getAuthorizedDevices();
        const std::vector<ProAuthorizedDevice> devices = co_await std::move(asking);
        authorised.emplace();
        for (const ProAuthorizedDevice& device : devices) authorised->insert(device.deviceId);
    }

    // Read after the wait: a lock meanwhile leaves no password (raised below).
    const std::optional<SecretBuffer>& held = api->masterPassword();
    if (!held) throw LateInitializationError::notInitialized("masterPassword");
    const QByteArrayView bytes = held->view();
    QString password = QString::fromUtf8(bytes.data(), bytes.size());

    std::vector<ProPasswordBackup> backups;
    std::size_t leftOut = 0;
    for (const DevicePasswordBackupPublicKey& device : rawProVaultContent().devicePasswordBackupPublicKeyList) {
        if (authorised && device.deviceId != ownDeviceId && !authorised->contains(device.deviceId)) {
            ++leftOut;
            continue;
        }
        ProPasswordBackup backup;
        backup.encryptedPassword = TessarynCryptographyV2::encryptWithPublicKey(password, device.publicKey);
        backup.deviceId = device.deviceId;
        backups.push_back(std::move(backup));
    }
    password.fill(QChar(0));
    if (leftOut != 0) {
        addLog(QStringLiteral("ProVaultOrchestrator.registerPasswordBackups: %1 keys of devices no longer authorised left out")
                   .arg(leftOut));
    }
    co_await api->backupPassword(std::move(backups));
}

QCoro::Task<> ProVaultEngine::writePasswordBackupsOwed(bool owed) {
    const auto self = shared_from_this();
    auto writing = ProPasswordBackupsOwedPersistor::set(m_description.index(), owed);
    co_await std::move(writing);
    m_passwordBackupsOwed = owed;
}

QCoro::Task<> ProVaultEngine::readPasswordBackupsOwed() {
    const auto self = shared_from_this();
    bool owed = true;
    try {
        auto reading = ProPasswordBackupsOwedPersistor::get(m_description.index());
        owed = co_await std::move(reading);
    } catch (...) {
        reportCurrentException(QStringLiteral("ProVaultOrchestrator.readPasswordBackupsOwed"));
    }
    m_passwordBackupsOwed = owed;
}

QCoro::Task<> ProVaultEngine::sendOwedPasswordBackups() {
    const auto self = shared_from_this();
    if (!m_passwordBackupsOwed) co_return;
    auto sending = registerPasswordBackups();
    co_await std::move(sending);
    addLog(QStringLiteral("ProVaultOrchestrator.sendOwedPasswordBackups: the password backups owed were stored"));
    // Stored: a note that cannot be removed only sends them once more.
    m_passwordBackupsOwed = false;
    try {
        auto forgetting = writePasswordBackupsOwed(false);
        co_await std::move(forgetting);
    } catch (...) {
        reportCurrentException(QStringLiteral("ProVaultOrchestrator.sendOwedPasswordBackups"));
    }
}

QCoro::Task<> ProVaultEngine::sendOwedPasswordBackupsOrReport(QString context) {
    const auto self = shared_from_this();
    if (!m_passwordBackupsOwed) co_return;
    try {
        auto sending = sendOwedPasswordBackups();
        co_await std::move(sending);
    } catch (...) {
        reportException(std::current_exception(), context);
    }
}
