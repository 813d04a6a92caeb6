/*
 * Turns one-time-password links into form data and computes codes from a key and a clock value.
 * extractDataFromUri first puts the link through validateTotpUri; generateTotp goes from the time
 * to a window counter, from the secret to an HMAC key, and leaves the digits to totpCode. The
 * secret is tried as base32 first, and the outcome also decides the default algorithm. The one
 * state kept between calls is the atomic time of the last log line.
 */
#include "business_logic/services/totp/TotpStories.h"

#include "business_logic/services/FormQuery.h"
#include "business_logic/services/Utf8.h"
#include "business_logic/services/foundation/ErrorReporter.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

constexpr int64_t kTotpDefaultDigits = 6;
constexpr int64_t kTotpDefaultPeriod = 30;

// Quotient rounded toward minus infinity, where C++ rounds toward zero, so that times before 1970
// fall in the right window: -1 by 30 gives -1, not 0.
int64_t totpFloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The base32 key: upper-cased, white space and "=" left out, any length (bits
// that do not fill a last byte are dropped); nothing when another character
// than A-Z and 2-7 remains.
std::optional<QByteArray> totpBase32Decode(const QString& secret) {
    QByteArray out;
    uint32_t buffer = 0;
    int bits = 0;
    for (const QChar c : secret.toUpper()) {
        if (c.isSpace() || c == u'=') continue;
        uint32_t value = 0;
        if (c >= u'A' && c <= u'Z') value = c.unicode() - u'A';
        else if (c >= u'2' && c <= u'7') value = c.unicode() - u'2' + 26;
        else return std::nullopt;
        // At most 7 bits were waiting, so the buffer holds 12 bits at most and cannot overflow.
        buffer = (buffer << 5) | value;
        bits += 5;
        // One byte at most is complete here. "ME" gives 01100 then 00100: the byte 0x61 goes out
        // and two bits stay.
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((buffer >> bits) & 0xffu));
            buffer &= (1u << bits) - 1u;
        }
    }
    // An empty secret, or one of spaces and "=" alone, gives an empty key here, not nullopt, so
    // generateTotp does not turn to the raw text for it.
    return out;
}

// An absent text equals none of the names and so ends at `otherwise`, as does "sha256" in lower
// case.
QCryptographicHash::Algorithm totpAlgorithm(const std::optional<QString>& text,
                                            QCryptographicHash::Algorithm otherwise) {
    if (text == QStringLiteral("SHA256")) return QCryptographicHash::Sha256;
    if (text == QStringLiteral("SHA512")) return QCryptographicHash::Sha512;
    if (text == QStringLiteral("SHA1")) return QCryptographicHash::Sha1;
    return otherwise;
}

// The secret's UTF-8 bytes, repeated end to end and cut to the digest size when shorter.
QByteArray totpRawKey(const QString& secret, QCryptographicHash::Algorithm algorithm) {
    const std::vector<uint8_t> utf8 = utf8EncodedUnsignedBytes(secret);
    QByteArray bytes(reinterpret_cast<const char*>(utf8.data()), static_cast<qsizetype>(utf8.size()));
    const qsizetype size = QCryptographicHash::hashLength(algorithm);
    // An empty secret must leave here: appending nothing would keep the loop below running for
    // ever.
    if (bytes.isEmpty() || bytes.size() >= size) return bytes;
    QByteArray key;
    key.reserve(size);
    while (key.size() < size) key.append(bytes);
    // A 12-byte secret with SHA-256 is appended three times, 36 bytes, then cut to 32.
    key.truncate(size);
    return key;
}

// Expects digits of 10 at most, which generateTotp ensures: the power of ten below would overflow
// with a large count.
QString totpCode(QCryptographicHash::Algorithm algorithm, const QByteArray& key, int64_t counter, int64_t digits) {
    QByteArray message(8, '\0');
    auto value = static_cast<uint64_t>(counter);
    // Fills the message from its last byte, most significant byte first: counter 1 gives seven
    // zero bytes and then 1.
    for (int i = 7; i >= 0; --i) {
        message[i] = static_cast<char>(value & 0xffu);
        value >>= 8;
    }
    const QByteArray mac = QMessageAuthenticationCode::hash(message, key, algorithm);
    const auto byteAt = [&mac](qsizetype i) { return static_cast<uint32_t>(static_cast<uint8_t>(mac[i])); };
    // The offset is 0 to 15, so the last byte read is at index 18 at most, inside even the 20
    // bytes of SHA-1.
    const qsizetype offset = byteAt(mac.size() - 1) & 0x0fu;
    // The mask clears the top bit, which leaves a 31-bit number that is never negative.
    const uint32_t binary = ((byteAt(offset) & 0x7fu) << 24) | (byteAt(offset + 1) << 16) |
                            (byteAt(offset + 2) << 8) | byteAt(offset + 3);
    int64_t modulus = 1;
    for (int64_t i = 0; i < (digits > 0 ? digits : kTotpDefaultDigits); ++i) modulus *= 10;
    const QString code = QString::number(static_cast<int64_t>(binary) % modulus);
    // The number loses its leading zeros, so they are put back: 1500042007 with 6 digits leaves
    // 42007, shown as "042007".
    return digits > code.size() ? code.rightJustified(static_cast<qsizetype>(digits), u'0') : code;
}

