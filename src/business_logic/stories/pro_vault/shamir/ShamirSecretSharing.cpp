/*
 * Splits a password into share texts, any threshold of which give it back, and puts such texts
 * together again. The password's UTF-8 bytes are cut into 32-byte parts, and each part becomes the
 * value at 0 of its own random polynomial modulo P; a share is one point of every polynomial,
 * written as text. Combining reads each text back into points with strict checks, interpolates
 * each part at 0 and joins the bytes. Both directions depend on the same part size, byte order and
 * x-then-y layout, so a change to one must be matched in the other. GMP's memory functions have to
 * be installed before the first call here, since the prime itself is a GMP number that lives until
 * the program ends.
 */
#include "business_logic/stories/pro_vault/shamir/ShamirSecretSharing.h"

#include "business_logic/services/cryptography/CryptoErrors.h"
#include "business_logic/services/cryptography/CryptoText.h"
#include "business_logic/services/foundation/SecretBuffer.h"

#include <QUtf8StringView>

#include <gmp.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <numeric>

// The same number that shamirPrime computes: 2^256 ends in 639936, and 189 less ends in 639747.
const char* const ShamirSecretSharing::kPrimeDecimal =
    "115792089237316195423570985008687907853269984665640564039457584007913129639747";

namespace {

constexpr std::size_t kShamirNumberBytes = ShamirSecretSharing::kNumberBytes;

// One GMP integer for the life of a scope (its digits wiped when freed, see GmpMemoryWiping.h).
class ShamirInteger {
public:
    ShamirInteger() { mpz_init(m_value); }
    // The source is left as a valid zero, so its destructor can still clear it.
    ShamirInteger(ShamirInteger&& other) noexcept {
        mpz_init(m_value);
        mpz_swap(m_value, other.m_value);
    }
    // A member-wise copy of an mpz_t would share one block of digits between two owners, and both
    // would free it.
    ShamirInteger(const ShamirInteger&) = delete;
    ShamirInteger& operator=(const ShamirInteger&) = delete;
    ShamirInteger& operator=(ShamirInteger&&) = delete;
    ~ShamirInteger() { mpz_clear(m_value); }

    mpz_ptr get() { return m_value; }
    mpz_srcptr get() const { return m_value; }

private:
    mpz_t m_value;
};

// P = 2^256 - 189.
const ShamirInteger& shamirPrime() {
    static const ShamirInteger prime = [] {
        ShamirInteger p;
        mpz_ui_pow_ui(p.get(), 2, 256);
        mpz_sub_ui(p.get(), p.get(), 189);
        return p;
    }();
    return prime;
}

void shamirImport(mpz_ptr out, const unsigned char* bytes) {
    // Most significant byte first, so 30 zero bytes followed by 01 02 read as 258.
    mpz_import(out, kShamirNumberBytes, 1, 1, 1, 0, bytes);
}

// out: 32 bytes, big-endian, left-filled with zeros. The value is below P.
void shamirExport(mpz_srcptr value, unsigned char* out) {
    std::memset(out, 0, kShamirNumberBytes);
    // GMP counts zero as one digit long but exports no bytes for it; the zeroed buffer is already
    // the answer.
    if (mpz_sgn(value) == 0) return;
    // The value's length in whole bytes, which places it at the right end: 258 has 9 bits, so (9 +
    // 7) / 8 = 2 bytes, written from out + 30. A value of 2^256 or more would make the offset wrap
    // around.
    const std::size_t length = (mpz_sizeinbase(value, 2) + 7) / 8;
    std::size_t written = 0;
    mpz_export(out + (kShamirNumberBytes - length), &written, 1, 1, 1, 0, value);
}

// Zero is excluded as well: a share at x = 0 would carry the secret part itself as its y, and a
// zero top coefficient would lower the number of shares needed.
bool shamirIsInField(mpz_srcptr value) { return mpz_sgn(value) > 0 && mpz_cmp(value, shamirPrime().get()) < 0; }

// 32 random bytes whose number lies in 1 .. P - 1: drawn again until it does
// (uniform; a draw is refused with a probability of about 2^-248).
void shamirDrawFieldBytes(unsigned char* out) {
    ShamirInteger candidate;
    for (;;) {
        randombytes_buf(out, kShamirNumberBytes);
        shamirImport(candidate.get(), out);
        if (shamirIsInField(candidate.get())) return;
    }
}

// count random field numbers of 32 bytes each, all distinct, in guarded memory.
SecretBuffer shamirDrawDistinct(std::size_t count) {
    SecretBuffer draws(count * kShamirNumberBytes);
    for (std::size_t i = 0; i < count; ++i) shamirDrawFieldBytes(draws.data() + i * kShamirNumberBytes);
    const auto at = [&draws](std::size_t i) { return draws.data() + i * kShamirNumberBytes; };
    // Positions are sorted instead of the numbers, so the draws stay in their random order and a
    // share's index says nothing about the size of its x.
    std::vector<std::size_t> order(count);
    for (;;) {
        std::iota(order.begin(), order.end(), std::size_t{0});
        // The numbers are big-endian, so memcmp orders them by value and equal ones end up side by
        // side.
        std::sort(order.begin(), order.end(),
                  [&at](std::size_t a, std::size_t b) { return std::memcmp(at(a), at(b), kShamirNumberBytes) < 0; });
        bool redrawn = false;
        for (std::size_t i = 1; i < count; ++i) {
            if (std::memcmp(at(order[i - 1]), at(order[i]), kShamirNumberBytes) == 0) {
                // The new number may equal another one, and of three equal draws only the middle
                // one is replaced in this pass, as the third is then compared with the new number.
                // So any redraw leads to another sort and pass, until one finds no pair.
                shamirDrawFieldBytes(at(order[i]));
                redrawn = true;
            }
        }
        if (!redrawn) return draws;
    }
}

QString shamirNumberText(const unsigned char* bytes) {
    // 32 bytes make 44 characters, the last being the '=' padding, which is kept so that every
    // number has the same width.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), kShamirNumberBytes)
                                   .toBase64(QByteArray::Base64UrlEncoding));
}

