/*
 * Turns a message into an authenticated text and back, using OpenSSL for AES-CBC and HMAC.
 * Encrypting pads and encrypts first, then computes the tag over the vector and the finished
 * cipher text. Decrypting goes the other way round: it cuts the fields at fixed positions,
 * recomputes the tag, and touches the cipher only once the tag matches. Both directions share the
 * tag function and the key split, so a change to either makes existing texts unreadable. A wrong
 * key length or a library failure while computing the tag raises an exception, while a malformed
 * text gives an error result.
 */
#include "tessaryn_core_linux/FormatK001.h"

#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/CryptoText.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/SecretBuffer.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <array>
#include <climits>
#include <memory>
#include <string>

namespace {

constexpr qsizetype kK001HalfKeyBytes = 32;
constexpr qsizetype kK001VectorBytes = 16;
constexpr qsizetype kK001TagBytes = 32;
constexpr qsizetype kK001BlockBytes = 16;
// Base64 writes 4 characters for every 3 bytes begun: 32 bytes take 11 groups, so 44 characters,
// and 16 bytes take 6 groups, so 24. With the 11-character prefix this gives the field starts in
// the header: 11, 11 + 44 = 55 and 55 + 24 = 79.
constexpr qsizetype kK001TagChars = 44;
constexpr qsizetype kK001VectorChars = 24;
const QString kK001Prefix = QStringLiteral("formatK001-");

using K001Tag = std::array<unsigned char, kK001TagBytes>;

// These deleters let unique_ptr release the OpenSSL objects on every path, including when an
// exception is thrown.
struct K001CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct K001MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct K001MacContextFree {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};
using K001CipherContext = std::unique_ptr<EVP_CIPHER_CTX, K001CipherContextFree>;

// The length is reported in bits: a 32-byte key reads as 256 instead of 512.
std::string k001KeyLengthMessage(const char* operation, qsizetype keyBytes) {
    return std::string(operation) + " was given a key of length " + std::to_string(keyBytes * 8) + " instead of 512.";
}

const unsigned char* k001BytesOf(QByteArrayView view) { return reinterpret_cast<const unsigned char*>(view.data()); }

// HMAC-SHA256 under the 32-byte macKey over vector followed by cipherText.
K001Tag k001AuthenticationTag(const unsigned char* macKey, QByteArrayView vector, QByteArrayView cipherText) {
    std::unique_ptr<EVP_MAC, K001MacFree> mac(EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr));
    if (!mac) throw CryptoLibraryError("formatK001: HMAC is not available");
    std::unique_ptr<EVP_MAC_CTX, K001MacContextFree> context(EVP_MAC_CTX_new(mac.get()));
    if (!context) throw CryptoLibraryError("formatK001: HMAC context could not be created");
    char digest[] = "SHA256";
    // A size of 0 makes OpenSSL measure the digest name itself. The end entry is required, as
    // OpenSSL reads the array until it meets it.
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    K001Tag tag{};
    std::size_t length = 0;
    // Two updates in a row hash the same bytes as one joined buffer would, so vector and cipher
    // text need no copying together. The chain stops at the first failing step, and a tag of
    // another length than 32 counts as a failure too.
    if (EVP_MAC_init(context.get(), macKey, static_cast<std::size_t>(kK001HalfKeyBytes), parameters) != 1 ||
        EVP_MAC_update(context.get(), k001BytesOf(vector), static_cast<std::size_t>(vector.size())) != 1 ||
        EVP_MAC_update(context.get(), k001BytesOf(cipherText), static_cast<std::size_t>(cipherText.size())) != 1 ||
        EVP_MAC_final(context.get(), tag.data(), &length, tag.size()) != 1 || length != tag.size()) {
        throw CryptoLibraryError("formatK001: HMAC failed");
    }
    return tag;
}

K001CipherContext newK001CipherContext() {
    K001CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) throw CryptoLibraryError("formatK001: cipher context could not be created");
    return context;
}

// The key in one guarded buffer (each guarded allocation maps and protects
// pages of its own, the main cost of a short text): the AES key is bytes 0-31,
// the HMAC key bytes 32-63.
struct K001Key {
    SecretBuffer both;

    explicit K001Key(QByteArrayView key) : both(SecretBuffer::copyOf(key)) {}
    const unsigned char* encryption() const { return both.data(); }
    const unsigned char* authentication() const { return both.data() + kK001HalfKeyBytes; }
};

}  // namespace