// A tile computes its code every second: the log line is written at most once a minute.
void logGenerateTotpSometimes(int64_t nowMs) {
    static std::atomic<int64_t> lastLogMs{std::numeric_limits<int64_t>::min()};
    int64_t last = lastLogMs.load();
    // The minimum means that nothing was logged yet; it is tested first because subtracting it
    // would overflow. A clock set back counts as not recent, so that logging does not stop until
    // the old time returns.
    const bool recent = last != std::numeric_limits<int64_t>::min() && nowMs >= last && nowMs - last < 60'000;
    // When several threads read the same last time, one exchange succeeds and the others return
    // without a line.
    if (recent || !lastLogMs.compare_exchange_strong(last, nowMs)) return;
    addLog(QStringLiteral("generateTotp"));
}

// The link as text for an error message, with every query value hidden (an
// unchecked link may still carry a key).
QString totpLinkWithoutValues(const QUrl& uri) {
    QString text = uri.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!uri.hasQuery()) return text;
    QStringList pairs;
    for (const auto& item : formQueryItems(uri)) pairs.append(item.first + QStringLiteral("=***"));
    return text + u'?' + pairs.join(u'&');
}

}  // namespace

bool TotpStories::validateTotpUri(const QUrl& uri) {
    return uri.scheme() == QLatin1String("otpauth") && uri.host() == QLatin1String("totp") &&
           formQueryValue(uri, u"secret").has_value();
}

TotpInitialData TotpStories::extractDataFromUri(const QUrl& uri) {
    if (!validateTotpUri(uri)) {
        const QString message = QStringLiteral("Uri ") + totpLinkWithoutValues(uri) +
                                QStringLiteral(" should be validated before calling [extractDataFromUri]");
        throw std::invalid_argument(message.toStdString());
    }
    // Kept encoded until the first segment is cut out, so that a "%2F" inside the label is not
    // taken for a separator.
    QString path = uri.path(QUrl::FullyEncoded);
    if (path.startsWith(u'/')) path.remove(0, 1);
    std::optional<QString> label;
    if (!path.isEmpty()) label = formDecodeComponent(path.section(u'/', 0, 0).toLatin1());

    TotpInitialData data;
    if (label && label->contains(u':')) {
        // Pieces after the second are ignored: "A:b:c" gives issuer "A" and account "b". "A:"
        // gives an empty account name, not an absent one.
        const QStringList pieces = label->split(u':');
        data.issuer = pieces.at(0);
        data.accountName = pieces.at(1);
    } else if (label) {
        data.issuer = *label;
    } else {
        data.issuer = formQueryValue(uri, u"issuer").value_or(QString());
    }
    data.totp = TotpUrlDescriptor::fromValidatedUri(uri);
    return data;
}

QString TotpStories::generateTotp(const TotpUrlDescriptor& totp, const DateTimeValue& now) {
    const int64_t nowMs = now.millisecondsSinceEpoch();
    logGenerateTotpSometimes(nowMs);
    const int64_t period = totp.period && *totp.period > 0 ? *totp.period : kTotpDefaultPeriod;
    // With a period of 30, 1700000015000 ms is second 1700000015 and counter 56666667.
    const int64_t counter = totpFloorDiv(totpFloorDiv(nowMs, 1000), period);
    const int64_t digits = std::min(totp.digits.value_or(kTotpDefaultDigits), TotpUrlDescriptor::kMaxDigits);

    if (const auto key = totpBase32Decode(totp.secret))
        return totpCode(totpAlgorithm(totp.algorithm, QCryptographicHash::Sha1), *key, counter, digits);
    // Reached when base32 refuses the secret, as it does "secret1" for its "1". The algorithm is
    // chosen first because the key's length depends on it.
    const auto algorithm = totpAlgorithm(totp.algorithm, QCryptographicHash::Sha256);
    return totpCode(algorithm, totpRawKey(totp.secret, algorithm), counter, digits);
}

int TotpStories::remainingTotpSeconds(const DateTimeValue& now, int64_t period) {
    // The upper bound keeps the result within an int.
    const int64_t window = period > 0 ? std::min<int64_t>(period, std::numeric_limits<int>::max()) : kTotpDefaultPeriod;
    const int64_t seconds = totpFloorDiv(now.millisecondsSinceEpoch(), 1000);
    // The subtraction gives the seconds already spent, 0 to window - 1, so the result is never 0.
    // Second 1700000015 is 5 into its window of 30: 25 are left.
    return static_cast<int>(window - (seconds - totpFloorDiv(seconds, window) * window));
}
