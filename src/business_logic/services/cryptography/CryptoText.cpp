/*
 * Converts between bytes and base64 or UTF-8 text for the cryptography code. Encoding onto an
 * existing text grows it once and fills the new part in place, with several threads for large
 * input. Decoding goes through an ASCII copy into libsodium's strict decoder; the secret variant
 * wipes that copy. Failures carry the caller's label and not the content.
 */
#include "business_logic/services/cryptography/CryptoText.h"

#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/foundation/ParallelRanges.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <sodium.h>

#include <cstdint>
#include <string>

namespace cryptotext {

namespace {

// The standard alphabet with "=" padding required; unpadded or URL-style text is refused.
constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;

// Latin-1 bytes of the text; false when a character is outside ASCII (never base64).
bool asciiOf(QStringView text, QByteArray& out) {
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // out is left partly filled on failure, so callers must not use it as text, though one
        // holding a secret still has to wipe it.
        if (c > 0x7F) return false;
        out[i] = static_cast<char>(c);
    }
    return true;
}

// Decodes into out (capacity for the longest possible result); the decoded length, or -1.
qsizetype decodeInto(const QByteArray& ascii, unsigned char* out, std::size_t capacity) {
    std::size_t length = 0;
    // No characters are listed as ignorable and no end pointer is passed, so a space, a line feed
    // or trailing text makes the whole decode fail.
    if (sodium_base642bin(out, capacity, ascii.constData(), static_cast<std::size_t>(ascii.size()), nullptr, &length,
                          nullptr, kVariant) != 0) {
        return -1;
    }
    return static_cast<qsizetype>(length);
}

// Rounds up generously: 8 characters reserve 9 bytes for at most 6. An empty text still gets 3, so
// the buffer is never of size zero.
std::size_t capacityFor(qsizetype textLength) { return static_cast<std::size_t>(textLength) / 4 * 3 + 3; }

}  // namespace

QString encodeBase64(QByteArrayView bytes) {
    return QString::fromLatin1(QByteArray(bytes.data(), bytes.size()).toBase64());
}

namespace {

// Standard base64 of bytes written at to (room for (size + 2) / 3 * 4 units).
template <class Unit>
void writeBase64(Unit* to, QByteArrayView bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    // Three bytes make 24 bits, cut into four groups of six: "Man" (4D 61 6E) becomes "TWFu".
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        *to++ = static_cast<Unit>(kAlphabet[v >> 18]);
        *to++ = static_cast<Unit>(kAlphabet[(v >> 12) & 63]);
        *to++ = static_cast<Unit>(kAlphabet[(v >> 6) & 63]);
        *to++ = static_cast<Unit>(kAlphabet[v & 63]);
    }
    // One byte left over gives two characters and "==", as "M" gives "TQ=="; two give three and
    // "=", as "Ma" gives "TWE=". With nothing left over nothing is written, so an empty tail is
    // allowed.
    if (i < size) {
        const bool two = i + 1 < size;
        const uint32_t v = (uint32_t(in[i]) << 16) | (two ? uint32_t(in[i + 1]) << 8 : 0);
        *to++ = static_cast<Unit>(kAlphabet[v >> 18]);
        *to++ = static_cast<Unit>(kAlphabet[(v >> 12) & 63]);
        *to++ = two ? static_cast<Unit>(kAlphabet[(v >> 6) & 63]) : static_cast<Unit>('=');
        *to++ = static_cast<Unit>('=');
    }
}

// Bytes of at least this size are encoded by several threads, each writing
// the text of its own whole groups of three bytes (and touching that part of
// a new text's memory first).
constexpr qsizetype kBase64ParallelBytes = qsizetype{1} << 20;
constexpr unsigned kBase64MaxThreads = 4;
// Each thread's groups, a multiple of this.
constexpr std::size_t kBase64RangeGroups = 4096;

