#pragma once

// Reading the pairing payload a new device receives: the sending device's
// vault content under its master password (formatP003). Only its "metadata"
// and "eventList" are taken. The engine's side (the payload and the one-time
// transfer carrying it) is PersoVaultEngine::generateDevicePairingCode and
// _generatePhysicalDataTransferDTO.

#include "business_logic/external_models/device_pairing_data_to_transfer/DevicePairingDataToTransfer.h"

#include <QCoroTask>
#include <QString>

class PairingMethods {
public:
    // DecryptionException when the password does not open the payload; the
    // typed errors of DevicePairingDataToTransfer::fromJson for content that
    // is not a pairing payload. The decryption runs in a worker.
    static QCoro::Task<DevicePairingDataToTransfer> decryptPairingDataWithPassword(QString encrypted, QString password);
    // The same with the built-in master password.
    static QCoro::Task<DevicePairingDataToTransfer> decryptPairingDataWithDefaultPassword(QString encrypted);
};
