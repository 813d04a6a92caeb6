#pragma once

// Shamir's secret sharing of a master password over the prime field of
// P = 2^256 - 189, in the share text other devices read and write.
//
// The password's UTF-8 bytes, as lower-case hexadecimal, are cut into parts of
// 64 digits (32 bytes), the last filled up on the right with "0" digits. Each
// part is the constant term of a polynomial of degree threshold - 1 whose
// other coefficients are random in 1 .. P - 1. A share holds one point (x, y)
// per part, x random in 1 .. P - 1; every random number of one split is
// distinct from the others. The share text is, part after part, x then y, each
// 32 bytes big-endian in URL-safe base64 with "=" (44 characters): 88
// characters per part.
//
// Combining evaluates each part's Lagrange polynomial at 0, writes each result
// as 32 bytes big-endian, strips the trailing zero bytes of the whole and
// reads the rest as strict UTF-8.
//
// Random numbers come from libsodium (rejection sampling, never a reduction
// modulo P). GMP's memory is wiped when freed (GmpMemoryWiping.h).

#include "business_logic/business_state/exceptions/TessarynException.h"
#include "business_logic/services/foundation/SecretBuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

// A split that cannot be made (threshold or total below 1, total below the
// threshold, an empty password) or shares that cannot be combined (a share
// text of a wrong length or alphabet, a number 0 or not below P, shares of
// different part counts, twice the same x, a result that is not UTF-8). The
// text says which; it never quotes a share or a password.
class ShamirSharingError final : public ProgrammingError {
public:
    explicit ShamirSharingError(const QString& reason)
        : ProgrammingError(QStringLiteral("ShamirSharingError: ") + reason), m_reason(reason) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// One point of a share: x and y, 32 bytes big-endian each.
struct ShamirSharePoint {
    QByteArray x;
    QByteArray y;

    bool operator==(const ShamirSharePoint&) const = default;
};

class ShamirSecretSharing {
public:
    // P = 2^256 - 189 in decimal.
    static const char* const kPrimeDecimal;
    static constexpr int kNumberBytes = 32;
    static constexpr int kNumberTextLength = 44;
    static constexpr int kPartTextLength = 2 * kNumberTextLength;

    // `total` share texts of which any `threshold` give the password back.
    // ShamirSharingError for a threshold or total below 1, a total below the
    // threshold, or an empty password.
    static std::vector<QString> split(const QString& password, int64_t total, int64_t threshold);
    // The same from the password's UTF-8 bytes (as the Pro server client keeps
    // them); ShamirSharingError too for bytes that are not UTF-8.
    static std::vector<QString> split(QByteArrayView passwordUtf8, int64_t total, int64_t threshold);

    // The password the shares were made from (given at least the threshold).
    // ShamirSharingError for no share, a share that readShare refuses, shares
    // of different part counts, twice the same x within a part, or combined
    // bytes that are empty or not UTF-8.
    static QString combine(const std::vector<QString>& shares);
    // The same password as its UTF-8 bytes in guarded memory, never copied
    // into ordinary memory (the recovered master password of a Shamir recovery).
    static SecretBuffer combineToUtf8(const std::vector<QString>& shares);

    // The points of one share text, part after part. ShamirSharingError when
    // its length is not a non-zero multiple of 88, a number is not URL-safe
    // base64 of 32 bytes (with its "="), or a number is 0 or not below P.
    static std::vector<ShamirSharePoint> readShare(const QString& share);
};
