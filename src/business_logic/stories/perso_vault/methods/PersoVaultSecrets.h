#pragma once

// Small readers of the secrets a personal vault receives from outside (keys
// typed, carried in a code or held by a contact; password texts), shared by
// the creators, the pairing and the password recovery. They never raise on
// bad input: the caller decides what a refusal means.

#include "business_logic/services/foundation/SecretBuffer.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class PersoVaultSecrets {
public:
    // The bytes of a base64 key text (guarded memory); none when it is not base64.
    static std::optional<SecretBuffer> keyBytes(const QString& base64);
    // The same, only for a key of exactly 32 bytes.
    static std::optional<SecretBuffer> key32Bytes(const QString& base64);
    // The clear text of a password text (formatP003 or formatP002), decrypted
    // in a worker; none when the password does not open it or it is no
    // password text at all.
    static QCoro::Task<std::optional<QString>> openPasswordText(QString text, QString password);
    // formatK002 of the text under a base64 32-byte key, the decoded key wiped
    // (unlike the readers, failures pass on).
    static QString sealUnderBase64Key(const QString& text, const QString& base64Key);
};
