#pragma once

// The libsodium text formats and key operations.
//
// Password operations (formatP003 writer, formatP003/formatP002 reader, password
// challenge responses) derive a key with Argon2 and therefore run in a
// background worker made for the call: only the inputs go in and only the
// result comes back; derived keys never leave the worker. They return tasks.
//
// The other operations (formatK002, random keys and bytes, key pairs, sealed
// boxes, signatures) are single libsodium calls on small data and run on the
// caller's thread.
//
// Every key handed to libsodium is first copied into guarded memory
// (SecretBuffer) and wiped when released. Every input that comes from outside
// is checked (field count, strict base64, exact sizes, bounded Argon2 limits)
// before libsodium sees it.

#include "business_logic/services/cryptography/Base64KeyPair.h"
#include "business_logic/services/cryptography/PasswordEncryptedDataFormat.h"
#include "business_logic/services/foundation/SecretBuffer.h"
#include "tessaryn_core_platform_interface/DecryptionResult.h"

#include <QByteArray>
#include <QFuture>
#include <QByteArrayView>
#include <QString>
#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>

// Options of encryptWithPassword, to be given by name:
// encryptWithPassword(message, password, false, {.useWeakPasswordSettings = true, .usesBase64Message = true}).
struct PasswordEncryptionOptions {
    // The costlier Argon2 setting (opslimit_sensitive, memlimit_moderate), for
    // texts whose password is a short code.
    bool useWeakPasswordSettings = false;
    // The message is base64 and its decoded bytes are encrypted.
    bool usesBase64Message = false;
};

// The clear bytes of a password text, decrypted by a worker (see
// TessarynCryptographyV2::decryptBytesWithPassword).
struct PasswordDecryptedBytes {
    // False for a wrong password or an altered or malformed text.
    bool isSuccess = false;
    // The clear bytes from `offset` on, then at least the padding asked for
    // (guarded memory, wiped when released).
    SecretBuffer buffer;
    std::size_t offset = 0;
    std::size_t size = 0;
    // A failure the caller reports on its own thread (never clear bytes, keys or the text).
    std::exception_ptr toReport;
    // The kept key given to the reader was replaced by the text's own.
    bool keptKeyReplaced = false;

    std::string_view bytes() const {
        return std::string_view(reinterpret_cast<const char*>(buffer.data()) + offset, size);
    }
};

// A formatP003 key derived once from a password and a salt drawn for it, to
// write several texts under one derivation, each with a fresh nonce (a vault
// file rewritten many times while its vault is unlocked). The texts are the
// same formatP003 texts (without challenge) as encryptWithPassword writes.
struct PasswordDerivedKey {
    QByteArray salt;
    uint64_t opsLimit = 0;
    uint64_t memLimit = 0;
    // The secretbox key (guarded memory).
    SecretBuffer boxKey;
    // The challenge-response key (guarded memory; the derived bytes 32 to 63).
    SecretBuffer authKey;
};

// Argon2 limits that a reader accepts from a text or a server's challenge.
struct Argon2Bounds {
    uint64_t minOpsLimit;
    uint64_t maxOpsLimit;
    uint64_t minMemLimit;
    uint64_t maxMemLimit;
};

// The Argon2 limits a text is written with.
struct Argon2Costs {
    uint64_t opsLimit;
    uint64_t memLimit;
};

// How costly the password texts this process writes are.
//  - production, in every program: Argon2id with libsodium's interactive
//    limits (2 passes, 64 MiB), or opslimit_sensitive and memlimit_moderate
//    (4 passes, 256 MiB) for the weak-password setting. Readers accept no less
//    than the interactive limits.
//  - lowestForTests, set only by test programs (their entry point or a
//    fixture; a ctest check keeps the setter out of src/): libsodium's Argon2id
//    minimums (1 pass, 8 KiB; 2 passes for the weak-password setting), and the
//    readers' Argon2id floor follows them, so that such a process reads what it
//    writes. The ceilings (10 passes, 1 GiB) and the Argon2i floor stay.
enum class Argon2CostLevel { production, lowestForTests };

class TessarynCryptographyV2 {
public:
    // Context under which unexpected decryption failures are reported.
    static constexpr const char* kDecryptContext = "TessarynCryptographyV2.decryptWithPassword";

