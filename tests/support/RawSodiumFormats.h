/*
 * Seals and opens texts made of fields joined by '-', with binary fields in standard base64, whose
 * alphabet has no '-', so that splitting is unambiguous. The password format derives its key with
 * Argon2id from costs and a salt carried in the text, while the key format and the sealed boxes
 * take their keys directly. The opening functions return nullopt for a wrong format or a failed
 * authentication, but a field that is not base64 throws from rawBase64Decode. The sealing
 * functions draw fresh random values, so sealing the same message twice gives different texts.
 */
#pragma once

// The password format formatP003 and base64 written with libsodium's own calls,
// independently of the project's cryptography: tests open what the program
// writes, and write what the program must open. rawSeal writes at the test
// program's Argon2 level (support/TestArgon2Costs.h): libsodium's minimums
// while the program writes at the lowest costs, the interactive limits else.

#include "support/TestArgon2Costs.h"

#include <QByteArray>
#include <QList>

#include <sodium.h>

#include <optional>
#include <stdexcept>

namespace testsupport::rawsodium {

inline QByteArray rawBase64Decode(const QByteArray& text) {
    // The text's length is more than enough, as 4 characters give at most 3 bytes; the 44
    // characters of a 32-byte key are cut to 32 below.
    QByteArray out(text.size(), '\0');
    size_t length = 0;
    // No characters to ignore are given, so white space is refused. Without an end pointer,
    // libsodium also fails when anything is left after the base64 text.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), static_cast<size_t>(out.size()),
                          text.constData(), static_cast<size_t>(text.size()), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        throw std::runtime_error("not base64");
    }
    out.truncate(static_cast<qsizetype>(length));
    return out;
}

inline QByteArray rawBase64Encode(const QByteArray& bytes) {
    // The encoded length includes the final NUL: 16 bytes give 24 characters and a buffer of 25.
    QByteArray out(static_cast<qsizetype>(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL)),
                   '\0');
    sodium_bin2base64(out.data(), static_cast<size_t>(out.size()),
                      reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                      sodium_base64_VARIANT_ORIGINAL);
    out.chop(1);  // the final NUL
    return out;
}

// formatP003-argon2id13-<ops>-<mem>-<salt>-<challenge>-<response>-<nonce>-<box>
inline std::optional<QByteArray> rawOpen(const QByteArray& line, const QByteArray& password) {
    const QList<QByteArray> f = line.split('-');
    // The count includes the challenge and response, f[5] and f[6], which are not used for opening
    // and may be empty.
    if (f.size() != 9 || f[0] != "formatP003" || f[1] != "argon2id13") return std::nullopt;
    const QByteArray salt = rawBase64Decode(f[4]);
    const QByteArray nonce = rawBase64Decode(f[7]);
    const QByteArray box = rawBase64Decode(f[8]);
    // crypto_secretbox reads just the first 32 bytes. The length must still be 64, because Argon2
    // mixes the output length into its hash and a 32-byte derivation would give a different key.
    unsigned char derived[64];
    // The costs come from the text itself, so a text opens whatever level it was written at. The
    // call fails when the costs lie outside libsodium's limits or the memory cannot be had.
    if (crypto_pwhash(derived, sizeof derived, password.constData(), static_cast<unsigned long long>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), f[2].toULongLong(),
                      static_cast<size_t>(f[3].toULongLong()), crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::nullopt;
    }
    QByteArray clear(box.size() - crypto_secretbox_MACBYTES, '\0');
    const int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                                  reinterpret_cast<const unsigned char*>(box.constData()),
                                                  static_cast<unsigned long long>(box.size()),
                                                  reinterpret_cast<const unsigned char*>(nonce.constData()), derived);
    // Wiped before the result is looked at, so that both returns leave no key on the stack.
    sodium_memzero(derived, sizeof derived);
    // A wrong password and an altered box look the same here, as both fail the authentication tag.
    if (opened != 0) return std::nullopt;
    return clear;
}

// Both values must reach the derivation and the text unchanged, or the text could not be opened
// again.
struct RawSealCosts {
    unsigned long long opsLimit;
    size_t memLimit;
};

inline RawSealCosts rawSealCosts() {
    // Read from the environment at each call. The variable must not change while rawSeal runs,
    // since it takes the costs once for the derivation and once more for the text.
    if (qEnvironmentVariable(kLowestArgon2CostsVariable) == QStringLiteral("1")) {
        return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
    }
    return {crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE, crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE};
}

// "-<opslimit>-<memlimit>-": the cost fields of rawSeal's texts.
inline QByteArray rawSealCostFields() {
    // At the lowest costs this gives "-1-8192-", at the interactive limits "-2-67108864-".
    const RawSealCosts costs = rawSealCosts();
    return '-' + QByteArray::number(costs.opsLimit) + '-' + QByteArray::number(static_cast<qulonglong>(costs.memLimit)) +
           '-';
}

inline QByteArray rawSeal(const QByteArray& message, const QByteArray& password) {
    const RawSealCosts costs = rawSealCosts();
    QByteArray salt(crypto_pwhash_SALTBYTES, '\0');
    randombytes_buf(salt.data(), static_cast<size_t>(salt.size()));
    QByteArray nonce(crypto_secretbox_NONCEBYTES, '\0');
    randombytes_buf(nonce.data(), static_cast<size_t>(nonce.size()));
    // The same 64 bytes as in rawOpen, for the same key.
    unsigned char derived[64];
    if (crypto_pwhash(derived, sizeof derived, password.constData(), static_cast<unsigned long long>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), costs.opsLimit, costs.memLimit,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("derivation failed");
    }
    // The box is the message plus a 16-byte tag: 5 bytes become 21.
    QByteArray box(message.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()),
                          reinterpret_cast<const unsigned char*>(nonce.constData()), derived);
    sodium_memzero(derived, sizeof derived);
    // The three dashes leave the challenge and the response empty, so that the text still splits
    // into nine fields with the nonce at index 7.
    return "formatP003-argon2id13" + rawSealCostFields() + rawBase64Encode(salt) + "---" + rawBase64Encode(nonce) +
           "-" + rawBase64Encode(box);
}

