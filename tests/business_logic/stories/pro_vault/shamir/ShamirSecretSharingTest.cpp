// The Shamir sharing of master passwords, checked against an independent
// implementation written here on raw GMP calls (hexadecimal text of the
// password, Lagrange interpolation at 0) in both directions, and the share
// reader's refusals.

#include "business_logic/stories/pro_vault/shamir/GmpMemoryWiping.h"
#include "business_logic/stories/pro_vault/shamir/ShamirSecretSharing.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- an independent implementation over raw GMP ----

struct ShamirRefMpz {
    // GMP keeps the digits on the heap behind v, so every constructor initialises it and the
    // destructor clears it exactly once. A memberwise copy would share the heap block and free it
    // twice, hence the written-out copy operations.
    mpz_t v;
    ShamirRefMpz() { mpz_init(v); }
    explicit ShamirRefMpz(const char* decimal) { mpz_init_set_str(v, decimal, 10); }
    // There is no move constructor, so returning by value and growing a vector may run this deep
    // copy.
    ShamirRefMpz(const ShamirRefMpz& o) { mpz_init_set(v, o.v); }
    // mpz_set needs an initialised target, which v already is here, and it reuses that storage;
    // assigning an object to itself is harmless.
    ShamirRefMpz& operator=(const ShamirRefMpz& o) {
        mpz_set(v, o.v);
        return *this;
    }
    ~ShamirRefMpz() { mpz_clear(v); }
};

// P = 2^256 - 189. A 32-byte part of UTF-8 text is below P, because the byte ff never occurs in
// UTF-8 and so cannot lead the part.
ShamirRefMpz shamirRefPrime() {
    ShamirRefMpz p;
    mpz_ui_pow_ui(p.v, 2, 256);
    mpz_sub_ui(p.v, p.v, 189);
    return p;
}

// The 64 hexadecimal digits of a number, left-filled with "0".
std::string shamirRefHex64(const ShamirRefMpz& n) {
    // Given a null buffer, mpz_get_str allocates the text with GMP's current allocator. It must go
    // back through the matching release function, with the size including the terminating zero;
    // plain free() would be wrong once other memory functions are installed.
    char* digits = mpz_get_str(nullptr, 16, n.v);
    std::string text(digits);
    void (*release)(void*, size_t) = nullptr;
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(digits, text.size() + 1);
    // The number must be below 2^256, otherwise the count of zeros would wrap around. 1000 is 3e8
    // in hexadecimal, so it gets 61 zeros in front.
    return std::string(64 - text.size(), '0') + text;
}

// The fixed 32 bytes give a fixed 44 characters: 30 bytes make 40 digits and the last 2 bytes make
// three digits and one "=". Readers rely on this width to cut a share without separators.
QString shamirRefNumberText(const ShamirRefMpz& n) {
    return QString::fromLatin1(QByteArray::fromHex(QByteArray::fromStdString(shamirRefHex64(n)))
                                   .toBase64(QByteArray::Base64UrlEncoding));
}

// Inverse of shamirRefNumberText; the leading zero bytes vanish in the number, so shamirRefHex64
// has to put them back when bytes are wanted again.
ShamirRefMpz shamirRefReadNumber(const QString& text) {
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding);
    ShamirRefMpz n;
    mpz_set_str(n.v, bytes.toHex().constData(), 16);
    return n;
}

