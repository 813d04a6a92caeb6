#pragma once

// The key of a Pro vault's data text, kept while the vault is unlocked so that
// a synchronisation derives at most once: the upload's text and the server's
// text opened on an "outdated" answer reuse the key when their salt and Argon2
// limits are the kept ones. Every text still gets a fresh nonce and a fresh
// challenge; texts of another salt (written elsewhere) are derived as usual
// and their key is kept from then on.
//
// The key and the password it was derived from live in guarded memory and are
// wiped by forget() (at lock) or when replaced; they are never written
// anywhere. A key is used only for the password it was derived from.
//
// Held by std::shared_ptr; an operation keeps the holder alive until it ends.
// UI thread only (the derivations, encryptions and reads run in the password
// workers).

#include "business_logic/external_models/raw_pro_vault_content/RawProVaultContent.h"
#include "business_logic/services/foundation/SecretBuffer.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class ProVaultDataKey : public std::enable_shared_from_this<ProVaultDataKey> {
public:
    // The formatP003 text with a challenge of clearText's bytes (wiped in the
    // worker), under the kept key when it was derived from passwordUtf8, else
    // under the key of a new salt, kept from then on.
    QCoro::Task<QString> encrypt(std::string clearText, SecretBuffer passwordUtf8);
    // The same for the compact text of content, written in the worker too (its
    // clear text never reaches this thread). The content must not change until
    // the task ends; the worker lets go of it before.
    QCoro::Task<QString> encryptContent(std::shared_ptr<const RawProVaultContent> content, SecretBuffer passwordUtf8);

    // The content of a vault text, opened and read in a worker.
    // WrongMasterPasswordException when it does not open (Argon2 costs out
    // of bounds included; unexpected failures are reported as the password
    // reader reports them); BadCryptoFormatException for a text of neither
    // password format; read errors are raised as they are.
    QCoro::Task<RawProVaultContent> open(QString encryptedText, SecretBuffer passwordUtf8);

    // Drops the kept key and password (wiped); a key an operation still
    // running derives is not kept afterwards either.
    void forget() {
        m_kept.reset();
        ++m_generation;
    }
    bool holdsKey() const { return m_kept != nullptr; }

    struct Kept;

private:
    // encrypt() of the text makeClear returns, called in the worker.
    QCoro::Task<QString> encryptMade(std::function<std::string()> makeClear, SecretBuffer passwordUtf8);

    std::shared_ptr<const Kept> m_kept;
    uint64_t m_generation = 0;  // counts forget() calls
};
