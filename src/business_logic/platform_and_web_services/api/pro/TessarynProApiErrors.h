#pragma once

// Failures of the Pro server client that are faults of this device's own
// state, not of the server's answer.

#include "business_logic/business_state/exceptions/TessarynException.h"

#include <cstdint>

// The device key pair that proves this device to the Pro server is missing
// for the vault of this index.
class MissingDeviceKeyPairError final : public ProgrammingError {
public:
    explicit MissingDeviceKeyPairError(int64_t vaultIndex)
        : ProgrammingError(QStringLiteral("No device authentication key pair for vault ") +
                           QString::number(vaultIndex)),
          m_vaultIndex(vaultIndex) {}
    int64_t vaultIndex() const { return m_vaultIndex; }

private:
    int64_t m_vaultIndex;
};

// A full re-authentication found a vault that has no data on the server yet
// (it answered with a device challenge alone).
class ReauthenticationWithDeviceChallengeError final : public ProgrammingError {
public:
    ReauthenticationWithDeviceChallengeError()
        : ProgrammingError(QStringLiteral("Should not reauthenticate with a DeviceChallenge")) {}
};