// Shares of the given secret bytes: the hex text cut into 64-digit parts, the
// last right-filled with "0"; a polynomial per part with coefficients from a
// seeded GMP generator; x = 1 .. total + offset for every part.
std::vector<QString> shamirRefSplit(const QByteArray& secret, int total, int threshold, unsigned long seed) {
    const ShamirRefMpz prime = shamirRefPrime();
    std::string hex = secret.toHex().toStdString();
    // 40 bytes are 80 digits: 80 % 64 is 16, so 48 zeros are added and two parts result. A text
    // that already fills its last part gets none.
    if (hex.size() % 64 != 0) hex.append(64 - hex.size() % 64, '0');
    gmp_randstate_t random;
    gmp_randinit_default(random);
    // A fixed seed gives the same polynomials on each run, so a failing case can be repeated.
    gmp_randseed_ui(random, seed);
    std::vector<QString> shares(static_cast<size_t>(total));
    for (size_t at = 0; at < hex.size(); at += 64) {
        std::vector<ShamirRefMpz> coefficients(static_cast<size_t>(threshold));
        // The constant term is the secret part itself: it is the polynomial's value at x = 0,
        // which combining recovers.
        mpz_set_str(coefficients[0].v, hex.substr(at, 64).c_str(), 16);
        for (int k = 1; k < threshold; ++k) {
            mpz_urandomm(coefficients[static_cast<size_t>(k)].v, random, prime.v);
            // A zero in the highest coefficient would lower the degree, and fewer shares than the
            // threshold would then suffice.
            if (mpz_sgn(coefficients[static_cast<size_t>(k)].v) == 0) mpz_set_ui(coefficients[static_cast<size_t>(k)].v, 7);
        }
        for (int s = 0; s < total; ++s) {
            ShamirRefMpz x, y, power;
            // Within a part the x values differ by 17 from share to share, and none is 0: the
            // first part has 1000, 1017, 1034, the second (at = 64) has 1064, 1081, 1098.
            // Interpolation needs them distinct within a part only.
            mpz_set_ui(x.v, static_cast<unsigned long>(1000 + 17 * s + at));
            // power holds x to the k-th power through the loop below; y starts at 0 from its
            // constructor.
            mpz_set_ui(power.v, 1);
            for (int k = 0; k < threshold; ++k) {
                ShamirRefMpz term;
                mpz_mul(term.v, coefficients[static_cast<size_t>(k)].v, power.v);
                mpz_add(y.v, y.v, term.v);
                mpz_mul(power.v, power.v, x.v);
            }
            // The sum is left to grow and reduced once, which gives the same residue as reducing
            // at each step.
            mpz_mod(y.v, y.v, prime.v);
            // Each part appends x and then y, 88 characters together, so a share's length tells
            // its number of parts.
            shares[static_cast<size_t>(s)] += shamirRefNumberText(x) + shamirRefNumberText(y);
        }
    }
    gmp_randclear(random);
    return shares;
}

// The secret bytes of the shares: Lagrange at 0 per part, 32 bytes each,
// trailing zero bytes removed.
QByteArray shamirRefCombineBytes(const std::vector<QString>& shares) {
    const ShamirRefMpz prime = shamirRefPrime();
    // The first share decides the part count, so the list must not be empty and all shares must be
    // equally long.
    const qsizetype parts = shares.front().size() / 88;
    QByteArray bytes;
    for (qsizetype part = 0; part < parts; ++part) {
        std::vector<ShamirRefMpz> xs, ys;
        for (const QString& share : shares) {
            // In the second part x starts at character 88 and y at 132.
            xs.push_back(shamirRefReadNumber(share.mid(part * 88, 44)));
            ys.push_back(shamirRefReadNumber(share.mid(part * 88 + 44, 44)));
        }
        ShamirRefMpz sum;
        // Each share adds y times the product of the other x values over the product of their
        // differences from its own x. For x values 1000 and 1017 the sum is (1017 * y0 - 1000 *
        // y1) / 17, which is the constant term of a line. With a single share both products stay 1
        // and the sum is y itself.
        for (size_t i = 0; i < xs.size(); ++i) {
            ShamirRefMpz numerator("1"), denominator("1");
            for (size_t j = 0; j < xs.size(); ++j) {
                if (i == j) continue;
                mpz_mul(numerator.v, numerator.v, xs[j].v);
                ShamirRefMpz difference;
                mpz_sub(difference.v, xs[j].v, xs[i].v);
                mpz_mul(denominator.v, denominator.v, difference.v);
            }
            // Differences can be negative: for the second share above the product is -17, which
            // becomes P - 17.
            mpz_mod(denominator.v, denominator.v, prime.v);
            // Division modulo P is multiplication by the inverse. It exists because P is prime and
            // the x values differ; two equal ones would make the denominator 0.
            mpz_invert(denominator.v, denominator.v, prime.v);
            ShamirRefMpz term;
            mpz_mul(term.v, ys[i].v, numerator.v);
            mpz_mul(term.v, term.v, denominator.v);
            mpz_add(sum.v, sum.v, term.v);
        }
        mpz_mod(sum.v, sum.v, prime.v);
        // Writing all 64 digits keeps zero bytes at the start of a part, which would otherwise
        // shift everything after them.
        bytes += QByteArray::fromHex(QByteArray::fromStdString(shamirRefHex64(sum)));
    }
    while (!bytes.isEmpty() && bytes.back() == '\0') bytes.chop(1);
    return bytes;
}

