#pragma once

// What the device needs to answer a Pro server's password challenge, and the
// answers to the request for authentication challenges: a device challenge
// alone (the vault holds no data on the server yet), or a device challenge
// with a password challenge.
//
// The server chooses the password-hash costs: a hostile one could make the
// response cheap to brute-force or ask for more memory than the machine has.
// The reader refuses costs outside what the password-text readers accept for
// the same algorithm.

#include "business_logic/services/cryptography/PasswordEncryptedDataFormat.h"
#include "business_logic/services/foundation/Json.h"

#include <QString>

#include <cstdint>
#include <variant>

struct PasswordChallenge {
    QString passwordChallenge;
    QString passwordDerivationSalt;
    PasswordEncryptedDataFormat dataFormat = PasswordEncryptedDataFormat::deprecatedP002;
    QString derivationAlgorithm;
    int64_t cpuCost = 0;
    int64_t memoryCost = 0;

    bool operator==(const PasswordChallenge&) const = default;

    // "passwordChallenge", "passwordDerivationSalt", "derivationAlgorithm" (texts),
    // "cpuCost" and "memoryCost" (integers) required; "dataFormat" optional:
    // absent or null gives deprecatedP002, else read by
    // XPasswordEncryptedDataFormat::fromString (NotImplementedError "Unknown
    // format in XPasswordEncryptionDataFormat.fromString" for another text).
    // Costs outside TessarynCryptographyV2::argon2Bounds raise JsonFormatError.
    static PasswordChallenge fromMap(const Json& map);
    QString toString() const;
};

struct DeviceChallenge {
    QString deviceChallenge;
    bool operator==(const DeviceChallenge&) const = default;
};

struct DeviceAndPasswordChallenge {
    QString deviceChallenge;
    PasswordChallenge passwordChallenge;
    bool hasPasswordBackup = false;

    bool operator==(const DeviceAndPasswordChallenge&) const = default;

    // The answer holding "deviceChallenge", "passwordChallenge" and
    // "passwordDerivationSalt"; the password challenge is read from the same
    // object and "hasPasswordBackup" is a required boolean.
    static DeviceAndPasswordChallenge fromMap(const Json& map);
};

using AuthenticationChallenges = std::variant<DeviceChallenge, DeviceAndPasswordChallenge>;