template <class Unit>
void writeBase64InRanges(Unit* to, QByteArrayView bytes) {
    const unsigned threads = ParallelRanges::rangeCount(kBase64MaxThreads);
    if (bytes.size() < kBase64ParallelBytes || threads < 2) {
        writeBase64(to, bytes);
        return;
    }
    // Whole groups only, since padding may appear nowhere but at the end. 1048577 bytes make
    // 349525 groups, leaving 2 bytes for the final call, which writes from unit 1398100.
    const auto groups = static_cast<std::size_t>(bytes.size() / 3);
    ParallelRanges::run(groups, threads, kBase64RangeGroups, [&](unsigned, std::size_t begin, std::size_t end) {
        const QByteArrayView groupsOfRange =
            bytes.sliced(static_cast<qsizetype>(begin * 3), static_cast<qsizetype>((end - begin) * 3));
        // Group number begin lands at unit begin * 4 whatever the other ranges do, so the ranges
        // write separate parts and need no lock.
        writeBase64(to + begin * 4, groupsOfRange);
    });
    // The last one or two bytes, padded.
    writeBase64(to + groups * 4, bytes.sliced(static_cast<qsizetype>(groups * 3)));
}

}  // namespace

void appendBase64(QString& out, QByteArrayView bytes) {
    const qsizetype at = out.size();
    // The exact padded length: 4 bytes give (4 + 2) / 3 * 4 = 8 units. Every added unit is then
    // written.
    out.resize(at + (bytes.size() + 2) / 3 * 4);
    // data() must be taken after the resize, which may move the buffer.
    writeBase64InRanges(reinterpret_cast<char16_t*>(out.data()) + at, bytes);
}

// bytes must not be a view into out, because the resize can free the memory it points to.
void appendBase64(QByteArray& out, QByteArrayView bytes) {
    const qsizetype at = out.size();
    out.resize(at + (bytes.size() + 2) / 3 * 4);
    writeBase64InRanges(out.data() + at, bytes);
}

std::optional<QByteArray> tryDecodeBase64(QStringView text) {
    QByteArray ascii;
    if (!asciiOf(text, ascii)) return std::nullopt;
    QByteArray bytes(static_cast<qsizetype>(capacityFor(text.size())), '\0');
    const qsizetype length =
        decodeInto(ascii, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
    if (length < 0) return std::nullopt;
    // The buffer was sized for the longest result; this cuts it to the decoded length. An empty
    // text gives an empty array, not nullopt.
    bytes.truncate(length);
    return bytes;
}

QByteArray decodeBase64(QStringView text, const char* what) {
    auto bytes = tryDecodeBase64(text);
    if (!bytes) throw CryptoInputError(std::string(what) + " is not valid base64");
    return std::move(*bytes);
}

SecretBuffer decodeBase64Secret(QStringView text, const char* what) {
    QByteArray ascii;
    const bool asciiOk = asciiOf(text, ascii);
    SecretBuffer scratch(capacityFor(text.size()));
    const qsizetype length = asciiOk ? decodeInto(ascii, scratch.data(), scratch.size()) : -1;
    // Wiped before the length is tested, so the copy is cleared on the throwing path too,
    // including one cut short by a non-ASCII character.
    wipeBytes(ascii);
    if (length < 0) throw CryptoInputError(std::string(what) + " is not valid base64");
    return scratch.slice(0, static_cast<std::size_t>(length));
}

QByteArray encodeUtf8(QStringView text) {
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return encoder.encode(text);
}

QString decodeUtf8(QByteArrayView bytes, const char* what) {
    // ConvertInitialBom keeps a leading byte order mark as U+FEFF instead of dropping it, so the
    // decoded text accounts for all the bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    // decode() returns a lazy result that is converted when it becomes a QString. Declaring this
    // as auto would let hasError() run before any decoding.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        // The partial text may hold clear content: wipe it before leaving.
        text.detach();
        // The size is in UTF-16 units, hence the multiplication. sodium_memzero is used because a
        // plain fill of memory about to be freed may be optimised away.
        if (!text.isEmpty()) sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
        throw CryptoInputError(std::string(what) + " are not valid UTF-8");
    }
    return text;
}

}  // namespace cryptotext