// fromUtf8 replaces invalid bytes instead of failing, so a test whose result may not be text
// compares shamirRefCombineBytes directly.
QString shamirRefCombine(const std::vector<QString>& shares) { return QString::fromUtf8(shamirRefCombineBytes(shares)); }

// ---- cases ----

struct SharingPassword {
    const char* name;
    QString password;
};

// The lengths sit around the 32-byte part: 65 bytes leave one byte in a third part. "0", "p" and
// "@" are the bytes 30, 70 and 40 in hexadecimal, whose last digit would be lost if the filling
// were removed by digit instead of by byte. The non-ASCII case holds UTF-8 sequences of two, three
// and four bytes.
std::vector<SharingPassword> sharingPasswords() {
    return {
        {"one byte", QStringLiteral("x")},
        {"exactly 32 bytes", QStringLiteral("abcdefghijklmnopqrstuvwxyz012345")},
        {"ending in 0", QStringLiteral("correct horse battery staple 0")},
        {"ending in p", QStringLiteral("correct horse battery stap")},
        {"ending in @", QStringLiteral("mail@")},
        {"32 bytes ending in 0", QStringLiteral("abcdefghijklmnopqrstuvwxyz012340")},
        {"40 bytes", QStringLiteral("0123456789012345678901234567890123456789")},
        {"non-ASCII", QString::fromUtf8("mot de passe \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e")},
        {"65 bytes", QString(65, QLatin1Char('@'))},
    };
}

// Checks both the bare reason and the prefixed text. An exception of another type is not caught
// here and fails the test through GoogleTest.
template <typename F>
void expectSharingError(F&& f, const QString& reason) {
    try {
        f();
        ADD_FAILURE() << "no error, expected: " << reason.toStdString();
    } catch (const ShamirSharingError& e) {
        EXPECT_EQ(e.reason(), reason);
        EXPECT_EQ(e.text(), QStringLiteral("ShamirSharingError: ") + reason);
    }
}

TEST(ShamirSecretSharingTest, PrimeAndMemoryWiping) {
    const ShamirRefMpz prime = shamirRefPrime();
    char* decimal = mpz_get_str(nullptr, 10, prime.v);
    // Ties the class's decimal constant to 2^256 - 189 computed separately, so a mistyped digit
    // shows up here.
    EXPECT_STREQ(decimal, ShamirSecretSharing::kPrimeDecimal);
    void (*release)(void*, size_t) = nullptr;
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(decimal, std::strlen(decimal) + 1);
    // The test program's start installs it, as the program's start does.
    EXPECT_TRUE(isGmpMemoryWipingInstalled());
    // Installing a second time must leave the wiping in place.
    installGmpMemoryWiping();
    EXPECT_TRUE(isGmpMemoryWipingInstalled());
}