// formatK002-<nonce>-<box> under a 32-byte key (crypto_secretbox).
inline QByteArray rawSealK002(const QByteArray& clear, const QByteArray& key) {
    // libsodium takes the key as a bare pointer and reads 32 bytes, so a shorter array must be
    // stopped here.
    if (key.size() != crypto_secretbox_KEYBYTES) throw std::runtime_error("not a 32-byte key");
    QByteArray nonce(crypto_secretbox_NONCEBYTES, '\0');
    randombytes_buf(nonce.data(), static_cast<size_t>(nonce.size()));
    QByteArray box(clear.size() + static_cast<qsizetype>(crypto_secretbox_MACBYTES), '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                          reinterpret_cast<const unsigned char*>(clear.constData()),
                          static_cast<unsigned long long>(clear.size()),
                          reinterpret_cast<const unsigned char*>(nonce.constData()),
                          reinterpret_cast<const unsigned char*>(key.constData()));
    // The 24-byte nonce takes 32 characters without padding.
    return "formatK002-" + rawBase64Encode(nonce) + "-" + rawBase64Encode(box);
}

inline std::optional<QByteArray> rawOpenK002(const QByteArray& text, const QByteArray& key) {
    const QList<QByteArray> f = text.split('-');
    if (f.size() != 3 || f[0] != "formatK002") return std::nullopt;
    const QByteArray nonce = rawBase64Decode(f[1]);
    const QByteArray box = rawBase64Decode(f[2]);
    // The lengths are checked before the call because libsodium gets no length for the key and the
    // nonce, and because a box shorter than its tag would make the size of the clear text
    // negative. A box of just the tag is allowed and opens to an empty text.
    if (key.size() != crypto_secretbox_KEYBYTES || nonce.size() != crypto_secretbox_NONCEBYTES ||
        box.size() < static_cast<qsizetype>(crypto_secretbox_MACBYTES)) {
        return std::nullopt;
    }
    QByteArray clear(box.size() - crypto_secretbox_MACBYTES, '\0');
    // Nonzero for a wrong key as well as for an altered nonce or box.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                   reinterpret_cast<const unsigned char*>(box.constData()),
                                   static_cast<unsigned long long>(box.size()),
                                   reinterpret_cast<const unsigned char*>(nonce.constData()),
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0) {
        return std::nullopt;
    }
    return clear;
}

// The key of a Pro vault's unsent-edits file: crypto_kdf of the base64 sharing
// private key of the vault's content, subkey 1 under the label "ProPendE".
inline QByteArray rawPendingEditsKey(const QByteArray& sharingPrivateKeyBase64) {
    // The result has the size that rawSealK002 and rawOpenK002 require, and the same private key
    // gives the same result each time.
    const QByteArray privateKey = rawBase64Decode(sharingPrivateKeyBase64);
    if (privateKey.size() != crypto_kdf_KEYBYTES) throw std::runtime_error("not a 32-byte private key");
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    // The label must be exactly 8 bytes long, as crypto_kdf reads that many without looking for an
    // end.
    crypto_kdf_derive_from_key(reinterpret_cast<unsigned char*>(key.data()), static_cast<size_t>(key.size()), 1,
                               "ProPendE", reinterpret_cast<const unsigned char*>(privateKey.constData()));
    return key;
}

// A sealed box (crypto_box_seal, base64) opened with the recipient's key pair
// (raw bytes).
inline std::optional<QByteArray> rawOpenSealedBox(const QByteArray& sealedBase64, const QByteArray& publicKey,
                                                  const QByteArray& secretKey) {
    const QByteArray sealed = rawBase64Decode(sealedBase64);
    // A sealed box starts with the sender's one-time public key (32 bytes) and a tag (16 bytes),
    // so anything under 48 bytes cannot be one, and exactly 48 holds an empty message.
    if (sealed.size() < static_cast<qsizetype>(crypto_box_SEALBYTES) || publicKey.size() != crypto_box_PUBLICKEYBYTES ||
        secretKey.size() != crypto_box_SECRETKEYBYTES) {
        return std::nullopt;
    }
    QByteArray clear(sealed.size() - static_cast<qsizetype>(crypto_box_SEALBYTES), '\0');
    // The public key is needed besides the secret one because the nonce is computed from the
    // one-time key and the recipient's public key.
    if (crypto_box_seal_open(reinterpret_cast<unsigned char*>(clear.data()),
                             reinterpret_cast<const unsigned char*>(sealed.constData()),
                             static_cast<unsigned long long>(sealed.size()),
                             reinterpret_cast<const unsigned char*>(publicKey.constData()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData())) != 0) {
        return std::nullopt;
    }
    return clear;
}

// The same with the key pair given as base64 texts.
inline std::optional<QByteArray> rawOpenSealed(const QByteArray& sealed, const QByteArray& publicKey,
                                               const QByteArray& privateKey) {
    // Only the keys are decoded here; the sealed text goes on as base64 because rawOpenSealedBox
    // decodes it. Invalid base64 in any of the three throws.
    return rawOpenSealedBox(sealed, rawBase64Decode(publicKey), rawBase64Decode(privateKey));
}

}  // namespace testsupport::rawsodium
