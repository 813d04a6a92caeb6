// The pairing payload and the one-time transfers of a personal vault, and the
// check for two devices holding one device index.

#include "business_logic/stories/perso_vault/methods/PairingMethods.h"

#include "business_logic/business_state/exceptions/ApiExceptions.h"
#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/business_state/exceptions/VaultExceptions.h"
#include "business_logic/platform_and_web_services/api/TessarynApi.h"
#include "business_logic/services/TessarynPasswordGenerator.h"
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/stories/perso_vault/PersoVaultEngine.h"
#include "business_logic/stories/perso_vault/methods/PersoVaultSecrets.h"

#include <sodium.h>

#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <utility>

// Another device's "addDevice" holds this device's index.
TESSARYN_PLAIN_EXCEPTION(DeviceIndexCollisionError, ProgrammingError);

namespace {

// Length of each half of the one-time code; the payload is encrypted under both halves joined, 8 +
// 8 = 16 characters.
constexpr int kPairingTransferPartLength = 8;

}  // namespace

QCoro::Task<DevicePairingDataToTransfer> PairingMethods::decryptPairingDataWithPassword(QString encrypted,
                                                                                       QString password) {
    auto decrypting = PersoVaultSecrets::openPasswordText(std::move(encrypted), std::move(password));
    const std::optional<QString> clear = co_await std::move(decrypting);
    if (!clear) throw DecryptionException();
    QByteArray bytes = clear->toUtf8();
    // A parsing error is held back instead of leaving at once, so that the clear bytes are wiped
    // on both paths; it is then rethrown with its own type. The wipe has to wait for the parsing,
    // which reads these same bytes through a string_view.
    std::exception_ptr failure;
    std::optional<DevicePairingDataToTransfer> data;
    try {
        data = DevicePairingDataToTransfer::fromJsonText(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (...) {
        failure = std::current_exception();
    }
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*data);
}

QCoro::Task<DevicePairingDataToTransfer> PairingMethods::decryptPairingDataWithDefaultPassword(QString encrypted) {
    auto decrypting = decryptPairingDataWithPassword(std::move(encrypted), PersoVaultEngine::defaultMasterPassword());
    co_return co_await std::move(decrypting);
}

// The content ends up under two layers: the master password here, then the one-time code in
// _generatePhysicalDataTransferDTO. The layer of the code has to come off before
// decryptPairingDataWithPassword can open the rest.
QCoro::Task<PhysicalDataTransferDTO> PersoVaultEngine::generateDevicePairingCode() {
    const auto self = shared_from_this();
    // What this device alone has still to finish stays here.
    RawPersoVaultContent content = requireRawContent();
    // content is a copy, so clearing these lists leaves the engine's own pending work untouched.
    content.pendingUnsharings.clear();
    content.pendingSharings.clear();
    const std::string clear = content.toJsonString();
    QString clearText = QString::fromUtf8(clear.data(), static_cast<qsizetype>(clear.size()));
    auto encrypting = TessarynCryptographyV2::encryptWithPassword(std::move(clearText), masterPassword(), false);
    const QString payload = co_await std::move(encrypting);
    auto transferring = _generatePhysicalDataTransferDTO(payload, PhysicalDataTransferType::devicePairing);
    co_return co_await std::move(transferring);
}

// Carries the already encrypted pairing content as well as the recovery payloads of the contact
// backups. The text is encrypted under a fresh code and stored on the server; the result holds the
// server's id, both halves of the code and the expiration date.
QCoro::Task<PhysicalDataTransferDTO> PersoVaultEngine::_generatePhysicalDataTransferDTO(
    QString encryptedPayload, PhysicalDataTransferType type) {
    const auto self = shared_from_this();
    // Copied, because it is read again after the await of the encryption, when the engine's
    // content may have changed.
    const PersoVaultMetadata metadata = requireRawContent().metadata;
    if (!metadata.syncID || metadata.syncID->isEmpty()) throw MissingVaultSyncIdException();
    const std::shared_ptr<TessarynApi> api = personalServerApi();

    const QString part1 = TessarynPasswordGenerator::generateSecureRandomString(kPairingTransferPartLength);
    const QString part2 = TessarynPasswordGenerator::generateSecureRandomString(kPairingTransferPartLength);
    auto encrypting = TessarynCryptographyV2::encryptWithPassword(std::move(encryptedPayload), part1 + part2, false);
    const QString transferText = co_await std::move(encrypting);

    // The server is given the first part only: the second never leaves this device.
    auto storing = api->sendPhysicalTransferEncryptedData(transferText, part1, type, *metadata.syncID,
                                                          metadata.syncAuthCode, metadata.currentDeviceIndex);
    const PhysicalDataTransferServerMetadata stored = co_await std::move(storing);
    // The id is the code's first field: it must not be empty nor hold the separator.
    if (stored.syncId.isEmpty() || stored.syncId.contains(u'-')) {
        // An id such as "12-3" would read as two fields of the code, so it is refused as an
        // unexpected answer even though the upload itself went through.
        throw UnexpectedApiResult(QStringLiteral("sendEncryptedDataForOneTimeSync"), 201, QStringLiteral("Created"),
                                  QString(), QStringLiteral("unusable syncId"));
    }
    co_return PhysicalDataTransferDTO(stored.syncId, part1, part2, stored.expirationDate);
}

void PersoVaultEngine::_checkDeviceIndexCollision(std::span<const TessarynEvent> storedDeviceAdditions) {
    if (!rawContent) return;
    const int64_t mine = rawContent->metadata.currentDeviceIndex;
    // Each device added under this index, by name and date.
    std::set<std::tuple<QString, int64_t, bool>> additions;
    for (const TessarynEvent& event : storedDeviceAdditions) {
        const auto* addition = event.getIf<DeviceAdditionEvent>();
        if (!addition || addition->deviceIndex != mine) continue;
        // The set merges repeats of one addition: "Phone" at 100 seen twice counts once and raises
        // nothing, while "Phone" at 100 and "Laptop" at 200 count as two, which is a collision.
        // isUtc takes part too, so equal times with different flags stay apart.
        additions.emplace(addition->name, addition->date.usSinceEpoch, addition->date.isUtc);
    }
    if (additions.size() < 2) return;
    // Reported once per vault and index; the screens show the flag.
    if (m_deviceIndexCollisions.firstTime(QString::number(m_description.index) + u'#' + QString::number(mine))) {
        // The separator in the key keeps the pairs distinct: vault 1 with device 12 gives 1#12,
        // and vault 11 with device 2 gives 11#2.
        reportException(std::make_exception_ptr(DeviceIndexCollisionError()),
                        QStringLiteral("PersoVaultEngine.checkDeviceIndexCollision"),
                        {{QStringLiteral("deviceIndex"), QVariant::fromValue(mine)}});
    }
    // Stands outside the once-only test: each call that finds a collision sets the flag, even if
    // the report was made earlier. This method does not set it back to false.
    deviceIndexCollision.setValue(true);
}