TEST(ShamirSecretSharingTest, ShareTextLengthAndAlphabet) {
    struct Case {
        QString password;
        qsizetype length;
    };
    // Length follows the UTF-8 bytes, not the characters: 16 euro signs are 48 bytes, hence two
    // parts and 176 characters.
    for (const Case& c : {Case{QStringLiteral("a"), 88}, Case{QString(32, QLatin1Char('b')), 88},
                          Case{QString(33, QLatin1Char('c')), 176}, Case{QString(40, QLatin1Char('d')), 176},
                          Case{QString(16, QChar(0x20ac)), 176}}) {
        const std::vector<QString> shares = ShamirSecretSharing::split(c.password, 3, 2);
        ASSERT_EQ(shares.size(), 3u);
        for (const QString& share : shares) {
            // This has to stop the test on a mismatch, since the loop below indexes the share in
            // steps of 44.
            ASSERT_EQ(share.size(), c.length) << c.password.toStdString();
            for (qsizetype at = 0; at < share.size(); at += 44) {
                EXPECT_EQ(share[at + 43], QLatin1Char('='));
                for (qsizetype i = at; i < at + 43; ++i) {
                    const char ch = share[i].toLatin1();
                    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_') << share.toStdString();
                }
            }
        }
    }
}

TEST(ShamirSecretSharingTest, RoundTripsThroughTheClassAndTheIndependentImplementation) {
    for (const SharingPassword& p : sharingPasswords()) {
        SCOPED_TRACE(p.name);
        // The pairs are total and threshold. A threshold of 1 is the edge case where the
        // polynomial is constant and each share alone is enough.
        for (const auto& [total, threshold] : std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {3, 2}, {5, 3}}) {
            SCOPED_TRACE(std::to_string(threshold) + " of " + std::to_string(total));
            const std::vector<QString> shares = ShamirSecretSharing::split(p.password, total, threshold);
            // The first, the last and all but one threshold's worth of shares.
            const std::vector<QString> first(shares.begin(), shares.begin() + threshold);
            const std::vector<QString> last(shares.end() - threshold, shares.end());
            EXPECT_EQ(ShamirSecretSharing::combine(first), p.password);
            EXPECT_EQ(ShamirSecretSharing::combine(last), p.password);
            // More shares than the threshold must work too, as the extra points lie on the same
            // polynomial.
            EXPECT_EQ(ShamirSecretSharing::combine(shares), p.password);
            EXPECT_EQ(shamirRefCombine(first), p.password);
            EXPECT_EQ(shamirRefCombine(last), p.password);

            // From the UTF-8 bytes as the Pro server client keeps them.
            const QByteArray utf8 = p.password.toUtf8();
            EXPECT_EQ(shamirRefCombine(ShamirSecretSharing::split(QByteArrayView(utf8), total, threshold)), p.password);
            // And back to them, in guarded memory.
            EXPECT_EQ(ShamirSecretSharing::combineToUtf8(last).view(), QByteArrayView(utf8));

            // The opposite direction: shares built by the reference code, with its own x values
            // and coefficients, must be readable by the class.
            const std::vector<QString> made = shamirRefSplit(p.password.toUtf8(), total, threshold, 42);
            EXPECT_EQ(ShamirSecretSharing::combine(std::vector<QString>(made.end() - threshold, made.end())), p.password);
        }
    }
}

TEST(ShamirSecretSharingTest, FewerSharesThanTheThresholdDoNotGiveThePassword) {
    const QString password = QStringLiteral("correct horse battery staple");
    const std::vector<QString> shares = ShamirSecretSharing::split(password, 3, 3);
    // Two points of a quadratic fit a line whose value at 0 is unrelated to the secret. The bytes
    // are compared because they are unlikely to be text.
    EXPECT_NE(shamirRefCombineBytes({shares[0], shares[1]}), password.toUtf8());
}

