/*
 * Writes and opens password texts, secret-key texts, sealed boxes and signatures on top of
 * libsodium, once initSync has started it. A password goes through Argon2 with a salt and limits
 * to give 64 bytes, which are cut into a box key and, for formatP003, a challenge key. The
 * coroutine methods for passwords run that derivation in a pool of two threads and bring its
 * result or exception back in a WorkerOutcome, while the byte readers and the derived-key writers
 * work in the calling thread. The byte readers decode the box into the buffer that ends up holding
 * the clear bytes, and can skip Argon2 with a kept PasswordDerivedKey.
 */
#include "business_logic/services/cryptography/TessarynCryptographyV2.h"

#include "business_logic/business_state/exceptions/CryptoExceptions.h"
#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/CryptoText.h"
#include "business_logic/services/foundation/ErrorReporter.h"
#include "business_logic/services/foundation/ParallelRanges.h"

#include <QCoroFuture>
#include <QList>
#include <QStringView>
#include <QUtf8StringView>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

// Set once by initSync and not reset. The release store there pairs with the acquire loads, so a
// thread that reads true also sees the work sodium_init did.
std::atomic<bool> g_initialized{false};
std::mutex g_initMutex;
// Counts derivations started, including those that then fail for lack of memory.
std::atomic<uint64_t> g_derivations{0};
// Shared by the whole process. It sets the costs written and, through argon2Bounds, also the
// lowest costs accepted when reading.
std::atomic<Argon2CostLevel> g_costLevel{Argon2CostLevel::production};

// Bytes 0 to 31 are the box key in both formats. Bytes 32 to 63 are the challenge key of
// formatP003, while formatP002 uses the first 32 bytes for the challenge too.
constexpr std::size_t kDerivedBytes = crypto_secretbox_KEYBYTES + crypto_auth_KEYBYTES;
static_assert(kDerivedBytes == 64 && 2 * crypto_secretbox_KEYBYTES == 64,
              "both password formats derive 64 bytes");
constexpr qsizetype kChallengeBytes = 16;
// Tag, algorithm, opslimit, memlimit, salt, challenge, response, nonce and box, so the salt is
// field 4, the nonce field 7 and the box field 8, counted from 0.
constexpr qsizetype kPasswordTextFields = 9;
// Tag, nonce and box.
constexpr qsizetype kSecretKeyTextFields = 3;

// Argon2 ceilings, whatever the algorithm: 10 passes and 1 GiB.
constexpr uint64_t kMaxOpsLimit = 10;
constexpr uint64_t kMaxMemLimit = 1024ull * 1024ull * 1024ull;

// Raises std::logic_error rather than CryptoInputError, since a missing start-up is a mistake in
// the calling program and not bad input.
void requireInit() {
    if (!g_initialized.load(std::memory_order_acquire)) {
        throw std::logic_error("TessarynCryptographyV2.init has not run");
    }
}

// Password derivations run in a pool of their own, so that a few large
// derivations cannot take every thread of the global pool nor pile up memory.
class DerivationPool : public QThreadPool {
public:
    // Two threads at the 1 GiB ceiling use about 2 GiB for Argon2 at worst; further work waits in
    // the queue. Derivations made directly in a caller's own thread are not counted in this limit.
    DerivationPool() { setMaxThreadCount(2); }
};
Q_GLOBAL_STATIC(DerivationPool, g_derivationPool)

QThreadPool* derivationPool() { return g_derivationPool(); }

// Carries either a value or an exception out of a worker. Because the exception travels as data,
// the future finishes normally and takeOutcome can raise the original exception, with its type, in
// the coroutine that awaited it.
template <class T>
struct WorkerOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