// The 32 bytes of one 44-character number of a share text, checked.
QByteArray shamirReadNumber(QStringView text) {
    const auto refuse = [] { return ShamirSharingError(QStringLiteral("a share number is not URL-safe base64 of 32 bytes")); };
    // Checked before the conversion to Latin-1, which would replace characters it cannot hold.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) throw refuse();
    }
    const QByteArray ascii = text.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(
        ascii, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // Encoding again must give the same text. 43 characters carry 258 bits for 256 bits of data,
    // so the last two bits could differ between texts that decode to the same bytes; only one
    // spelling is accepted.
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.size() != kShamirNumberBytes ||
        decoded.decoded.toBase64(QByteArray::Base64UrlEncoding) != ascii) {
        throw refuse();
    }
    ShamirInteger value;
    shamirImport(value.get(), reinterpret_cast<const unsigned char*>(decoded.decoded.constData()));
    // A number such as P + 5 still fits in 32 bytes but would count as 5 in the arithmetic, so two
    // different byte strings could mean the same x.
    if (!shamirIsInField(value.get())) throw ShamirSharingError(QStringLiteral("a share number is 0 or not below P"));
    return decoded.decoded;
}

// y * prod(x_j) / prod(x_j - x_i), summed over the points: the polynomial at 0.
void shamirLagrangeAtZero(const std::vector<const ShamirSharePoint*>& points, mpz_ptr secret) {
    const std::size_t count = points.size();
    std::vector<ShamirInteger> xs(count);
    std::vector<ShamirInteger> ys(count);
    for (std::size_t i = 0; i < count; ++i) {
        shamirImport(xs[i].get(), reinterpret_cast<const unsigned char*>(points[i]->x.constData()));
        shamirImport(ys[i].get(), reinterpret_cast<const unsigned char*>(points[i]->y.constData()));
    }
    const mpz_srcptr prime = shamirPrime().get();
    ShamirInteger numerator, denominator, difference, term;
    mpz_set_ui(secret, 0);
    for (std::size_t i = 0; i < count; ++i) {
        // Traced with the points (1, 5) and (2, 7) of 3 + 2x: the first gives 5 * 2 / 1 = 10, the
        // second 7 * 1 / (1 - 2) = -7, and the sum is 3. With a single point both products stay 1
        // and the secret is its y.
        mpz_set_ui(numerator.get(), 1);
        mpz_set_ui(denominator.get(), 1);
        for (std::size_t j = 0; j < count; ++j) {
            if (j == i) continue;
            mpz_mul(numerator.get(), numerator.get(), xs[j].get());
            mpz_mod(numerator.get(), numerator.get(), prime);
            // May be negative; mpz_mod brings the product back into 0 .. P - 1.
            mpz_sub(difference.get(), xs[j].get(), xs[i].get());
            mpz_mul(denominator.get(), denominator.get(), difference.get());
            mpz_mod(denominator.get(), denominator.get(), prime);
        }
        // P is prime, so the inverse is missing only when the denominator is 0, which means two
        // equal x values.
        if (mpz_invert(denominator.get(), denominator.get(), prime) == 0) {
            throw ShamirSharingError(QStringLiteral("two shares have the same x value"));
        }
        mpz_mul(term.get(), ys[i].get(), numerator.get());
        mpz_mod(term.get(), term.get(), prime);
        mpz_mul(term.get(), term.get(), denominator.get());
        mpz_add(secret, secret, term.get());
        mpz_mod(secret, secret, prime);
    }
}

}  // namespace