    // Starts libsodium once; later calls do nothing. Every other operation
    // raises std::logic_error until it has run.
    static QCoro::Task<> init();
    // The same, for callers that cannot await (start-up code, tests, benchmarks).
    static void initSync();
    static bool isInitialized();

    // ---- password texts -------------------------------------------------

    // The formatP003 text of the message. Fails (the task rethrows) on a message
    // that is not base64 while usesBase64Message is set, or a libsodium failure.
    static QCoro::Task<QString> encryptWithPassword(QString message, QString password, bool withChallenge,
                                                    PasswordEncryptionOptions options = {});

    // Derives the key of a new salt with the ordinary settings (Argon2id,
    // argon2WriteCosts()) from the password's UTF-8 bytes. Runs in the calling
    // thread, which must be a worker (see runInPasswordWorker). Raises
    // CryptoLibraryError when the derivation fails (memory).
    static PasswordDerivedKey derivePasswordKey(QByteArrayView passwordUtf8);
    // The formatP003 text (without challenge) of the message's bytes under a
    // derived key, with a fresh random nonce. Any thread; no derivation.
    // CryptoInputError for a key that is not a derived key.
    static QString encryptWithDerivedKey(QByteArrayView message, const PasswordDerivedKey& key);
    // The same with a fresh challenge and its response when withChallenge is
    // set (the text a Pro server stores), exactly as encryptWithPassword writes
    // them but under the key's salt.
    static QString encryptWithDerivedKey(QByteArrayView message, const PasswordDerivedKey& key, bool withChallenge);
    // The same text, the box made in place in the clear text's own buffer
    // (which then holds the box, not the clear text): no buffer of the
    // message's size is allocated for it. A buffer too small for the box's tag
    // is replaced by a larger one, the old one wiped.
    static QString encryptInPlaceWithDerivedKey(std::string& clear, const PasswordDerivedKey& key, bool withChallenge);
    // The text of encryptInPlaceWithDerivedKey (without challenge), box made the
    // same way, appended to out as ASCII bytes: neither a UTF-16 text nor its
    // UTF-8 copy is made, and room out already has is used.
    static void appendInPlaceWithDerivedKey(std::string& clear, const PasswordDerivedKey& key, QByteArray& out);

    // Reads a formatP003 or formatP002 text. Raises BadCryptoFormatException when
    // the text begins with neither tag. A wrong password or an altered salt,
    // nonce or box gives DecryptionResult::error(); a malformed text, Argon2
    // limits outside the accepted bounds or a libsodium failure also give
    // DecryptionResult::error() and are reported once (never with clear bytes,
    // keys or the text itself).
    static QCoro::Task<DecryptionResult> decryptWithPassword(QString text, QString password);

    // The worker side of decryptWithPassword for large texts given as their
    // bytes (a vault file): runs in the calling thread, which must be a worker.
    // The box is decoded from the text's bytes straight into guarded memory and
    // opened there, so the whole text is copied once; `padding` readable bytes
    // follow the clear bytes (for a parser that reads past the end). Clear bytes
    // that are not valid UTF-8 fail like an altered text. Outcomes and reports
    // as decryptWithPassword; raises BadCryptoFormatException when the text
    // begins with neither tag.
    static PasswordDecryptedBytes decryptBytesWithPassword(QByteArrayView text, const QString& password,
                                                           std::size_t padding);
    // The same for a text that may have been written under a kept key: a
    // formatP003 "argon2id13" text of kept's salt and limits opens under kept
    // without a derivation; any other text derives from passwordUtf8 as
    // usual, and when it is a formatP003 "argon2id13" text whose box opened,
    // kept becomes its key. The caller keeps kept only for the password it
    // was derived from.
    static PasswordDecryptedBytes decryptBytesWithPassword(QByteArrayView text, const SecretBuffer& passwordUtf8,
                                                           std::size_t padding, PasswordDerivedKey& kept);
    // The same for the text itself (as the server hands it): exactly as its
    // UTF-8 bytes would open, the box decoded from the text without an UTF-8
    // copy of the whole text first.
    static PasswordDecryptedBytes decryptTextWithPassword(QStringView text, const SecretBuffer& passwordUtf8,
                                                          std::size_t padding, PasswordDerivedKey& kept);
    // How many Argon2 derivations this process ran (for benchmarks and tests).
    static uint64_t derivationCount();
    // Runs work (an unlock's decryption and parse) in the pool of the password
    // derivations, so that it never competes with more than one other derivation.
    static QFuture<void> runInPasswordWorker(std::function<void()> work);