TEST(ShamirSecretSharingTest, EverySplitDrawsDistinctNumbersAnew) {
    const QString password(70, QLatin1Char('z'));
    const std::vector<QString> a = ShamirSecretSharing::split(password, 4, 3);
    const std::vector<QString> b = ShamirSecretSharing::split(password, 4, 3);
    EXPECT_NE(a, b);
    std::set<QByteArray> xs;
    size_t points = 0;
    for (const QString& share : a) {
        for (const ShamirSharePoint& point : ShamirSecretSharing::readShare(share)) {
            xs.insert(point.x);
            ++points;
        }
    }
    // 70 bytes make three parts, so four shares hold 12 points. All 12 x values must differ,
    // across parts as well as across shares.
    EXPECT_EQ(points, 4u * 3u);
    EXPECT_EQ(xs.size(), points);
}

TEST(ShamirSecretSharingTest, SplitRefusals) {
    expectSharingError([] { ShamirSecretSharing::split(QStringLiteral("pw"), 3, 0); }, QStringLiteral("the threshold is below 1"));
    expectSharingError([] { ShamirSecretSharing::split(QStringLiteral("pw"), 0, 1); },
                       QStringLiteral("the number of shares is below 1"));
    expectSharingError([] { ShamirSecretSharing::split(QStringLiteral("pw"), 2, 3); },
                       QStringLiteral("the number of shares is below the threshold"));
    expectSharingError([] { ShamirSecretSharing::split(QString(), 3, 2); }, QStringLiteral("the password is empty"));
    expectSharingError([] { ShamirSecretSharing::split(QByteArrayView(), 3, 2); }, QStringLiteral("the password is empty"));
    // Bytes that combining could never give back.
    expectSharingError([] { ShamirSecretSharing::split(QByteArrayView("ok\xff", 3), 3, 2); },
                       QStringLiteral("the password is not UTF-8"));
    // c3 opens a two-byte sequence, but 28 is not a continuation byte.
    expectSharingError([] { ShamirSecretSharing::split(QByteArrayView("\xc3\x28", 2), 3, 2); },
                       QStringLiteral("the password is not UTF-8"));
}