std::vector<QString> ShamirSecretSharing::split(const QString& password, int64_t total, int64_t threshold) {
    const SecretBuffer utf8 = SecretBuffer::fromUtf8(password);
    return split(utf8.view(), total, threshold);
}

std::vector<QString> ShamirSecretSharing::split(QByteArrayView passwordUtf8, int64_t total, int64_t threshold) {
    // The counts are checked before the casts to size_t below, where a negative one would become
    // huge. No upper limit is set here; the caller has to bound the total.
    if (threshold < 1) throw ShamirSharingError(QStringLiteral("the threshold is below 1"));
    if (total < 1) throw ShamirSharingError(QStringLiteral("the number of shares is below 1"));
    if (total < threshold) throw ShamirSharingError(QStringLiteral("the number of shares is below the threshold"));
    if (passwordUtf8.isEmpty()) throw ShamirSharingError(QStringLiteral("the password is empty"));
    // Combining reads strict UTF-8: bytes that are not would make shares that never give the password back.
    if (!QUtf8StringView(passwordUtf8.data(), passwordUtf8.size()).isValidUtf8()) {
        throw ShamirSharingError(QStringLiteral("the password is not UTF-8"));
    }

    // The UTF-8 bytes filled up with zero bytes to whole parts (the "0" hex digits).
    const auto passwordSize = static_cast<std::size_t>(passwordUtf8.size());
    // Rounded up: a 40-byte password gives (40 + 31) / 32 = 2 parts, the second with 24 bytes of
    // filling.
    const std::size_t parts = (passwordSize + kShamirNumberBytes - 1) / kShamirNumberBytes;
    SecretBuffer padded(parts * kShamirNumberBytes);
    std::memcpy(padded.data(), passwordUtf8.data(), passwordSize);

    const auto shares = static_cast<std::size_t>(total);
    const auto degree = static_cast<std::size_t>(threshold - 1);
    // Per part: its coefficients of degree 1 and above, then each share's x.
    const std::size_t perPart = degree + shares;
    const SecretBuffer draws = shamirDrawDistinct(parts * perPart);
    const auto drawn = [&draws, perPart](std::size_t part, std::size_t index) {
        return draws.data() + (part * perPart + index) * kShamirNumberBytes;
    };

    const mpz_srcptr prime = shamirPrime().get();
    std::vector<QString> texts(shares);
    for (QString& text : texts) text.reserve(static_cast<qsizetype>(parts) * kPartTextLength);
    std::vector<ShamirInteger> coefficients(degree + 1);
    ShamirInteger x, y;
    unsigned char yBytes[kShamirNumberBytes];
    for (std::size_t part = 0; part < parts; ++part) {
        // The constant term is the secret part. It is below P, because a number from P up starts
        // with 31 bytes of 0xFF, and that byte never occurs in UTF-8.
        shamirImport(coefficients[0].get(), padded.data() + part * kShamirNumberBytes);
        for (std::size_t k = 1; k <= degree; ++k) shamirImport(coefficients[k].get(), drawn(part, k - 1));
        for (std::size_t share = 0; share < shares; ++share) {
            const unsigned char* xBytes = drawn(part, degree + share);
            shamirImport(x.get(), xBytes);
            // Horner's rule, modulo P.
            mpz_set(y.get(), coefficients[degree].get());
            // For degree 2, y goes from c2 to c2*x + c1 to (c2*x + c1)*x + c0. For threshold 1 the
            // loop does not run and every share's y is the secret part itself. The test comes
            // before the decrement takes effect, so the unsigned k ends correctly at 0.
            for (std::size_t k = degree; k-- > 0;) {
                mpz_mul(y.get(), y.get(), x.get());
                mpz_add(y.get(), y.get(), coefficients[k].get());
                mpz_mod(y.get(), y.get(), prime);
            }
            shamirExport(y.get(), yBytes);
            texts[share] += shamirNumberText(xBytes);
            texts[share] += shamirNumberText(yBytes);
        }
    }
    sodium_memzero(yBytes, sizeof yBytes);
    return texts;
}