// Runs work in a new background task; only its result (or its error) comes back.
template <class Work>
auto runInWorker(Work work) {
    using T = std::invoke_result_t<Work&>;
    // The callable is moved into the task, so whatever it captured by value lives until the task
    // ends, even when the caller is gone by then.
    return QtConcurrent::run(derivationPool(), [work = std::move(work)]() mutable {
        WorkerOutcome<T> outcome;
        try {
            // The optional is filled in place, so the result type needs no default constructor.
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

// To be called once per outcome, because the value is moved out. The error is looked at first,
// since a failed worker leaves the optional empty and reading it would be undefined.
template <class T>
T takeOutcome(WorkerOutcome<T>& outcome) {
    if (outcome.error) std::rethrow_exception(outcome.error);
    return std::move(*outcome.value);
}

// The name must match exactly to select Argon2i; every other name selects Argon2id. argon2Bounds
// goes through this same choice, so the limits checked are those of the algorithm that will run.
int algorithmFor(QStringView name) {
    return name == u"argon2i13" ? crypto_pwhash_ALG_ARGON2I13 : crypto_pwhash_ALG_ARGON2ID13;
}

// Both ends are inclusive. At production cost an Argon2id text may ask for 2 to 10 passes and 64
// MiB to 1 GiB, so a text with opslimit 1 or 11 is refused. This must run before the derivation,
// because the limits come from the input and decide how much time and memory it takes.
void checkBounds(QStringView algorithmName, uint64_t opsLimit, uint64_t memLimit) {
    const Argon2Bounds bounds = TessarynCryptographyV2::argon2Bounds(algorithmName);
    if (opsLimit < bounds.minOpsLimit || opsLimit > bounds.maxOpsLimit || memLimit < bounds.minMemLimit ||
        memLimit > bounds.maxMemLimit) {
        throw CryptoInputError("Argon2 limits outside the accepted range (opslimit " + std::to_string(opsLimit) +
                               ", memlimit " + std::to_string(memLimit) + ")");
    }
}

// A limit field: a non-empty run of decimal digits within 64 bits.
uint64_t parseLimit(QStringView field, const char* what) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits. Leading zeros count towards
    // the length, so a number padded to 21 digits is refused whatever its value.
    if (field.isEmpty() || field.size() > 20) throw CryptoInputError(std::string(what) + " is not a decimal integer");
    uint64_t value = 0;
    for (QChar c : field) {
        // Signs, spaces and digits outside ASCII are all refused.
        if (c < u'0' || c > u'9') throw CryptoInputError(std::string(what) + " is not a decimal integer");
        const uint64_t digit = static_cast<uint64_t>(c.unicode() - u'0');
        // Tested before multiplying, since unsigned overflow would wrap silently. With value
        // 1844674407370955161, digit 5 passes because (max - 5) / 10 is that same number, while
        // digit 6 gives a bound one lower and is refused.
        if (value > (UINT64_MAX - digit) / 10) throw CryptoInputError(std::string(what) + " is not a decimal integer");
        value = value * 10 + digit;
    }
    return value;
}

// The message gives the field's name and its sizes, not its content. The exact size matters
// because libsodium reads a fixed number of bytes through the bare pointer it is given.
void checkSize(const QByteArray& bytes, std::size_t expected, const char* what) {
    if (static_cast<std::size_t>(bytes.size()) != expected) {
        throw CryptoInputError(std::string(what) + " is " + std::to_string(bytes.size()) + " bytes, " +
                               std::to_string(expected) + " expected");
    }
}

void checkSize(const SecretBuffer& bytes, std::size_t expected, const char* what) {
    if (bytes.size() != expected) {
        throw CryptoInputError(std::string(what) + " is " + std::to_string(bytes.size()) + " bytes, " +
                               std::to_string(expected) + " expected");
    }
}

// For boxes, whose smallest form is the tag alone. Callers subtract that same minimum afterwards
// to get the clear size, which would wrap around for a shorter input.
void checkAtLeast(const QByteArray& bytes, std::size_t minimum, const char* what) {
    if (static_cast<std::size_t>(bytes.size()) < minimum) {
        throw CryptoInputError(std::string(what) + " is " + std::to_string(bytes.size()) + " bytes, at least " +
                               std::to_string(minimum) + " expected");
    }
}

const unsigned char* bytesOf(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }
// The overload for writing: data() on a non-const QByteArray detaches it from any shared copy
// first, so libsodium does not write into bytes another object also holds.
unsigned char* bytesOf(QByteArray& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }

// Argon2 over a password's UTF-8 bytes; nullopt when libsodium fails (memory).
std::optional<SecretBuffer> deriveFromBytes(const SecretBuffer& passwordBytes, const QByteArray& salt,
                                            uint64_t opsLimit, uint64_t memLimit, int algorithm) {
    // Relaxed is enough, because the number is only a tally and no other data is published through
    // it. The salt must already be checked to be 16 bytes, since crypto_pwhash reads that many
    // without being told its length.
    g_derivations.fetch_add(1, std::memory_order_relaxed);
    SecretBuffer derived(kDerivedBytes);
    // An empty password still needs a real pointer.
    const char* passwordData = passwordBytes.isEmpty() ? "" : reinterpret_cast<const char*>(passwordBytes.data());
    // Blocks the calling thread for the whole derivation, with memLimit counted in bytes.
    if (crypto_pwhash(derived.data(), derived.size(), passwordData, passwordBytes.size(), bytesOf(salt), opsLimit, static_cast<std::size_t>(memLimit),
                      algorithm) != 0) {
        return std::nullopt;
    }
    return derived;
}

// The password is turned into UTF-8 directly in guarded memory, so no ordinary byte array of it is
// made here.
std::optional<SecretBuffer> derive(const QString& password, const QByteArray& salt, uint64_t opsLimit,
                                   uint64_t memLimit, int algorithm) {
    return deriveFromBytes(SecretBuffer::fromUtf8(password), salt, opsLimit, memLimit, algorithm);
}

// For callers that can let the failure end the whole operation. The text readers call derive or
// deriveFromBytes instead, as they have to turn it into a failed result with something to report.
SecretBuffer deriveOrThrow(const QString& password, const QByteArray& salt, uint64_t opsLimit, uint64_t memLimit,
                           int algorithm) {
    auto derived = derive(password, salt, opsLimit, memLimit, algorithm);
    if (!derived) throw CryptoLibraryError("Argon2 derivation failed");
    return std::move(*derived);
}

// ---- formatP003 writer ----------------------------------------------------

QString encryptWithPasswordInWorker(const QString& message, const QString& password, bool withChallenge,
                                    PasswordEncryptionOptions options) {
    // Read once, so that the limits written into the text are the ones the key was derived with,
    // even if the cost level changes meanwhile.
    const Argon2Costs costs = TessarynCryptographyV2::argon2WriteCosts(options.useWeakPasswordSettings);
    const uint64_t opsLimit = costs.opsLimit;
    const uint64_t memLimit = costs.memLimit;

    // Converted before the derivation, so that a malformed base64 message fails at once instead of
    // after the costly Argon2 run.
    QByteArray messageBytes = options.usesBase64Message ? cryptotext::decodeBase64(message, "message")
                                                        : cryptotext::encodeUtf8(message);

    QByteArray salt(crypto_pwhash_SALTBYTES, '\0');
    // A new salt for each text gives a different key each time, even for the same password.
    randombytes_buf(salt.data(), crypto_pwhash_SALTBYTES);
    const SecretBuffer derived = deriveOrThrow(password, salt, opsLimit, memLimit, crypto_pwhash_ALG_ARGON2ID13);

    // This order of the halves is part of the format: the readers take the same first 32 bytes to
    // open the box.
    const SecretBuffer boxKey = derived.slice(0, crypto_secretbox_KEYBYTES);
    QByteArray nonce(crypto_secretbox_NONCEBYTES, '\0');
    randombytes_buf(nonce.data(), crypto_secretbox_NONCEBYTES);
    // The box is 16 bytes longer than the message. A message of 5 bytes makes a box of 21, written
    // as 28 base64 characters.
    QByteArray box(messageBytes.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(bytesOf(box), bytesOf(messageBytes), static_cast<unsigned long long>(messageBytes.size()),
                          bytesOf(nonce), boxKey.data());
    // The clear bytes are wiped as soon as they are encrypted, ahead of the challenge and the
    // encoding, which no longer need them.
    wipeBytes(messageBytes);

    QString challengeText;
    QString responseText;
    if (withChallenge) {
        QByteArray challenge(kChallengeBytes, '\0');
        randombytes_buf(challenge.data(), kChallengeBytes);
        // The second half of the derived bytes, so the key that answers a challenge is not the key
        // that opens the box.
        const SecretBuffer authKey = derived.slice(crypto_secretbox_KEYBYTES, crypto_auth_KEYBYTES);
        QByteArray response(crypto_auth_BYTES, '\0');
        // A 32-byte authentication code over the 16 challenge bytes.
        // computePasswordChallengeResponse with p003 gives the same response for the same
        // password, salt, limits and challenge.
        crypto_auth(bytesOf(response), bytesOf(challenge), kChallengeBytes, authKey.data());
        challengeText = cryptotext::encodeBase64(challenge);
        responseText = cryptotext::encodeBase64(response);
    }

    // Without a challenge both of its fields are empty but their dashes stay, giving
    // "…salt---nonce-box", so the nonce and box keep their places. Standard base64 has no dash,
    // which makes splitting on it unambiguous. derivedKeyTextHead writes the same layout and has
    // to change together with this one.
    return QStringLiteral("formatP003-argon2id13-") + QString::number(opsLimit) + u'-' + QString::number(memLimit) +
           u'-' + cryptotext::encodeBase64(salt) + u'-' + challengeText + u'-' + responseText + u'-' +
           cryptotext::encodeBase64(nonce) + u'-' + cryptotext::encodeBase64(box);
}

// ---- formatP003 / formatP002 reader ----------------------------------------

struct DecryptOutcome {
    DecryptionResult result;
    std::exception_ptr toReport;  // reported by the caller's thread
};

// Lets no failure escape as an exception. A malformed text, a failed derivation or clear bytes
// that are not UTF-8 give an error result with an exception to report; a box that does not open
// gives an error result with nothing to report.
DecryptOutcome decryptWithPasswordInWorker(const QString& text, const QString& password) {
    try {
        const QList<QStringView> fields = QStringView(text).split(u'-');
        // Only a shortage is an error; fields after the ninth are ignored.
        if (fields.size() < kPasswordTextFields) {
            throw CryptoInputError("password-encrypted text has " + std::to_string(fields.size()) +
                                   " fields, at least 9 expected");
        }
        const QStringView algorithmName = fields[1];
        // The limits, salt, nonce and box are all checked ahead of the derivation, so a malformed
        // text is refused without paying for Argon2. The challenge and response fields are not
        // needed to open the box and are not read.
        const uint64_t opsLimit = parseLimit(fields[2], "opslimit");
        const uint64_t memLimit = parseLimit(fields[3], "memlimit");
        checkBounds(algorithmName, opsLimit, memLimit);
        const QByteArray salt = cryptotext::decodeBase64(fields[4], "salt");
        checkSize(salt, crypto_pwhash_SALTBYTES, "salt");
        const QByteArray nonce = cryptotext::decodeBase64(fields[7], "nonce");
        checkSize(nonce, crypto_secretbox_NONCEBYTES, "nonce");
        const QByteArray box = cryptotext::decodeBase64(fields[8], "box");
        checkAtLeast(box, crypto_secretbox_MACBYTES, "box");

        // Both formats use the first 32 derived bytes as the box key.
        auto derived = derive(password, salt, opsLimit, memLimit, algorithmFor(algorithmName));
        if (!derived) {
            return {DecryptionResult::error(),
                    std::make_exception_ptr(CryptoLibraryError("Argon2 derivation failed"))};
        }
        const SecretBuffer boxKey = derived->slice(0, crypto_secretbox_KEYBYTES);
        // Only the box key is needed from here on, so the full 64 bytes are let go before the box
        // is opened.
        derived->clear();

        const std::size_t clearSize = static_cast<std::size_t>(box.size()) - crypto_secretbox_MACBYTES;
        SecretBuffer clear(clearSize + 1);  // never empty, so libsodium gets a real pointer
        if (crypto_secretbox_open_easy(clear.data(), bytesOf(box), static_cast<unsigned long long>(box.size()),
                                       bytesOf(nonce), boxKey.data()) != 0) {
            return {DecryptionResult::error(), nullptr};  // wrong password or altered text
        }
        // The view is cut to clearSize to leave out the spare byte at the end of the buffer.
        return {DecryptionResult::success(cryptotext::decodeUtf8(clear.view().first(clearSize), "clear bytes")),
                nullptr};
    } catch (...) {
        return {DecryptionResult::error(), std::current_exception()};
    }
}

// ---- formatP003 / formatP002 reader on bytes ---------------------------------

// The standard base64 field decoded into out (room for its longest result);
// the decoded length, or a CryptoInputError naming `what`.
std::size_t decodeBase64Field(std::string_view field, unsigned char* out, std::size_t capacity, const char* what) {
    // Used for the salt and the nonce. The first null pointer means that no characters are
    // skipped, such as spaces or line breaks; the last one makes libsodium fail when anything
    // follows the base64.
    std::size_t length = 0;
    if (sodium_base642bin(out, capacity, field.data(), field.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        throw CryptoInputError(std::string(what) + " is not valid base64");
    }
    return length;
}

// Room for the decoded field, rounded up: 24 digits give 21 bytes, enough for a 16-byte salt. The
// added 3 covers a length that is not a multiple of four and keeps the room above zero for an
// empty field.
std::size_t base64Capacity(std::size_t fieldLength) { return fieldLength / 4 * 3 + 3; }

// Standard base64 digits' values; 0x80 marks every other byte.
constexpr std::array<unsigned char, 256> kPublicBase64Digits = [] {
    std::array<unsigned char, 256> digits{};
    // Real digit values end at 63, so bit 0x80 is free as a marker. The values of a group can be
    // ORed together and tested once, and "=" is marked as well because it is not in the alphabet.
    digits.fill(0x80);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) digits[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    return digits;
}();

// decodeBase64Field for bytes that are no secret (a box is ciphertext): the
// same results and the same refusals (only groups of four digits, the last one
// may end in "==" or "=" with its unused bits zero, nothing after it), decoded
// a group at a time through a table instead of libsodium's constant-time
// digit by digit, several times faster on the megabytes of a large vault.
// Digits are bytes, or UTF-16 code units (an UTF-16 text's field: any unit
// beyond ASCII is refused, as its UTF-8 bytes would be).
template <class Digit>
std::size_t decodePublicBase64Field(std::basic_string_view<Digit> field, unsigned char* out, std::size_t capacity,
                                    const char* what) {
    // Does not return, since it throws; its declared return type only lets the callers write
    // "return refuse()" in a function that returns a size.
    const auto refuse = [what]() -> std::size_t { throw CryptoInputError(std::string(what) + " is not valid base64"); };
    if (field.size() % 4 != 0) return refuse();
    if (field.empty()) return 0;
    using Unit = std::conditional_t<sizeof(Digit) == 1, unsigned char, Digit>;
    // Bytes are read as unsigned, because a plain char above 0x7F may be negative and would index
    // in front of the table.
    const auto* in = reinterpret_cast<const Unit*>(field.data());
    const auto digit = [](Unit unit) -> unsigned {
        if constexpr (sizeof(Unit) == 1) {
            return kPublicBase64Digits[unit];
        } else {
            // The table has 256 entries and a UTF-16 unit can reach 65535, so larger units must be
            // turned away before the lookup.
            return unit < 0x80 ? kPublicBase64Digits[unit] : 0x80U;
        }
    };
    const std::size_t groups = field.size() / 4;
    // Padding can make the result up to two bytes shorter than three per group: "TQ==" is one
    // group but gives one byte. The caller must still provide room for the full three bytes when
    // the last group has no padding.
    if (groups * 3 > capacity + 2) return refuse();  // never with base64Capacity
    unsigned char* to = out;
    // Stops one group early. Padding is therefore refused in these groups, as "=" counts here as
    // an invalid digit.
    for (std::size_t g = 0; g + 1 < groups; ++g, in += 4, to += 3) {
        const unsigned a = digit(in[0]), b = digit(in[1]), c = digit(in[2]),
                       d = digit(in[3]);
        if ((a | b | c | d) & 0x80) return refuse();
        // Four 6-bit values make 24 bits, which are three bytes. "TWFu" has the values 19, 22, 5
        // and 46, which join to 0x4D616E, the bytes of "Man".
        const unsigned v = a << 18 | b << 12 | c << 6 | d;
        to[0] = static_cast<unsigned char>(v >> 16);
        to[1] = static_cast<unsigned char>(v >> 8);
        to[2] = static_cast<unsigned char>(v);
    }
    // The last group, which may be padded.
    const unsigned a = digit(in[0]), b = digit(in[1]);
    if ((a | b) & 0x80) return refuse();
    // Two digits hold 12 bits and only 8 are used, so the other 4 must be zero. "TQ==" (19, 16)
    // gives 19 << 2 | 16 >> 4 = 77, the letter "M". "TR==" (19, 17) would give the same byte and
    // is refused, so each byte sequence has one accepted spelling.
    if (in[2] == '=') {
        if (in[3] != '=' || (b & 0x0F) != 0) return refuse();
        to[0] = static_cast<unsigned char>(a << 2 | b >> 4);
        return static_cast<std::size_t>(to - out) + 1;
    }
    const unsigned c = digit(in[2]);
    if (c & 0x80) return refuse();
    // Three digits hold 18 bits and 16 are used, so the last 2 must be zero. "TWE=" (19, 22, 4)
    // gives 77, then 22 << 4 | 4 >> 2 = 353, which the cast cuts to 97: "Ma".
    if (in[3] == '=') {
        if ((c & 0x03) != 0) return refuse();
        to[0] = static_cast<unsigned char>(a << 2 | b >> 4);
        to[1] = static_cast<unsigned char>(b << 4 | c >> 2);
        return static_cast<std::size_t>(to - out) + 2;
    }
    const unsigned d = digit(in[3]);
    if (d & 0x80) return refuse();
    const unsigned v = a << 18 | b << 12 | c << 6 | d;
    to[0] = static_cast<unsigned char>(v >> 16);
    to[1] = static_cast<unsigned char>(v >> 8);
    to[2] = static_cast<unsigned char>(v);
    return static_cast<std::size_t>(to - out) + 3;
}

// A box field of at least this many digits opened with no derivation to hide
// its decoding behind (under a kept key) is decoded by several threads, each
// over its own whole groups of four digits: only the last group of the field
// may be padded, so a range's groups, but the last range's, must give three
// bytes each.
constexpr std::size_t kDecodeInRangesDigits = std::size_t{1} << 20;
constexpr unsigned kMaxDecodeThreads = 4;
constexpr std::size_t kDecodeRangeGroups = 4096;

template <class Digit>
std::size_t decodePublicBase64FieldInRanges(std::basic_string_view<Digit> field, unsigned char* out,
                                            std::size_t capacity, const char* what) {
    const unsigned threads = ParallelRanges::rangeCount(kMaxDecodeThreads);
    const std::size_t groups = field.size() / 4;
    // Short fields, a single available thread and lengths that cannot be valid all take the plain
    // decoder, so the ranges below can count on whole groups and enough room.
    if (field.size() < kDecodeInRangesDigits || field.size() % 4 != 0 || groups * 3 > capacity + 2 || threads < 2) {
        return decodePublicBase64Field(field, out, capacity, what);  // refused there when malformed
    }
    std::size_t decoded = 0;
    // Group n is read from digit 4n and written to byte 3n, so the ranges touch separate parts of
    // the output and need no lock. A range starting at group 4096 reads from digit 16384 and
    // writes from byte 12288.
    ParallelRanges::run(groups, threads, kDecodeRangeGroups, [&](unsigned, std::size_t begin, std::size_t end) {
        const std::size_t groupsOfRange = end - begin;
        const std::size_t written = decodePublicBase64Field(field.substr(begin * 4, groupsOfRange * 4), out + begin * 3,
                                                            groupsOfRange * 3, what);
        // Only the range that ends at the last group sets the total, so the variable has a single
        // writer.
        if (end == groups) {
            decoded = begin * 3 + written;  // the one range that holds the last group
        } else if (written != groupsOfRange * 3) {
            // The decoder sees each range as a field of its own and would accept "=" at its end. A
            // range in the middle that gives fewer than three bytes per group shows such padding.
            throw CryptoInputError(std::string(what) + " is not valid base64");  // padding inside the field
        }
    });
    return decoded;
}

// Box fields from this many base64 digits (about 192 KiB of box) are decoded
// alongside the derivation; a smaller one costs less than the hand-over.
constexpr std::size_t kDecodeAlongsideDigits = 256 * 1024;

// Work run in a thread of the global pool while the caller's thread does
// something else, then joined. When no thread of the pool has taken it by
// the join, the caller's thread runs it itself (QFuture's wait takes back a
// task not yet started), so a busy pool never makes it slower than running
// it in turn. Always joined, even when the caller leaves by an exception, so
// that the work never outlives what it uses.
class WorkAlongside {
public:
    template <class Work>
    explicit WorkAlongside(Work& work)
        : m_running(QtConcurrent::run(QThreadPool::globalInstance(), [this, &work] {
              // The task holds the caller's callable by reference and writes its failure through
              // this object. The callable must therefore outlive the object, and the object must
              // stay where it is, which is why copying is ruled out.
              try {
                  work();
              } catch (...) {
                  m_failure = std::current_exception();
              }
          })) {}
    WorkAlongside(const WorkAlongside&) = delete;
    WorkAlongside& operator=(const WorkAlongside&) = delete;
    // Covers the path on which finish was not reached. It does not raise a stored failure, since
    // another exception may already be under way.
    ~WorkAlongside() { m_running.waitForFinished(); }

    // Waits for the work (or runs it here) and raises its failure.
    void finish() {
        // The wait has to come first: only after it may the failure written by the other thread be
        // read.
        m_running.waitForFinished();
        if (m_failure) std::rethrow_exception(m_failure);
    }

private:
    // Declared ahead of the future because members are built in that order, and the task may store
    // a failure here as soon as it has started.
    std::exception_ptr m_failure;
    QFuture<void> m_running;
};

// A box at least this large is opened by several threads.
constexpr std::size_t kParallelOpenBytes = std::size_t{1} << 20;
constexpr unsigned kMaxOpenThreads = 4;

// crypto_secretbox_open_easy over box[0, boxSize), in place; `offset` is
// where the clear bytes start (0, or the tag's size for a large box). A large
// box is opened in the secretbox's own steps: the XSalsa20 stream's first 32
// bytes are the Poly1305 key and the tag (the box's first 16 bytes) is checked
// over the whole cipher text; only then is the cipher text decrypted, where it
// lies, by several threads, each taking a range of whole 64-byte blocks of the
// stream (clear byte i is stream byte 32 + i: the first 32 come from block 0,
// the rest start at block 1).
bool openBoxInPlace(unsigned char* box, std::size_t boxSize, const unsigned char* nonce, const unsigned char* key,
                    std::size_t& offset) {
    // Set at the start so that the small-box path, which leaves the clear bytes at the beginning
    // of the buffer, needs no more.
    offset = 0;
    const unsigned threads = ParallelRanges::rangeCount(kMaxOpenThreads);
    if (boxSize < kParallelOpenBytes || threads < 2) {
        // libsodium allows both pointers to be the same. It moves the clear bytes over the tag, so
        // they begin at box[0].
        return crypto_secretbox_open_easy(box, box, static_cast<unsigned long long>(boxSize), nonce, key) == 0;
    }
    unsigned char* cipher = box + crypto_secretbox_MACBYTES;
    const std::size_t cipherSize = boxSize - crypto_secretbox_MACBYTES;
    constexpr std::size_t kBlock = 64;
    constexpr std::size_t kAuthKeyBytes = 32;
    unsigned char first[kBlock];
    // Produces block 0 of the stream: bytes 0 to 31 are the Poly1305 key, and bytes 32 to 63
    // decrypt the first 32 bytes of the cipher text.
    crypto_stream_xsalsa20(first, sizeof first, nonce, key);
    // Nothing in the box has been changed yet, so after a failed check it still holds only cipher
    // text.
    if (crypto_onetimeauth_poly1305_verify(box, cipher, static_cast<unsigned long long>(cipherSize), first) != 0) {
        sodium_memzero(first, sizeof first);
        return false;
    }
    // The size threshold above guarantees far more than 32 bytes of cipher text, so this loop
    // needs no bound of its own.
    for (std::size_t i = 0; i < kBlock - kAuthKeyBytes; ++i) cipher[i] ^= first[kAuthKeyBytes + i];
    sodium_memzero(first, sizeof first);

    unsigned char* rest = cipher + (kBlock - kAuthKeyBytes);
    const std::size_t restSize = cipherSize - (kBlock - kAuthKeyBytes);
    // Rounded up, so that a partial last block counts. For a box of 1048576 bytes the cipher text
    // has 1048560, the rest 1048528, and that makes 16384 blocks, the last one with only 16 bytes.
    const std::size_t blocks = (restSize + kBlock - 1) / kBlock;
    ParallelRanges::run(blocks, threads, 1, [&](unsigned, std::size_t begin, std::size_t end) {
        const std::size_t from = begin * kBlock;
        // The last range would otherwise run past the end: in that example 16384 * 64 is 1048576,
        // cut back to 1048528.
        const std::size_t to = std::min(restSize, end * kBlock);
        // The block counter starts at 1 + begin because block 0 is already used up. A stream block
        // depends only on the key, the nonce and its number, so the ranges can be decrypted in any
        // order.
        crypto_stream_xsalsa20_xor_ic(rest + from, rest + from, static_cast<unsigned long long>(to - from), nonce,
                                      1 + begin, key);
    });
    // The clear bytes stay behind the 16 tag bytes, which spares moving the whole text forward.
    offset = crypto_secretbox_MACBYTES;
    return true;
}

// kept: none, or a key to open texts of its salt and limits with (and to
// replace with the key of a formatP003 argon2id13 text that opened).
// boxText, when given, is the box field (the text's ninth) as UTF-16; text
// then holds the fields before it, ending with the dash that precedes it.
PasswordDecryptedBytes decryptBytesInWorker(std::string_view text, const SecretBuffer& passwordBytes,
                                            std::size_t padding, PasswordDerivedKey* kept,
                                            std::optional<std::u16string_view> boxText = std::nullopt) {
    // Returned unchanged for a box that does not open, and with only toReport set for other
    // failures, so the success fields are filled at the very end.
    PasswordDecryptedBytes out;
    try {
        // The fields, split on "-" (base64 never holds one); only the first nine count.
        std::string_view fields[kPasswordTextFields];
        qsizetype count = 0;
        std::size_t from = 0;
        // The fields are views into text and copy nothing. When the box is given apart, text ends
        // with a dash, so the ninth field is found as an empty one and the count still comes to
        // nine.
        while (count < kPasswordTextFields) {
            const std::size_t dash = text.find('-', from);
            fields[count++] = text.substr(from, dash == std::string_view::npos ? std::string_view::npos : dash - from);
            if (dash == std::string_view::npos) break;
            from = dash + 1;
        }
        if (count < kPasswordTextFields) {
            // Count them all, for the same report as the text reader.
            qsizetype all = 1;
            for (char c : text) all += c == '-' ? 1 : 0;
            throw CryptoInputError("password-encrypted text has " + std::to_string(all) +
                                   " fields, at least 9 expected");
        }
        const QString algorithmName = QString::fromLatin1(fields[1].data(), static_cast<qsizetype>(fields[1].size()));
        // Latin-1 turns each byte into one character, so a byte above 0x7F is no decimal digit and
        // parseLimit refuses it.
        const uint64_t opsLimit =
            parseLimit(QString::fromLatin1(fields[2].data(), static_cast<qsizetype>(fields[2].size())), "opslimit");
        const uint64_t memLimit =
            parseLimit(QString::fromLatin1(fields[3].data(), static_cast<qsizetype>(fields[3].size())), "memlimit");
        checkBounds(algorithmName, opsLimit, memLimit);

        // Sized for the longest possible result and then cut to the decoded length. checkSize
        // therefore judges the bytes really present, not the room.
        QByteArray salt(static_cast<qsizetype>(base64Capacity(fields[4].size())), '\0');
        salt.truncate(static_cast<qsizetype>(
            decodeBase64Field(fields[4], bytesOf(salt), static_cast<std::size_t>(salt.size()), "salt")));
        checkSize(salt, crypto_pwhash_SALTBYTES, "salt");
        QByteArray nonce(static_cast<qsizetype>(base64Capacity(fields[7].size())), '\0');
        nonce.truncate(static_cast<qsizetype>(
            decodeBase64Field(fields[7], bytesOf(nonce), static_cast<std::size_t>(nonce.size()), "nonce")));
        checkSize(nonce, crypto_secretbox_NONCEBYTES, "nonce");

        // The box goes straight from the text into the buffer that will hold the clear bytes.
        const std::size_t boxDigits = boxText ? boxText->size() : fields[8].size();
        const std::size_t capacity = base64Capacity(boxDigits);
        // Declared outside the block that starts the other thread. The decoder writes here from
        // that thread, and the join at the end of that block comes before this buffer is released.
        SecretBuffer buffer;
        std::size_t boxSize = 0;
        const auto decodeBox = [&](bool inRanges) {
            // Needs no filling: decoding and opening overwrite the front, and everything behind
            // the clear bytes is zeroed before the buffer is handed out. The caller's padding thus
            // arrives as zeros.
            buffer = SecretBuffer::unfilled(capacity + padding + 1);
            // Generic because the field may be bytes or UTF-16 units; both go through the same
            // decoder.
            const auto decode = [&](auto field) {
                return inRanges ? decodePublicBase64FieldInRanges(field, buffer.data(), capacity, "box")
                                : decodePublicBase64Field(field, buffer.data(), capacity, "box");
            };
            boxSize = boxText ? decode(*boxText) : decode(fields[8]);
        };

        // Only the texts this program writes are opened with (or give) a kept key.
        const bool keepable = kept && fields[0] == "formatP003" && fields[1] == "argon2id13";
        // The password is not compared. On this path passwordBytes goes unused, so the caller must
        // pass a kept key that belongs to the same password. If it does not, the tag check fails
        // and the result is a failure, with no derivation tried.
        const bool underKept = keepable && kept->opsLimit == opsLimit && kept->memLimit == memLimit &&
                               kept->salt == salt && kept->boxKey.size() == crypto_secretbox_KEYBYTES;
        // Held apart from the kept key until the box has opened, so a wrong password does not
        // displace a key that works.
        std::optional<PasswordDerivedKey> fresh;
        SecretBuffer derivedBoxKey;
        std::optional<SecretBuffer> derived;
        if (underKept) {
            // With no derivation to wait for, decoding counts in full towards the time taken, so
            // it may use several threads.
            decodeBox(true);
        } else if (boxDigits < kDecodeAlongsideDigits) {
            // Decoding comes first, so that a malformed box is refused without an Argon2 run.
            decodeBox(false);
            derived = deriveFromBytes(passwordBytes, salt, opsLimit, memLimit, algorithmFor(algorithmName));
        } else {
            // The box needs no key: a large one is decoded (its buffer
            // allocated and filled) in another thread while this one derives.
            const auto decodeBoxAlongside = [&] { decodeBox(false); };
            WorkAlongside alongside(decodeBoxAlongside);
            derived = deriveFromBytes(passwordBytes, salt, opsLimit, memLimit, algorithmFor(algorithmName));
            alongside.finish();  // its failure (a malformed box) comes before the derivation's
        }
        // Also protects the subtraction that gives the clear size. An empty box field decodes to 0
        // bytes and is caught here.
        if (boxSize < crypto_secretbox_MACBYTES) {
            throw CryptoInputError("box is " + std::to_string(boxSize) + " bytes, at least " +
                                   std::to_string(crypto_secretbox_MACBYTES) + " expected");
        }
        if (!underKept) {
            if (!derived) {
                // Set as something to report instead of being thrown; the catch block below would
                // give the same outcome.
                out.toReport = std::make_exception_ptr(CryptoLibraryError("Argon2 derivation failed"));
                return out;
            }
            if (keepable) {
                fresh.emplace();
                fresh->salt = salt;
                fresh->opsLimit = opsLimit;
                fresh->memLimit = memLimit;
                fresh->boxKey = derived->slice(0, crypto_secretbox_KEYBYTES);
                // Kept as well, although opening does not need it: encryptWithDerivedKey uses it
                // to write a challenge under the same key.
                fresh->authKey = derived->slice(crypto_secretbox_KEYBYTES, crypto_auth_KEYBYTES);
            } else {
                derivedBoxKey = derived->slice(0, crypto_secretbox_KEYBYTES);
            }
            // The slices hold what is still needed, so the full derived bytes are let go before
            // opening.
            derived->clear();
        }
        // Refers to whichever object holds the key and copies nothing. When that is the fresh key,
        // the reference must not be used after the move further down.
        const SecretBuffer& boxKey = underKept ? kept->boxKey : fresh ? fresh->boxKey : derivedBoxKey;

        // Opened in place.
        const std::size_t clearSize = boxSize - crypto_secretbox_MACBYTES;
        std::size_t offset = 0;
        if (!openBoxInPlace(buffer.data(), boxSize, bytesOf(nonce), boxKey.data(), offset)) {
            return out;  // wrong password or altered text
        }
        // Stored before the UTF-8 check, because the matching tag already shows that the key is
        // right. A text that opens but is not UTF-8 therefore fails with something to report, yet
        // still replaces the kept key.
        if (fresh) {
            *kept = std::move(*fresh);
            out.keptKeyReplaced = true;
        }
        // What follows the clear bytes (the box's last bytes) is not needed.
        sodium_memzero(buffer.data() + offset + clearSize, buffer.size() - offset - clearSize);
        // Checked on the bytes themselves, so no second copy of the clear text is made.
        if (!QUtf8StringView(reinterpret_cast<const char*>(buffer.data() + offset), static_cast<qsizetype>(clearSize))
                 .isValidUtf8()) {
            throw CryptoInputError("clear bytes are not valid UTF-8");
        }
        out.isSuccess = true;
        out.buffer = std::move(buffer);
        out.offset = offset;
        out.size = clearSize;
        return out;
    } catch (...) {
        out.toReport = std::current_exception();
        return out;
    }
}

// ---- challenge response ---------------------------------------------------

QString challengeResponseInWorker(int64_t cpuCost, PasswordEncryptedDataFormat dataFormat,
                                  const QString& derivationAlgorithm, int64_t memoryCost,
                                  const QString& passwordChallenge, const QString& passwordDerivationSalt,
                                  const QString& password) {
    // A cast would turn -1 into 18446744073709551615, so negative values are refused before they
    // become unsigned.
    if (cpuCost < 0 || memoryCost < 0) throw CryptoInputError("Argon2 costs must not be negative");
    const uint64_t opsLimit = static_cast<uint64_t>(cpuCost);
    const uint64_t memLimit = static_cast<uint64_t>(memoryCost);
    checkBounds(derivationAlgorithm, opsLimit, memLimit);
    const QByteArray salt = cryptotext::decodeBase64(passwordDerivationSalt, "passwordDerivationSalt");
    checkSize(salt, crypto_pwhash_SALTBYTES, "passwordDerivationSalt");
    // Any length is accepted here, since crypto_auth takes a message of any size; the 16 bytes
    // used by the writer are not required.
    const QByteArray challenge = cryptotext::decodeBase64(passwordChallenge, "passwordChallenge");

    const SecretBuffer derived =
        deriveOrThrow(password, salt, opsLimit, memLimit, algorithmFor(derivationAlgorithm));
    // formatP003 answers with derived bytes 32 to 63 and formatP002 with bytes 0 to 31. The wrong
    // choice raises no error and just gives a response that does not match.
    const SecretBuffer authKey = dataFormat == PasswordEncryptedDataFormat::p003
                                     ? derived.slice(crypto_secretbox_KEYBYTES, crypto_auth_KEYBYTES)
                                     : derived.slice(0, crypto_auth_KEYBYTES);
    QByteArray response(crypto_auth_BYTES, '\0');
    crypto_auth(bytesOf(response), bytesOf(challenge), static_cast<unsigned long long>(challenge.size()),
                authKey.data());
    return cryptotext::encodeBase64(response);
}

}  // namespace

// ---- start-up -------------------------------------------------------------

void TessarynCryptographyV2::initSync() {
    // The flag is tested under the lock, so when several threads start at once one runs
    // sodium_init and the others return only after it has finished.
    std::lock_guard lock(g_initMutex);
    if (g_initialized.load(std::memory_order_acquire)) return;
    // sodium_init gives 1 when the library was already running, which is no failure. After a real
    // failure the flag stays false, so a later call tries again.
    if (sodium_init() < 0) throw CryptoLibraryError("libsodium could not be initialised");
    g_initialized.store(true, std::memory_order_release);
}

// The start-up runs directly, without a suspension or a worker; a failure is raised where the task
// is awaited.
QCoro::Task<> TessarynCryptographyV2::init() {
    initSync();
    co_return;
}

bool TessarynCryptographyV2::isInitialized() { return g_initialized.load(std::memory_order_acquire); }

Argon2Bounds TessarynCryptographyV2::argon2Bounds(QStringView derivationAlgorithm) {
    if (algorithmFor(derivationAlgorithm) == crypto_pwhash_ALG_ARGON2I13) {
        // Argon2i only appears in older texts and servers, written with
        // libsodium's Argon2i interactive setting (4 passes, 32 MiB).
        return {crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE, kMaxOpsLimit,
                crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE, kMaxMemLimit};
    }
    // Never below what this process writes.
    const Argon2Costs floor = argon2WriteCosts(false);
    // The floor follows the current cost level. With lowestForTests it drops to 1 pass and 8 KiB,
    // so texts written at that level can be read back, while at production level the same texts
    // are refused.
    return {floor.opsLimit, kMaxOpsLimit, floor.memLimit, kMaxMemLimit};
}

Argon2Costs TessarynCryptographyV2::argon2WriteCosts(bool weakPasswordSettings) {
    if (argon2CostLevel() == Argon2CostLevel::lowestForTests) {
        // The additional pass keeps the two settings distinguishable in the written text, and it
        // stays above the floor that argon2Bounds takes from the ordinary setting.
        return {crypto_pwhash_argon2id_OPSLIMIT_MIN + (weakPasswordSettings ? 1 : 0),
                crypto_pwhash_argon2id_MEMLIMIT_MIN};
    }
    // A weak password gets more work, not less: 4 passes over 256 MiB, against 2 passes over 64
    // MiB for the ordinary setting.
    if (weakPasswordSettings) {
        return {crypto_pwhash_argon2id_OPSLIMIT_SENSITIVE, crypto_pwhash_argon2id_MEMLIMIT_MODERATE};
    }
    return {crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE, crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE};
}

Argon2CostLevel TessarynCryptographyV2::argon2CostLevel() { return g_costLevel.load(std::memory_order_acquire); }

// Takes effect for the whole process at once. A kept key or text made at the lower level can fall
// under the floor after switching back.
void TessarynCryptographyV2::setArgon2CostLevelForTests(Argon2CostLevel level) {
    g_costLevel.store(level, std::memory_order_release);
}

// ---- password texts -------------------------------------------------------

QCoro::Task<QString> TessarynCryptographyV2::encryptWithPassword(QString message, QString password,
                                                                 bool withChallenge,
                                                                 PasswordEncryptionOptions options) {
    // Inside a coroutine, so the exception is raised when the task is awaited.
    requireInit();
    // The worker's future is named: GCC 12 destroys a capturing lambda that is a
    // temporary of a co_await expression twice.
    auto future = runInWorker([message, password, withChallenge, options] {
        // The lambda captures copies, so the worker does not depend on the coroutine's own
        // parameters.
        return encryptWithPasswordInWorker(message, password, withChallenge, options);
    });
    // Suspends the coroutine instead of blocking its thread during the derivation.
    auto outcome = co_await future;
    co_return takeOutcome(outcome);
}

QCoro::Task<DecryptionResult> TessarynCryptographyV2::decryptWithPassword(QString text, QString password) {
    requireInit();
    // The wrong tag is thrown, whereas faults found later inside the text come back as an error
    // result.
    if (!text.startsWith(u"formatP002") && !text.startsWith(u"formatP003")) throw BadCryptoFormatException();
    auto future = runInWorker([text, password] { return decryptWithPasswordInWorker(text, password); });
    auto outcome = co_await future;
    DecryptOutcome decrypted = takeOutcome(outcome);
    // Runs after the await, outside the worker. A wrong password leaves toReport empty, so a
    // mistyped one is not reported as an exception.
    if (decrypted.toReport) reportException(decrypted.toReport, QString::fromLatin1(kDecryptContext));
    co_return std::move(decrypted.result);
}

// Works entirely in the calling thread, which is held up for the whole derivation. A thread that
// must stay responsive can send the call through runInPasswordWorker.
PasswordDecryptedBytes TessarynCryptographyV2::decryptBytesWithPassword(QByteArrayView text, const QString& password,
                                                                        std::size_t padding) {
    requireInit();
    const std::string_view bytes(text.data(), static_cast<std::size_t>(text.size()));
    if (!bytes.starts_with("formatP002") && !bytes.starts_with("formatP003")) throw BadCryptoFormatException();
    // The null pointer means no kept key, so every call that gets as far as the derivation pays
    // for one.
    return decryptBytesInWorker(bytes, SecretBuffer::fromUtf8(password), padding, nullptr);
}

PasswordDecryptedBytes TessarynCryptographyV2::decryptBytesWithPassword(QByteArrayView text,
                                                                        const SecretBuffer& passwordUtf8,
                                                                        std::size_t padding, PasswordDerivedKey& kept) {
    requireInit();
    const std::string_view bytes(text.data(), static_cast<std::size_t>(text.size()));
    if (!bytes.starts_with("formatP002") && !bytes.starts_with("formatP003")) throw BadCryptoFormatException();
    // The kept key is read and may be replaced during the call, so two threads must not share one
    // without their own locking.
    return decryptBytesInWorker(bytes, passwordUtf8, padding, &kept);
}

PasswordDecryptedBytes TessarynCryptographyV2::decryptTextWithPassword(QStringView text,
                                                                       const SecretBuffer& passwordUtf8,
                                                                       std::size_t padding, PasswordDerivedKey& kept) {
    requireInit();
    if (!text.startsWith(u"formatP002") && !text.startsWith(u"formatP003")) throw BadCryptoFormatException();
    // Where the box field starts: after the eighth dash.
    qsizetype boxStart = 0;
    // Each round moves boxStart just past the next dash, so after eight rounds it stands at the
    // first character of the box, or at the end of the text when the box is empty.
    for (qsizetype dashes = 0; dashes < kPasswordTextFields - 1; ++dashes) {
        const qsizetype dash = text.indexOf(u'-', boxStart);
        if (dash < 0) {
            // Too few fields: refused as the bytes' reader refuses them.
            const QByteArray bytes = text.toUtf8();
            return decryptBytesInWorker(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                        passwordUtf8, padding, &kept);
        }
        boxStart = dash + 1;
    }
    // Keeps the trailing dash, which makes the byte reader count an empty ninth field. Only this
    // short part is converted; the box is decoded straight from the UTF-16 text.
    const QByteArray head = text.first(boxStart).toUtf8();
    // A ninth dash ends the box, and what follows it is ignored, as in the byte reader.
    const qsizetype boxEnd = text.indexOf(u'-', boxStart);
    const QStringView box = text.sliced(boxStart, (boxEnd < 0 ? text.size() : boxEnd) - boxStart);
    return decryptBytesInWorker(std::string_view(head.constData(), static_cast<std::size_t>(head.size())),
                                passwordUtf8, padding, &kept,
                                std::u16string_view(box.utf16(), static_cast<std::size_t>(box.size())));
}

uint64_t TessarynCryptographyV2::derivationCount() { return g_derivations.load(std::memory_order_relaxed); }

QFuture<void> TessarynCryptographyV2::runInPasswordWorker(std::function<void()> work) {
    // Uses the same two threads as the password coroutines, so long work here delays them. The
    // callable is passed on without a WorkerOutcome around it.
    return QtConcurrent::run(derivationPool(), std::move(work));
}

// Derives once, in the calling thread, so that many texts can then be written without Argon2.
// Those texts share this salt and these limits, and one kept key can open them all.
PasswordDerivedKey TessarynCryptographyV2::derivePasswordKey(QByteArrayView passwordUtf8) {
    requireInit();
    PasswordDerivedKey key;
    // The ordinary setting is used in every case; there is no choice of the weak-password costs
    // here.
    const Argon2Costs costs = argon2WriteCosts(false);
    key.opsLimit = costs.opsLimit;
    key.memLimit = costs.memLimit;
    key.salt = QByteArray(crypto_pwhash_SALTBYTES, '\0');
    randombytes_buf(key.salt.data(), crypto_pwhash_SALTBYTES);
    auto derived = deriveFromBytes(SecretBuffer::copyOf(passwordUtf8), key.salt, key.opsLimit, key.memLimit,
                                   crypto_pwhash_ALG_ARGON2ID13);
    if (!derived) throw CryptoLibraryError("Argon2 derivation failed");
    key.boxKey = derived->slice(0, crypto_secretbox_KEYBYTES);
    key.authKey = derived->slice(crypto_secretbox_KEYBYTES, crypto_auth_KEYBYTES);
    return key;
}

QString TessarynCryptographyV2::encryptWithDerivedKey(QByteArrayView message, const PasswordDerivedKey& key) {
    // Without a challenge the key's authKey is neither checked nor used.
    return encryptWithDerivedKey(message, key, false);
}

namespace {

// The box of the message under the key and nonce, written at out (room for
// the message and the tag; out may be the message itself).
void derivedKeyBox(unsigned char* out, const unsigned char* message, std::size_t size, const QByteArray& nonce,
                   const PasswordDerivedKey& key) {
    // The sizes of the key and nonce are not checked here, so the callers run checkDerivedKey and
    // take the nonce from freshNonce first.
    crypto_secretbox_easy(out, message, static_cast<unsigned long long>(size),
                          reinterpret_cast<const unsigned char*>(nonce.constData()), key.boxKey.data());
}

// The formatP003 text of a box made under key with nonce.
QString derivedKeyText(QByteArrayView box, const QByteArray& nonce, const PasswordDerivedKey& key,
                       bool withChallenge);
// That text up to the box (the box's base64 follows the last "-").
QString derivedKeyTextHead(const QByteArray& nonce, const PasswordDerivedKey& key, bool withChallenge);

// Makes the box in the clear text's own buffer (see encryptInPlaceWithDerivedKey).
void boxInPlace(std::string& clear, const QByteArray& nonce, const PasswordDerivedKey& key) {
    const std::size_t size = clear.size();
    // Letting the string grow by itself would release the old memory with the clear text still in
    // it. It is therefore enlarged by hand, and the old bytes are wiped before the swap gives them
    // to the temporary.
    if (clear.capacity() < size + crypto_secretbox_MACBYTES) {
        std::string larger;
        larger.reserve(size + crypto_secretbox_MACBYTES);
        larger.assign(clear);
        sodium_memzero(clear.data(), clear.size());
        clear.swap(larger);
    }
    // Fits the capacity secured above, so this does not reallocate. Afterwards the string holds
    // the tag and cipher text and is 16 bytes longer than the message was.
    clear.resize(size + crypto_secretbox_MACBYTES);
    auto* const data = reinterpret_cast<unsigned char*>(clear.data());
    // The message moves behind the tag's room, then is encrypted where it lies.
    derivedKeyBox(data, data, size, nonce, key);
}

// libsodium reads fixed sizes through bare pointers, so a key that was default-made or only partly
// filled has to be refused here. The challenge key is required only when a challenge will be
// written.
void checkDerivedKey(const PasswordDerivedKey& key, bool withChallenge) {
    requireInit();
    if (withChallenge) checkSize(key.authKey, crypto_auth_KEYBYTES, "derived challenge key");
    checkSize(key.boxKey, crypto_secretbox_KEYBYTES, "derived key");
    checkSize(key.salt, crypto_pwhash_SALTBYTES, "salt");
}

// Needed afresh for each text, since repeating a nonce under one key would expose how two messages
// relate. Derived keys are reused for many texts; with 24 random bytes a repeat is not a practical
// concern.
QByteArray freshNonce() {
    QByteArray nonce(crypto_secretbox_NONCEBYTES, '\0');
    randombytes_buf(nonce.data(), crypto_secretbox_NONCEBYTES);
    return nonce;
}

}  // namespace

QString TessarynCryptographyV2::encryptWithDerivedKey(QByteArrayView message, const PasswordDerivedKey& key,
                                                      bool withChallenge) {
    checkDerivedKey(key, withChallenge);
    const QByteArray nonce = freshNonce();
    // May stay uninitialised because the tag and cipher text fill every byte.
    QByteArray box(message.size() + static_cast<qsizetype>(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    derivedKeyBox(bytesOf(box), reinterpret_cast<const unsigned char*>(message.data()),
                  static_cast<std::size_t>(message.size()), nonce, key);
    return derivedKeyText(box, nonce, key, withChallenge);
}

QString TessarynCryptographyV2::encryptInPlaceWithDerivedKey(std::string& clear, const PasswordDerivedKey& key,
                                                             bool withChallenge) {
    // Comes before anything is changed, so a refused key leaves the clear text untouched.
    checkDerivedKey(key, withChallenge);
    const QByteArray nonce = freshNonce();
    boxInPlace(clear, nonce, key);
    // By now the string holds the box and no longer the message, so the caller must not use it as
    // clear text after this call.
    return derivedKeyText(QByteArrayView(clear.data(), static_cast<qsizetype>(clear.size())), nonce, key,
                          withChallenge);
}

void TessarynCryptographyV2::appendInPlaceWithDerivedKey(std::string& clear, const PasswordDerivedKey& key,
                                                         QByteArray& out) {
    // This variant writes no challenge, so an empty authKey is accepted.
    checkDerivedKey(key, false);
    const QByteArray nonce = freshNonce();
    boxInPlace(clear, nonce, key);
    // Digits, base64, dashes and the tag are all ASCII, so Latin-1 loses nothing.
    const QByteArray head = derivedKeyTextHead(nonce, key, false).toLatin1();
    // Reserves the exact final length, as (n + 2) / 3 * 4 is the padded base64 size: a box of 21
    // bytes needs 28 characters. What out already holds is kept in front.
    out.reserve(out.size() + head.size() + (static_cast<qsizetype>(clear.size()) + 2) / 3 * 4);
    out.append(head);
    cryptotext::appendBase64(out, QByteArrayView(clear.data(), static_cast<qsizetype>(clear.size())));
}

namespace {

QString derivedKeyText(QByteArrayView box, const QByteArray& nonce, const PasswordDerivedKey& key,
                       bool withChallenge) {
    // The box (the whole message) is encoded straight into the text.
    QString text = derivedKeyTextHead(nonce, key, withChallenge);
    cryptotext::appendBase64(text, box);
    return text;
}

QString derivedKeyTextHead(const QByteArray& nonce, const PasswordDerivedKey& key, bool withChallenge) {
    QString challengeText;
    QString responseText;
    if (withChallenge) {
        // A new challenge for every text, even under a reused key, so the responses differ from
        // text to text.
        QByteArray challenge(kChallengeBytes, '\0');
        randombytes_buf(challenge.data(), kChallengeBytes);
        QByteArray response(crypto_auth_BYTES, '\0');
        crypto_auth(bytesOf(response), bytesOf(challenge), kChallengeBytes, key.authKey.data());
        challengeText = cryptotext::encodeBase64(challenge);
        responseText = cryptotext::encodeBase64(response);
    }
    // Ends with a dash, so the box's base64 can be appended directly. The limits and salt come
    // from the key itself, as a reader needs exactly those to derive it again.
    return QStringLiteral("formatP003-argon2id13-") + QString::number(key.opsLimit) + u'-' +
           QString::number(key.memLimit) + u'-' + cryptotext::encodeBase64(key.salt) + u'-' + challengeText + u'-' +
           responseText + u'-' + cryptotext::encodeBase64(nonce) + u'-';
}

}  // namespace

QCoro::Task<QString> TessarynCryptographyV2::computePasswordChallengeResponse(
    int64_t cpuCost, PasswordEncryptedDataFormat dataFormat, QString derivationAlgorithm, int64_t memoryCost,
    QString passwordChallenge, QString passwordDerivationSalt, QString password) {
    requireInit();
    // Copies every parameter into the worker; malformed input raises its exception again in
    // takeOutcome.
    auto future = runInWorker([=] {
        return challengeResponseInWorker(cpuCost, dataFormat, derivationAlgorithm, memoryCost, passwordChallenge,
                                         passwordDerivationSalt, password);
    });
    auto outcome = co_await future;
    co_return takeOutcome(outcome);
}

// ---- secret-key texts -----------------------------------------------------

namespace {

// The formatK002 text of text under a 32-byte key in guarded memory.
QString secretKeyText(const QString& text, const unsigned char* key) {
    QByteArray message = cryptotext::encodeUtf8(text);
    const QByteArray nonce = TessarynCryptographyV2::generateSecureRandomBytes(crypto_secretbox_NONCEBYTES);
    QByteArray box(message.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(bytesOf(box), bytesOf(message), static_cast<unsigned long long>(message.size()),
                          bytesOf(nonce), key);
    // Wiped before the texts are built, since only the cipher text is needed from there on.
    wipeBytes(message);
    return QStringLiteral("formatK002-") + cryptotext::encodeBase64(nonce) + u'-' + cryptotext::encodeBase64(box);
}

void checkSecretKeySize(std::size_t size) {
    if (size != crypto_secretbox_KEYBYTES) {
        throw CryptoInputError("secret key is " + std::to_string(size) + " bytes, 32 expected");
    }
}

}  // namespace

QString TessarynCryptographyV2::encryptWithSecretKey(const QString& text, QByteArrayView key) {
    requireInit();
    checkSecretKeySize(static_cast<std::size_t>(key.size()));
    // A guarded copy for the duration of the call; the caller's own bytes stay the caller's to
    // wipe. The overload taking a SecretBuffer uses the key where it lies.
    const SecretBuffer guardedKey = SecretBuffer::copyOf(key);
    return secretKeyText(text, guardedKey.data());
}

QString TessarynCryptographyV2::encryptWithSecretKey(const QString& text, const SecretBuffer& key) {
    requireInit();
    checkSecretKeySize(key.size());
    return secretKeyText(text, key.data());
}

// The bytes are encrypted as given, without a UTF-8 check. The caller has to ensure it, because
// decryptWithSecretKey refuses clear bytes that are not UTF-8.
QByteArray TessarynCryptographyV2::encryptUtf8WithSecretKey(QByteArrayView utf8, QByteArrayView key) {
    requireInit();
    checkSecretKeySize(static_cast<std::size_t>(key.size()));
    const SecretBuffer guardedKey = SecretBuffer::copyOf(key);
    const QByteArray nonce = generateSecureRandomBytes(crypto_secretbox_NONCEBYTES);
    QByteArray box(utf8.size() + crypto_secretbox_MACBYTES, Qt::Uninitialized);
    crypto_secretbox_easy(bytesOf(box), reinterpret_cast<const unsigned char*>(utf8.data()),
                          static_cast<unsigned long long>(utf8.size()), bytesOf(nonce), guardedKey.data());
    // "formatK002-" nonce "-" box, base64 written straight into the text.
    static constexpr QByteArrayView kTag("formatK002-");
    // A nonce of 24 bytes takes 32 characters. For an empty message the box is 16 bytes and takes
    // 24, so the whole text has 11 + 32 + 1 + 24 = 68 characters.
    const qsizetype nonceChars = (nonce.size() + 2) / 3 * 4;
    const qsizetype boxChars = (box.size() + 2) / 3 * 4;
    QByteArray text(kTag.size() + nonceChars + 1 + boxChars, Qt::Uninitialized);
    char* out = text.data();
    std::memcpy(out, kTag.data(), static_cast<std::size_t>(kTag.size()));
    out += kTag.size();
    // The length passed includes room for the final NUL. That NUL falls on the place of the second
    // dash, which is written right after and replaces it.
    sodium_bin2base64(out, static_cast<std::size_t>(nonceChars) + 1, bytesOf(nonce), static_cast<std::size_t>(nonce.size()),
                      sodium_base64_VARIANT_ORIGINAL);
    out += nonceChars;
    *out++ = '-';
    // sodium_bin2base64 writes a final NUL: the QByteArray keeps one past its size.
    sodium_bin2base64(out, static_cast<std::size_t>(boxChars) + 1, bytesOf(box), static_cast<std::size_t>(box.size()),
                      sodium_base64_VARIANT_ORIGINAL);
    return text;
}

DecryptionResult TessarynCryptographyV2::decryptWithSecretKey(const QString& text, QByteArrayView key) {
    requireInit();
    // Malformed texts and a wrong key size are thrown to the caller here, unlike in
    // decryptWithPassword, which turns faults after the tag into an error result.
    if (!text.startsWith(u"formatK002")) throw BadCryptoFormatException();
    const QList<QStringView> fields = QStringView(text).split(u'-');
    if (fields.size() < kSecretKeyTextFields) {
        throw CryptoInputError("formatK002 text has " + std::to_string(fields.size()) + " fields, at least 3 expected");
    }
    const QByteArray nonce = cryptotext::decodeBase64(fields[1], "nonce");
    checkSize(nonce, crypto_secretbox_NONCEBYTES, "nonce");
    const QByteArray box = cryptotext::decodeBase64(fields[2], "box");
    checkAtLeast(box, crypto_secretbox_MACBYTES, "box");
    if (static_cast<std::size_t>(key.size()) != crypto_secretbox_KEYBYTES) {
        throw CryptoInputError("secret key is " + std::to_string(key.size()) + " bytes, 32 expected");
    }
    const SecretBuffer guardedKey = SecretBuffer::copyOf(key);
    const std::size_t clearSize = static_cast<std::size_t>(box.size()) - crypto_secretbox_MACBYTES;
    // The spare byte gives libsodium a real buffer when the clear text is empty.
    SecretBuffer clear(clearSize + 1);
    if (crypto_secretbox_open_easy(clear.data(), bytesOf(box), static_cast<unsigned long long>(box.size()),
                                   bytesOf(nonce), guardedKey.data()) != 0) {
        // A wrong key and an altered box look the same to the tag check, so neither is told apart
        // nor thrown.
        return DecryptionResult::error();
    }
    return DecryptionResult::success(cryptotext::decodeUtf8(clear.view().first(clearSize), "clear bytes"));
}

// ---- random values --------------------------------------------------------

QString TessarynCryptographyV2::generateRandomSecretKey() {
    // 32 bytes make 44 base64 characters.
    return cryptotext::encodeBase64(generateSecureRandomBytes(crypto_secretbox_KEYBYTES));
}

// The same kind of key as generateRandomSecretKey, but drawn straight into guarded memory with no
// base64 text made of it.
SecretBuffer TessarynCryptographyV2::generateSecretKeyForEncryption() {
    requireInit();
    SecretBuffer key(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.data(), key.size());
    return key;
}

QByteArray TessarynCryptographyV2::generateSecureRandomBytes(qsizetype count) {
    requireInit();
    // Refused here because the size given to libsodium is unsigned and a negative count would
    // become a huge one. A count of 0 is valid and gives an empty array.
    if (count < 0) throw std::invalid_argument("generateSecureRandomBytes: negative count");
    QByteArray bytes(count, '\0');
    if (count > 0) randombytes_buf(bytes.data(), static_cast<std::size_t>(count));
    return bytes;
}

// ---- key pairs, sealed boxes, signatures ----------------------------------

Base64KeyPair TessarynCryptographyV2::generateEncryptionKeyPair() {
    requireInit();
    QByteArray publicKey(crypto_box_PUBLICKEYBYTES, '\0');
    // The private key is created in guarded memory; the base64 text returned from it is an
    // ordinary QString that the caller has to look after.
    SecretBuffer privateKey(crypto_box_SECRETKEYBYTES);
    crypto_box_keypair(bytesOf(publicKey), privateKey.data());
    return Base64KeyPair{cryptotext::encodeBase64(publicKey), privateKey.toBase64()};
}

Base64KeyPair TessarynCryptographyV2::generateSigningKeyPair() {
    requireInit();
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    // A signing private key has 64 bytes, not 32: the seed followed by the public key. Its text is
    // therefore 88 characters long.
    SecretBuffer privateKey(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(bytesOf(publicKey), privateKey.data());
    return Base64KeyPair{cryptotext::encodeBase64(publicKey), privateKey.toBase64()};
}

QString TessarynCryptographyV2::encryptWithPublicKey(const QString& text, const QString& publicKey) {
    requireInit();
    const QByteArray recipient = cryptotext::decodeBase64(publicKey, "public key");
    checkSize(recipient, crypto_box_PUBLICKEYBYTES, "public key");
    QByteArray message = cryptotext::encodeUtf8(text);
    // A sealed box is 48 bytes longer than the message: a one-time public key of 32 bytes and a
    // tag of 16. That one-time key is new for each call, so the same text gives a different result
    // every time.
    QByteArray sealed(message.size() + crypto_box_SEALBYTES, '\0');
    const int rc = crypto_box_seal(bytesOf(sealed), bytesOf(message), static_cast<unsigned long long>(message.size()),
                                   bytesOf(recipient));
    // Placed before the test of rc, so the clear bytes are wiped on failure too.
    wipeBytes(message);
    if (rc != 0) throw CryptoLibraryError("sealed box could not be made");
    return cryptotext::encodeBase64(sealed);
}

QString TessarynCryptographyV2::decryptWithPrivateKey(const QString& sealedBox, const Base64KeyPair& keyPair) {
    requireInit();
    const QByteArray sealed = cryptotext::decodeBase64(sealedBox, "sealed box");
    // 48 bytes is the sealed form of an empty text; anything shorter cannot hold the one-time key
    // and the tag.
    checkAtLeast(sealed, crypto_box_SEALBYTES, "sealed box");
    // Opening needs the public key as well, because the nonce is computed from both public keys.
    const QByteArray publicKey = cryptotext::decodeBase64(keyPair.publicKey, "public key");
    checkSize(publicKey, crypto_box_PUBLICKEYBYTES, "public key");
    SecretBuffer privateKey = cryptotext::decodeBase64Secret(keyPair.privateKey, "private key");
    checkSize(privateKey, crypto_box_SECRETKEYBYTES, "private key");

    const std::size_t clearSize = static_cast<std::size_t>(sealed.size()) - crypto_box_SEALBYTES;
    SecretBuffer clear(clearSize + 1);
    const int rc = crypto_box_seal_open(clear.data(), bytesOf(sealed), static_cast<unsigned long long>(sealed.size()),
                                        bytesOf(publicKey), privateKey.data());
    // Cleared as soon as the box has been tried, before the failure below can leave the method.
    privateKey.clear();
    // A box made for another key pair raises an exception here, whereas the secret-key and
    // password readers return an error result.
    if (rc != 0) throw CryptoLibraryError("sealed box could not be opened with this key pair");
    return cryptotext::decodeUtf8(clear.view().first(clearSize), "clear bytes");
}

QString TessarynCryptographyV2::signWithPrivateKey(const QString& base64Message, const QString& privateKey) {
    requireInit();
    // The message is raw bytes given as base64, while signStringWithPrivateKey signs the UTF-8
    // bytes of a text.
    const QByteArray message = cryptotext::decodeBase64(base64Message, "message");
    SecretBuffer signingKey = cryptotext::decodeBase64Secret(privateKey, "signing private key");
    checkSize(signingKey, crypto_sign_SECRETKEYBYTES, "signing private key");
    QByteArray signedMessage(message.size() + crypto_sign_BYTES, '\0');
    unsigned long long signedLength = 0;
    // Writes the 64-byte signature followed by the message itself, so the result contains both.
    // verifyStringSignature expects a bare signature and would refuse this longer form for any
    // message that is not empty.
    crypto_sign(bytesOf(signedMessage), &signedLength, bytesOf(message),
                static_cast<unsigned long long>(message.size()), signingKey.data());
    signingKey.clear();
    signedMessage.truncate(static_cast<qsizetype>(signedLength));
    return cryptotext::encodeBase64(signedMessage);
}

QString TessarynCryptographyV2::signStringWithPrivateKey(const QString& text, const QString& privateKey) {
    requireInit();
    const QByteArray message = cryptotext::encodeUtf8(text);
    SecretBuffer signingKey = cryptotext::decodeBase64Secret(privateKey, "signing private key");
    checkSize(signingKey, crypto_sign_SECRETKEYBYTES, "signing private key");
    QByteArray signature(crypto_sign_BYTES, '\0');
    // Detached: only the 64 signature bytes are returned, 88 characters in base64, and the
    // verifier must have the same text.
    crypto_sign_detached(bytesOf(signature), nullptr, bytesOf(message), static_cast<unsigned long long>(message.size()),
                         signingKey.data());
    signingKey.clear();
    return cryptotext::encodeBase64(signature);
}

bool TessarynCryptographyV2::verifyStringSignature(const QString& text, const QString& signature,
                                                   const QString& publicKey) {
    requireInit();
    // The try variant makes malformed base64 an invalid signature instead of an exception; only a
    // missing start-up is thrown by this method's own checks.
    const std::optional<QByteArray> signatureBytes = cryptotext::tryDecodeBase64(signature);
    const std::optional<QByteArray> key = cryptotext::tryDecodeBase64(publicKey);
    // The sizes must be exact before verifying, as libsodium reads 64 and 32 bytes without knowing
    // the real lengths.
    if (!signatureBytes || signatureBytes->size() != crypto_sign_BYTES || !key ||
        key->size() != crypto_sign_PUBLICKEYBYTES) {
        return false;
    }
    const QByteArray message = cryptotext::encodeUtf8(text);
    return crypto_sign_verify_detached(bytesOf(*signatureBytes), bytesOf(message),
                                       static_cast<unsigned long long>(message.size()), bytesOf(*key)) == 0;
}

bool TessarynCryptographyV2::verifyPrivateKey(const QString& privateKey, const QString& publicKey) {
    requireInit();
    const QByteArray recipient = cryptotext::decodeBase64(publicKey, "public key");
    checkSize(recipient, crypto_box_PUBLICKEYBYTES, "public key");
    SecretBuffer secretKey = cryptotext::decodeBase64Secret(privateKey, "private key");
    checkSize(secretKey, crypto_box_SECRETKEYBYTES, "private key");

    // Tests the pair by use: random bytes are sealed for the public key and must come back through
    // the private key. Malformed keys are thrown above, while two well-formed keys that do not
    // belong together give false.
    constexpr std::size_t kProbeBytes = 16;
    unsigned char probe[kProbeBytes];
    randombytes_buf(probe, kProbeBytes);
    // 16 probe bytes and 48 of overhead, 64 in all.
    unsigned char sealed[kProbeBytes + crypto_box_SEALBYTES];
    if (crypto_box_seal(sealed, probe, kProbeBytes, bytesOf(recipient)) != 0) {
        throw CryptoLibraryError("sealed box could not be made");
    }
    unsigned char opened[kProbeBytes];
    const int rc = crypto_box_seal_open(opened, sealed, sizeof sealed, bytesOf(recipient), secretKey.data());
    secretKey.clear();
    // The bytes are compared only when opening succeeded, because a failed open may leave the
    // array unset.
    return rc == 0 && sodium_memcmp(opened, probe, kProbeBytes) == 0;
}