QString FormatK001::encrypt(const QString& message, QByteArrayView key) {
    // Checked before the key is split, because the HMAC half is read at a fixed offset of 32
    // bytes.
    if (key.size() != kKeyBytes) throw CryptoInputError(k001KeyLengthMessage("formatK001EncryptWithKey", key.size()));
    if (message.isEmpty()) throw CryptoInputError("formatK001EncryptWithKey was given an empty message to encrypt.");

    const K001Key keys(key);
    const SecretBuffer clear = SecretBuffer::fromUtf8(message);
    // OpenSSL takes lengths as int. Leaving room for one block keeps the padded length within int
    // as well.
    if (clear.size() > static_cast<std::size_t>(INT_MAX - kK001BlockBytes)) {
        throw CryptoInputError("formatK001EncryptWithKey was given a message too long to encrypt");
    }

    QByteArray vector(kK001VectorBytes, '\0');
    // Each message needs a new random vector; with a repeated one, equal messages under the same
    // key would give equal cipher texts.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(vector.data()), kK001VectorBytes) != 1) {
        throw CryptoLibraryError("formatK001: no random bytes for the vector");
    }

    // PKCS7 always adds 1 to 16 bytes.
    QByteArray cipherText(static_cast<qsizetype>(clear.size()) + kK001BlockBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(cipherText.data());
    int written = 0;
    int finalWritten = 0;
    K001CipherContext context = newK001CipherContext();
    if (EVP_EncryptInit_ex2(context.get(), EVP_aes_256_cbc(), keys.encryption(), k001BytesOf(vector), nullptr) != 1 ||
        EVP_EncryptUpdate(context.get(), out, &written, clear.data(), static_cast<int>(clear.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) != 1) {
        throw CryptoLibraryError("formatK001: encryption failed");
    }
    // The buffer was sized for the worst case. A 20-byte message gets 36 bytes of room but fills
    // two blocks, 16 from the update and 16 from the final step, so it is cut to 32.
    cipherText.truncate(written + finalWritten);

    // Has to follow the truncation: the tag must cover exactly the bytes that are sent.
    const K001Tag tag = k001AuthenticationTag(keys.authentication(), vector, cipherText);
    return kK001Prefix + cryptotext::encodeBase64(QByteArrayView(tag.data(), kK001TagBytes)) +
           cryptotext::encodeBase64(vector) + cryptotext::encodeBase64(cipherText);
}

DecryptionResult FormatK001::decrypt(const QString& text, QByteArrayView key) {
    if (key.size() != kKeyBytes) throw CryptoInputError(k001KeyLengthMessage("formatK001DecryptWithKey", key.size()));
    if (text.isEmpty()) {
        // The text comes from a local socket any process can reach: an error
        // result for the caller, not an exception.
        addLog(QStringLiteral("formatK001DecryptWithKey was given an empty encrypted message."));
        return DecryptionResult::error();
    }
    // Guards the fixed cuts below, which need all 79 leading characters. A text of exactly 79
    // passes here with an empty cipher text, which can be turned down only further on.
    if (text.size() < kCipherTextStart) return DecryptionResult::error();

    const QStringView view(text);
    const auto tag = cryptotext::tryDecodeBase64(view.sliced(kTagStart, kK001TagChars));
    const auto vector = cryptotext::tryDecodeBase64(view.sliced(kVectorStart, kK001VectorChars));
    const auto cipherText = cryptotext::tryDecodeBase64(view.sliced(kCipherTextStart));
    // The cipher reads 16 vector bytes without being told a length, yet 24 base64 characters may
    // decode to 16, 17 or 18 bytes. The tag's length needs no check here, since _secureCompare
    // refuses unequal lengths.
    if (!tag || !vector || !cipherText || vector->size() != kK001VectorBytes) return DecryptionResult::error();
    if (cipherText->size() > INT_MAX) return DecryptionResult::error();

    const K001Key keys(key);
    const K001Tag expected = k001AuthenticationTag(keys.authentication(), *vector, *cipherText);
    // A wrong key and an altered text both end here, before any decryption, so padding errors say
    // nothing about a text whose tag is wrong.
    if (!_secureCompare(QByteArrayView(expected.data(), kK001TagBytes), *tag)) return DecryptionResult::error();

    // CBC with padding: whole blocks, at least one.
    if (cipherText->isEmpty() || cipherText->size() % kK001BlockBytes != 0) return DecryptionResult::error();
    // Removing the padding only shortens the text, so the cipher text's size is enough room.
    SecretBuffer clear(static_cast<std::size_t>(cipherText->size()));
    int written = 0;
    int finalWritten = 0;
    K001CipherContext context = newK001CipherContext();
    if (EVP_DecryptInit_ex2(context.get(), EVP_aes_256_cbc(), keys.encryption(), k001BytesOf(*vector), nullptr) != 1 ||
        EVP_DecryptUpdate(context.get(), clear.data(), &written, k001BytesOf(*cipherText),
                          static_cast<int>(cipherText->size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), clear.data() + written, &finalWritten) != 1) {
        return DecryptionResult::error();  // bad padding
    }
    // Only the decoding error becomes a result; other exceptions pass through to the caller.
    try {
        return DecryptionResult::success(cryptotext::decodeUtf8(clear.view().first(written + finalWritten), "formatK001"));
    } catch (const CryptoInputError&) {
        return DecryptionResult::error();  // clear bytes that are not UTF-8
    }
}

bool FormatK001::_secureCompare(QByteArrayView a, QByteArrayView b) noexcept {
    if (a.size() != b.size()) return false;
    // volatile keeps the compiler from ending the loop at the first difference.
    volatile unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // A differing pair leaves a set bit, such as 0x41 ^ 0x43 = 0x02, and OR never clears it
        // again, so the result is zero only when all pairs match.
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}
