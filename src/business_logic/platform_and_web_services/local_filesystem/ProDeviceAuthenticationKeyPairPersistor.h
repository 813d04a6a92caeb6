#pragma once

// The Pro device's authentication key pair (it signs the Pro server's device challenges), in
// "v6-vault<index>.deviceAuthenticationKeyPair.txt": owner-only, read and written on
// the UI thread under this persistor's FIFO lock (see ProDeviceKeyPairFile).

#include "business_logic/services/cryptography/Base64KeyPair.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

class AsyncLock;

class ProDeviceAuthenticationKeyPairPersistor {
public:
    // "vault<index>.deviceAuthenticationKeyPair.txt".
    static QString fileName(int64_t index);

    // The key pair, or none when there is no file; JsonFormatError / JsonTypeError for a bad file.
    static QCoro::Task<std::optional<Base64KeyPair>> get(int64_t index);
    static QCoro::Task<> set(int64_t index, Base64KeyPair keyPair);

    static AsyncLock& lock();
};
