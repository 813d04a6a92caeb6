#pragma once

// Opens many formatK002 texts under one key (a batch of server events) at the
// cost of libsodium's work alone: the key is copied once into guarded memory
// and every text is opened into one guarded scratch buffer kept for the whole
// batch (grown when a text needs more room). The clear bytes never leave
// guarded memory: the caller reads them inside `use`, after which they are
// wiped; the scratch buffer is wiped and released with the decryptor.
//
// Outcomes as TessarynCryptographyV2::decryptWithSecretKey:
// BadCryptoFormatException without the tag, CryptoInputError for a malformed
// text or clear bytes that are not UTF-8, false for a wrong key or an altered
// nonce or box. One thread at a time (a worker makes its own).

#include "business_logic/services/foundation/SecretBuffer.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <string_view>

class SecretKeyBatchDecryptor {
public:
    // CryptoInputError for a key that is not 32 bytes; std::logic_error before
    // the cryptography was started.
    explicit SecretKeyBatchDecryptor(QByteArrayView key);
    ~SecretKeyBatchDecryptor();
    SecretKeyBatchDecryptor(const SecretKeyBatchDecryptor&) = delete;
    SecretKeyBatchDecryptor& operator=(const SecretKeyBatchDecryptor&) = delete;

    // Opens the text and hands its clear bytes (valid UTF-8) to `use`; true
    // when it opened. The bytes are wiped when `use` returns or throws.
    bool open(const QString& text, const std::function<void(std::string_view clear)>& use);

private:
    SecretBuffer m_key;
    SecretBuffer m_scratch;
};