std::vector<ShamirSharePoint> ShamirSecretSharing::readShare(const QString& share) {
    // The length check guarantees that both slices in the loop stay inside the text.
    if (share.isEmpty() || share.size() % kPartTextLength != 0) {
        throw ShamirSharingError(QStringLiteral("the share length is not a non-zero multiple of 88"));
    }
    std::vector<ShamirSharePoint> points;
    points.reserve(static_cast<std::size_t>(share.size() / kPartTextLength));
    const QStringView text(share);
    for (qsizetype at = 0; at < text.size(); at += kPartTextLength) {
        ShamirSharePoint point;
        point.x = shamirReadNumber(text.sliced(at, kNumberTextLength));
        point.y = shamirReadNumber(text.sliced(at + kNumberTextLength, kNumberTextLength));
        points.push_back(std::move(point));
    }
    return points;
}

QString ShamirSecretSharing::combine(const std::vector<QString>& shares) {
    const SecretBuffer utf8 = combineToUtf8(shares);
    try {
        return cryptotext::decodeUtf8(utf8.view(), "combined bytes");
    } catch (const CryptoInputError&) {
        // Turned into the sharing error so that callers meet one error type for shares that do not
        // combine.
        throw ShamirSharingError(QStringLiteral("the combined bytes are not UTF-8"));
    }
}

// The shares do not state their threshold, so the caller must bring enough of them. More than
// enough give the same result, since the extra points lie on the same polynomials; too few give
// unrelated numbers, noticed here only if the bytes are empty or not UTF-8.
SecretBuffer ShamirSecretSharing::combineToUtf8(const std::vector<QString>& shares) {
    if (shares.empty()) throw ShamirSharingError(QStringLiteral("no share to combine"));
    std::vector<std::vector<ShamirSharePoint>> read;
    read.reserve(shares.size());
    for (const QString& share : shares) read.push_back(readShare(share));
    const std::size_t parts = read.front().size();
    for (const auto& points : read) {
        if (points.size() != parts) throw ShamirSharingError(QStringLiteral("the shares have different part counts"));
    }

    SecretBuffer bytes(parts * kShamirNumberBytes);
    ShamirInteger secret;
    std::vector<const ShamirSharePoint*> column(read.size());
    for (std::size_t part = 0; part < parts; ++part) {
        // One part's point from every share; the pointers stay valid because the read shares are
        // not changed any more.
        for (std::size_t i = 0; i < read.size(); ++i) column[i] = &read[i][part];
        for (std::size_t i = 0; i < column.size(); ++i) {
            for (std::size_t j = i + 1; j < column.size(); ++j) {
                // Comparing bytes is enough, as readShare lets through only values below P. The
                // same share given twice is refused here, before any arithmetic on that part.
                if (column[i]->x == column[j]->x) {
                    throw ShamirSharingError(QStringLiteral("two shares have the same x value"));
                }
            }
        }
        shamirLagrangeAtZero(column, secret.get());
        shamirExport(secret.get(), bytes.data() + part * kShamirNumberBytes);
    }
    mpz_set_ui(secret.get(), 0);

    // The zero bytes that filled the last part up (never "0" digits of the text).
    std::size_t length = bytes.size();
    while (length > 0 && bytes.data()[length - 1] == 0) --length;
    if (length == 0) throw ShamirSharingError(QStringLiteral("the combined secret is empty"));
    SecretBuffer secretBytes = bytes.slice(0, length);
    if (!QUtf8StringView(secretBytes.view().data(), secretBytes.view().size()).isValidUtf8()) {
        throw ShamirSharingError(QStringLiteral("the combined bytes are not UTF-8"));
    }
    return secretBytes;
}