TEST(ShamirSecretSharingTest, ReaderRefusesMalformedShares) {
    const QString good = ShamirSecretSharing::split(QStringLiteral("secret"), 2, 2).front();
    // 43 digits "A" and one "=" are the well-formed text of 32 zero bytes, so only the range check
    // can refuse it.
    const QString zero = QString(42, QLatin1Char('A')) + QStringLiteral("A=");
    // Not const, because the end of the test lowers it to P - 1; atPrime is made before that.
    ShamirRefMpz prime = shamirRefPrime();
    const QString atPrime = shamirRefNumberText(prime);
    // Each "_" is six one bits, 252 in all, and "8" supplies the last four with its two unused
    // bits at 0. The text is thus canonical and fails on its range alone.
    const QString allOnes = QString(42, QLatin1Char('_')) + QStringLiteral("8=");
    const QString y = good.mid(44, 44);
    const QString length = QStringLiteral("the share length is not a non-zero multiple of 88");
    const QString notBase64 = QStringLiteral("a share number is not URL-safe base64 of 32 bytes");
    const QString outOfField = QStringLiteral("a share number is 0 or not below P");

    struct Case {
        const char* name;
        QString share;
        QString reason;
    };
    QString standardAlphabet = good;
    standardAlphabet[3] = QLatin1Char('+');
    QString noPadding = good;
    // Replacing the "=" keeps the length at 88, so the refusal comes from the number and not from
    // the length check.
    noPadding[43] = QLatin1Char('A');
    // The last digit before "=" carries two unused bits: the same bytes with one of them set.
    const QByteArray urlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    QString nonCanonical = good;
    // Canonical text has both unused bits at 0, so flipping the lowest one turns "8" (index 60)
    // into "9" (61), for example, without changing the decoded bytes.
    nonCanonical[42] = QLatin1Char(urlAlphabet[urlAlphabet.indexOf(good[42].toLatin1()) ^ 1]);
    QString nonAscii = good;
    nonAscii[5] = QChar(0xe9);
    const std::vector<Case> cases = {
        {"empty", QString(), length},
        {"87 characters", good.left(87), length},
        {"89 characters", good + QLatin1Char('A'), length},
        {"x is 0", zero + y, outOfField},
        {"x is P", atPrime + y, outOfField},
        {"x is 2^256 - 1", allOnes + y, outOfField},
        {"y is 0", good.left(44) + zero, outOfField},
        {"standard alphabet", standardAlphabet, notBase64},
        {"no padding", noPadding, notBase64},
        {"non-ASCII", nonAscii, notBase64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSharingError([&] { ShamirSecretSharing::readShare(c.share); }, c.reason);
        // Combining must report the same reason as reading, even for a wrong length, where the
        // part counts could also be blamed.
        expectSharingError([&] { ShamirSecretSharing::combine({c.share, good}); }, c.reason);
    }
    // Only the canonical text of a number: another text of the same bytes is refused.
    ASSERT_EQ(QByteArray::fromBase64(nonCanonical.left(44).toLatin1(), QByteArray::Base64UrlEncoding),
              QByteArray::fromBase64(good.left(44).toLatin1(), QByteArray::Base64UrlEncoding));
    expectSharingError([&] { ShamirSecretSharing::readShare(nonCanonical); }, notBase64);
    // P - 1 is accepted.
    mpz_sub_ui(prime.v, prime.v, 1);
    EXPECT_EQ(ShamirSecretSharing::readShare(shamirRefNumberText(prime) + y).size(), 1u);
}

TEST(ShamirSecretSharingTest, CombineRefusesSharesThatDoNotFit) {
    const std::vector<QString> shortShares = ShamirSecretSharing::split(QStringLiteral("short"), 3, 2);
    // 40 bytes make two parts against one for "short".
    const std::vector<QString> longShares = ShamirSecretSharing::split(QString(40, QLatin1Char('l')), 3, 2);
    expectSharingError([] { ShamirSecretSharing::combine({}); }, QStringLiteral("no share to combine"));
    expectSharingError([&] { ShamirSecretSharing::combine({shortShares[0], longShares[1]}); },
                       QStringLiteral("the shares have different part counts"));
    expectSharingError([&] { ShamirSecretSharing::combine({shortShares[0], shortShares[0]}); },
                       QStringLiteral("two shares have the same x value"));
    // The same x with another y.
    const QString mixed = shortShares[0].left(44) + shortShares[1].mid(44, 44);
    expectSharingError([&] { ShamirSecretSharing::combine({shortShares[0], mixed}); },
                       QStringLiteral("two shares have the same x value"));

    // Secrets that no password gives: bytes that are not UTF-8, or nothing at all.
    const std::vector<QString> notUtf8 = shamirRefSplit(QByteArray("\xc3\x28 bad", 6), 2, 2, 7);
    expectSharingError([&] { ShamirSecretSharing::combine(notUtf8); }, QStringLiteral("the combined bytes are not UTF-8"));
    expectSharingError([&] { ShamirSecretSharing::combineToUtf8(notUtf8); },
                       QStringLiteral("the combined bytes are not UTF-8"));
    const std::vector<QString> lone = shamirRefSplit(QByteArray("ok\xff", 3), 2, 2, 8);
    expectSharingError([&] { ShamirSecretSharing::combine(lone); }, QStringLiteral("the combined bytes are not UTF-8"));
    // The constant term is 0 but the other coefficient is not, so the shares themselves read well;
    // all 32 combined bytes then count as filling and nothing remains.
    const std::vector<QString> zeros = shamirRefSplit(QByteArray(32, '\0'), 2, 2, 9);
    expectSharingError([&] { ShamirSecretSharing::combine(zeros); }, QStringLiteral("the combined secret is empty"));
}

}  // namespace