    // The base64 response to a Pro server's password challenge. Fails with
    // CryptoInputError on a salt or challenge that is not base64, a salt of the
    // wrong size or costs outside the accepted bounds.
    static QCoro::Task<QString> computePasswordChallengeResponse(int64_t cpuCost,
                                                                 PasswordEncryptedDataFormat dataFormat,
                                                                 QString derivationAlgorithm, int64_t memoryCost,
                                                                 QString passwordChallenge,
                                                                 QString passwordDerivationSalt, QString password);

    // The accepted Argon2 limits for a derivation algorithm name ("argon2i13"
    // means Argon2i, anything else Argon2id): for Argon2id never below what
    // this process writes, for Argon2i (older texts only) never below
    // libsodium's Argon2i interactive limits; never above 10 passes and 1 GiB.
    static Argon2Bounds argon2Bounds(QStringView derivationAlgorithm);

    // The Argon2id limits this process writes texts and derived keys with
    // (ordinary or weak-password setting), at the current cost level.
    static Argon2Costs argon2WriteCosts(bool weakPasswordSettings = false);
    static Argon2CostLevel argon2CostLevel();
    // For test programs only (see Argon2CostLevel); takes effect for the
    // derivations and reads that start after it.
    static void setArgon2CostLevelForTests(Argon2CostLevel level);

    // ---- secret-key texts ----------------------------------------------

    // The formatK002 text of text under a 32-byte key.
    static QString encryptWithSecretKey(const QString& text, QByteArrayView key);
    // The same with a key already held in guarded memory, used in place (no
    // guarded copy per text: a vault's upload encrypts thousands of events).
    static QString encryptWithSecretKey(const QString& text, const SecretBuffer& key);
    // The same text, as ASCII bytes, of a message already in UTF-8 (no round
    // trip through UTF-16 for large messages). The caller wipes its message.
    static QByteArray encryptUtf8WithSecretKey(QByteArrayView utf8, QByteArrayView key);
    // Reads a formatK002 text. BadCryptoFormatException without the tag; a wrong
    // key or altered nonce or box gives DecryptionResult::error(); a malformed
    // text or a key of the wrong size raises CryptoInputError.
    static DecryptionResult decryptWithSecretKey(const QString& text, QByteArrayView key);

    // ---- random values -------------------------------------------------

    // Base64 of 32 random bytes (44 characters).
    static QString generateRandomSecretKey();
    // 32 random bytes.
    static SecretBuffer generateSecretKeyForEncryption();
    static QByteArray generateSecureRandomBytes(qsizetype count);

    // ---- key pairs, sealed boxes, signatures ---------------------------

    static Base64KeyPair generateEncryptionKeyPair();
    static Base64KeyPair generateSigningKeyPair();

    // Base64 of the sealed box of text's UTF-8 bytes to a 32-byte public key.
    static QString encryptWithPublicKey(const QString& text, const QString& publicKey);
    // Opens a sealed box; CryptoLibraryError when the pair does not open it.
    static QString decryptWithPrivateKey(const QString& sealedBox, const Base64KeyPair& keyPair);

    // Base64 of the combined signature (64-byte signature, then the message) of
    // the base64-decoded message with a 64-byte signing private key.
    static QString signWithPrivateKey(const QString& base64Message, const QString& privateKey);
    // Base64 of the detached signature of text's UTF-8 bytes.
    static QString signStringWithPrivateKey(const QString& text, const QString& privateKey);

    // True when signature (base64 of a 64-byte detached signature) verifies
    // over text's UTF-8 bytes with the 32-byte base64 signing public key;
    // false too when the signature or the key is malformed.
    static bool verifyStringSignature(const QString& text, const QString& signature, const QString& publicKey);

    // True when the private key opens what is sealed to the public key.
    static bool verifyPrivateKey(const QString& privateKey, const QString& publicKey);
};
